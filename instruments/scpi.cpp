/*
 * Reads and writes the text of SCPI messages. splitUnits cuts a message into units at ';' or a
 * newline outside quotes, parseUnit turns one unit into a header path of short-form mnemonics plus
 * its parameters, and the number helpers read and write parameter values. Command tables pass
 * their headers through expandHeader, which resolves the optional and alternative groups and
 * checks each mnemonic against the table that shortForm uses. A table row and a received header
 * therefore compare as the same short-form words. The mnemonic map is built once, on first use,
 * and is only read after that.
 */
#include "instruments/scpi.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace sim::scpi {

namespace {

// The six whitespace characters of the C locale, tested directly so that no locale setting changes
// the result.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Long forms as SCPI writes them: the upper-case letters are the short form.
constexpr const char* kMnemonics[] = {
    "SENSe",      "VOLTage",   "CURRent",     "RESistance", "FRESistance", "FREQuency",   "PERiod",
    "CONTinuity", "DIODe",     "TEMPerature", "TCOuple",    "CAPacitance", "RATio",       "DC",
    "AC",         "CONFigure", "FUNCtion",    "RANGe",      "AUTO",        "NPLCycles",   "APERture",
    "DETector",   "BANDwidth", "TRANsducer",  "TYPE",       "THERmistor",  "FTHermistor", "RTD",
    "FRTD",       "SPRTD",     "NTCT",        "ALPHa",      "BETA",        "DELTa",       "RZERo",
    "A4",         "B4",        "AX",          "BX",         "CX",          "A",           "B",
    "C",          "UNIT",      "READ",        "FETCh",      "INITiate",    "MEASure",     "SAMPle",
    "COUNt",      "SYSTem",    "ERRor",       "NEXT",       "VERSion",     "IMMediate",   "TRIGger",
    "SOURce",     "DELay",     "ABORt",       "CALCulate",  "STATe",       "ZERO",        "NULL",
    "ROUTe",      "SCAN",      "TIMer",       "STEP",       "CLOSe",       "OPEN",        "TERMinals",
    "DATA",       "POINts",    "STATus",      "PRESet",
};

// Each mnemonic gives two keys, its upper-cased long form and its short form, and both lead to the
// short form: "VOLTage" gives VOLTAGE -> VOLT and VOLT -> VOLT. Digits count as part of the short
// form, so "A4" maps to itself. On a duplicate key, emplace keeps the first entry.
const std::unordered_map<std::string, std::string>& mnemonicMap() {
    static const std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> m;
        for (const char* longForm : kMnemonics) {
            std::string shortText;
            std::string longText;
            for (const char* p = longForm; *p; ++p) {
                const char c = *p;
                if (std::isupper(static_cast<unsigned char>(c)) ||
                    std::isdigit(static_cast<unsigned char>(c)))
                    shortText += c;
                longText += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            m.emplace(longText, shortText);
            m.emplace(shortText, shortText);
        }
        return m;
    }();
    return map;
}

} // namespace

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return upper(a) == upper(b);
}

// A word that is neither a known long form nor a known short form comes back upper-cased and
// unchanged. A partial form such as "volta" becomes "VOLTA", so it can never match a table row.
std::string shortForm(std::string_view mnemonic) {
    const std::string up = upper(mnemonic);
    const auto& map = mnemonicMap();
    if (auto it = map.find(up); it != map.end())
        return it->second;
    // A numeric suffix: FUNCtion2 -> FUNC2.
    std::size_t alphaEnd = up.size();
    while (alphaEnd > 0 && std::isdigit(static_cast<unsigned char>(up[alphaEnd - 1])))
        --alphaEnd;
    // A suffix is taken only when there are letters before the digits and at least one digit:
    // "func2" -> FUNC2 and "FUNCTION2" -> FUNC + "2", while "2" alone is returned as it is.
    if (alphaEnd > 0 && alphaEnd < up.size()) {
        if (auto it = map.find(up.substr(0, alphaEnd)); it != map.end())
            return it->second + up.substr(alphaEnd);
    }
    return up;
}

