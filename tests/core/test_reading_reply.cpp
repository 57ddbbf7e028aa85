/*
 * Runs core::ReadingFromReply over a table of reply strings, each paired with the number of values
 * to take, and compares the status, whether a second value came back and the values themselves.
 * The decimal-comma locale is held for the whole loop, so a parse that followed the process locale
 * would read "1.5" differently and fail here.
 */
#include "core/reading_reply.h"
#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>
#include <string>

using core::ReadingStatus;
using core::ReplyValues;

// Well-formed replies give what atof gives; a reply that is no number, or a number that is not
// finite, is no reading. Read under a decimal-comma locale: replies always use the point.
TEST(ReadingFromReply, TakesReplyBytesAsReadings) {
    // The locale stays in force until `comma` leaves scope at the end of the test. If it cannot be
    // set, the assertion stops the test with kMissing instead of letting it pass without the
    // locale.
    DecimalCommaLocale comma;
    ASSERT_TRUE(comma.active()) << DecimalCommaLocale::kMissing;
    // hasSecond and second matter only for ReplyValues::UpToTwo rows; every One row has false and
    // 0.
    struct Case {
        std::string reply;
        ReplyValues values;
        ReadingStatus status;
        double first;
        bool hasSecond;
        double second;
    } cases[] = {
        {"+1.23456789E+00\n", ReplyValues::One, ReadingStatus::Ok, 1.23456789, false, 0},
        {"  -4.5E-03", ReplyValues::One, ReadingStatus::Ok, -0.0045, false, 0},
        {"+9.90000000E+37", ReplyValues::One, ReadingStatus::Ok, 9.9e37, false, 0},
        {".5V", ReplyValues::One, ReadingStatus::Ok, 0.5, false, 0},     // the rest is ignored
        {"1.5,2.5", ReplyValues::One, ReadingStatus::Ok, 1.5, false, 0}, // one value: the comma ends it
        {"1.5,garbage", ReplyValues::One, ReadingStatus::Ok, 1.5, false, 0},
        {"1.5,-2.5E+01\n", ReplyValues::UpToTwo, ReadingStatus::Ok, 1.5, true, -25.0},
        {"1.5", ReplyValues::UpToTwo, ReadingStatus::Ok, 1.5, false, 0},
        {"", ReplyValues::One, ReadingStatus::None, 0, false, 0},
        {" \r\n", ReplyValues::UpToTwo, ReadingStatus::None, 0, false, 0},
        {"abc", ReplyValues::One, ReadingStatus::NotANumber, 0, false, 0},
        {"\"VOLT\"", ReplyValues::One, ReadingStatus::NotANumber, 0, false, 0},
        {"+-1", ReplyValues::One, ReadingStatus::NotANumber, 0, false, 0},
        {"1.5,", ReplyValues::UpToTwo, ReadingStatus::NotANumber, 1.5, true, 0},
        {"1.5,abc", ReplyValues::UpToTwo, ReadingStatus::NotANumber, 1.5, true, 0},
        {"1e999", ReplyValues::One, ReadingStatus::NotFinite, 0, false, 0},
        {"-1e999", ReplyValues::One, ReadingStatus::NotFinite, 0, false, 0},
        {"inf", ReplyValues::One, ReadingStatus::NotFinite, 0, false, 0},
        {"nan", ReplyValues::One, ReadingStatus::NotFinite, 0, false, 0},
        {"1.5,nan", ReplyValues::UpToTwo, ReadingStatus::NotFinite, 1.5, true, 0},
        {"1e-999", ReplyValues::One, ReadingStatus::Ok, 0.0, false, 0}, // too small to tell from 0
    };
    for (const Case& c : cases) {
        const core::ReplyReading r = core::ReadingFromReply(c.reply, c.values);
        // Streaming c.reply into each check names the failing case.
        EXPECT_EQ(r.status, c.status) << c.reply;
        EXPECT_EQ(r.hasSecond, c.hasSecond) << c.reply;
        // The first value is also checked on a failed reply when a second value was found:
        // "1.5,abc" is NotANumber yet must still give 1.5 as its first value.
        if (r.status == ReadingStatus::Ok || c.hasSecond) {
            EXPECT_DOUBLE_EQ(r.first, c.first) << c.reply;
        }
        // The second value is compared only on Ok replies that have one; in "1.5,nan" it is not
        // finite, so its value is not checked.
        if (r.status == ReadingStatus::Ok && c.hasSecond) {
            EXPECT_DOUBLE_EQ(r.second, c.second) << c.reply;
        }
    }
}
