#include "core/reading_reply.h"

#include "framework/numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace core {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

ReadingStatus LeadingNumber(std::string_view text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i == text.size())
        return ReadingStatus::None;
    // strtod wants a terminated text; a reply value is short.
    const std::string copy(text.substr(i));
    char* end = nullptr;
    const double number = strtod_l(copy.c_str(), &end, fw::CLocale());
    if (end == copy.c_str())
        return ReadingStatus::NotANumber;
    if (!std::isfinite(number))
        return ReadingStatus::NotFinite;
    value = number;
    return ReadingStatus::Ok;
}

ReplyReading ReadingFromReply(std::string_view reply, ReplyValues values) {
    ReplyReading reading;
    const std::size_t comma = values == ReplyValues::UpToTwo ? reply.find(',') : std::string_view::npos;
    reading.status = LeadingNumber(reply.substr(0, comma), reading.first);
    if (reading.status != ReadingStatus::Ok || comma == std::string_view::npos)
        return reading;
    reading.hasSecond = true;
    const ReadingStatus second = LeadingNumber(reply.substr(comma + 1), reading.second);
    // An empty place after the comma is a value that is not there: no reading either.
    reading.status = second == ReadingStatus::None ? ReadingStatus::NotANumber : second;
    return reading;
}

} // namespace core