// A quote opens on either '"' or '\'' and closes only on the same character, so separators inside
// it stay part of the unit. A doubled quote closes and reopens at once, so it needs no special
// case. Units that trim to nothing are dropped: "A;;B;" gives two units. An unterminated quote
// runs to the end of the message.
std::vector<std::string_view> splitUnits(std::string_view message) {
    std::vector<std::string_view> units;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' || c == '\n') {
            std::string_view unit = trim(message.substr(start, i - start));
            if (!unit.empty())
                units.push_back(unit);
            start = i + 1;
        }
    }
    std::string_view unit = trim(message.substr(start));
    if (!unit.empty())
        units.push_back(unit);
    return units;
}

// valid is set only on the last line, so every early return hands back an invalid unit, possibly
// with part of its path filled. Example: ":ROUT:SCAN:FUNC? (@1,3:5)" gives the path ROUT, SCAN,
// FUNC, a query, and the single parameter "(@1,3:5)".
Unit parseUnit(std::string_view text) {
    Unit unit;
    text = trim(text);
    std::size_t headerEnd = 0;
    while (headerEnd < text.size() && !isSpace(text[headerEnd]))
        ++headerEnd;
    std::string_view header = text.substr(0, headerEnd);
    std::string_view rest = trim(text.substr(headerEnd));

    if (!header.empty() && header.front() == ':')
        header.remove_prefix(1);
    if (!header.empty() && header.back() == '?') {
        unit.query = true;
        header.remove_suffix(1);
    }
    // A header of only ":" or "?" (or ":?") is left with nothing and stays invalid.
    if (header.empty())
        return unit;
    if (header.front() == '*') {
        unit.common = true;
        std::string_view name = header.substr(1);
        if (name.empty())
            return unit;
        for (char c : name)
            if (!std::isalpha(static_cast<unsigned char>(c)))
                return unit;
        // A common header keeps its name upper-cased as it stands; it is not shortened.
        unit.path.push_back(upper(name));
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= header.size(); ++i) {
            if (i == header.size() || header[i] == ':') {
                std::string_view word = header.substr(start, i - start);
                if (word.empty())
                    return unit; // "::" or a trailing ':'
                // Each word must start with a letter and hold only letters and digits, so "ROUT:2"
                // or "ROUT:A-B" is refused.
                if (!std::isalpha(static_cast<unsigned char>(word.front())))
                    return unit;
                for (char c : word)
                    if (!std::isalnum(static_cast<unsigned char>(c)))
                        return unit;
                unit.path.push_back(shortForm(word));
                start = i + 1;
            }
        }
    }

    // Parameters: split at ',' outside quotes and parentheses, so that a channel list such as
    // (@1,3:5) stays one parameter.
    if (!rest.empty()) {
        char quote = 0;
        int depth = 0;
        std::size_t start = 0;
        // The loop runs one step past the end so that the last parameter is emitted at i ==
        // rest.size(). Quotes stay inside the parameter text for unquote to remove. Empty
        // parameters are kept: "1,,2" gives three parameters, the middle one empty.
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i < rest.size()) {
                const char c = rest[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                    continue;
                }
                if (c == '"' || c == '\'') {
                    quote = c;
                    continue;
                }
                if (c == '(') {
                    ++depth;
                    continue;
                }
                if (c == ')') {
                    if (--depth < 0)
                        return unit; // a ')' that closes nothing
                    continue;
                }
                if (c != ',' || depth > 0)
                    continue;
            }
            unit.params.emplace_back(trim(rest.substr(start, i - start)));
            start = i + 1;
        }
        if (quote || depth > 0)
            return unit; // an unterminated string or list
    }
    unit.valid = true;
    return unit;
}

// Removes a matching outer pair of quotes and turns each doubled quote inside into one: 'it''s'
// becomes it's. Text that is not wrapped in a matching pair comes back unchanged.
std::string unquote(std::string_view param) {
    if (param.size() >= 2 && (param.front() == '"' || param.front() == '\'') &&
        param.back() == param.front()) {
        const char q = param.front();
        std::string out;
        std::string_view inner = param.substr(1, param.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == q && i + 1 < inner.size() && inner[i + 1] == q)
                ++i;
        }
        return out;
    }
    return std::string(param);
}

