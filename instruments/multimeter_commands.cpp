// The commands the simulated multimeter understands: one table, keyed by header, and the
// dispatcher that looks a parsed command up in it.
//
// Adding a command: add a row to the table in Multimeter::commands() below.
//   .header     the header as the manuals write it (see scpi::expandHeader): long forms with the
//               short form in upper case, "[...]" optional, "(A|B)" alternatives, a final "?" for
//               the query, "[?]" for a command that is both set and queried. "<function>" stands
//               for a measurement function ("VOLT:AC", "FREQ:CURR", ...), which the row's handler
//               finds in call.function. SENSe: is optional before every header. A new long-form
//               mnemonic must also be listed in scpi.cpp (the table refuses to build otherwise).
//   .parameter  whether the set form needs a parameter (Required: reported as -109 without one).
//   .available  when the command exists: on which model, for which function (null: always). A
//               command that is not available is an undefined header.
//   .run        what the command does. It reads call.param (the first parameter, unquoted, in
//               upper case) or call.unit.params, answers a query with call.answer(...), reports an
//               error with call.fail(...), and changes the instrument through call.meter. The
//               Call helpers carry the shared rules: numeric parameters with MIN, MAX, DEF and
//               AUTO, ranges, choices snapped to the model's list, texts out of a fixed list.
// A header that matches no available row is an undefined header (-113); see execute() for the
// missing-parameter rule of function settings.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "instruments/multimeter.h"
#include "instruments/scpi.h"

namespace sim {

namespace {

constexpr int kMaxSampleCount = 1000;

const std::initializer_list<const char*> kRtdTypes = {"PT100",  "D100", "F100",  "PT385",
                                                      "PT3916", "NTCT", "SPRTD", "USER"};

// Parses a function name as FUNC, FUNC2 and CONF write it ("VOLT", "VOLT:AC", "FREQ:CURR",
// "DIODe", "TCOuple" ...), from the tokens p[i] on; i moves past what was used. The longest
// name wins: "FREQ:VOLT:RANG" is the frequency function's RANG.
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

// ON, 1 and ONCE switch on; OFF and 0 switch off; another number switches on unless it is 0.
bool parseSwitch(const std::string& word, bool& value) {
    if (word == "ON" || word == "1" || word == "ONCE") {
        value = true;
        return true;
    }
    if (word == "OFF" || word == "0") {
        value = false;
        return true;
    }
    double number = 0;
    if (scpi::parseNumber(word, number)) {
        value = number != 0;
        return true;
    }
    return false;
}

// A numeric parameter: one of the keywords SCPI allows in place of a number, or a number.
struct NumericArgument {
    enum Kind { Number, Min, Max, Default, Auto, Invalid };
    Kind kind = Invalid;
    double value = 0; // for Number
};

enum class Units { No, Allowed };

// Reads an upper-case parameter: MIN, MAX, DEF or AUTO, else a number (followed by a unit when
// units are allowed: "10 mA", "1 KOHM"). What each keyword means is the command's business.
NumericArgument readNumeric(const std::string& text, Units units) {
    NumericArgument a;
    if (text == "MIN")
        a.kind = NumericArgument::Min;
    else if (text == "MAX")
        a.kind = NumericArgument::Max;
    else if (text == "DEF")
        a.kind = NumericArgument::Default;
    else if (text == "AUTO")
        a.kind = NumericArgument::Auto;
    else if (units == Units::Allowed ? scpi::parseNumberWithUnit(text, a.value)
                                     : scpi::parseNumber(text, a.value))
        a.kind = NumericArgument::Number;
    return a;
}

// The choice MIN or MAX names among `choices` (smallest first); false for anything else.
bool minOrMax(const NumericArgument& a, const std::vector<double>& choices, double& value) {
    if (a.kind != NumericArgument::Min && a.kind != NumericArgument::Max)
        return false;
    value = a.kind == NumericArgument::Min ? choices.front() : choices.back();
    return true;
}

enum class Snap {
    Up,   // the first choice at least as large as the value (the largest when it exceeds all)
    Down, // the last choice at most as large as the value (the smallest when it is below all)
};

// Exact matches go first on the way up, with a relative slack for values written with few digits.
double snap(const std::vector<double>& choices, double value, Snap direction) {
    if (direction == Snap::Up) {
        for (double c : choices)
            if (value <= c * (1 + 1e-9))
                return c;
        return choices.back();
    }
    double chosen = choices.front();
    for (double c : choices)
        if (c <= value)
            chosen = c;
    return chosen;
}

bool always(const Multimeter&, Quantity) {
    return true;
}

bool hasThermistorCoefficients(const Multimeter& m, Quantity) {
    return m.model() != Model::T8100A;
}

} // namespace

// One command being carried out, and the rules its handler shares with the others.
struct Multimeter::Call {
    Call(Multimeter& m, const scpi::Unit& u) : meter(m), unit(u) {}

