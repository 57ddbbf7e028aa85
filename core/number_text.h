// Number texts of the measurement window and the record dialogs: the trimmed "%f" text of a data
// offset, the range texts of the function readout, the number behind a Y-scale label, the character
// check of a typed offset and the shorter forms of a number too wide for its field. All of them
// work in the C locale, whatever the user's locale.
#pragma once

#include <QString>
#include <functional>

// `value` formatted with "%f" (six decimals), then trimmed of trailing zeros and then of a
// trailing point: 2.5 gives "2.5", 100 gives "100", 0 gives "0", -0.0000001 gives "-0".
QString TrimmedFixedText(double value);

// A range in the instrument's base unit as the readout writes it, rounded to a whole number
// of milli, ones, kilo or mega: 0.1 gives "100m", 10 gives "10", 1000 gives "1K", 1e8 "100M".
QString GeneralRangeText(double value);

// A capacitance range in farads: 1e-8 gives "10 n", 1e-5 "10 u", 0.01 "10 m", 1 gives "1".
QString CapacitanceRangeText(double value);

// The range line of the readout for a function that has ranges: "Range : AUTO" when the
// instrument's range is automatic, else the range text and the unit. AC voltage (and frequency or
// period, which range on the AC voltage input) reports its top range as 1 kV: that one reads
// "Range : 750 VAC".
QString RangeReadoutText(const QString& function, double range, const QString& unit, bool autoRange);

// A Y-scale label written as a number text: "500m" gives "500E-3", "200 u" gives "200E-6",
// "1 n" gives "1E-9", "10M" gives "10000000"; labels without a prefix stay as they are.
QString ScaleLabelNumberText(const QString& label);

// What the character check of a typed data offset found.
enum class OffsetTextCheck {
    Ok,           // only digits, points, exponent marks and minus signs
    BadCharacter, // a character that no number holds (a blank, '+', a letter, anything not ASCII)
    Repeated,     // a second point or a second exponent mark
};

// Checks the text from its first character on and stops at the first fault; texts of any
// length are examined whole.
OffsetTextCheck CheckOffsetText(const QString& text);

// The exponent form of `value` with `digits` digits after the point, upper case: "-1.50000000E+20"
// with 8.
QString ExponentText(double value, int digits);
// The most digits after the point that FittingExponentText gives.
constexpr int kExponentDigits = 8;
// The exponent form of `value` with the most digits after the point (at most kExponentDigits) that
// `fits` accepts, or with none when no form fits: a number too wide for its field is shown with
// fewer digits rather than cut, since a cut number reads as another value.
QString FittingExponentText(double value, const std::function<bool(const QString&)>& fits);

// `value` in the fixed form with `decimals` digits after the point (0 to 60), as "%.*f" writes it.
QString FixedDecimalsText(double value, int decimals);
// `value` in the fixed form with `decimals` digits after the point (0 to 60), as a field that `fits`
// measures shows it: that text when it fits, else the fixed form with fewer decimals, the most that
// fit (rounded as "%.*f" rounds, down to no decimals and no point); the exponent form
// (FittingExponentText) only when the integer digits alone, with the sign, do not fit. A number is
// never cut, since a cut number reads as another value.
QString FittingFixedText(double value, int decimals, const std::function<bool(const QString&)>& fits);
// `value` in the fixed form with `decimals` digits after the point (0 to 60), cut to as many of its
// first characters as `fits` accepts, never fewer than the integer digits with the sign (a cut may
// end at the point); the exponent form (FittingExponentText) when those alone do not fit. For
// figures whose form is a cut: the digits shown are the first ones of the fixed form, not rounded.
QString CutFixedText(double value, int decimals, const std::function<bool(const QString&)>& fits);
