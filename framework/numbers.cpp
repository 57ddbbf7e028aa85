/*
 * Converts numbers to and from text in the C locale, whatever locale the user's process runs in.
 * Each conversion opens a CLocaleScope, which switches only the calling thread to the single C
 * locale object from CLocale and switches it back when the conversion ends. Formatting goes
 * through VFormat; reading comes in two kinds, the lenient AtoI and AtoF and the whole-text
 * ParseInt and ParseDouble.
 */
#include "framework/numbers.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string_view>
#include <vector>

namespace fw {

locale_t CLocale() {
    // Made once, on first call, and kept for the process's life.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

namespace {

// uselocale() switches the calling thread to the C locale for the length of one conversion, so
// the global locale is never touched.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

std::string VFormat(const char* fmt, va_list args) {
    CLocaleScope scope;
    char small[256];
    va_list copy;
    va_copy(copy, args);
    // The list is copied because vsnprintf uses it up, and the original is needed for the second
    // pass.
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A negative count means formatting failed; the result is empty.
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    // The first pass gave the length: a 300-character result takes a 301-byte buffer, the extra
    // byte for the terminator.
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

QString Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = VFormat(fmt, args);
    va_end(args);
    return QString::fromStdString(s);
}

std::string FormatStd(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = VFormat(fmt, args);
    va_end(args);
    return s;
}

int AtoI(const std::string& text) {
    CLocaleScope scope;
    errno = 0;
    // No end pointer is asked for: trailing text is ignored, as atoi does.
    long v = std::strtol(text.c_str(), nullptr, 10);
    // atoi's result is undefined out of range; clamp so callers always get a defined value.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

int AtoI(const QString& text) {
    return AtoI(text.toStdString());
}

double AtoF(const std::string& text) {
    CLocaleScope scope;
    return std::strtod(text.c_str(), nullptr);
}

double AtoF(const QString& text) {
    return AtoF(text.toStdString());
}

bool ParseInt(const QString& text, int& value) {
    std::string s = text.toStdString();
    const char* p = s.c_str();
    // Empty and blank texts fail here, before strtol could read them as 0.
    while (IsSpace(*p))
        ++p;
    if (*p == '\0')
        return false;
    CLocaleScope scope;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    // Fails when no digits were read or the value does not fit in int.
    if (end == p || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return false;
    // Trailing white space is allowed; anything else after the number fails the parse.
    while (IsSpace(*end))
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseDouble(const QString& text, double& value) {
    std::string s = text.toStdString();
    const char* p = s.c_str();
    while (IsSpace(*p))
        ++p;
    if (*p == '\0')
        return false;
    CLocaleScope scope;
    char* end = nullptr;
    // " 2.5 " reads 2.5 and "1e5" reads 100000, while "0x10" reads as hexadecimal and is refused
    // below.
    double v = std::strtod(p, &end);
    if (end == p)
        return false;
    // A number field takes decimal numbers only: strtod also reads "nan", "inf" and hexadecimal
    // texts, which no field means.
    if (!std::isfinite(v) ||
        std::string_view(p, static_cast<size_t>(end - p)).find_first_of("xX") != std::string_view::npos)
        return false;
    while (IsSpace(*end))
        ++end;
    if (*end != '\0')
        return false;
    value = v;
    return true;
}

} // namespace fw
