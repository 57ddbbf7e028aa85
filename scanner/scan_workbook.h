// The scan results as an .xlsx workbook: one sheet, the heading row bold and vertically centred,
// readings as numbers, "OVLD" and other texts as texts, the times of day as time values.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace scanner {

// `table` row 0 is the heading, the rows after it the readings; column 0 the time of the scan.
// Writes the workbook at `path` (replacing nothing: the caller picks a new name). False when the
// file could not be written.
bool WriteScanWorkbook(const QString& path, const std::vector<QStringList>& table);

// The workbook's name for a moment: "Scan 2024-05-01 09-05-03.xlsx", with " (2)", " (3)" ...
// before the extension for `attempt` 2, 3 ...
QString ScanWorkbookName(int year, int month, int day, int hour, int minute, int second, int attempt);

// Writes the workbook into `folder` under the first name of ScanWorkbookName that no file has
// yet; never replaces a file, also one made meanwhile by someone else. The path written, or an
// empty text and the path it tried in `failedPath`.
QString WriteNewScanWorkbook(const QString& folder, const std::vector<QStringList>& table, int year,
                             int month, int day, int hour, int minute, int second, QString& failedPath);

} // namespace scanner
