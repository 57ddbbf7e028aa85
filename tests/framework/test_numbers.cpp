/*
 * Checks the number and text helpers: leading-number reading that stops at the first character it
 * cannot use, whole-text parsing that fails on leftovers or out-of-range values, formatting and
 * reading that keep '.' under any locale, and byte-limited cuts that never split a UTF-8
 * character.
 */
#include "framework/numbers.h"
#include "framework/text.h"
#include "tests/support/decimal_comma_locale.h"

#include <cmath>
#include <gtest/gtest.h>

// Each case pairs a text with the int and the double read from its leading number; for example
// 1.5e3V gives 1 as an int, stopping at the dot, but 1500 as a double, and 99999999999 is held at
// 2147483647 as an int.
TEST(Numbers, LeadingNumberReadingLikeTheCLibrary) {
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
    } cases[] = {
        {"500ms", 500, 500.0},
        {"  -12abc", -12, -12.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"1.5e3V", 1, 1500.0},
        {"+5", 5, 5.0},
        {"--5", 0, 0.0},
        {"1.2.3", 1, 1.2},
        {"9.9E37", 9, 9.9e37},
        {".5", 0, 0.5},
        {"99999999999", 2147483647, 99999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fw::AtoI(QString(c.text)), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(fw::AtoF(QString(c.text)), c.asDouble) << c.text;
    }
}

TEST(Numbers, WholeTextParsingForNumberFields) {
    int i = -1;
    EXPECT_TRUE(fw::ParseInt(" 42 ", i));
    EXPECT_EQ(i, 42);
    // Blanks around the number are accepted, but empty text, trailing letters, a fraction or a
    // value beyond int range each fail.
    for (const char* bad : {"", "  ", "4x", "1.5", "99999999999"})
        EXPECT_FALSE(fw::ParseInt(bad, i)) << bad;
    double d = 0;
    EXPECT_TRUE(fw::ParseDouble("\t-2.5e-3 ", d));
    EXPECT_DOUBLE_EQ(d, -2.5e-3);
    // Only decimal numbers: no NaN, infinity or hexadecimal text, and nothing too large for a double.
    for (const char* bad :
         {"", "abc", "1,5", "2.5V", "nan", "NAN", "-nan", "inf", "-Infinity", "0x10", "0x1p3", "1e999"})
        EXPECT_FALSE(fw::ParseDouble(bad, d)) << bad;
}

TEST(Numbers, FormattingAndReadingIgnoreTheUserLocale) {
    // Under a locale that writes a decimal comma, numbers still use '.'.
    DecimalCommaLocale locale;
    // Without a decimal-comma locale on the machine the checks below would prove nothing, so the
    // test stops with the helper's message.
    ASSERT_TRUE(locale.active()) << DecimalCommaLocale::kMissing;
    EXPECT_EQ(fw::Format("%.12f", 1.5), "1.500000000000");
    EXPECT_EQ(fw::FormatStd("%+.8E", -2.5), "-2.50000000E+00");
    EXPECT_DOUBLE_EQ(fw::AtoF(QString("2.25")), 2.25);
    EXPECT_DOUBLE_EQ(fw::AtoF(std::string("9.9E37 V")), 9.9e37);
    double d = 0;
    EXPECT_TRUE(fw::ParseDouble("-2.5e-3", d));
    EXPECT_DOUBLE_EQ(d, -2.5e-3);
    EXPECT_FALSE(fw::ParseDouble("2,5", d));
}

TEST(Text, CutsAtCharacterBoundaries) {
    // Limits are in bytes: at 4 the 3-byte character would need bytes 3 to 5, so the cut keeps ab;
    // at 5 it fits whole.
    const std::string mixed = "ab\xE4\xB8\xAD"
                              "cd"; // a, b, one 3-byte character, c, d
    EXPECT_EQ(fw::CutUtf8(mixed, 100), mixed);
    EXPECT_EQ(fw::CutUtf8(mixed, 4), "ab");
    EXPECT_EQ(fw::CutUtf8(mixed, 5), "ab\xE4\xB8\xAD");
    EXPECT_EQ(fw::CutUtf8(mixed, 0), "");
    // Four 3-byte characters make 12 bytes, so a 29-byte limit keeps all four and a 7-byte limit
    // keeps two, 6 bytes.
    EXPECT_EQ(fw::CutToBytes(QString::fromUtf8("開始讀取"), 29), QString::fromUtf8("開始讀取"));
    EXPECT_EQ(fw::CutToBytes(QString::fromUtf8("開始讀取"), 7), QString::fromUtf8("開始"));
}
