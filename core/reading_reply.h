// The one reader that turns an instrument's reply into readings, used wherever a reply is taken as
// a reading (the reading loop, the Multiple Readings capture, the scanner's fetched values).
// A value is read as the C library's atof reads it in the C locale: white space skipped, the
// longest number at the front taken, the rest ignored. Unlike atof, a reply that holds no number
// at the front, or a number that is not finite ("inf", "nan", "1e999"), is no reading.
#pragma once

#include <string_view>

namespace core {

enum class ReadingStatus {
    Ok,
    None,       // the reply is empty or white space only
    NotANumber, // a value does not begin with a number
    NotFinite,  // a value is infinite or not a number ("nan", "inf", out of the double's range)
};

// How many values a reply carries: one (the whole reply is read as one value, a comma and what
// follows it are ignored), or one or two (a second value follows the first comma when there is one).
enum class ReplyValues { One, UpToTwo };

struct ReplyReading {
    ReadingStatus status = ReadingStatus::None;
    double first = 0.0;
    double second = 0.0;
    bool hasSecond = false; // only with ReplyValues::UpToTwo and a comma in the reply
};

// The leading number of `text`; `value` is set only when the status is Ok.
ReadingStatus LeadingNumber(std::string_view text, double& value);

// The readings of a reply. The status is the first fault found, first value first.
ReplyReading ReadingFromReply(std::string_view reply, ReplyValues values);

} // namespace core
