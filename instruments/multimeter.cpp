/*
 * Simulates one multimeter answering SCPI messages. write splits a message into units and answers
 * each one from a reply override or from execute. It joins the answers with ';' and a line feed,
 * passes the result through the configured fault, and queues it with the virtual time it becomes
 * readable. read hands a queued reply out in pieces, first advancing the shared clock to that
 * time. Readings come from per-instrument signals derived from the seed, with noise, a slow drift,
 * and an overload value beyond 1.2 times the range. Writes, reads, clears and time-outs are kept
 * in a transcript.
 */
#include "instruments/multimeter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "instruments/noise.h"
#include "instruments/scpi.h"

namespace sim {

namespace {

// The header of a command as reply overrides match it: its short-form words joined by ':', without
// a leading SENS, "*" before a common command and "?" after a query.
std::string headerKey(const scpi::Unit& unit) {
    // For example, a query whose path is SENS, VOLT, RANG gives "VOLT:RANG?". A path of SENS alone
    // keeps SENS, because the prefix is dropped only when more words follow it.
    std::string key = unit.common ? "*" : "";
    const std::size_t start = !unit.common && unit.path.size() > 1 && unit.path[0] == "SENS" ? 1 : 0;
    for (std::size_t i = start; i < unit.path.size(); ++i) {
        if (i > start)
            key += ':';
        key += unit.path[i];
    }
    return unit.query ? key + "?" : key;
}

// takeReading returns this value in place of a reading that is over range, or its negative for a
// negative reading.
constexpr double kOverload = 9.9e37;
constexpr std::size_t kMaxMessage = 64 * 1024; // input buffer of the instrument
constexpr std::size_t kMaxReply = 64 * 1024;   // output buffer of the instrument
constexpr std::size_t kMaxPendingReplies = 64;
// When the transcript is full, half of it is erased in one step, which spreads the cost of erasing
// over many records.
constexpr std::size_t kMaxTranscript = 200000; // entries kept; the oldest half goes first
constexpr std::size_t kMaxErrors = 20;

struct QuantityInfo {
    const char* name;     // as func? / func2? report it
    double defaultSignal; // the input the simulated instrument sees
};

// Index = Quantity.
constexpr QuantityInfo kQuantities[kQuantityCount] = {
    {"VOLT", 1.2345678},         // DcVoltage
    {"CURR", 0.012345},          // DcCurrent
    {"VOLT:AC", 0.50012},        // AcVoltage
    {"CURR:AC", 0.25031},        // AcCurrent
    {"RES", 1000.52},            // Resistance2W
    {"FRES", 99.874},            // Resistance4W
    {"FREQ", 1000.021},          // Frequency
    {"PER", 1.0 / 1000.021},     // Period
    {"CONT", 5.312},             // Continuity
    {"DIOD", 0.61234},           // Diode
    {"TEMP", 23.41},             // Temperature, degrees Celsius
    {"TCO", 24.12},              // Thermocouple, degrees Celsius
    {"VOLT:RAT", 1.000123},      // DcRatio
    {"CAP", 1.0012e-7},          // Capacitance
    {"FREQ:CURR", 50.0012},      // FreqCurrent
    {"PER:CURR", 1.0 / 50.0012}, // PeriodCurrent
};

int index(Quantity q) {
    return static_cast<int>(q);
}

// Folds each byte into 64 bits by xor and multiply. The constructor uses it so that a given serial
// always yields the same default seed.
std::uint64_t hashText(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// A set of quantities, for the table below.
class QuantitySet {
public:
    // Gives one bit per quantity in a 32-bit word, which holds as long as there are fewer than 32
    // quantities. The kQuantities table has 16.
    constexpr QuantitySet(std::initializer_list<Quantity> quantities) {
        for (Quantity q : quantities)
            m_bits |= 1u << static_cast<int>(q);
    }
    constexpr bool contains(Quantity q) const { return (m_bits >> static_cast<int>(q)) & 1u; }

private:
    std::uint32_t m_bits = 0;
};

// The second functions each model allows beside a primary function. A model or primary function
// without a row allows none; a row without a primary function holds for every primary function.
struct SecondFunctionRow {
    Model model;
    std::optional<Quantity> primary;
    QuantitySet seconds;
};

using Q = Quantity;
// An empty optional, which marks a row that holds for every primary function.
constexpr std::optional<Quantity> kAnyPrimary;

// allowsSecond stops at the first row whose model and primary function match, so each model must
// have at most one row that applies to a given primary function.
constexpr SecondFunctionRow kSecondFunctions[] = {
    {Model::T8110A, Q::DcVoltage, {Q::DcCurrent, Q::AcVoltage, Q::Frequency, Q::Period, Q::Thermocouple}},
    {Model::T8110A, Q::AcVoltage, {Q::DcVoltage, Q::DcCurrent, Q::Frequency, Q::Period, Q::Thermocouple}},
    {Model::T8110A,
     Q::DcCurrent,
     {Q::DcVoltage, Q::AcVoltage, Q::AcCurrent, Q::Frequency, Q::Period, Q::FreqCurrent, Q::PeriodCurrent,
      Q::Thermocouple}},
    {Model::T8110A, Q::AcCurrent, {Q::DcCurrent, Q::FreqCurrent, Q::PeriodCurrent, Q::Thermocouple}},
    {Model::T8110A, Q::Resistance2W, {Q::Thermocouple}},
    {Model::T8110A, Q::Resistance4W, {Q::Thermocouple}},
    {Model::T8110A, Q::Capacitance, {Q::Thermocouple}},
    {Model::T8110A, Q::Temperature, {Q::Thermocouple}},
    {Model::T8110A, Q::Frequency, {Q::DcVoltage, Q::DcCurrent, Q::AcVoltage, Q::Period, Q::Thermocouple}},
    {Model::T8110A, Q::Period, {Q::DcVoltage, Q::DcCurrent, Q::AcVoltage, Q::Frequency, Q::Thermocouple}},
    {Model::T8110A,
     Q::Thermocouple,
     {Q::DcVoltage, Q::DcCurrent, Q::Resistance2W, Q::Resistance4W, Q::AcVoltage, Q::AcCurrent, Q::Frequency,
      Q::Period, Q::FreqCurrent, Q::PeriodCurrent, Q::Capacitance, Q::Temperature}},
    // The T8111A: the T8110A's pairs without a thermocouple, and none beside 2W, 4W, CAP and TEMP.
    {Model::T8111A, Q::DcVoltage, {Q::DcCurrent, Q::AcVoltage, Q::Frequency, Q::Period}},
    {Model::T8111A, Q::AcVoltage, {Q::DcVoltage, Q::DcCurrent, Q::Frequency, Q::Period}},
    {Model::T8111A,
     Q::DcCurrent,
     {Q::DcVoltage, Q::AcVoltage, Q::AcCurrent, Q::Frequency, Q::Period, Q::FreqCurrent, Q::PeriodCurrent}},
    {Model::T8111A, Q::AcCurrent, {Q::DcCurrent, Q::FreqCurrent, Q::PeriodCurrent}},
    {Model::T8111A, Q::Frequency, {Q::DcVoltage, Q::DcCurrent, Q::AcVoltage, Q::Period}},
    {Model::T8111A, Q::Period, {Q::DcVoltage, Q::DcCurrent, Q::AcVoltage, Q::Frequency}},
    // The T8120 takes any function of its own list beside any primary function.
    {Model::T8120,
     kAnyPrimary,
     {Q::DcVoltage, Q::AcVoltage, Q::DcCurrent, Q::AcCurrent, Q::Resistance2W, Q::Resistance4W,
      Q::Capacitance, Q::Frequency, Q::Period, Q::Thermocouple, Q::Temperature}},
};

// The number in a queued error entry is the enumerator's value; this function gives only its text.
const char* errorText(ScpiError error) {
    switch (error) {
    case ScpiError::Syntax:
        return "Syntax error";
    case ScpiError::MissingParameter:
        return "Missing parameter";
    case ScpiError::UndefinedHeader:
        return "Undefined header";
    case ScpiError::SettingsConflict:
        return "Settings conflict";
    case ScpiError::DataOutOfRange:
        return "Data out of range";
    case ScpiError::TooMuchData:
        return "Too much data";
    case ScpiError::IllegalParameterValue:
        return "Illegal parameter value";
    case ScpiError::HardwareMissing:
        return "Hardware missing";
    case ScpiError::QueueOverflow:
        return "Queue overflow";
    case ScpiError::InputBufferOverrun:
        return "Input buffer overrun";
    case ScpiError::QueryInterrupted:
        return "Query INTERRUPTED";
    }
    return "Unknown error";
}

} // namespace

const char* modelName(Model model) {
    switch (model) {
    case Model::T8100A:
        return "T8100A";
    case Model::T8110A:
        return "T8110A";
    case Model::T8111A:
        return "T8111A";
    case Model::T8120:
        return "T8120";
    }
    // Reached only for a value outside the four enumerators.
    return "T8100A";
}

// Matches the whole text without regard to case. "t8110a" gives T8110A, but "8120A" is not in the
// table and fails.
bool parseModel(std::string_view text, Model& model) {
    const std::string t = scpi::upper(text);
    static const std::pair<const char*, Model> names[] = {
        {"T8100A", Model::T8100A}, {"T8100", Model::T8100A}, {"8100", Model::T8100A},
        {"T8110A", Model::T8110A}, {"T8110", Model::T8110A}, {"8110", Model::T8110A},
        {"T8111A", Model::T8111A}, {"T8111", Model::T8111A}, {"8111", Model::T8111A},
        {"T8120", Model::T8120},   {"T8120A", Model::T8120}, {"8120", Model::T8120},
    };
    for (const auto& [name, m] : names)
        if (t == name) {
            model = m;
            return true;
        }
    return false;
}

const char* quantityName(Quantity q) {
    return kQuantities[index(q)].name;
}

// A null clock gets a private clock. A seed of 0 is replaced by the serial's hash with the model
// in the top byte, so one serial on two models yields different seeds. m_card is built from
// m_clock and m_seed, so those members must be declared before it.
Multimeter::Multimeter(Model model, std::string serial, std::shared_ptr<VirtualClock> clock,
                       std::uint64_t seed)
    : m_model(model), m_serial(std::move(serial)),
      m_clock(clock ? std::move(clock) : std::make_shared<VirtualClock>()),
      m_seed(seed ? seed : hashText(m_serial) ^ (static_cast<std::uint64_t>(model) << 56)),
      m_card(m_clock, m_seed) {
    switch (model) {
    case Model::T8100A:
        m_firmware = "1.02";
        break;
    case Model::T8110A:
    case Model::T8111A:
        m_firmware = "2.04";
        break;
    case Model::T8120:
        m_firmware = "1.10";
        m_capExtended = true;
        break;
    }
    // The model switch runs first because reset builds the capacitance ranges from m_capExtended.
    // setSeed then derives the input signals before reset picks the ranges.
    setSeed(m_seed);
    reset();
}

// Resets the reading and garbage counters, so a given seed replays the same sequence of readings
// and garbage replies. Each quantity's input is its default scaled by 1 + 0.002 times a noise
// value taken from the seed and the quantity's index.
void Multimeter::setSeed(std::uint64_t seed) {
    m_seed = seed;
    m_readingCount = 0;
    m_garbageCount = 0;
    // Each instrument sees slightly different inputs, so that two of them side by side differ.
    for (int q = 0; q < kQuantityCount; ++q)
        m_signal[q] = kQuantities[q].defaultSignal * (1 + 0.002 * unitNoise(splitmix64(m_seed + 977 * q)));
    m_card.setSeed(m_seed);
}

std::string Multimeter::identification() const {
    if (!m_idnOverride.empty())
        return m_idnOverride;
    return std::string("Tessivo,") + modelName(m_model) + "," + m_serial + "," + m_firmware;
}

// Restores only the measurement settings: each range set to its largest with autorange on and NPLC
// 1. The output queue, error queue, transcript and fault are left as they are.
void Multimeter::reset() {
    m_function = Quantity::DcVoltage;
    m_second.reset();
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto r = ranges(static_cast<Quantity>(q));
        m_settings[q].range = r.empty() ? 0 : r.back();
        m_settings[q].autoRange = true;
        m_settings[q].nplc = 1;
    }
    m_bandwidth = 20;
    m_aperture = 0.1;
    m_tempNplc = 1;
    m_unit = "C";
    m_transducer = "RTD";
    m_rtdType = "PT100";
    m_frtdType = "PT100";
    m_therType = "USER";
    m_tcoType = "K";
    m_sampleCount = 1;
}

// An empty list means the quantity has no range setting and is never overloaded by range. The
// T8120 constructor sets m_capExtended, so it always gets the eight capacitance ranges.
std::vector<double> Multimeter::ranges(Quantity q) const {
    switch (q) {
    case Quantity::DcVoltage:
    case Quantity::DcRatio:
        return {0.1, 1, 10, 100, 1000};
    case Quantity::AcVoltage:
    case Quantity::Frequency:
    case Quantity::Period:
        return {0.1, 1, 10, 100, 750};
    case Quantity::DcCurrent:
        switch (m_model) {
        case Model::T8100A:
            return {0.01, 0.1, 1, 3};
        case Model::T8110A:
            return {0.01, 0.1, 1, 3, 10};
        case Model::T8111A:
            return {0.01, 0.1, 1, 10};
        case Model::T8120:
            return {1e-6, 1e-5, 1e-4, 1e-3, 0.01, 0.1, 1, 3, 10};
        }
        // This break, and the one below, lead to the empty list for a model value outside the
        // enumerators.
        break;
    case Quantity::AcCurrent:
    case Quantity::FreqCurrent:
    case Quantity::PeriodCurrent:
        switch (m_model) {
        case Model::T8100A:
            return {1, 3};
        case Model::T8110A:
            return {1, 3, 10};
        case Model::T8111A:
            return {1, 10};
        case Model::T8120:
            return {1e-4, 1e-3, 0.01, 0.1, 1, 3, 10};
        }
        break;
    case Quantity::Resistance2W:
    case Quantity::Resistance4W:
        return {100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    case Quantity::Capacitance:
        if (m_model == Model::T8100A)
            return {};
        if (m_capExtended)
            return {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
        return {1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4};
    default:
        break;
    }
    return {};
}

bool Multimeter::hasNplc(Quantity q) {
    switch (q) {
    case Quantity::DcVoltage:
    case Quantity::DcCurrent:
    case Quantity::Resistance2W:
    case Quantity::Resistance4W:
    case Quantity::DcRatio:
        return true;
    default:
        return false;
    }
}

bool Multimeter::isFrequencyLike(Quantity q) {
    return q == Quantity::Frequency || q == Quantity::Period || q == Quantity::FreqCurrent ||
           q == Quantity::PeriodCurrent;
}

// Names the input whose level sets the range and decides overload. For example, a frequency is
// ranged on its AC voltage and a ratio on its DC voltage.
Quantity Multimeter::inputOf(Quantity q) {
    switch (q) {
    case Quantity::Frequency:
    case Quantity::Period:
        return Quantity::AcVoltage;
    case Quantity::FreqCurrent:
    case Quantity::PeriodCurrent:
        return Quantity::AcCurrent;
    case Quantity::DcRatio:
        return Quantity::DcVoltage;
    default:
        return q;
    }
}

bool Multimeter::supportsPrimary(Quantity q) const {
    if (q == Quantity::FreqCurrent || q == Quantity::PeriodCurrent)
        return false;
    if (m_model == Model::T8100A && q == Quantity::Capacitance)
        return false;
    if (m_model == Model::T8111A && q == Quantity::Thermocouple)
        return false;
    return true;
}

// A model with no row, or a primary function with no row for its model, allows no second function.
// For example, a T8111A measuring Resistance2W allows none.
bool Multimeter::allowsSecond(Quantity p, Quantity s) const {
    for (const SecondFunctionRow& row : kSecondFunctions)
        if (row.model == m_model && (!row.primary || *row.primary == p))
            return row.seconds.contains(s);
    return false;
}

std::vector<double> Multimeter::nplcChoices() const {
    switch (m_model) {
    case Model::T8100A:
        return {0.02, 0.1, 0.2, 1, 10, 100};
    case Model::T8110A:
        return {0.001, 0.006, 0.02, 0.06, 0.2, 0.6, 1, 2, 10, 100};
    case Model::T8111A:
        return {0.006, 0.02, 0.06, 0.2, 0.6, 1, 2, 10, 100};
    case Model::T8120:
        return {0.0005, 0.001, 0.002, 0.006, 0.02, 0.06, 0.2, 1, 10, 100};
    }
    return {1};
}

std::vector<double> Multimeter::apertureChoices() const {
    if (m_model == Model::T8120)
        return {0.001, 0.01, 0.1, 1};
    return {0.01, 0.1, 1};
}

// Each entry holds at most 1 MiB of its bytes, stamped with the clock's current time.
void Multimeter::record(TranscriptEntry::Kind kind, std::string_view bytes) {
    if (m_transcript.size() >= kMaxTranscript)
        m_transcript.erase(m_transcript.begin(), m_transcript.begin() + kMaxTranscript / 2);
    // A huge message is kept in part only; the test that sends one checks the instrument's
    // answer, not the transcript.
    constexpr std::size_t kMaxKept = 1024 * 1024;
    m_transcript.push_back({kind, std::string(bytes.substr(0, kMaxKept)), m_clock->nowMicros()});
}

std::vector<std::string> Multimeter::writes() const {
    std::vector<std::string> out;
    for (const auto& e : m_transcript)
        if (e.kind == TranscriptEntry::Write)
            out.push_back(e.bytes);
    return out;
}

// Once 20 entries are queued, every further error overwrites the last entry with a queue overflow,
// so the earlier 19 stay readable.
void Multimeter::pushError(ScpiError error) {
    // A full queue keeps its last place for the overflow.
    const bool full = m_errors.size() >= kMaxErrors;
    if (full)
        error = ScpiError::QueueOverflow;
    std::string entry = std::to_string(static_cast<int>(error)) + ",\"" + errorText(error) + "\"";
    if (full)
        m_errors.back() = std::move(entry);
    else
        m_errors.push_back(std::move(entry));
}

// A fault starts only once the exchange count is past afterExchanges. With afterExchanges 3, the
// fourth write's reply is the first one affected.
bool Multimeter::faultActive() const {
    return m_fault.kind != FaultKind::None && m_exchanges > m_fault.afterExchanges;
}

// Trailing line feeds and spaces are trimmed before parsing, and anything that is not a valid
// query throws. The key goes through headerKey, so a query written with or without a leading SENS
// reaches the same override.
void Multimeter::setReplyOverride(std::string_view query, std::string reply) {
    std::string_view text = query;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const scpi::Unit unit = scpi::parseUnit(text);
    if (!unit.valid || !unit.query)
        throw std::invalid_argument("no query: " + std::string(query));
    m_replyOverrides[headerKey(unit)] = std::move(reply);
}

// Returns false only once the instrument is lost; every other outcome, including errors, returns
// true.
bool Multimeter::write(std::string_view message) {
    if (m_lost)
        return false;
    // The lost check comes before counting the exchange. With lost=2, two writes succeed and the
    // third returns false, dropping any unread reply, and every later write and read reports the
    // instrument lost.
    if (m_fault.kind == FaultKind::Lost && m_exchanges >= m_fault.afterExchanges) {
        m_lost = true;
        m_output.clear();
        m_outputOffset = 0;
        return false;
    }
    // The exchange is counted before the reply is built, which is what lets faultActive affect
    // this very reply.
    ++m_exchanges;
    record(TranscriptEntry::Write, message);

    // A new message while a reply is unread: IEEE 488.2 discards the old reply.
    if (!m_output.empty()) {
        m_output.clear();
        m_outputOffset = 0;
        pushError(ScpiError::QueryInterrupted);
    }
    // An oversized message is counted and recorded but none of its units run.
    if (message.size() > kMaxMessage) {
        pushError(ScpiError::TooMuchData);
        return true;
    }

    std::string reply;
    bool anyReply = false;
    // This collects the measuring time of this message's units, and it sets when the reply becomes
    // readable.
    m_measuringMicros = 0;
    for (std::string_view text : scpi::splitUnits(message)) {
        const scpi::Unit unit = scpi::parseUnit(text);
        // A unit that fails to parse queues a syntax error, and the units after it still run.
        if (!unit.valid) {
            pushError(ScpiError::Syntax);
            continue;
        }
        std::string one;
        bool hasReply = false;
        // Only queries look for an override. An overridden query never reaches execute, so it has
        // no effect on the instrument beyond its reply.
        const auto replaced = unit.query ? m_replyOverrides.find(headerKey(unit)) : m_replyOverrides.end();
        if (replaced != m_replyOverrides.end()) {
            one = replaced->second;
            hasReply = true;
        } else {
            execute(unit, one, hasReply);
        }
        if (hasReply) {
            if (anyReply)
                reply += ';';
            reply += one;
            anyReply = true;
            // Once the joined reply passes 64 KiB, the remaining units are not run, but the part
            // built so far is still queued.
            if (reply.size() > kMaxReply) {
                pushError(ScpiError::InputBufferOverrun);
                break;
            }
        }
    }
    // A message made only of commands queues nothing, so a later read finds Nothing.
    if (!anyReply)
        return true;
    reply += '\n';
    // The fault is applied to the finished reply, line feed included. A silent fault returns
    // empty, and the check below then queues nothing.
    reply = applyFault(std::move(reply));
    if (reply.empty())
        return true;
    if (m_output.size() >= kMaxPendingReplies)
        m_output.pop_front();
    // The instrument takes the message at once; a reading's reply is there when it is measured.
    m_output.push_back({std::move(reply), m_clock->nowMicros() + m_measuringMicros});
    return true;
}

std::string Multimeter::applyFault(std::string reply) {
    if (!faultActive())
        return reply;
    switch (m_fault.kind) {
    case FaultKind::Silent:
        return {};
    case FaultKind::Garbage: {
        // The garbage counter makes successive garbage replies differ while one seed always
        // repeats the same ones. The length is 1 to 200 bytes of any value, so a line feed may be
        // absent or appear in the middle.
        std::uint64_t h = splitmix64(m_seed ^ (0xABCDull + m_garbageCount++));
        const std::size_t length = 1 + h % 200;
        std::string out;
        out.reserve(length);
        for (std::size_t k = 0; k < length; ++k) {
            h = splitmix64(h);
            out += static_cast<char>(h & 0xFF);
        }
        return out;
    }
    case FaultKind::Overlong: {
        // Every reply reaching this point ends with the line feed appended in write, so only that
        // byte is removed.
        std::string out = reply.substr(0, reply.size() - 1); // without its line feed
        if (out.empty())
            out = "0";
        const std::string piece = out;
        // The length is clamped to 2..64 KiB. For example, reply "1.5\n" with length 8 becomes
        // "1.5" plus ",1.5", giving "1.5,1.5", which is then cut to 7 bytes and ends with '\n'.
        const std::size_t length =
            std::min<std::size_t>(std::max<std::size_t>(m_fault.overlongLength, 2), kMaxReply);
        while (out.size() + 1 < length)
            out += (out.size() % 2) ? ',' + piece : ' ' + piece;
        out.resize(length - 1);
        out += '\n';
        return out;
    }
    default:
        return reply;
    }
}

// Each call gives at most maxBytes of the front reply. end is set on the call that gives its last
// byte, and the reply is then dropped. For example, a 10-byte reply read 4 bytes at a time comes
// out as 4, 4, then 2 with end set. A maxBytes of 0 returns Data with nothing and without end.
ReadOutcome Multimeter::read(std::size_t maxBytes, std::string& out, bool& end) {
    out.clear();
    end = false;
    if (m_lost)
        return ReadOutcome::Lost;
    if (m_output.empty())
        return ReadOutcome::Nothing;
    // The clock moves forward by the rest of the measuring time, so no part of a reply is handed
    // out before its readyAt.
    m_clock->advance(replyWaitMicros());
    const std::string& front = m_output.front().text;
    const std::size_t available = front.size() - m_outputOffset;
    const std::size_t n = std::min(maxBytes, available);
    out.assign(front, m_outputOffset, n);
    m_outputOffset += n;
    if (m_outputOffset >= front.size()) {
        end = true;
        m_output.pop_front();
        m_outputOffset = 0;
    }
    record(TranscriptEntry::Read, out);
    return ReadOutcome::Data;
}

// Returns 0 when nothing is queued or the front reply is already due.
std::int64_t Multimeter::replyWaitMicros() const {
    if (m_output.empty())
        return 0;
    return std::max<std::int64_t>(0, m_output.front().readyAt - m_clock->nowMicros());
}

void Multimeter::noteTimeout() {
    record(TranscriptEntry::ReadTimeout, {});
}

// Drops queued replies, including a partly read one, without queuing an error. A lost instrument
// refuses the clear.
bool Multimeter::clear() {
    if (m_lost)
        return false;
    m_output.clear();
    m_outputOffset = 0;
    record(TranscriptEntry::Clear, {});
    return true;
}

// An unsupported function queues a settings conflict and leaves everything unchanged. Otherwise
// the new function gets autorange, and a second function it does not allow is dropped.
bool Multimeter::setPrimary(Quantity q) {
    if (!supportsPrimary(q)) {
        pushError(ScpiError::SettingsConflict);
        return false;
    }
    m_function = q;
    m_settings[index(q)].autoRange = true;
    if (m_second && !allowsSecond(q, *m_second))
        m_second.reset();
    return true;
}

// Picks the smallest range whose 1.2-fold still covers the input's magnitude, or the largest
// range. For example, about 1.2346 V exceeds 1.2 × 1 V, so 10 V is chosen.
double Multimeter::autoRangeFor(Quantity q) const {
    const auto r = ranges(q);
    if (r.empty())
        return 0;
    const double v = std::fabs(m_signal[index(inputOf(q))]);
    for (double c : r)
        if (v <= c * 1.2)
            return c;
    return r.back();
}

// For example, NPLC 10 takes 0.2 s, and an AC reading at 200 Hz bandwidth takes 0.12 s. Quantities
// with no rule take 0.02 s.
double Multimeter::integrationSeconds(Quantity q) const {
    if (hasNplc(q))
        return m_settings[index(q)].nplc / 50.0;
    if (q == Quantity::AcVoltage || q == Quantity::AcCurrent) {
        // The AC detector settles slower the lower its bandwidth.
        if (m_bandwidth <= 3)
            return 7.0;
        return m_bandwidth <= 20 ? 1.0 : 0.12;
    }
    if (isFrequencyLike(q))
        return m_aperture;
    if (q == Quantity::Temperature || q == Quantity::Thermocouple)
        return m_tempNplc / 50.0;
    return 0.02;
}

// The counter advances on every reading, so consecutive readings get fresh noise. The reading also
// drifts by 1e-4 of its value over a 60-second sine of clock time. Temperatures are converted to F
// or K before the continuity, diode and range checks.
double Multimeter::takeReading(Quantity q) {
    const int qi = index(q);
    const std::uint64_t n = ++m_readingCount;
    const double t = m_clock->nowSeconds();
    const double noise1 = unitNoise(splitmix64(m_seed ^ (n * 0x9E3779B97F4A7C15ull)));
    const double noise2 = unitNoise(splitmix64(m_seed + n * 0xD1B54A32D192ED03ull));
    double v = m_signal[qi] * (1 + 3e-5 * noise1 + 1e-4 * std::sin(2 * M_PI * t / 60.0));
    if (q == Quantity::DcVoltage || q == Quantity::DcCurrent || q == Quantity::AcVoltage ||
        q == Quantity::AcCurrent)
        v += 2e-7 * noise2;

    if (q == Quantity::Temperature || q == Quantity::Thermocouple) {
        if (m_unit == "F")
            v = v * 9.0 / 5.0 + 32.0;
        else if (m_unit == "K")
            v = v + 273.15;
    }
    if (q == Quantity::Continuity && v > 1000)
        return kOverload;
    if (q == Quantity::Diode && v > 1.2)
        return kOverload;

    const auto r = ranges(q);
    if (!r.empty()) {
        const double range = m_settings[qi].autoRange ? autoRangeFor(q) : m_settings[qi].range;
        const Quantity input = inputOf(q);
        // Frequency-like quantities are checked against their AC input level, not the frequency
        // itself. For example, 0.5 V AC on a manual 0.1 V frequency range overloads because 0.5
        // exceeds 0.12.
        const double level = input == q ? v : m_signal[index(input)];
        if (std::fabs(level) > range * 1.2)
            return v < 0 ? -kOverload : kOverload;
    }
    return v;
}

// Each sample gives the primary reading and then the second reading, if any, all separated by
// commas. For example, two samples with a second function give "p1,s1,p2,s2". Every reading adds
// its integration time to micros.
std::string Multimeter::readingText(std::int64_t& micros) {
    std::string text;
    for (int k = 0; k < m_sampleCount; ++k) {
        if (k)
            text += ',';
        const double first = takeReading(m_function);
        micros += static_cast<std::int64_t>(integrationSeconds(m_function) * 1e6);
        text += scpi::formatNumber(first);
        if (m_second) {
            text += ',';
            text += scpi::formatNumber(takeReading(*m_second));
            micros += static_cast<std::int64_t>(integrationSeconds(*m_second) * 1e6);
        }
    }
    m_lastReading = text;
    return text;
}

} // namespace sim
