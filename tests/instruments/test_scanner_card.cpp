// The simulated scanner card: its commands and replies, scans on the bench's virtual clock,
// overloads, repeatable readings, and the parser's channel lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "instruments/multimeter.h"
#include "instruments/scpi.h"
#include "tests/instruments/ask_fixture.h"

namespace scanner_card_tests {

using sim::Model;
using sim::Multimeter;
using sim::ScanFunction;
using sim::ScannerCard;

namespace {

std::string ask(Multimeter& m, const std::string& message) {
    return AskInstrument(m, message, 5);
}

Multimeter makeMeter(Model model, int channels, std::uint64_t seed = 7) {
    Multimeter m(model, "SN1", std::make_shared<sim::VirtualClock>(), seed);
    m.setScannerCard(channels);
    return m;
}

std::vector<std::string> splitReplyAtCommas(std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == ',') {
            out.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    return out;
}

// The error the last command left (0 for none); the queue is emptied.
int takeError(Multimeter& m) {
    const auto errors = m.errors();
    ask(m, "*CLS\n");
    if (errors.empty())
        return 0;
    EXPECT_EQ(errors.size(), 1u) << errors.front();
    return std::atoi(errors.front().c_str());
}

std::int64_t micros(double seconds) {
    return std::llround(seconds * 1e6);
}

// The commands the scanner program sends to program a pass as it does: every channel but the
// sense pair of a four-wire channel, the count, the timer with six decimals, then the start.
void programLikeTheScannerDialog(Multimeter& m, const std::vector<const char*>& functions, int count,
                                 const char* timer, const char* start) {
    const int n = static_cast<int>(functions.size());
    for (int i = 0; i < n; ++i) {
        if (i >= n / 2 && std::string(functions[i - n / 2]) == "FRES")
            continue;
        ask(m, "rout:scan:func " + std::to_string(i + 1) + ",\"" + functions[i] + "\"\n");
    }
    ask(m, "Rout:scan:count " + std::to_string(count) + "\n");
    ask(m, std::string("Rout:scan:timer ") + timer + "\n");
    ask(m, std::string(start) + "\n");
}

} // namespace

TEST(SimScannerCard, CommandTable) {
    Multimeter m = makeMeter(Model::T8100A, 10);
    struct Row {
        const char* send;
        const char* reply; // nullptr: none
        int error;
    };
    const std::vector<Row> table = {
        {"L0\n", nullptr, 0},
        {"Rout:state?\n", "1\n", 0},
        {"Rout:scan:func? 1\n", "\"VOLT\"\n", 0}, // a new card measures DC volts everywhere
        {"rout:scan:func 1,\"VOLTage\"\n", nullptr, 0},
        {"rout:scan:func 2,\"FRES\"\n", nullptr, 0},
        {"rout:scan:func 3,\"VOLT:AC\"\n", nullptr, 0},
        {"ROUTE:SCAN:FUNCTION 4,'freq'\n", nullptr, 0},
        {"rout:scan:func 5,\"RES\"\n", nullptr, 0},
        {"rout:scan:func 8,\"VOLT:DC\"\n", nullptr, 0},
        {"rout:scan:func 9,\"NONE\"\n", nullptr, 0},
        {"Rout:scan:func? 2\n", "\"FRES\"\n", 0},
        {"Rout:scan:func? 3\n", "\"VOLT:AC\"\n", 0},
        {"Rout:scan:func? 4\n", "\"FREQ\"\n", 0},
        {"Rout:scan:func? 5\n", "\"RES\"\n", 0},
        {"Rout:scan:func? 8\n", "\"VOLT\"\n", 0},
        {"Rout:scan:func? 9\n", "\"NONE\"\n", 0},
        // Channel lists, ranges included, in both forms.
        {"rout:scan:func (@6:7, 10),\"VOLT:AC\"\n", nullptr, 0},
        {"Rout:scan:func? (@6,7,10)\n", "\"VOLT:AC\",\"VOLT:AC\",\"VOLT:AC\"\n", 0},
        {"rout:scan:func (@10:6),\"RES\"\n", nullptr, -222},
        {"rout:scan:func (@1,12),\"RES\"\n", nullptr, -222},
        {"rout:scan:func (@1,2\n", nullptr, -102},
        {"rout:scan:func (1),\"RES\"\n", nullptr, -224},
        // Four-wire only on the lower half: channel 6 is the sense pair of channel 1.
        {"rout:scan:func 6,\"FRES\"\n", nullptr, -221},
        {"rout:scan:func (@5:6),\"FRES\"\n", nullptr, -221},
        {"rout:scan:func 11,\"RES\"\n", nullptr, -222},
        {"rout:scan:func 0,\"RES\"\n", nullptr, -222},
        {"rout:scan:func 1,\"CURR:DC\"\n", nullptr, -224},
        {"rout:scan:func 1,\"VOLT:RAT\"\n", nullptr, -224},
        {"rout:scan:func 1\n", nullptr, -109},
        {"rout:scan:func\n", nullptr, -109},
        {"rout:scan:func 1,\"RES\",2\n", nullptr, -224},
        {"Rout:scan:func?\n", nullptr, -109},
        {"Rout:scan:func? 11\n", nullptr, -222},
        // Count and timer.
        {"ROUT:SCAN:COUN?\n", "10\n", 0},
        {"Rout:scan:count 21\n", nullptr, 0},
        {"Rout:scan:count 4001\n", nullptr, -222},
        {"Rout:scan:count -1\n", nullptr, -222},
        {"Rout:scan:count 2.5\n", nullptr, -224},
        {"Rout:scan:count\n", nullptr, -109},
        {"ROUTe:SCAN:COUNt?\n", "21\n", 0},
        {"Rout:scan:timer 0.500000\n", nullptr, 0},
        {"Rout:scan:timer 60.000001\n", nullptr, -222},
        {"Rout:scan:timer -0.1\n", nullptr, -222},
        {"Rout:scan:timer fast\n", nullptr, -224},
        {"rout:scan:tim?\n", "+5.00000000E-01\n", 0},
        // No scan yet.
        {"Rout:scan:state?\n", "0\n", 0},
        {"rout:scan:stat?;rout:stat?\n", "0;1\n", 0},
    };
    for (const Row& row : table) {
        EXPECT_EQ(ask(m, row.send), row.reply ? row.reply : "") << row.send;
        EXPECT_EQ(takeError(m), row.error) << row.send;
    }
    // What the card keeps.
    const ScanFunction expected[10] = {
        ScanFunction::DcVoltage, ScanFunction::Resistance4W, ScanFunction::AcVoltage,
        ScanFunction::Frequency, ScanFunction::Resistance2W, ScanFunction::AcVoltage,
        ScanFunction::AcVoltage, ScanFunction::DcVoltage,    ScanFunction::None,
        ScanFunction::AcVoltage,
    };
    const ScannerCard& card = m.scannerCard();
    for (int ch = 1; ch <= 10; ++ch)
        EXPECT_EQ(card.function(ch), expected[ch - 1]) << "CH" << ch;
    EXPECT_EQ(card.count(), 21);
    EXPECT_EQ(card.timer(), 0.5);
    EXPECT_EQ(card.scansRun(), 0);
    // Channel 7 is the sense pair of the four-wire channel 2; channel 9 is off.
    EXPECT_EQ(card.passChannels(), (std::vector<int>{1, 2, 3, 4, 5, 6, 8, 10}));
}

TEST(SimScannerCard, RouteStateAndL0PerModel) {
    struct Row {
        Model model;
        int channels;
        const char* state;
    };
    for (const Row& row :
         {Row{Model::T8100A, 0, "0\n"}, Row{Model::T8100A, 10, "1\n"}, Row{Model::T8100A, 20, "2\n"},
          Row{Model::T8110A, 0, "0\n"}, Row{Model::T8111A, 0, "0\n"}, Row{Model::T8120, 0, "0\n"}}) {
        Multimeter m = makeMeter(row.model, row.channels);
        SCOPED_TRACE(std::string(sim::modelName(row.model)) + " with " + std::to_string(row.channels));
        EXPECT_EQ(ask(m, "L0\n"), "");
        EXPECT_EQ(takeError(m), 0);
        EXPECT_EQ(ask(m, "Rout:state?\n"), row.state);
        EXPECT_EQ(takeError(m), 0);
        if (row.channels)
            continue;
        // Without a card the scan commands report the hardware missing and answer nothing.
        for (const char* command :
             {"Rout:scan:func? 1\n", "rout:scan:func 1,\"RES\"\n", "Rout:scan:count 5\n",
              "Rout:scan:timer 1\n", "route:scan\n", "route:scan:step\n", "Rout:scan:state?\n"}) {
            EXPECT_EQ(ask(m, command), "") << command;
            EXPECT_EQ(takeError(m), -241) << command;
        }
        // FETCh? stays the meter's own.
        EXPECT_TRUE(IsReadingForm(splitReplyAtCommas(ask(m, "fetch?\n")).front()));
    }
    Multimeter other(Model::T8110A, "SN2", nullptr);
    EXPECT_THROW(other.setScannerCard(10), std::invalid_argument);
    Multimeter t8100(Model::T8100A, "SN3", nullptr);
    EXPECT_THROW(t8100.setScannerCard(12), std::invalid_argument);
    t8100.setScannerCard(20);
    EXPECT_EQ(t8100.scannerCard().channels(), 20);
    t8100.setScannerCard(0);
    EXPECT_FALSE(t8100.scannerCard().present());
}

// The scanner program's example: channel 2 four-wire (7 its sense pair), 9 and 10 off, the rest
// DC volts; one pass of seven readings in SCAN mode, polled until complete.
TEST(SimScannerCard, ScanRunOnTheVirtualClock) {
    Multimeter m = makeMeter(Model::T8100A, 10);
    auto clock = m.clock();
    const std::int64_t start = clock->nowMicros();
    programLikeTheScannerDialog(
        m,
        {"VOLT:DC", "FRES", "VOLT:DC", "VOLT:DC", "VOLT:DC", "VOLT:DC", "VOLT:AC", "VOLT:DC", "NONE", "NONE"},
        7, "0.500000", "route:scan");
    const ScannerCard& card = m.scannerCard();
    // Channel 7 was never sent: it keeps its power-on function and gives no reading.
    EXPECT_EQ(card.function(7), ScanFunction::DcVoltage);
    ASSERT_EQ(card.scansRun(), 1);
    const std::vector<int> channels = {1, 2, 3, 4, 5, 6, 8};
    EXPECT_EQ(card.passChannels(), channels);
    ASSERT_EQ(card.scan().size(), 7u);

    // Each poll waits for the reading under way and sees one more; the clock stands at its end.
    std::int64_t expectedEnd = start;
    for (int n = 1; n <= 7; ++n) {
        const int ch = channels[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(card.scan()[static_cast<std::size_t>(n - 1)].channel, ch);
        expectedEnd += micros(
            ScannerCard::readingSeconds(ch == 2 ? ScanFunction::Resistance4W : ScanFunction::DcVoltage));
        EXPECT_EQ(ask(m, "Rout:scan:state?\n"), std::to_string(n) + "\n");
        EXPECT_EQ(clock->nowMicros(), expectedEnd) << "reading " << n;
    }
    // Complete: further polls answer at once.
    EXPECT_EQ(ask(m, "Rout:scan:state?\n"), "7\n");
    EXPECT_EQ(clock->nowMicros(), expectedEnd);

    const std::vector<std::string> values = splitReplyAtCommas(ask(m, "fetch?\n"));
    ASSERT_EQ(values.size(), 7u);
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_TRUE(IsReadingForm(values[k])) << values[k];
        const int ch = channels[k];
        const double input = card.input(ch, ch == 2 ? ScanFunction::Resistance4W : ScanFunction::DcVoltage);
        EXPECT_NEAR(std::strtod(values[k].c_str(), nullptr), input, std::fabs(input) * 1e-4 + 1e-6)
            << "CH" << ch;
    }

    // Time passed by anything else counts too: after three readings' time the card has three,
    // and a poll then waits for the fourth.
    ask(m, "route:scan\n");
    EXPECT_EQ(card.scansRun(), 2);
    EXPECT_EQ(card.readingsTaken(), 0);
    clock->advance(card.scan()[2].micros - clock->nowMicros());
    EXPECT_EQ(card.readingsTaken(), 3);
    EXPECT_EQ(ask(m, "Rout:scan:state?\n"), "4\n");
    // FETCh? during a scan waits for its end.
    EXPECT_EQ(splitReplyAtCommas(ask(m, "fetch?\n")).size(), 7u);
    EXPECT_EQ(clock->nowMicros(), card.scan().back().micros);
    EXPECT_FALSE(card.running());
}

// When each reading of a scan is complete, by mode and timer: two active channels (DC and AC
// volts), five readings, so the third pass stops after its first channel.
TEST(SimScannerCard, ScanAndStepSchedules) {
    const double dc = ScannerCard::readingSeconds(ScanFunction::DcVoltage);
    const double ac = ScannerCard::readingSeconds(ScanFunction::AcVoltage);
    ASSERT_LT(dc, 0.05); // the last row's arithmetic relies on these
    ASSERT_GT(ac, 0.1);
    struct Row {
        const char* start;
        const char* timer;
        std::vector<double> ends; // seconds after the start
    };
    const std::vector<Row> table = {
        // SCAN: passes back to back, the timer between them.
        {"route:scan",
         "2.000000",
         {dc, dc + ac, dc + ac + 2 + dc, 2 * (dc + ac) + 2, 2 * (dc + ac) + 4 + dc}},
        {"route:scan", "0.000000", {dc, dc + ac, 2 * dc + ac, 2 * (dc + ac), 3 * dc + 2 * ac}},
        // STEP: a step every timer seconds...
        {"route:scan:step", "2.000000", {dc, 2 + ac, 4 + dc, 6 + ac, 8 + dc}},
        // ... or when the reading under way ends, if that is later.
        {"route:scan:step", "0.050000", {dc, 0.05 + ac, 0.05 + ac + dc, 0.1 + 2 * ac, 0.1 + 2 * ac + dc}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.start) + " timer " + row.timer);
        Multimeter m = makeMeter(Model::T8100A, 10);
        m.clock()->advance(1'000'000);
        const std::int64_t t0 = m.clock()->nowMicros();
        programLikeTheScannerDialog(
            m, {"VOLT:DC", "VOLT:AC", "NONE", "NONE", "NONE", "NONE", "NONE", "NONE", "NONE", "NONE"}, 5,
            row.timer, row.start);
        EXPECT_EQ(takeError(m), 0);
        const ScannerCard& card = m.scannerCard();
        EXPECT_EQ(card.scanMode(),
                  std::string(row.start) == "route:scan" ? sim::ScanMode::Scan : sim::ScanMode::Step);
        ASSERT_EQ(card.scan().size(), row.ends.size());
        for (std::size_t k = 0; k < row.ends.size(); ++k) {
            EXPECT_EQ(card.scan()[k].channel, k % 2 ? 2 : 1);
            EXPECT_NEAR(static_cast<double>(card.scan()[k].micros - t0), row.ends[k] * 1e6, 2)
                << "reading " << k + 1;
        }
    }
}

