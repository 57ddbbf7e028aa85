// The scanner card's commands: a table of their own, which the meter's dispatcher looks at before
// its own table (see Multimeter::execute). Rows are written as in multimeter_commands.cpp: the
// header as the manuals write it, whether the set form needs a parameter, when the row exists
// (null: always; a row that does not exist leaves the header to the meter's table), and what it
// does.
//
//   L0                            accepted and ignored by every model
//   ROUTe:STATe?                  "1" a 10-channel card, "2" a 20-channel card, "0" no card
//   ROUTe:SCAN:FUNCtion CH,"FUNC" a channel's function: NONE, VOLT[:DC], VOLT:AC, FREQ, RES, FRES
//                                 (FRES on the lower half only); CH is a number or a channel
//                                 list "(@1,3:5)"
//   ROUTe:SCAN:FUNCtion? CH       "\"VOLT\"" ... (one quoted name per channel of a list)
//   ROUTe:SCAN:COUNt[?] N         readings a scan takes, 0 .. 4000
//   ROUTe:SCAN:TIMer[?] S         scan timer in seconds, 0 .. 60
//   ROUTe:SCAN                    starts a scan in SCAN mode
//   ROUTe:SCAN:STEP               starts a scan in STEP mode
//   ROUTe:SCAN:STATe?             readings of the scan taken so far ("7")
//   FETCh?                        every reading of the scan, comma-separated, once it is complete
// Without a card every ROUTe:SCAN command fails with -241, Hardware missing.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "instruments/multimeter.h"
#include "instruments/scpi.h"

