#include "instruments/multimeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instruments/scpi.h"

namespace sim {

namespace {

constexpr double kOverload = 9.9e37;
constexpr std::size_t kMaxMessage = 64 * 1024; // input buffer of the instrument
constexpr std::size_t kMaxReply = 64 * 1024;   // output buffer of the instrument
constexpr std::size_t kMaxPendingReplies = 64;
constexpr std::size_t kMaxTranscript = 200000; // entries kept; the oldest half goes first
constexpr std::size_t kMaxErrors = 20;
constexpr int kMaxSampleCount = 1000;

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

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A number in [-1, 1) from a hash.
double unitNoise(std::uint64_t h) {
    return static_cast<double>(h >> 11) / 4503599627370496.0 - 1.0;
}

std::uint64_t hashText(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

bool isOn(const std::string& word, bool& value) {
    const std::string w = scpi::upper(word);
    if (w == "ON" || w == "1" || w == "ONCE") {
        value = true;
        return true;
    }
    if (w == "OFF" || w == "0") {
        value = false;
        return true;
    }
    double number = 0;
    if (scpi::parseNumber(w, number)) {
        value = number != 0;
        return true;
    }
    return false;
}

// The first choice at least as large as the value (exact matches first, with a relative slack
// for values written with few digits); the largest choice when the value exceeds all.
double snapUp(const std::vector<double>& choices, double value) {
    for (double c : choices)
        if (value <= c * (1 + 1e-9))
            return c;
    return choices.back();
}

// Parses a function name as FUNC, FUNC2 and CONF write it ("VOLT", "VOLT:AC", "FREQ:CURR",
// "DIODe", "TCOuple" ...), from the tokens p[i] on; i moves past what was used.
bool parseFunctionPath(const std::vector<std::string>& p, std::size_t& i, Quantity& q) {
    if (i >= p.size())
        return false;
    const std::string& head = p[i];
    auto next = [&](const char* word) {
        if (i < p.size() && p[i] == word) {
            ++i;
            return true;
        }
        return false;
    };
    ++i;
    if (head == "VOLT" || head == "CURR") {
        const bool volt = head == "VOLT";
        if (next("AC")) {
            q = volt ? Quantity::AcVoltage : Quantity::AcCurrent;
            return true;
        }
        next("DC");
        if (volt && next("RAT")) {
            q = Quantity::DcRatio;
            return true;
        }
        q = volt ? Quantity::DcVoltage : Quantity::DcCurrent;
        return true;
    }
    if (head == "FREQ" || head == "PER") {
        const bool freq = head == "FREQ";
        if (next("CURR")) {
            q = freq ? Quantity::FreqCurrent : Quantity::PeriodCurrent;
            return true;
        }
        next("VOLT");
        q = freq ? Quantity::Frequency : Quantity::Period;
        return true;
    }
    static const std::pair<const char*, Quantity> simple[] = {
        {"RES", Quantity::Resistance2W}, {"FRES", Quantity::Resistance4W}, {"CONT", Quantity::Continuity},
        {"DIOD", Quantity::Diode},       {"TEMP", Quantity::Temperature},  {"TCO", Quantity::Thermocouple},
        {"CAP", Quantity::Capacitance},
    };
    for (const auto& [word, quantity] : simple)
        if (head == word) {
            q = quantity;
            return true;
        }
    --i;
    return false;
}

// A function name inside a string parameter: "VOLT:AC" -> AcVoltage.
bool parseFunctionName(const std::string& text, Quantity& q) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= text.size(); ++k) {
        if (k == text.size() || text[k] == ':') {
            if (k == start)
                return false;
            tokens.push_back(scpi::shortForm(text.substr(start, k - start)));
            start = k + 1;
        }
    }
    std::size_t i = 0;
    return parseFunctionPath(tokens, i, q) && i == tokens.size();
}

bool hasNplc(Quantity q) {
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

bool isFrequencyLike(Quantity q) {
    return q == Quantity::Frequency || q == Quantity::Period || q == Quantity::FreqCurrent ||
           q == Quantity::PeriodCurrent;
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
    return "T8100A";
}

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

Multimeter::Multimeter(Model model, std::string serial, std::shared_ptr<VirtualClock> clock,
                       std::uint64_t seed)
    : m_model(model), m_serial(std::move(serial)),
      m_clock(clock ? std::move(clock) : std::make_shared<VirtualClock>()),
      m_seed(seed ? seed : hashText(m_serial) ^ (static_cast<std::uint64_t>(model) << 56)) {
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
    setSeed(m_seed);
    reset();
}

void Multimeter::setSeed(std::uint64_t seed) {
    m_seed = seed;
    m_readingCount = 0;
    m_garbageCount = 0;
    // Each instrument sees slightly different inputs, so that two of them side by side differ.
    for (int q = 0; q < kQuantityCount; ++q)
        m_signal[q] = kQuantities[q].defaultSignal * (1 + 0.002 * unitNoise(splitmix64(m_seed + 977 * q)));
}

std::string Multimeter::identification() const {
    if (!m_idnOverride.empty())
        return m_idnOverride;
    return std::string("Tessivo,") + modelName(m_model) + "," + m_serial + "," + m_firmware;
}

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

bool Multimeter::supportsPrimary(Quantity q) const {
    if (q == Quantity::FreqCurrent || q == Quantity::PeriodCurrent)
        return false;
    if (m_model == Model::T8100A && q == Quantity::Capacitance)
        return false;
    if (m_model == Model::T8111A && q == Quantity::Thermocouple)
        return false;
    return true;
}

bool Multimeter::allowsSecond(Quantity p, Quantity s) const {
    using Q = Quantity;
    if (m_model == Model::T8100A)
        return false;
    if (m_model == Model::T8120) {
        switch (s) {
        case Q::DcVoltage:
        case Q::AcVoltage:
        case Q::DcCurrent:
        case Q::AcCurrent:
        case Q::Resistance2W:
        case Q::Resistance4W:
        case Q::Capacitance:
        case Q::Frequency:
        case Q::Period:
        case Q::Thermocouple:
        case Q::Temperature:
            return true;
        default:
            return false;
        }
    }
    std::vector<Q> allowed;
    switch (p) {
    case Q::DcVoltage:
        allowed = {Q::DcCurrent, Q::AcVoltage, Q::Frequency, Q::Period, Q::Thermocouple};
        break;
    case Q::AcVoltage:
        allowed = {Q::DcVoltage, Q::DcCurrent, Q::Frequency, Q::Period, Q::Thermocouple};
        break;
    case Q::DcCurrent:
        allowed = {Q::DcVoltage, Q::AcVoltage,   Q::AcCurrent,     Q::Frequency,
                   Q::Period,    Q::FreqCurrent, Q::PeriodCurrent, Q::Thermocouple};
        break;
    case Q::AcCurrent:
        allowed = {Q::DcCurrent, Q::FreqCurrent, Q::PeriodCurrent, Q::Thermocouple};
        break;
    case Q::Resistance2W:
    case Q::Resistance4W:
    case Q::Capacitance:
    case Q::Temperature:
        if (m_model == Model::T8111A)
            return false;
        allowed = {Q::Thermocouple};
        break;
    case Q::Frequency:
        allowed = {Q::DcVoltage, Q::DcCurrent, Q::AcVoltage, Q::Period, Q::Thermocouple};
        break;
    case Q::Period:
        allowed = {Q::DcVoltage, Q::DcCurrent, Q::AcVoltage, Q::Frequency, Q::Thermocouple};
        break;
    case Q::Thermocouple:
        allowed = {Q::DcVoltage,   Q::DcCurrent,     Q::Resistance2W, Q::Resistance4W,
                   Q::AcVoltage,   Q::AcCurrent,     Q::Frequency,    Q::Period,
                   Q::FreqCurrent, Q::PeriodCurrent, Q::Capacitance,  Q::Temperature};
        break;
    default:
        return false; // CONT, DIOD, DC ratio
    }
    if (m_model == Model::T8111A && s == Q::Thermocouple)
        return false;
    return std::find(allowed.begin(), allowed.end(), s) != allowed.end();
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

void Multimeter::pushError(int code, const char* text) {
    if (m_errors.size() >= kMaxErrors) {
        m_errors.back() = "-350,\"Queue overflow\"";
        return;
    }
    m_errors.push_back(std::to_string(code) + ",\"" + text + "\"");
}

bool Multimeter::faultActive() const {
    return m_fault.kind != FaultKind::None && m_exchanges > m_fault.afterExchanges;
}

bool Multimeter::write(std::string_view message) {
    if (m_lost)
        return false;
    if (m_fault.kind == FaultKind::Lost && m_exchanges >= m_fault.afterExchanges) {
        m_lost = true;
        m_output.clear();
        m_outputOffset = 0;
        return false;
    }
    ++m_exchanges;
    record(TranscriptEntry::Write, message);

    // A new message while a reply is unread: IEEE 488.2 discards the old reply.
    if (!m_output.empty()) {
        m_output.clear();
        m_outputOffset = 0;
        pushError(-410, "Query INTERRUPTED");
    }
    if (message.size() > kMaxMessage) {
        pushError(-223, "Too much data");
        return true;
    }

    std::string reply;
    bool anyReply = false;
    for (std::string_view text : scpi::splitUnits(message)) {
        const scpi::Unit unit = scpi::parseUnit(text);
        if (!unit.valid) {
            pushError(-102, "Syntax error");
            continue;
        }
        std::string one;
        bool hasReply = false;
        execute(unit, one, hasReply);
        if (hasReply) {
            if (anyReply)
                reply += ';';
            reply += one;
            anyReply = true;
            if (reply.size() > kMaxReply) {
                pushError(-363, "Input buffer overrun");
                break;
            }
        }
    }
    if (!anyReply)
        return true;
    reply += '\n';
    reply = applyFault(std::move(reply));
    if (reply.empty())
        return true;
    if (m_output.size() >= kMaxPendingReplies)
        m_output.pop_front();
    m_output.push_back(std::move(reply));
    return true;
}

std::string Multimeter::applyFault(std::string reply) {
    if (!faultActive())
        return reply;
    switch (m_fault.kind) {
    case FaultKind::Silent:
        return {};
    case FaultKind::Garbage: {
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
        std::string out = reply.substr(0, reply.size() - 1); // without its line feed
        if (out.empty())
            out = "0";
        const std::string piece = out;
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

ReadOutcome Multimeter::read(std::size_t maxBytes, std::string& out, bool& end) {
    out.clear();
    end = false;
    if (m_lost)
        return ReadOutcome::Lost;
    if (m_output.empty())
        return ReadOutcome::Nothing;
    const std::string& front = m_output.front();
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

void Multimeter::noteTimeout() {
    record(TranscriptEntry::ReadTimeout, {});
}

bool Multimeter::clear() {
    if (m_lost)
        return false;
    m_output.clear();
    m_outputOffset = 0;
    record(TranscriptEntry::Clear, {});
    return true;
}

bool Multimeter::setPrimary(Quantity q) {
    if (!supportsPrimary(q)) {
        pushError(-221, "Settings conflict");
        return false;
    }
    m_function = q;
    m_settings[index(q)].autoRange = true;
    if (m_second && !allowsSecond(q, *m_second))
        m_second.reset();
    return true;
}

double Multimeter::autoRangeFor(Quantity q) const {
    const auto r = ranges(q);
    if (r.empty())
        return 0;
    Quantity input = q;
    if (q == Quantity::Frequency || q == Quantity::Period)
        input = Quantity::AcVoltage;
    else if (q == Quantity::FreqCurrent || q == Quantity::PeriodCurrent)
        input = Quantity::AcCurrent;
    else if (q == Quantity::DcRatio)
        input = Quantity::DcVoltage;
    const double v = std::fabs(m_signal[index(input)]);
    for (double c : r)
        if (v <= c * 1.2)
            return c;
    return r.back();
}

double Multimeter::integrationSeconds(Quantity q) const {
    if (hasNplc(q))
        return m_settings[index(q)].nplc / 50.0;
    if (isFrequencyLike(q))
        return m_aperture;
    if (q == Quantity::Temperature || q == Quantity::Thermocouple)
        return m_tempNplc / 50.0;
    return 0.02;
}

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
        Quantity input = q;
        if (q == Quantity::Frequency || q == Quantity::Period)
            input = Quantity::AcVoltage;
        else if (q == Quantity::FreqCurrent || q == Quantity::PeriodCurrent)
            input = Quantity::AcCurrent;
        else if (q == Quantity::DcRatio)
            input = Quantity::DcVoltage;
        const double level = input == q ? v : m_signal[index(input)];
        if (std::fabs(level) > range * 1.2)
            return v < 0 ? -kOverload : kOverload;
    }
    return v;
}

std::string Multimeter::readingText() {
    std::string text;
    for (int k = 0; k < m_sampleCount; ++k) {
        if (k)
            text += ',';
        const double first = takeReading(m_function);
        std::int64_t micros = static_cast<std::int64_t>(integrationSeconds(m_function) * 1e6);
        text += scpi::formatNumber(first);
        if (m_second) {
            text += ',';
            text += scpi::formatNumber(takeReading(*m_second));
            micros += static_cast<std::int64_t>(integrationSeconds(*m_second) * 1e6);
        }
        m_clock->advance(micros);
    }
    m_lastReading = text;
    return text;
}

void Multimeter::execute(const scpi::Unit& u, std::string& reply, bool& hasReply) {
    auto undefined = [&] { pushError(-113, "Undefined header"); };
    auto illegal = [&] { pushError(-224, "Illegal parameter value"); };
    auto missing = [&] { pushError(-109, "Missing parameter"); };
    auto answer = [&](std::string text) {
        reply = std::move(text);
        hasReply = true;
    };

    if (u.common) {
        const std::string& name = u.path[0];
        if (name == "IDN" && u.query)
            answer(identification());
        else if (name == "RST" && !u.query)
            reset();
        else if (name == "CLS" && !u.query)
            m_errors.clear();
        else if (name == "OPC" && u.query)
            answer("1");
        else if ((name == "ESR" || name == "STB" || name == "ESE" || name == "SRE") && u.query)
            answer("+0");
        else if (name == "TST" && u.query)
            answer("+0");
        else if ((name == "OPC" || name == "ESE" || name == "SRE" || name == "WAI" || name == "TRG") &&
                 !u.query)
            ;
        else
            undefined();
        return;
    }

    std::vector<std::string> p = u.path;
    if (p.size() > 1 && p[0] == "SENS")
        p.erase(p.begin());
    const std::string& head = p[0];

    if (head == "READ" && p.size() == 1 && u.query) {
        answer(readingText());
        return;
    }
    if (head == "FETC" && p.size() == 1 && u.query) {
        answer(m_lastReading.empty() ? readingText() : m_lastReading);
        return;
    }
    if (head == "INIT" && !u.query && (p.size() == 1 || (p.size() == 2 && p[1] == "IMM"))) {
        readingText();
        return;
    }
    if (head == "SAMP" && p.size() == 2 && p[1] == "COUN") {
        if (u.query) {
            answer("+" + std::to_string(m_sampleCount));
            return;
        }
        double n = 0;
        if (u.params.empty())
            missing();
        else if (!scpi::parseNumber(u.params[0], n) || n < 1 || n > kMaxSampleCount)
            illegal();
        else
            m_sampleCount = static_cast<int>(n);
        return;
    }
    if (head == "SYST" && u.query && p.size() >= 2 && p[1] == "ERR" &&
        (p.size() == 2 || (p.size() == 3 && p[2] == "NEXT"))) {
        if (m_errors.empty()) {
            answer("+0,\"No error\"");
        } else {
            answer(m_errors.front());
            m_errors.pop_front();
        }
        return;
    }
    if (head == "SYST" && u.query && p.size() == 2 && p[1] == "VERS") {
        answer("1999.0");
        return;
    }
    if (head == "CONF" || head == "MEAS") {
        if (head == "CONF" && p.size() == 1 && u.query) {
            const double range = ranges(m_function).empty() ? 0
                                                            : (m_settings[index(m_function)].autoRange
                                                                   ? autoRangeFor(m_function)
                                                                   : m_settings[index(m_function)].range);
            answer(std::string("\"") + quantityName(m_function) + " " + scpi::formatNumber(range) + "\"");
            return;
        }
        std::size_t i = 1;
        Quantity q{};
        if (!parseFunctionPath(p, i, q) || i != p.size() || (head == "CONF" && u.query) ||
            (head == "MEAS" && !u.query)) {
            undefined();
            return;
        }
        if (!setPrimary(q))
            return;
        if (!u.params.empty() && !ranges(q).empty()) {
            const std::string w = scpi::upper(u.params[0]);
            double value = 0;
            if (w == "AUTO" || w == "DEF" || w.empty()) {
            } else if (w == "MIN" || w == "MAX") {
                const auto r = ranges(q);
                m_settings[index(q)].range = w == "MIN" ? r.front() : r.back();
                m_settings[index(q)].autoRange = false;
            } else if (scpi::parseNumberWithUnit(w, value)) {
                m_settings[index(q)].range = snapUp(ranges(q), std::fabs(value));
                m_settings[index(q)].autoRange = false;
            } else {
                illegal();
            }
        }
        if (head == "MEAS")
            answer(readingText());
        return;
    }
    if (head == "FUNC" || head == "FUNC1" || head == "FUNC2") {
        const bool second = head == "FUNC2";
        if (p.size() != 1 || (second && !hasSecondFunction())) {
            undefined();
            return;
        }
        if (u.query) {
            if (second)
                answer(std::string("\"") + (m_second ? quantityName(*m_second) : "NONE") + "\"");
            else
                answer(std::string("\"") + quantityName(m_function) + "\"");
            return;
        }
        if (u.params.empty()) {
            missing();
            return;
        }
        const std::string name = scpi::upper(scpi::unquote(u.params[0]));
        if (second && name == "NONE") {
            m_second.reset();
            return;
        }
        Quantity q{};
        if (!parseFunctionName(name, q)) {
            illegal();
            return;
        }
        if (!second) {
            setPrimary(q);
        } else if (!allowsSecond(m_function, q)) {
            pushError(-221, "Settings conflict");
        } else {
            m_second = q;
        }
        return;
    }
    if (head == "DET" && p.size() == 2 && p[1] == "BAND") {
        executeFunctionSetting(Quantity::AcVoltage, {"DET", "BAND"}, u, reply, hasReply);
        return;
    }
    if (head == "UNIT" && (p.size() == 1 || (p.size() == 2 && p[1] == "TEMP"))) {
        if (u.query) {
            answer(m_unit);
            return;
        }
        if (u.params.empty()) {
            missing();
            return;
        }
        const std::string w = scpi::upper(scpi::unquote(u.params[0]));
        if (w == "C" || w == "CEL")
            m_unit = "C";
        else if (w == "F" || w == "FAR")
            m_unit = "F";
        else if (w == "K")
            m_unit = "K";
        else
            illegal();
        return;
    }

    std::size_t i = 0;
    Quantity q{};
    if (!parseFunctionPath(p, i, q) || i == p.size()) {
        undefined();
        return;
    }
    const std::vector<std::string> rest(p.begin() + static_cast<std::ptrdiff_t>(i), p.end());
    if (q == Quantity::Temperature) {
        executeTemperature(rest, u, reply, hasReply);
        return;
    }
    executeFunctionSetting(q, rest, u, reply, hasReply);
}

void Multimeter::executeFunctionSetting(Quantity q, const std::vector<std::string>& rest, const scpi::Unit& u,
                                        std::string& reply, bool& hasReply) {
    auto undefined = [&] { pushError(-113, "Undefined header"); };
    auto illegal = [&] { pushError(-224, "Illegal parameter value"); };
    auto answer = [&](std::string text) {
        reply = std::move(text);
        hasReply = true;
    };
    const std::string param = u.params.empty() ? std::string() : scpi::upper(scpi::unquote(u.params[0]));
    if (!u.query && u.params.empty()) {
        pushError(-109, "Missing parameter");
        return;
    }
    FunctionSettings& s = m_settings[index(q)];
    const auto r = ranges(q);

    if (rest.size() == 1 && rest[0] == "RANG" && !r.empty()) {
        if (u.query) {
            if (param == "MIN")
                answer(scpi::formatNumber(r.front()));
            else if (param == "MAX")
                answer(scpi::formatNumber(r.back()));
            else
                answer(scpi::formatNumber(s.autoRange ? autoRangeFor(q) : s.range));
            return;
        }
        double value = 0;
        if (param == "MIN" || param == "MAX") {
            s.range = param == "MIN" ? r.front() : r.back();
            s.autoRange = false;
        } else if (param == "DEF") {
            s.autoRange = true;
        } else if (param == "AUTO") {
            s.autoRange = true;
        } else if (scpi::parseNumberWithUnit(param, value)) {
            value = std::fabs(value);
            if (value > r.back() * (1 + 1e-9)) {
                pushError(-222, "Data out of range");
                return;
            }
            s.range = snapUp(r, value);
            s.autoRange = false;
        } else {
            illegal();
        }
        return;
    }
    if (rest.size() == 2 && rest[0] == "RANG" && rest[1] == "AUTO" && !r.empty()) {
        if (u.query) {
            answer(s.autoRange ? "1" : "0");
            return;
        }
        bool on = false;
        if (!isOn(param, on)) {
            illegal();
            return;
        }
        if (!on && s.autoRange)
            s.range = autoRangeFor(q); // switching auto off keeps the range in use
        s.autoRange = on;
        return;
    }
    if (rest.size() == 1 && rest[0] == "NPLC" && hasNplc(q)) {
        if (u.query) {
            answer(scpi::formatNumber(s.nplc));
            return;
        }
        double value = 0;
        const auto choices = nplcChoices();
        if (param == "MIN" || param == "MAX")
            s.nplc = param == "MIN" ? choices.front() : choices.back();
        else if (scpi::parseNumberWithUnit(param, value) && value > 0)
            s.nplc = snapUp(choices, value);
        else
            illegal();
        return;
    }
    if (rest.size() == 1 && rest[0] == "APER" && isFrequencyLike(q)) {
        // Frequency and period share one gate time.
        if (u.query) {
            answer(scpi::formatNumber(m_aperture));
            return;
        }
        double value = 0;
        const auto choices = apertureChoices();
        if (param == "MIN" || param == "MAX")
            m_aperture = param == "MIN" ? choices.front() : choices.back();
        else if (scpi::parseNumberWithUnit(param, value) && value > 0)
            m_aperture = snapUp(choices, value);
        else
            illegal();
        return;
    }
    if (rest.size() == 2 && rest[0] == "DET" && rest[1] == "BAND" &&
        (q == Quantity::AcVoltage || q == Quantity::AcCurrent)) {
        if (u.query) {
            answer(scpi::formatNumber(m_bandwidth));
            return;
        }
        double value = 0;
        if (param == "MIN" || param == "MAX")
            m_bandwidth = param == "MIN" ? 3 : 200;
        else if (scpi::parseNumberWithUnit(param, value) && value > 0)
            m_bandwidth = value < 20 ? 3 : (value < 200 ? 20 : 200);
        else
            illegal();
        return;
    }
    if (rest.size() == 1 && rest[0] == "TYPE" && q == Quantity::Thermocouple) {
        if (u.query) {
            answer(m_tcoType);
            return;
        }
        static const char* types8100[] = {"E", "J", "K", "N", "R", "S", "T", "C"};
        static const char* types[] = {"K", "J", "R", "S", "T", "E", "N", "B", "C"};
        bool ok = false;
        if (m_model == Model::T8100A) {
            for (const char* t : types8100)
                ok = ok || param == t;
        } else {
            for (const char* t : types)
                ok = ok || param == t;
        }
        if (ok)
            m_tcoType = param;
        else
            illegal();
        return;
    }
    undefined();
}

void Multimeter::executeTemperature(const std::vector<std::string>& rest, const scpi::Unit& u,
                                    std::string& reply, bool& hasReply) {
    auto illegal = [&] { pushError(-224, "Illegal parameter value"); };
    auto answer = [&](std::string text) {
        reply = std::move(text);
        hasReply = true;
    };
    if (!u.query && u.params.empty()) {
        pushError(-109, "Missing parameter");
        return;
    }
    const std::string param = u.params.empty() ? std::string() : scpi::upper(scpi::unquote(u.params[0]));
    auto is = [&](std::initializer_list<const char*> words) {
        if (words.size() != rest.size())
            return false;
        std::size_t k = 0;
        for (const char* w : words)
            if (rest[k++] != w)
                return false;
        return true;
    };
    auto textSetting = [&](std::string& value, std::initializer_list<const char*> allowed) {
        if (u.query) {
            answer(value);
            return;
        }
        for (const char* a : allowed)
            if (param == a) {
                value = param;
                return;
            }
        illegal();
    };
    auto numberSetting = [&](double& value, double low, double high) {
        if (u.query) {
            answer(scpi::formatNumber(value));
            return;
        }
        double v = 0;
        if (!scpi::parseNumber(param, v))
            illegal();
        else if (v < low || v > high)
            pushError(-222, "Data out of range");
        else
            value = v;
    };
    static const std::initializer_list<const char*> rtdTypes = {"PT100",  "D100", "F100",  "PT385",
                                                                "PT3916", "NTCT", "SPRTD", "USER"};

    if (is({"TRAN"}) || is({"TRAN", "TYPE"})) {
        if (m_model == Model::T8111A)
            textSetting(m_transducer, {"RTD", "FRTD", "THER", "FTH"});
        else
            textSetting(m_transducer, {"RTD", "FRTD", "THER", "FTH", "TCO"});
    } else if (is({"TRAN", "THER", "TYPE"}) || is({"TRAN", "FTH", "TYPE"})) {
        textSetting(m_therType, {"USER", "2252", "3000", "5000", "10000", "30000"});
    } else if (is({"RTD", "TYPE"}) || is({"TRAN", "RTD", "TYPE"})) {
        textSetting(m_rtdType, rtdTypes);
    } else if (is({"FRTD", "TYPE"}) || is({"TRAN", "FRTD", "TYPE"})) {
        textSetting(m_frtdType, rtdTypes);
    } else if (is({"RTD", "ALPH"})) {
        numberSetting(m_rtdAlpha, 0, 0.01);
    } else if (is({"RTD", "BETA"})) {
        numberSetting(m_rtdBeta, 0, 1);
    } else if (is({"RTD", "DELT"})) {
        numberSetting(m_rtdDelta, 0, 5);
    } else if (is({"RTD", "RZER"})) {
        numberSetting(m_rtdRzero, 10, 1000);
    } else if (is({"SPRTD", "RZER"})) {
        numberSetting(m_sprtdRzero, 10, 1000);
    } else if (is({"SPRTD", "A4"})) {
        numberSetting(m_sprtdA4, -1, 1);
    } else if (is({"SPRTD", "B4"})) {
        numberSetting(m_sprtdB4, -1, 1);
    } else if (is({"SPRTD", "AX"})) {
        numberSetting(m_sprtdAx, -1, 1);
    } else if (is({"SPRTD", "BX"})) {
        numberSetting(m_sprtdBx, -1, 1);
    } else if (is({"SPRTD", "CX"})) {
        numberSetting(m_sprtdCx, -1, 1);
    } else if (is({"NTCT", "A"})) {
        numberSetting(m_ntctA, 0, 0.01);
    } else if (is({"NTCT", "B"})) {
        numberSetting(m_ntctB, 0, 0.01);
    } else if (is({"NTCT", "C"})) {
        numberSetting(m_ntctC, 0, 0.01);
    } else if (is({"NPLC"}) && m_model == Model::T8120) {
        if (u.query) {
            answer(scpi::formatNumber(m_tempNplc));
            return;
        }
        double v = 0;
        if (scpi::parseNumber(param, v) && v > 0)
            m_tempNplc = snapUp(nplcChoices(), v);
        else
            illegal();
    } else {
        pushError(-113, "Undefined header");
    }
}

} // namespace sim
