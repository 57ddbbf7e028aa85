// The result grid's contents over plain data: its column widths and alignments, the heading
// texts, the time of a scan, and the rows and cell texts a fetch reply gives.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace scanner {

// Column widths in twips: row numbers, time, each channel.
inline constexpr int kRowNumberColumnTwips = 600;
inline constexpr int kTimeColumnTwips = 1600;
inline constexpr int kChannelColumnTwips = 1580;
// Alignments of the grid: the channel headings centred both ways, the readings left and top.
inline constexpr int kHeadingAlignment = 4;
inline constexpr int kReadingAlignment = 0;

inline const QString kTimeHeading = QStringLiteral("Time");
inline const QString kOverloadText = QStringLiteral("OVLD");

// Whether the grid's heading was built from the channel functions as they are.
enum class HeadingState { Current, Rebuild };

// "CH3(DCI)": the channel number (1-based) and the shown name of its function.
QString ChannelHeading(int channel, const QString& functionName);

// A time of day as the grid shows it: "9:5:3", no leading zeros.
QString ScanTimeText(int hour, int minute, int second);

// One active channel's column: its heading, and for a current channel its shunt and offset.
struct ReadingColumn {
    QString heading;
    double shuntR = 0.0;
    double offset = 0.0;
};

// The text of a reading in its column: "OVLD" for the overload reading and beyond, otherwise
// "%.8f"; in a current column (heading with DCI or ACI, a shunt that is not 0) the current
// V / R + offset of the voltage so written. At most 13 characters, but never fewer than the
// number's integer part.
QString ReadingText(double value, const ReadingColumn& column);

// The data rows a fetch reply fills from grid row `firstRow` on: each holds the row number, the
// time text and the texts of the readings it got, one column after another. The readings end
// at the end of the reply or at an empty place (or one that holds no number); a row that the end
// cuts short holds fewer texts than there are columns. A non-empty reply begins at least one row.
std::vector<QStringList> ReadingRows(const QString& reply, const std::vector<ReadingColumn>& columns,
                                     const QString& time, int firstRow);

} // namespace scanner