TEST(SimScannerCard, ScansThatCannotRunAndEmptyScans) {
    Multimeter m = makeMeter(Model::T8100A, 10);
    // Every channel off: the scan would never end, so it does not start.
    ask(m, "rout:scan:func (@1:10),\"NONE\"\n");
    EXPECT_EQ(takeError(m), 0);
    for (const char* start : {"route:scan\n", "route:scan:step\n"}) {
        EXPECT_EQ(ask(m, start), "");
        EXPECT_EQ(takeError(m), -221) << start;
    }
    EXPECT_EQ(m.scannerCard().scansRun(), 0);
    EXPECT_EQ(ask(m, "Rout:scan:state?\n"), "0\n");

    // A scan of no readings is complete at once, and FETCh? answers an empty line.
    ask(m, "rout:scan:func 4,\"RES\";:Rout:scan:count 0;:route:scan\n");
    EXPECT_EQ(takeError(m), 0);
    EXPECT_EQ(ask(m, "Rout:scan:state?\n"), "0\n");
    EXPECT_EQ(ask(m, "fetch?\n"), "\n");

    // The scan's readings are the reading memory until the meter reads for itself.
    ask(m, "Rout:scan:count 3;:route:scan\n");
    EXPECT_EQ(splitReplyAtCommas(ask(m, "fetch?\n")).size(), 3u);
    EXPECT_EQ(splitReplyAtCommas(ask(m, "fetch?\n")).size(), 3u);
    ask(m, "read?\n");
    EXPECT_EQ(splitReplyAtCommas(ask(m, "fetch?\n")).size(), 1u);
}