// The character filter allows sequences that are not numbers, such as "1-2" or "e", but from_chars
// then stops before the end and the number is refused. Trailing text is refused the same way, so
// "1.5e" reads only "1.5" and fails the stop != end check.
bool parseNumber(std::string_view param, double& value) {
    if (param.empty() || param.size() > 64)
        return false;
    // Only the characters of a decimal number; from_chars would also take "inf" and "nan".
    for (char c : param)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
              c == 'E'))
            return false;
    std::string_view number = param;
    // A leading '+' is part of SCPI's number form, not of from_chars'.
    if (number.front() == '+') {
        number.remove_prefix(1);
        // The '+' is stripped once only, so "++1" and "+-1" are refused instead of being read as a
        // signed number.
        if (number.empty() || number.front() == '+' || number.front() == '-')
            return false;
    }
    const char* const end = number.data() + number.size();
    double v = 0;
    const auto [stop, error] = std::from_chars(number.data(), end, v);
    if (error != std::errc() || stop != end || !std::isfinite(v))
        return false;
    // Below the smallest normal double the C library reports an underflow, and the instrument has
    // always refused such a number. A value rounded up to that smallest one is checked again with
    // the wider type, which still tells whether the number itself lies below it.
    const double magnitude = std::fabs(v);
    if (magnitude != 0 && magnitude < std::numeric_limits<double>::min())
        return false;
    if (magnitude == std::numeric_limits<double>::min()) {
        long double wide = 0;
        // When this read fails, wide stays 0 and the number is refused by the check below.
        std::from_chars(number.data(), end, wide);
        if (std::fabs(wide) < static_cast<long double>(std::numeric_limits<double>::min()))
            return false;
    }
    value = v;
    return true;
}

bool parseNumberWithUnit(std::string_view param, double& value) {
    std::size_t end = param.size();
    while (end > 0 && std::isalpha(static_cast<unsigned char>(param[end - 1])))
        --end;
    const std::string suffix = upper(param.substr(end));
    std::string_view number = trim(param.substr(0, end));
    // An exponent such as "1E" followed by nothing is no number; "1E-9" has no letters at its end.
    if (suffix.empty())
        return parseNumber(param, value);
    static const std::pair<const char*, double> units[] = {
        {"V", 1},     {"A", 1},     {"F", 1},      {"S", 1},      {"HZ", 1},    {"OHM", 1},
        {"MV", 1e-3}, {"MA", 1e-3}, {"MF", 1e-3},  {"MS", 1e-3},  {"UV", 1e-6}, {"UA", 1e-6},
        {"UF", 1e-6}, {"US", 1e-6}, {"NF", 1e-9},  {"NS", 1e-9},  {"NA", 1e-9}, {"PF", 1e-12},
        {"KV", 1e3},  {"KHZ", 1e3}, {"KOHM", 1e3}, {"MOHM", 1e6}, {"MHZ", 1e6}, {"GOHM", 1e9},
    };
    for (const auto& [name, factor] : units) {
        if (suffix == name) {
            double v = 0;
            if (!parseNumber(number, v))
                return false;
            value = v * factor;
            return true;
        }
    }
    return false;
}

