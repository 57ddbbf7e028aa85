/*
 * Splits a fetch reply's comma-separated readings across the active channel columns and formats
 * each one as grid text. Current columns turn their voltages into currents using the column's
 * shunt and offset.
 */
#include "scanner/scan_grid.h"

#include "core/reading_reply.h"
#include "framework/numbers.h"

#include <algorithm>
#include <cmath>

namespace scanner {

namespace {

// The overload reading and the readings as wide as it are shown as "OVLD".
constexpr double kOverloadReading = 9.9e37;
// A reading shows at most 13 characters of its "%.8f" text, but never fewer than its integer part.
constexpr qsizetype kReadingChars = 13;

// The name must come after something. In "CH3(DCI)" it is found at 4, but a heading that starts
// with "DCI" does not count.
bool IsCurrentHeading(const QString& heading) {
    return heading.indexOf(QLatin1String("DCI")) > 0 || heading.indexOf(QLatin1String("ACI")) > 0;
}

} // namespace

QString ChannelHeading(int channel, const QString& functionName) {
    return QStringLiteral("CH%1(%2)").arg(channel).arg(functionName);
}

QString ScanTimeText(int hour, int minute, int second) {
    return fw::Format("%d:%d:%d", hour, minute, second);
}

QString ReadingText(double value, const ReadingColumn& column) {
    if (std::fabs(value) >= kOverloadReading)
        return kOverloadText;
    QString text = fw::Format("%.8f", value);
    // The current is worked out from the reading as rounded in its text. For example, 0.5 V over a
    // 2 Ω shunt with offset 0.01 gives "0.26000000".
    if (IsCurrentHeading(column.heading) && column.shuntR != 0.0)
        text = fw::Format("%.8f", fw::AtoF(text) / column.shuntR + column.offset);
    // 1e15 gives "1000000000000000.00000000" with its point at 16, so the cell keeps all 16 digits
    // and drops the point and the decimals.
    return text.left(std::max(kReadingChars, text.indexOf('.')));
}

std::vector<QStringList> ReadingRows(const QString& reply, const std::vector<ReadingColumn>& columns,
                                     const QString& time, int firstRow) {
    std::vector<QStringList> rows;
    if (reply.isEmpty() || columns.empty())
        return rows;
    QString rest = reply + QLatin1Char(',');
    bool more = true;
    for (int row = firstRow; more; ++row) {
        QStringList cells{QString::number(row), time};
        for (const ReadingColumn& column : columns) {
            const qsizetype p = rest.indexOf(',');
            double value = 0;
            if (p <= 0 || core::LeadingNumber(rest.left(p).toStdString(), value) != core::ReadingStatus::Ok) {
                more = false;
                break;
            }
            cells << ReadingText(value, column);
            rest.remove(0, p + 1);
        }
        rows.push_back(cells);
        // With "1,2,3" and two columns, the first row takes 1 and 2 and leaves "3,". A second row
        // then starts, takes 3 and ends short.
        if (more)
            more = rest.indexOf(',') > 0;
    }
    return rows;
}

} // namespace scanner