TEST(SimScannerCard, FourWirePairsOnATwentyChannelCard) {
    Multimeter m = makeMeter(Model::T8100A, 20);
    struct Row {
        const char* send;
        int error;
    };
    for (const Row& row :
         {Row{"rout:scan:func 3,\"FRES\"\n", 0}, Row{"rout:scan:func 10,\"FRES\"\n", 0},
          Row{"rout:scan:func 11,\"FRES\"\n", -221}, Row{"rout:scan:func 13,\"FRES\"\n", -221},
          Row{"rout:scan:func 13,\"VOLT:AC\"\n", 0}, Row{"rout:scan:func 20,\"RES\"\n", 0}}) {
        ask(m, row.send);
        EXPECT_EQ(takeError(m), row.error) << row.send;
    }
    EXPECT_EQ(ask(m, "Rout:state?\n"), "2\n");
    // The partner keeps its own function, but a pass leaves it (and 20, paired with 10) out.
    EXPECT_EQ(ask(m, "Rout:scan:func? 13\n"), "\"VOLT:AC\"\n");
    const std::vector<int> pass = m.scannerCard().passChannels();
    EXPECT_EQ(pass, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19}));
    ask(m, "Rout:scan:count 18;:route:scan\n");
    const auto values = splitReplyAtCommas(ask(m, "fetch?\n"));
    ASSERT_EQ(values.size(), 18u);
    // The four-wire reading of channel 3 is its resistance, read once.
    EXPECT_NEAR(std::strtod(values[2].c_str(), nullptr), m.scannerCard().input(3, ScanFunction::Resistance4W),
                m.scannerCard().input(3, ScanFunction::Resistance4W) * 1e-4);
}