// to_chars writes from buffer + 1, which leaves buffer[0] free for the '+' that is put in front of
// a positive value. Example: 0.5 becomes "5.00000000e-01" and then "+5.00000000E-01"; the overload
// 9.9E37 becomes "+9.90000000E+37".
std::string formatNumber(double value) {
    // "%+.8E" without the process locale: a sign always, an upper-case exponent mark.
    char buffer[48];
    const auto [end, error] =
        std::to_chars(buffer + 1, buffer + sizeof buffer, value, std::chars_format::scientific, 8);
    (void)error; // 48 characters hold every double in this form
    char* begin = buffer + 1;
    if (*begin != '-')
        *--begin = '+';
    for (char* p = begin; p != end; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return std::string(begin, end);
}

namespace {

// Every text `pattern` stands for once its "[...]" and "(A|B)" groups are resolved.
std::vector<std::string> expandGroups(std::string_view pattern) {
    // Resolves the first group, expands the rest of the pattern recursively, and joins the head,
    // each choice and each tail, so the counts multiply. A "[x]" group gives x first, then
    // nothing. Example: "A[:B](C|D)" gives A:BC, AC, A:BD, AD.
    const std::size_t open = pattern.find_first_of("[(");
    if (open == std::string_view::npos) {
        // A closer or '|' with no group open before it is refused here, and one in front of the
        // first group is refused at the head check below.
        if (pattern.find_first_of("])|") != std::string_view::npos)
            throw std::invalid_argument("unbalanced group in command header");
        return {std::string(pattern)};
    }
    const char close = pattern[open] == '[' ? ']' : ')';
    const std::size_t end = pattern.find(close, open + 1);
    if (end == std::string_view::npos)
        throw std::invalid_argument("unbalanced group in command header");
    const std::string_view inner = pattern.substr(open + 1, end - open - 1);
    if (inner.find_first_of("[(") != std::string_view::npos)
        throw std::invalid_argument("nested group in command header");
    std::vector<std::string_view> choices;
    if (close == ']') {
        choices = {inner, {}};
    } else {
        std::size_t start = 0;
        for (std::size_t bar = inner.find('|'); bar != std::string_view::npos; bar = inner.find('|', start)) {
            choices.push_back(inner.substr(start, bar - start));
            start = bar + 1;
        }
        choices.push_back(inner.substr(start));
    }
    const std::string_view head = pattern.substr(0, open);
    if (head.find_first_of("])|") != std::string_view::npos)
        throw std::invalid_argument("unbalanced group in command header");
    std::vector<std::string> out;
    for (const std::string& tail : expandGroups(pattern.substr(end + 1)))
        for (std::string_view choice : choices)
            out.push_back(std::string(head) + std::string(choice) + tail);
    return out;
}

} // namespace

// Table headers are written without a leading ':'; one would give an empty first word, which
// throws. A word in angle brackets is kept as written, as a placeholder. Every other word keeps
// its upper-case letters and digits as its short form.
std::vector<HeaderForm> expandHeader(std::string_view header) {
    std::vector<HeaderForm> forms;
    for (const std::string& text : expandGroups(header)) {
        HeaderForm form;
        std::string_view rest = text;
        if (!rest.empty() && rest.back() == '?') {
            form.query = true;
            rest.remove_suffix(1);
        }
        if (!rest.empty() && rest.front() == '*') {
            form.common = true;
            rest.remove_prefix(1);
        }
        std::size_t start = 0;
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i < rest.size() && rest[i] != ':')
                continue;
            const std::string_view word = rest.substr(start, i - start);
            start = i + 1;
            if (word.size() > 2 && word.front() == '<' && word.back() == '>' && !form.common) {
                form.words.emplace_back(word);
                continue;
            }
            std::string marked;
            for (char c : word) {
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    throw std::invalid_argument("bad mnemonic in command header: " + std::string(header));
                if (!std::islower(static_cast<unsigned char>(c)))
                    marked += c;
            }
            // A common header must be one word written wholly in upper case: "*RST" passes, and
            // "*rst" throws because its marked text is shorter than the word.
            if (marked.empty() || (form.common && (marked.size() != word.size() || form.words.size() > 0)))
                throw std::invalid_argument("bad mnemonic in command header: " + std::string(header));
            // Ties each table word to the parser's mnemonic list. "VOLTage" marks VOLT, which
            // matches shortForm, while a row written "VOLTAge" marks VOLTA and throws when the
            // table is built.
            if (!form.common && shortForm(word) != marked)
                throw std::invalid_argument("the parser does not know the long form " + std::string(word) +
                                            " of the command header " + std::string(header));
            form.words.push_back(std::move(marked));
        }
        forms.push_back(std::move(form));
    }
    return forms;
}

} // namespace sim::scpi