    Multimeter& meter;
    const scpi::Unit& unit;
    Quantity function = Quantity::DcVoltage; // what the header's <function> names
    std::string param;                       // the first parameter, unquoted, upper case; "" if none
    std::string reply;
    bool hasReply = false;

    bool query() const { return unit.query; }
    // The first parameter as written ("" when there is none).
    std::string written() const { return unit.params.empty() ? std::string() : unit.params[0]; }
    void answer(std::string text) {
        reply = std::move(text);
        hasReply = true;
    }
    // Answers with new readings: the reply is ready once they are measured.
    void answerReadings() {
        std::int64_t micros = 0;
        answer(meter.readingText(micros));
        meter.m_measuringMicros += micros;
    }
    void fail(ScpiError error) { meter.pushError(error); }

    // A setting out of a fixed list of words.
    void textSetting(std::string& value, std::initializer_list<const char*> allowed) {
        if (query()) {
            answer(value);
            return;
        }
        for (const char* word : allowed)
            if (param == word) {
                value = param;
                return;
            }
        fail(ScpiError::IllegalParameterValue);
    }

    // A number within [low, high], written without a unit.
    void boundedSetting(double& value, double low, double high) {
        if (query()) {
            answer(scpi::formatNumber(value));
            return;
        }
        const NumericArgument a = readNumeric(param, Units::No);
        if (a.kind != NumericArgument::Number)
            fail(ScpiError::IllegalParameterValue);
        else if (a.value < low || a.value > high)
            fail(ScpiError::DataOutOfRange);
        else
            value = a.value;
    }

    // A setting with a list of values: MIN and MAX take the ends of the list, a positive number
    // (a unit may follow) the list's value it snaps to.
    void choiceSetting(double& value, const std::vector<double>& choices, Snap direction) {
        if (query()) {
            answer(scpi::formatNumber(value));
            return;
        }
        const NumericArgument a = readNumeric(param, Units::Allowed);
        if (minOrMax(a, choices, value))
            return;
        if (a.kind == NumericArgument::Number && a.value > 0)
            value = snap(choices, a.value, direction);
        else
            fail(ScpiError::IllegalParameterValue);
    }

    // Sets the range of the function q from `text`: MIN and MAX its smallest and largest range,
    // DEF and AUTO automatic ranging, a number (a unit may follow; the sign does not count) the
    // smallest range that holds it. A number above the largest range is refused when
    // `refuseAboveTop`, else it takes the largest.
    void setRange(Quantity q, const std::string& text, bool refuseAboveTop) {
        FunctionSettings& s = meter.m_settings[index(q)];
        const auto r = meter.ranges(q);
        const NumericArgument a = readNumeric(text, Units::Allowed);
        double range = 0;
        if (minOrMax(a, r, range)) {
            s.range = range;
            s.autoRange = false;
        } else if (a.kind == NumericArgument::Default || a.kind == NumericArgument::Auto) {
            s.autoRange = true;
        } else if (a.kind == NumericArgument::Number) {
            const double value = std::fabs(a.value);
            if (refuseAboveTop && value > r.back() * (1 + 1e-9)) {
                fail(ScpiError::DataOutOfRange);
                return;
            }
            s.range = snap(r, value, Snap::Up);
            s.autoRange = false;
        } else {
            fail(ScpiError::IllegalParameterValue);
        }
    }