TEST(SimScannerCard, OverloadsInBothSigns) {
    Multimeter m = makeMeter(Model::T8100A, 20);
    ScannerCard& card = m.scannerCard();
    struct Row {
        const char* function;
        ScanFunction f;
        double input;
        const char* text; // nullptr: an ordinary number
    };
    const std::vector<Row> table = {
        {"VOLT:DC", ScanFunction::DcVoltage, 2000, "+9.90000000E+37"},
        {"VOLT:DC", ScanFunction::DcVoltage, -1500, "-9.90000000E+37"},
        {"FRES", ScanFunction::Resistance4W, 1e9, "+9.90000000E+37"},
        {"VOLT:DC", ScanFunction::DcVoltage, -1000, nullptr},
        {"VOLT:AC", ScanFunction::AcVoltage, 1000, "+9.90000000E+37"},
        {"RES", ScanFunction::Resistance2W, 1e12, "+9.90000000E+37"}, // an open input
        {"FREQ", ScanFunction::Frequency, 0, "+0.00000000E+00"},      // no signal
        {"FREQ", ScanFunction::Frequency, 1e6, "+9.90000000E+37"},
    };
    std::string program;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const int ch = static_cast<int>(k) + 1;
        program += "rout:scan:func " + std::to_string(ch) + ",\"" + table[k].function + "\";:";
        card.setInput(ch, table[k].f, table[k].input);
    }
    ask(m, program + "rout:scan:func (@9:20),\"NONE\";:Rout:scan:count 8;:route:scan\n");
    ASSERT_EQ(takeError(m), 0);
    const auto values = splitReplyAtCommas(ask(m, "fetch?\n"));
    ASSERT_EQ(values.size(), table.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].text)
            EXPECT_EQ(values[k], table[k].text) << "CH" << k + 1;
        else
            EXPECT_TRUE(IsReadingForm(values[k]) && values[k] != "-9.90000000E+37") << values[k];
    }
}

