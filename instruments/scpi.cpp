#include "instruments/scpi.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace sim::scpi {

namespace {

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

std::string shortForm(std::string_view mnemonic) {
    const std::string up = upper(mnemonic);
    const auto& map = mnemonicMap();
    if (auto it = map.find(up); it != map.end())
        return it->second;
    // A numeric suffix: FUNCtion2 -> FUNC2.
    std::size_t alphaEnd = up.size();
    while (alphaEnd > 0 && std::isdigit(static_cast<unsigned char>(up[alphaEnd - 1])))
        --alphaEnd;
    if (alphaEnd > 0 && alphaEnd < up.size()) {
        if (auto it = map.find(up.substr(0, alphaEnd)); it != map.end())
            return it->second + up.substr(alphaEnd);
    }
    return up;
}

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
        unit.path.push_back(upper(name));
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= header.size(); ++i) {
            if (i == header.size() || header[i] == ':') {
                std::string_view word = header.substr(start, i - start);
                if (word.empty())
                    return unit; // "::" or a trailing ':'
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

    // Parameters: split at ',' outside quotes.
    if (!rest.empty()) {
        char quote = 0;
        std::size_t start = 0;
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
                if (c != ',')
                    continue;
            }
            unit.params.emplace_back(trim(rest.substr(start, i - start)));
            start = i + 1;
        }
        if (quote)
            return unit; // an unterminated string
    }
    unit.valid = true;
    return unit;
}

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

bool parseNumber(std::string_view param, double& value) {
    if (param.empty() || param.size() > 64)
        return false;
    char buffer[72];
    std::memcpy(buffer, param.data(), param.size());
    buffer[param.size()] = '\0';
    // Only the characters of a decimal number; strtod would also take "inf", "nan" and hex.
    for (std::size_t i = 0; i < param.size(); ++i) {
        const char c = buffer[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
              c == 'E'))
            return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(buffer, &end);
    if (end != buffer + param.size() || errno == ERANGE || !std::isfinite(v))
        return false;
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

std::string formatNumber(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%+.8E", value);
    return buffer;
}

} // namespace sim::scpi