    // The range in use: the one automatic ranging picks, or the one set.
    double rangeInUse(Quantity q) const {
        const FunctionSettings& s = meter.m_settings[index(q)];
        return s.autoRange ? meter.autoRangeFor(q) : s.range;
    }

    // CONFigure and MEASure: the function becomes the primary one, with the range the parameter
    // names (automatic without one). False when the model has no such function.
    bool configure(Quantity q) {
        if (!meter.setPrimary(q))
            return false;
        // The range parameter is taken as written, quotes and all.
        const std::string text = scpi::upper(written());
        if (!text.empty() && !meter.ranges(q).empty())
            setRange(q, text, false);
        return true;
    }

    static int index(Quantity q) { return static_cast<int>(q); }
};

// One row of the command table (see the top of this file).
struct Multimeter::Command {
    enum class Parameter { Required, Optional };
    using Availability = bool (*)(const Multimeter&, Quantity function);
    using Handler = void (*)(Call&);

    const char* header = "";
    Parameter parameter = Parameter::Required;
    Availability available = always;
    Handler run = nullptr;
    std::vector<scpi::HeaderForm> forms = {}; // expanded from header when the table is built
};

const std::vector<Multimeter::Command>& Multimeter::commands() {
    using P = Command::Parameter;
    static const std::vector<Command> table = [] {
        std::vector<Command> rows = {
            // Common commands.
            {.header = "*IDN?", .run = [](Call& c) { c.answer(c.meter.identification()); }},
            {.header = "*RST", .parameter = P::Optional, .run = [](Call& c) { c.meter.reset(); }},
            {.header = "*CLS", .parameter = P::Optional, .run = [](Call& c) { c.meter.m_errors.clear(); }},
            {.header = "*OPC?", .run = [](Call& c) { c.answer("1"); }},
            {.header = "*(ESR|STB|ESE|SRE|TST)?", .run = [](Call& c) { c.answer("+0"); }},
            {.header = "*(OPC|ESE|SRE|WAI|TRG)", .parameter = P::Optional, .run = [](Call&) {}},

            // Readings.
            {.header = "READ?", .run = [](Call& c) { c.answerReadings(); }},
            {.header = "FETCh?",
             .run =
                 [](Call& c) {
                     if (c.meter.m_lastReading.empty())
                         c.answerReadings();
                     else
                         c.answer(c.meter.m_lastReading);
                 }},
            // The measurement is over before the instrument takes its next message.
            {.header = "INITiate[:IMMediate]",
             .parameter = P::Optional,
             .run =
                 [](Call& c) {
                     std::int64_t micros = 0;
                     c.meter.readingText(micros);
                     c.meter.m_clock->advance(micros);
                 }},
            {.header = "SAMPle:COUNt[?]",
             .run =
                 [](Call& c) {
                     if (c.query()) {
                         c.answer("+" + std::to_string(c.meter.m_sampleCount));
                         return;
                     }
                     // The count is read as written: a quoted count is no count.
                     double n = 0;
                     if (!scpi::parseNumber(c.written(), n) || n < 1 || n > kMaxSampleCount)
                         c.fail(ScpiError::IllegalParameterValue);
                     else
                         c.meter.m_sampleCount = static_cast<int>(n);
                 }},

            // System.
            {.header = "SYSTem:ERRor[:NEXT]?",
             .run =
                 [](Call& c) {
                     auto& errors = c.meter.m_errors;
                     if (errors.empty()) {
                         c.answer("+0,\"No error\"");
                     } else {
                         c.answer(errors.front());
                         errors.pop_front();
                     }
                 }},
            {.header = "SYSTem:VERSion?", .run = [](Call& c) { c.answer("1999.0"); }},

            // Functions.
            {.header = "CONFigure?",
             .run =
                 [](Call& c) {
                     const Quantity q = c.meter.m_function;
                     const double range = c.meter.ranges(q).empty() ? 0 : c.rangeInUse(q);
                     c.answer(std::string("\"") + quantityName(q) + " " + scpi::formatNumber(range) + "\"");
                 }},
            {.header = "CONFigure:<function>",
             .parameter = P::Optional,
             .run = [](Call& c) { c.configure(c.function); }},
            {.header = "MEASure:<function>?",
             .run =
                 [](Call& c) {
                     if (c.configure(c.function))
                         c.answerReadings();
                 }},
            {.header = "FUNCtion[1][?]",
             .run =
                 [](Call& c) {
                     Multimeter& m = c.meter;
                     if (c.query()) {
                         c.answer(std::string("\"") + quantityName(m.m_function) + "\"");
                         return;
                     }
                     Quantity q{};
                     if (parseFunctionName(c.param, q))
                         m.setPrimary(q);
                     else
                         c.fail(ScpiError::IllegalParameterValue);
                 }},
            {.header = "FUNCtion2[?]",
             .available = [](const Multimeter& m, Quantity) { return m.hasSecondFunction(); },
             .run =
                 [](Call& c) {
                     Multimeter& m = c.meter;
                     if (c.query()) {
                         c.answer(std::string("\"") + (m.m_second ? quantityName(*m.m_second) : "NONE") +
                                  "\"");
                         return;
                     }
                     Quantity q{};
                     if (c.param == "NONE")
                         m.m_second.reset();
                     else if (!parseFunctionName(c.param, q))
                         c.fail(ScpiError::IllegalParameterValue);
                     else if (!m.allowsSecond(m.m_function, q))
                         c.fail(ScpiError::SettingsConflict);
                     else
                         m.m_second = q;
                 }},

            // Settings of a function.
            {.header = "<function>:RANGe[?]",
             .available = [](const Multimeter& m, Quantity q) { return !m.ranges(q).empty(); },
             .run =
                 [](Call& c) {
                     const Quantity q = c.function;
                     if (!c.query()) {
                         c.setRange(q, c.param, true);
                         return;
                     }
                     double range = 0;
                     if (!minOrMax(readNumeric(c.param, Units::Allowed), c.meter.ranges(q), range))
                         range = c.rangeInUse(q);
                     c.answer(scpi::formatNumber(range));
                 }},
            {.header = "<function>:RANGe:AUTO[?]",
             .available = [](const Multimeter& m, Quantity q) { return !m.ranges(q).empty(); },
             .run =
                 [](Call& c) {
                     FunctionSettings& s = c.meter.m_settings[Call::index(c.function)];
                     if (c.query()) {
                         c.answer(s.autoRange ? "1" : "0");
                         return;
                     }
                     bool on = false;
                     if (!parseSwitch(c.param, on)) {
                         c.fail(ScpiError::IllegalParameterValue);
                         return;
                     }
                     if (!on && s.autoRange)
                         s.range = c.meter.autoRangeFor(c.function); // switching off keeps the range in use
                     s.autoRange = on;
                 }},
            {.header = "<function>:NPLCycles[?]",
             .available = [](const Multimeter&, Quantity q) { return hasNplc(q); },
             .run =
                 [](Call& c) {
                     c.choiceSetting(c.meter.m_settings[Call::index(c.function)].nplc, c.meter.nplcChoices(),
                                     Snap::Up);
                 }},
            // Frequency and period share one gate time.
            {.header = "<function>:APERture[?]",
             .available = [](const Multimeter&, Quantity q) { return isFrequencyLike(q); },
             .run =
                 [](Call& c) { c.choiceSetting(c.meter.m_aperture, c.meter.apertureChoices(), Snap::Up); }},
            // AC volts and amperes share one detector bandwidth, also set without a function.
            {.header = "<function>:DETector:BANDwidth[?]",
             .available = [](const Multimeter&,
                             Quantity q) { return q == Quantity::AcVoltage || q == Quantity::AcCurrent; },
             .run = [](Call& c) { c.choiceSetting(c.meter.m_bandwidth, {3, 20, 200}, Snap::Down); }},
            {.header = "DETector:BANDwidth[?]",
             .run = [](Call& c) { c.choiceSetting(c.meter.m_bandwidth, {3, 20, 200}, Snap::Down); }},

            // Thermocouple and temperature.
            {.header = "TCOuple:TYPE[?]",
             .run =
                 [](Call& c) {
                     if (c.meter.m_model == Model::T8100A)
                         c.textSetting(c.meter.m_tcoType, {"E", "J", "K", "N", "R", "S", "T", "C"});
                     else
                         c.textSetting(c.meter.m_tcoType, {"K", "J", "R", "S", "T", "E", "N", "B", "C"});
                 }},
            {.header = "UNIT[:TEMPerature][?]",
             .run =
                 [](Call& c) {
                     std::string& unit = c.meter.m_unit;
                     if (c.query())
                         c.answer(unit);
                     else if (c.param == "C" || c.param == "CEL")
                         unit = "C";
                     else if (c.param == "F" || c.param == "FAR")
                         unit = "F";
                     else if (c.param == "K")
                         unit = "K";
                     else
                         c.fail(ScpiError::IllegalParameterValue);
                 }},
            {.header = "TEMPerature:TRANsducer[:TYPE][?]",
             .run =
                 [](Call& c) {
                     if (c.meter.m_model == Model::T8111A)
                         c.textSetting(c.meter.m_transducer, {"RTD", "FRTD", "THER", "FTH"});
                     else
                         c.textSetting(c.meter.m_transducer, {"RTD", "FRTD", "THER", "FTH", "TCO"});
                 }},
            {.header = "TEMPerature:TRANsducer:(THERmistor|FTHermistor):TYPE[?]",
             .run =
                 [](Call& c) {
                     c.textSetting(c.meter.m_therType, {"USER", "2252", "3000", "5000", "10000", "30000"});
                 }},
            {.header = "TEMPerature:[TRANsducer:]RTD:TYPE[?]",
             .run = [](Call& c) { c.textSetting(c.meter.m_rtdType, kRtdTypes); }},
            {.header = "TEMPerature:[TRANsducer:]FRTD:TYPE[?]",
             .run = [](Call& c) { c.textSetting(c.meter.m_frtdType, kRtdTypes); }},
            {.header = "TEMPerature:RTD:ALPHa[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_rtdAlpha, 0, 0.01); }},
            {.header = "TEMPerature:RTD:BETA[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_rtdBeta, 0, 1); }},
            {.header = "TEMPerature:RTD:DELTa[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_rtdDelta, 0, 5); }},
            {.header = "TEMPerature:RTD:RZERo[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_rtdRzero, 10, 1000); }},
            {.header = "TEMPerature:SPRTD:RZERo[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_sprtdRzero, 10, 1000); }},
            {.header = "TEMPerature:SPRTD:A4[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_sprtdA4, -1, 1); }},
            {.header = "TEMPerature:SPRTD:B4[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_sprtdB4, -1, 1); }},
            {.header = "TEMPerature:SPRTD:AX[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_sprtdAx, -1, 1); }},
            {.header = "TEMPerature:SPRTD:BX[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_sprtdBx, -1, 1); }},
            {.header = "TEMPerature:SPRTD:CX[?]",
             .run = [](Call& c) { c.boundedSetting(c.meter.m_sprtdCx, -1, 1); }},
            // The thermistor's coefficients; the T8100A has none (it reads a thermistor as an
            // RTD type).
            {.header = "TEMPerature:NTCT:A[?]",
             .available = hasThermistorCoefficients,
             .run = [](Call& c) { c.boundedSetting(c.meter.m_ntctA, 0, 0.01); }},
            {.header = "TEMPerature:NTCT:B[?]",
             .available = hasThermistorCoefficients,
             .run = [](Call& c) { c.boundedSetting(c.meter.m_ntctB, 0, 0.01); }},
            {.header = "TEMPerature:NTCT:C[?]",
             .available = hasThermistorCoefficients,
             .run = [](Call& c) { c.boundedSetting(c.meter.m_ntctC, 0, 0.01); }},
            // The T8120's temperature integration time: a plain positive number, no MIN or MAX.
            {.header = "TEMPerature:NPLCycles[?]",
             .available = [](const Multimeter& m, Quantity) { return m.m_model == Model::T8120; },
             .run =
                 [](Call& c) {
                     if (c.query()) {
                         c.answer(scpi::formatNumber(c.meter.m_tempNplc));
                         return;
                     }
                     const NumericArgument a = readNumeric(c.param, Units::No);
                     if (a.kind == NumericArgument::Number && a.value > 0)
                         c.meter.m_tempNplc = snap(c.meter.nplcChoices(), a.value, Snap::Up);
                     else
                         c.fail(ScpiError::IllegalParameterValue);
                 }},
        };
        for (Command& row : rows) {
            row.forms = scpi::expandHeader(row.header);
            for (const scpi::HeaderForm& form : row.forms)
                for (const std::string& word : form.words)
                    if (word.front() == '<' && word != "<function>")
                        throw std::invalid_argument("unknown placeholder in command header " +
                                                    std::string(row.header));
        }
        return rows;
    }();
    return table;
}

namespace {

// Whether `path` from `start` on is spelt as `form` (a command's or a query's, as the unit is);
// a <function> word takes the longest function name there and sets `function`.
bool matches(const scpi::HeaderForm& form, const scpi::Unit& unit, std::size_t start, Quantity& function) {
    if (form.common != unit.common || form.query != unit.query)
        return false;
    const std::vector<std::string>& path = unit.path;
    std::size_t i = start;
    for (const std::string& word : form.words) {
        if (word.front() == '<') {
            if (!parseFunctionPath(path, i, function))
                return false;
        } else if (i >= path.size() || path[i] != word) {
            return false;
        } else {
            ++i;
        }
    }
    return i == path.size();
}

} // namespace

void Multimeter::execute(const scpi::Unit& unit, std::string& reply, bool& hasReply) {
    // The scanner card's commands come first (scanner_card_commands.cpp).
    if (executeCardCommand(unit, reply, hasReply))
        return;
    // SENSe is optional before every header.
    const std::size_t start = !unit.common && unit.path.size() > 1 && unit.path[0] == "SENS" ? 1 : 0;
    Call call{*this, unit};
    if (!unit.params.empty())
        call.param = scpi::upper(scpi::unquote(unit.params[0]));
    for (const Command& command : commands()) {
        const bool found = std::any_of(command.forms.begin(), command.forms.end(), [&](const auto& form) {
            return matches(form, unit, start, call.function);
        });
        if (!found || !command.available(*this, call.function))
            continue;
        if (!unit.query && command.parameter == Command::Parameter::Required && unit.params.empty())
            pushError(ScpiError::MissingParameter);
        else
            command.run(call);
        reply = std::move(call.reply);
        hasReply = call.hasReply;
        return;
    }
    // A header that starts with a function names one of its settings; a setting written without
    // a parameter is reported as such before the setting itself is looked at.
    std::size_t i = start;
    Quantity q{};
    if (!unit.common && !unit.query && unit.params.empty() && parseFunctionPath(unit.path, i, q) &&
        i < unit.path.size())
        pushError(ScpiError::MissingParameter);
    else
        pushError(ScpiError::UndefinedHeader);
}

} // namespace sim