TEST(SimScannerCard, ReadingsArePlausibleAndRepeatable) {
    auto fetchAll = [](Multimeter& m, const char* function) {
        ask(m, std::string("rout:scan:func (@1:5),\"") + function + "\";:rout:scan:func (@6:10),\"" +
                   (std::string(function) == "FRES" ? "NONE" : function) +
                   "\";:Rout:scan:count 10;:route:scan\n");
        return ask(m, "fetch?\n");
    };
    struct Row {
        const char* function;
        ScanFunction f;
        double low, high;
    };
    for (const Row& row :
         {Row{"VOLT:DC", ScanFunction::DcVoltage, -5, 5}, Row{"VOLT:AC", ScanFunction::AcVoltage, 0.05, 1},
          Row{"FREQ", ScanFunction::Frequency, 50, 50e3}, Row{"RES", ScanFunction::Resistance2W, 100, 1e5},
          Row{"FRES", ScanFunction::Resistance4W, 10, 1000}}) {
        SCOPED_TRACE(row.function);
        Multimeter a = makeMeter(Model::T8100A, 10, 42);
        Multimeter b = makeMeter(Model::T8100A, 10, 42);
        Multimeter c = makeMeter(Model::T8100A, 10, 43);
        const std::string first = fetchAll(a, row.function);
        EXPECT_EQ(fetchAll(b, row.function), first); // the same seed, the same readings
        EXPECT_NE(fetchAll(c, row.function), first); // another seed, other inputs
        EXPECT_NE(fetchAll(a, row.function), first); // the next scan has its own noise
        const auto values = splitReplyAtCommas(first);
        ASSERT_EQ(values.size(), 10u);
        std::vector<double> numbers;
        for (const std::string& v : values) {
            const double x = std::strtod(v.c_str(), nullptr);
            EXPECT_TRUE(IsReadingForm(v)) << v;
            EXPECT_GE(x, row.low - std::fabs(row.low) * 1e-3 - 1e-6);
            EXPECT_LE(x, row.high + std::fabs(row.high) * 1e-3);
            numbers.push_back(x);
        }
        // Every channel sees its own input.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    }
}

TEST(Scpi, ParametersKeepChannelListsWhole) {
    using sim::scpi::parseUnit;
    const auto unit = parseUnit("ROUT:SCAN:FUNC (@1,3:5),\"A,B\"");
    ASSERT_TRUE(unit.valid);
    EXPECT_EQ(unit.params, (std::vector<std::string>{"(@1,3:5)", "\"A,B\""}));
    EXPECT_EQ(parseUnit("X '(',1").params, (std::vector<std::string>{"'('", "1"}));
    EXPECT_EQ(parseUnit("X (a,(b,c)),d").params, (std::vector<std::string>{"(a,(b,c))", "d"}));
    for (const char* bad : {"X (@1", "X 1),(2", "X ((1)"})
        EXPECT_FALSE(parseUnit(bad).valid) << bad;
}

} // namespace scanner_card_tests