namespace sim {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A whole number parameter ("3", "+3", "3.0"); false for anything else.
bool parseWhole(std::string_view text, int& value) {
    double number = 0;
    if (!scpi::parseNumber(trim(text), number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The channels a parameter names: a channel number ("3") or a channel list of numbers and ranges
// ("(@3)", "(@1,4:6)"). An error in *error (and false) when it is no channel list or names a
// channel the card does not have.
bool parseChannels(std::string_view text, int channels, std::vector<int>& out, ScpiError& error) {
    out.clear();
    error = ScpiError::IllegalParameterValue;
    text = trim(text);
    std::vector<std::string_view> items;
    if (!text.empty() && text.front() == '(') {
        if (text.size() < 3 || text[1] != '@' || text.back() != ')')
            return false;
        std::string_view inner = text.substr(2, text.size() - 3);
        std::size_t start = 0;
        for (std::size_t k = 0; k <= inner.size(); ++k)
            if (k == inner.size() || inner[k] == ',') {
                items.push_back(inner.substr(start, k - start));
                start = k + 1;
            }
    } else {
        items.push_back(text);
    }
    for (std::string_view item : items) {
        const std::size_t colon = item.find(':');
        int first = 0, last = 0;
        if (!parseWhole(item.substr(0, colon), first))
            return false;
        if (colon == std::string_view::npos)
            last = first;
        else if (!parseWhole(item.substr(colon + 1), last))
            return false;
        if (first < 1 || last > channels || first > last) {
            error = ScpiError::DataOutOfRange;
            return false;
        }
        for (int ch = first; ch <= last; ++ch)
            out.push_back(ch);
    }
    return !out.empty();
}

} // namespace

// One card command being carried out.
struct Multimeter::CardCall {
    Multimeter& meter;
    const scpi::Unit& unit;
    std::string reply = {};
    bool hasReply = false;

    ScannerCard& card() { return meter.m_card; }
    const std::vector<std::string>& params() const { return unit.params; }
    void answer(std::string text) {
        reply = std::move(text);
        hasReply = true;
    }
    void fail(ScpiError error) { meter.pushError(error); }
    // The scan commands need a card; without one they report it missing.
    bool needCard() {
        if (card().present())
            return true;
        fail(ScpiError::HardwareMissing);
        return false;
    }
    // A scan started in the given mode; its readings become what FETCh? returns.
    void start(ScanMode mode) {
        if (!needCard())
            return;
        if (!card().start(mode)) {
            fail(ScpiError::SettingsConflict); // no active channel: the scan would never end
            return;
        }
        meter.m_readingsAtScan = meter.m_readingCount;
    }
};

// One row of the card's table.
struct Multimeter::CardCommand {
    const char* header = "";
    bool needsParameter = false;                    // the set form without one is -109
    bool (*available)(const Multimeter&) = nullptr; // null: always
    void (*run)(CardCall&) = nullptr;
    std::vector<scpi::HeaderForm> forms = {}; // expanded from header when the table is built
};

const std::vector<Multimeter::CardCommand>& Multimeter::cardCommands() {
    static const std::vector<CardCommand> table = [] {
        std::vector<CardCommand> rows = {
            // The scanner program sends it to every instrument it finds; no model does anything with it.
            {.header = "L0", .run = [](CardCall&) {}},
            {.header = "ROUTe:STATe?",
             .run =
                 [](CardCall& c) {
                     c.answer(c.card().channels() == 20 ? "2" : c.card().channels() == 10 ? "1" : "0");
                 }},
            {.header = "ROUTe:SCAN:FUNCtion[?]",
             .needsParameter = true,
             .run =
                 [](CardCall& c) {
                     if (!c.needCard())
                         return;
                     const std::size_t wanted = c.unit.query ? 1 : 2;
                     if (c.params().size() < wanted) {
                         c.fail(ScpiError::MissingParameter);
                         return;
                     }
                     if (c.params().size() > wanted) {
                         c.fail(ScpiError::IllegalParameterValue);
                         return;
                     }
                     std::vector<int> channels;
                     ScpiError error{};
                     if (!parseChannels(c.params()[0], c.card().channels(), channels, error)) {
                         c.fail(error);
                         return;
                     }
                     if (c.unit.query) {
                         std::string text;
                         for (int ch : channels)
                             text += std::string(text.empty() ? "" : ",") + "\"" +
                                     scanFunctionName(c.card().function(ch)) + "\"";
                         c.answer(text);
                         return;
                     }
                     ScanFunction f{};
                     if (!parseScanFunction(scpi::unquote(c.params()[1]), f)) {
                         c.fail(ScpiError::IllegalParameterValue);
                         return;
                     }
                     if (f == ScanFunction::Resistance4W &&
                         std::any_of(channels.begin(), channels.end(),
                                     [&](int ch) { return !c.card().takesFourWire(ch); })) {
                         c.fail(ScpiError::SettingsConflict); // the upper half are the sense pairs
                         return;
                     }
                     for (int ch : channels)
                         c.card().setFunction(ch, f);
                 }},
            {.header = "ROUTe:SCAN:COUNt[?]",
             .needsParameter = true,
             .run =
                 [](CardCall& c) {
                     if (!c.needCard())
                         return;
                     if (c.unit.query) {
                         c.answer(std::to_string(c.card().count()));
                         return;
                     }
                     int count = 0;
                     if (!parseWhole(c.params()[0], count))
                         c.fail(ScpiError::IllegalParameterValue);
                     else if (count < 0 || count > ScannerCard::kMaxCount)
                         c.fail(ScpiError::DataOutOfRange);
                     else
                         c.card().setCount(count);
                 }},
            {.header = "ROUTe:SCAN:TIMer[?]",
             .needsParameter = true,
             .run =
                 [](CardCall& c) {
                     if (!c.needCard())
                         return;
                     if (c.unit.query) {
                         c.answer(scpi::formatNumber(c.card().timer()));
                         return;
                     }
                     double seconds = 0;
                     if (!scpi::parseNumber(c.params()[0], seconds))
                         c.fail(ScpiError::IllegalParameterValue);
                     else if (seconds < 0 || seconds > ScannerCard::kMaxTimer)
                         c.fail(ScpiError::DataOutOfRange);
                     else
                         c.card().setTimer(seconds);
                 }},
            {.header = "ROUTe:SCAN", .run = [](CardCall& c) { c.start(ScanMode::Scan); }},
            {.header = "ROUTe:SCAN:STEP", .run = [](CardCall& c) { c.start(ScanMode::Step); }},
            // The card answers between two readings: a query while a reading is under way waits
            // for it, so every poll of a running scan sees it move on.
            {.header = "ROUTe:SCAN:STATe?",
             .run =
                 [](CardCall& c) {
                     if (!c.needCard())
                         return;
                     c.card().waitForNextReading();
                     c.answer(std::to_string(c.card().readingsTaken()));
                 }},
            // After a scan the reading memory holds its readings, until the meter reads for itself.
            // A scan still running is waited for.
            {.header = "FETCh?",
             .available =
                 [](const Multimeter& m) {
                     return m.m_card.hasScan() && m.m_readingCount == m.m_readingsAtScan;
                 },
             .run =
                 [](CardCall& c) {
                     c.card().waitForEnd();
                     std::string text;
                     for (const ScanReading& r : c.card().scan()) {
                         if (!text.empty())
                             text += ',';
                         text += scpi::formatNumber(r.value);
                     }
                     c.answer(std::move(text));
                 }},
        };
        for (CardCommand& row : rows)
            row.forms = scpi::expandHeader(row.header);
        return rows;
    }();
    return table;
}

bool Multimeter::executeCardCommand(const scpi::Unit& unit, std::string& reply, bool& hasReply) {
    for (const CardCommand& command : cardCommands()) {
        const bool found = std::any_of(command.forms.begin(), command.forms.end(), [&](const auto& form) {
            return form.common == unit.common && form.query == unit.query && form.words == unit.path;
        });
        if (!found || (command.available && !command.available(*this)))
            continue;
        CardCall call{*this, unit};
        if (!unit.query && command.needsParameter && unit.params.empty())
            pushError(ScpiError::MissingParameter);
        else
            command.run(call);
        reply = std::move(call.reply);
        hasReply = call.hasReply;
        return true;
    }
    return false;
}

void Multimeter::setScannerCard(int channels) {
    if (channels != 0 && channels != 10 && channels != 20)
        throw std::invalid_argument("a scanner card has 10 or 20 channels");
    if (channels != 0 && m_model != Model::T8100A)
        throw std::invalid_argument("only a T8100A takes a scanner card");
    m_card.install(channels);
}

} // namespace sim
