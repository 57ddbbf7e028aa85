#include "database/record_types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace recorddb {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

// Dates and times are written and read without the C library's formatted input and output, so
// that no process locale can ever take part.

// Appends `value` as "%0<width>d" writes it: zeros after the sign up to `width` characters.
void appendPadded(std::string& out, long long value, int width) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, std::llabs(value));
    (void)error; // 24 characters hold every long long
    const int length = static_cast<int>(end - digits);
    if (value < 0) {
        out += '-';
        --width;
    }
    out.append(static_cast<std::size_t>(std::max(width - length, 0)), '0');
    out.append(digits, end);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an int as sscanf's "%<width>d" does: white space first, then at most `width` characters
// of an optional sign and at least one digit.
bool scanInt(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    const std::size_t limit = std::min(text.size(), pos + width);
    std::size_t digits = pos;
    if (digits < limit && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    std::size_t end = digits;
    while (end < limit && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == digits)
        return false;
    int number = 0;
    std::from_chars(text.data() + digits, text.data() + end, number); // at most four digits
    value = text[pos] == '-' ? -number : number;
    pos = end;
    return true;
}

// Day 0 of the OLE Automation date: 1899-12-30.
const std::int64_t kOleEpochDays = daysFromCivil(1899, 12, 30);

} // namespace

bool DateTime::isValid() const {
    if (year < 100 || year > 9999 || month < 1 || month > 12)
        return false;
    if (day < 1 || day > daysInMonth(year, month))
        return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

DateTime DateTime::fromOleDate(double oleDate) {
    DateTime invalid;
    invalid.month = 0;
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6)
        return invalid;
    // The whole days count from the epoch towards zero; the fraction is the time of day on either
    // side of it (-1.25 is 1899-12-29 06:00). Round to the nearest second: stored dates often lie
    // a hair below the whole second.
    const double wholeDays = std::trunc(oleDate);
    const double fraction = std::fabs(oleDate - wholeDays);
    std::int64_t seconds = std::llround(fraction * 86400.0);
    std::int64_t days = kOleEpochDays + static_cast<std::int64_t>(wholeDays);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    DateTime result;
    civilFromDays(days, result.year, result.month, result.day);
    result.hour = static_cast<int>(seconds / 3600);
    result.minute = static_cast<int>(seconds / 60 % 60);
    result.second = static_cast<int>(seconds % 60);
    return result.isValid() ? result : invalid;
}

double DateTime::toOleDate() const {
    const std::int64_t days = daysFromCivil(year, month, day) - kOleEpochDays;
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::string DateTime::toIsoText() const {
    std::string text;
    appendPadded(text, year, 4);
    text += '-';
    appendPadded(text, month, 2);
    text += '-';
    appendPadded(text, day, 2);
    text += ' ';
    appendPadded(text, hour, 2);
    text += ':';
    appendPadded(text, minute, 2);
    text += ':';
    appendPadded(text, second, 2);
    return text;
}

bool DateTime::parseIsoText(const std::string& text) {
    // Read as sscanf's "%4d-%2d-%2d %2d:%2d:%2d" reads it (stored files may hold its looser
    // forms), followed by nothing.
    DateTime parsed;
    std::size_t pos = 0;
    auto literal = [&](char c) {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    };
    auto blanks = [&] {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        return true;
    };
    if (!(scanInt(text, pos, 4, parsed.year) && literal('-') && scanInt(text, pos, 2, parsed.month) &&
          literal('-') && scanInt(text, pos, 2, parsed.day) && blanks() &&
          scanInt(text, pos, 2, parsed.hour) && literal(':') && scanInt(text, pos, 2, parsed.minute) &&
          literal(':') && scanInt(text, pos, 2, parsed.second)) ||
        pos != text.size() || !parsed.isValid())
        return false;
    *this = parsed;
    return true;
}

DateTime localDateTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second is not a time of day here
    return result;
}

std::string formatRecordDate(const DateTime& date) {
    std::string text;
    appendPadded(text, date.year % 100, 2);
    text += " / ";
    appendPadded(text, date.month, 2);
    text += " / ";
    appendPadded(text, date.day, 2);
    text += " -- ";
    appendPadded(text, date.hour, 2);
    text += " : ";
    appendPadded(text, date.minute, 2);
    text += " : ";
    appendPadded(text, date.second, 2);
    return text;
}

std::string readTimeText(int hour, int minute, int second, int millisecond) {
    std::string text;
    appendPadded(text, hour, 2);
    text += ':';
    appendPadded(text, minute, 2);
    text += ':';
    appendPadded(text, second, 2);
    text += ':';
    appendPadded(text, millisecond, 3);
    return text;
}

std::string localReadTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return readTimeText(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

} // namespace recorddb
