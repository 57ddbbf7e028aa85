// The shorter forms of a number too wide for its field, with a field that holds a number of
// characters: the fixed form with fewer decimals (rounded), or cut; the exponent form only when
// the integer digits with their sign do not fit.
#include "core/number_text.h"

#include <gtest/gtest.h>
#include <iomanip>
#include <span>

namespace number_text_tests {

struct Shortened {
    double value;
    int decimals;
    int width; // the most characters the field holds
    const char* shown;
};

using Shortening = QString (*)(double, int, const std::function<bool(const QString&)>&);

// What `shorten` shows of each row's value in a field of the row's width in characters.
void ExpectShown(Shortening shorten, std::span<const Shortened> rows) {
    for (const Shortened& row : rows) {
        const auto field = [&row](const QString& text) { return text.size() <= row.width; };
        EXPECT_EQ(shorten(row.value, row.decimals, field), QString::fromLatin1(row.shown))
            << std::setprecision(17) << row.value << " with " << row.decimals << " decimals in " << row.width;
    }
}

TEST(NumberText, AFixedFormTooWideDropsDecimalsAndTakesTheExponentFormOnlyForItsIntegerDigits) {
    const Shortened rows[] = {
        {0.5, 12, 14, "0.500000000000"},
        {0.5, 12, 13, "0.50000000000"},
        {1442389.2499999667, 15, 23, "1442389.249999966705218"},
        {1442389.2499999667, 15, 22, "1442389.24999996670522"},
        {1442389.2499999667, 15, 10, "1442389.25"},
        {1442389.2499999667, 15, 9, "1442389.2"},
        // No point without a decimal after it.
        {1442389.2499999667, 15, 8, "1442389"},
        {1442389.2499999667, 15, 7, "1442389"},
        {1442389.2499999667, 15, 6, "1E+06"},
        {-98765.4321, 12, 10, "-98765.432"},
        {0.99999, 12, 3, "1.0"},
        // Rounding gains an integer digit.
        {9.96, 12, 3, "10"},
        // Eighteen integer digits: whole in 18 characters, the exponent form only below that.
        {123456789012345680.0, 12, 20, "123456789012345680.0"},
        {123456789012345680.0, 12, 19, "123456789012345680"},
        {123456789012345680.0, 12, 18, "123456789012345680"},
        {123456789012345680.0, 12, 17, "1.23456789E+17"},
        // The sign takes a character of the field as a digit does.
        {-1234567890123456768.0, 12, 22, "-1234567890123456768.0"},
        {-1234567890123456768.0, 12, 21, "-1234567890123456768"},
        {-1234567890123456768.0, 12, 20, "-1234567890123456768"},
        {-1234567890123456768.0, 12, 19, "-1.23456789E+18"},
        {-1234567890123456768.0, 12, 12, "-1.23457E+18"},
        // Nothing fits: the shortest exponent form.
        {-1234567890123456768.0, 12, 3, "-1E+18"},
        {1234.0, 0, 4, "1234"},
        {1234.0, 0, 3, "1E+03"},
    };
    ExpectShown(FittingFixedText, rows);
}

TEST(NumberText, ACutFixedFormKeepsItsFirstCharactersAndTakesTheExponentFormOnlyForItsIntegerDigits) {
    const Shortened rows[] = {
        {123.456, 12, 15, "123.45600000000"},
        {1442389.2499999667, 12, 15, "1442389.2499999"},
        // Cut, where the fitted fixed form gives 1442389.25.
        {1442389.2499999667, 12, 10, "1442389.24"},
        {1442389.2499999667, 12, 8, "1442389."},
        {1442389.2499999667, 12, 7, "1442389"},
        {1442389.2499999667, 12, 6, "1E+06"},
        {-1234567890123456768.0, 12, 20, "-1234567890123456768"},
        {-1234567890123456768.0, 12, 19, "-1.23456789E+18"},
        {-1.5e20, 12, 15, "-1.50000000E+20"},
    };
    ExpectShown(CutFixedText, rows);
}

} // namespace number_text_tests
