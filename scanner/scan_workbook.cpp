#include "scanner/scan_workbook.h"

#include "framework/numbers.h"
#include "framework/replace_file.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace scanner {

namespace {

// Width of a column in characters: its heading's, but never narrower than a time of day or a
// reading of 13 characters needs.
constexpr double kMinColumnChars = 14.0;

// A cell text that is a number as a whole ("1.00000000", "-0.05100000"), read in the C locale.
bool WholeNumber(const QString& text, double& value) {
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || text.size() != bytes.size())
        return false;
    char* end = nullptr;
    value = strtod_l(bytes.constData(), &end, fw::CLocale());
    return end == bytes.constData() + bytes.size() && std::isfinite(value);
}

// "9:5:3" as a fraction of a day; false for anything else (a time that could not be converted
// reads "-1:-1:-1").
bool TimeOfDay(const QString& text, double& dayFraction) {
    const QStringList parts = text.split(':');
    if (parts.size() != 3)
        return false;
    int fields[3] = {};
    const int limits[3] = {23, 59, 60};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        fields[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].isEmpty() || !parts[i].at(0).isDigit() || fields[i] < 0 || fields[i] > limits[i])
            return false;
    }
    dayFraction = (fields[0] * 3600.0 + fields[1] * 60.0 + fields[2]) / 86400.0;
    return true;
}

} // namespace

bool WriteScanWorkbook(const QString& path, const std::vector<QStringList>& table) {
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* heading = workbook_add_format(workbook);
    format_set_bold(heading);
    format_set_align(heading, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* time = workbook_add_format(workbook);
    format_set_num_format(time, "h:mm:ss");

    if (!table.empty()) {
        const QStringList& head = table.front();
        for (int c = 0; c < head.size(); ++c) {
            const QByteArray text = head[c].toUtf8();
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), text.constData(), heading);
            const double chars = std::max(kMinColumnChars, static_cast<double>(head[c].size()) + 2.0);
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), chars, nullptr);
        }
    }
    for (std::size_t r = 1; r < table.size(); ++r) {
        const QStringList& row = table[r];
        for (int c = 0; c < row.size(); ++c) {
            const QString& text = row[c];
            if (text.isEmpty())
                continue;
            const auto sheetRow = static_cast<lxw_row_t>(r);
            const auto sheetCol = static_cast<lxw_col_t>(c);
            double value = 0;
            if (c == 0 && TimeOfDay(text, value)) {
                worksheet_write_number(sheet, sheetRow, sheetCol, value, time);
            } else if (c > 0 && WholeNumber(text, value)) {
                worksheet_write_number(sheet, sheetRow, sheetCol, value, nullptr);
            } else {
                const QByteArray bytes = text.toUtf8();
                worksheet_write_string(sheet, sheetRow, sheetCol, bytes.constData(), nullptr);
            }
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

QString ScanWorkbookName(int year, int month, int day, int hour, int minute, int second, int attempt) {
    QString name =
        QString::asprintf("Scan %04d-%02d-%02d %02d-%02d-%02d", year, month, day, hour, minute, second);
    if (attempt > 1)
        name += QString::asprintf(" (%d)", attempt);
    return name + QStringLiteral(".xlsx");
}

QString WriteNewScanWorkbook(const QString& folder, const std::vector<QStringList>& table, int year,
                             int month, int day, int hour, int minute, int second, QString& failedPath) {
    const QDir dir(folder);
    failedPath = dir.filePath(ScanWorkbookName(year, month, day, hour, minute, second, 1));
    // What an export that was killed left behind goes first.
    fw::RemoveStaleTemporaries(folder);
    // The workbook is written under a temporary name of its own, flushed, and then linked to its
    // final name: a link never replaces a file, so a name taken meanwhile is noticed and the next
    // one tried.
    const QString temporary = fw::MakeTemporaryIn(folder);
    if (temporary.isEmpty())
        return {};
    // The temporary is made private; the workbook gets what a new file gets under the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(temporary).constData(), 0666 & ~mask);
    if (!WriteScanWorkbook(temporary, table) || !fw::SyncFile(temporary)) {
        QFile::remove(temporary);
        return {};
    }
    const QByteArray from = QFile::encodeName(temporary);
    QString written;
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString path = dir.filePath(ScanWorkbookName(year, month, day, hour, minute, second, attempt));
        const QByteArray to = QFile::encodeName(path);
        if (::link(from.constData(), to.constData()) == 0) {
            written = path;
            break;
        }
        if (errno != EEXIST) {
            failedPath = path;
            break;
        }
    }
    ::unlink(from.constData());
    return written;
}

} // namespace scanner
