/*
 * Builds the number texts of the measurement window and record dialogs. The fitting functions
 * share one pattern: they build a candidate with FixedDecimalsText or ExponentText, ask the
 * caller's `fits`, and step to a shorter candidate until one is accepted. The exponent form is the
 * last resort, and its no-decimals form is returned even when `fits` refuses it. std::to_chars
 * ignores the locale, which keeps these texts in the C locale.
 */
#include "core/number_text.h"

#include "framework/numbers.h"

#include <algorithm>
#include <charconv>

QString TrimmedFixedText(double value) {
    QString text = fw::Format("%f", value);
    // Zeros are chopped only back to the point. "100.000000" becomes "100." and then loses the
    // point, so the integer's own zeros stay.
    while (text.endsWith('0'))
        text.chop(1);
    while (text.endsWith('.'))
        text.chop(1);
    return text;
}

QString GeneralRangeText(double value) {
    // The thresholds test the value itself, while "%.0f" rounds after scaling: 999.6 gives "1000",
    // not "1K".
    if (value < 1)
        return fw::Format("%.0fm", value * 1000);
    if (value < 1000)
        return fw::Format("%.0f", value);
    if (value < 1000000)
        return fw::Format("%.0fK", value / 1000);
    return fw::Format("%.0fM", value / 1000000);
}

QString CapacitanceRangeText(double value) {
    // The boundaries are inclusive: 1e-7 gives "100 n" and 1e-4 gives "100 u".
    if (value <= 0.0000001)
        return fw::Format("%.0f n", value * 1000000000);
    if (value <= 0.0001)
        return fw::Format("%.0f u", value * 1000000);
    if (value <= 0.01)
        return fw::Format("%.0f m", value * 1000);
    return fw::Format("%.0f", value);
}

QString RangeReadoutText(const QString& function, double range, const QString& unit, bool autoRange) {
    if (autoRange)
        return QStringLiteral("Range : AUTO");
    const QString text = GeneralRangeText(range);
    // A range of 1000 reads "1K", which is how the top AC range is caught. A range of 1000 on any
    // other function keeps the form "Range : 1K  VDC".
    if ((function == "FREQ:VOLT" || function == "PER:VOLT" || function == "VOLT:AC") && text == "1K")
        return QStringLiteral("Range : 750 VAC");
    return QStringLiteral("Range : %1  %2").arg(text, unit);
}

QString ScaleLabelNumberText(const QString& label) {
    QString text = label;
    // Only the first prefix found is replaced. 'm' is replaced without a blank, since milli labels
    // carry none; 'u' and 'n' are replaced together with their blank, as the scale labels write
    // them ("500m", "200 u").
    if (text.contains('m'))
        text.replace('m', QStringLiteral("E-3"));
    else if (text.contains('u'))
        text.replace(QStringLiteral(" u"), QStringLiteral("E-6"));
    else if (text.contains('n'))
        text.replace(QStringLiteral(" n"), QStringLiteral("E-9"));
    else if (text.contains('M'))
        text.replace('M', QStringLiteral("000000"));
    return text;
}

OffsetTextCheck CheckOffsetText(const QString& text) {
    int points = 0;
    int exponents = 0;
    // Minus signs are accepted anywhere and any number of times, and an empty text is Ok. Only the
    // kind of each character and the counts of points and exponent marks are checked: "1.5e3.2"
    // stops at its second '.' with Repeated.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
        } else if (u == '.') {
            ++points;
        } else if (u == 'E' || u == 'e') {
            ++exponents;
        } else if (u == '-') {
        } else {
            return OffsetTextCheck::BadCharacter;
        }
        // This is checked after each character, so the fault reported is the first one reached:
        // "1..x" gives Repeated, while "1x.." gives BadCharacter.
        if (points > 1 || exponents > 1)
            return OffsetTextCheck::Repeated;
    }
    return OffsetTextCheck::Ok;
}

QString ExponentText(double value, int digits) {
    char text[64];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits);
    // r.ptr marks the end of the written characters, because to_chars writes no terminator.
    // toUpper turns "1.5e+20" into "1.5E+20".
    return QString::fromLatin1(text, static_cast<int>(r.ptr - text)).toUpper();
}

QString FittingExponentText(double value, const std::function<bool(const QString&)>& fits) {
    // Tries kExponentDigits digits down to 1. The form with no digits after the point is returned
    // without asking `fits`.
    for (int digits = kExponentDigits; digits > 0; --digits) {
        QString text = ExponentText(value, digits);
        if (fits(text))
            return text;
    }
    return ExponentText(value, 0);
}

QString FixedDecimalsText(double value, int decimals) {
    // Room for the 309 integer digits of the largest double, a sign, a point and the decimals.
    char text[400];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::clamp(decimals, 0, 60));
    return QString::fromLatin1(text, static_cast<int>(r.ptr - text));
}

QString FittingFixedText(double value, int decimals, const std::function<bool(const QString&)>& fits) {
    QString text = FixedDecimalsText(value, decimals);
    if (fits(text))
        return text;
    // When the integer digits with their sign do not fit, no fixed form does.
    QString whole = FixedDecimalsText(value, 0);
    if (!fits(whole))
        return FittingExponentText(value, fits);
    // Example: 1234.5678 with 4 decimals and room for 6 characters. "1234.5678" fails, and "1235"
    // fits, so the loop goes on: "1234.568" and "1234.57" fail, and "1234.6" is returned.
    for (int shown = std::clamp(decimals, 0, 60) - 1; shown > 0; --shown) {
        QString shorter = FixedDecimalsText(value, shown);
        if (fits(shorter))
            return shorter;
    }
    // Reached when no decimal count from decimals - 1 down to 1 fits; `whole` has already passed
    // `fits`.
    return whole;
}

QString CutFixedText(double value, int decimals, const std::function<bool(const QString&)>& fits) {
    const QString text = FixedDecimalsText(value, decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Without a point the integer part is the whole text, so the loop tries only the full text
    // before falling back to the exponent form.
    const qsizetype integerPart = point < 0 ? text.size() : point;
    // The shortest cut is the integer digits with the sign, and a cut ending just after the point
    // ("1234.") is allowed. With 1234.5678, 4 decimals and room for 6, the unrounded "1234.5" is
    // returned.
    for (qsizetype shown = text.size(); shown >= integerPart; --shown) {
        QString cut = text.left(shown);
        if (fits(cut))
            return cut;
    }
    return FittingExponentText(value, fits);
}
