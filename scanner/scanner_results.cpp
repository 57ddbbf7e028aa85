// The scanner dialog's results: the grid that a scan's readings fill, and its export as a
// workbook.
#include "scanner/scanner_dlg.h"

#include "core/language.h"
#include "framework/clock.h"
#include "framework/grid.h"
#include "framework/ui_services.h"
#include "scanner/scan_workbook.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

using scanner::HeadingState;

void CScanerSetDlg::SaveChannelFunctions() {
    for (int i = 0; i < kMaxChannels; ++i) {
        if (m_nGridFunction[i] != m_nFunction[i]) {
            m_nGridFunction[i] = m_nFunction[i];
            m_nHeaderState = HeadingState::Rebuild;
        }
    }
}

void CScanerSetDlg::WriteHeading() {
    m_grid.SetRow(0);
    m_grid.SetColWidth(0, scanner::kRowNumberColumnTwips);
    m_grid.SetCol(1);
    m_grid.SetColWidth(1, scanner::kTimeColumnTwips);
    m_grid.SetText(scanner::kTimeHeading);
    for (int k = 1; k <= m_nActiveCount; ++k) {
        const int channel = m_nActiveChannel[k];
        m_grid.SetCol(k + 1);
        m_grid.SetColWidth(k + 1, scanner::kChannelColumnTwips);
        m_grid.SetText(scanner::ChannelHeading(channel + 1, m_strFunctionName[m_nFunction[channel]]));
        m_grid.SetCellAlignment(scanner::kHeadingAlignment);
    }
}

void CScanerSetDlg::FillResultGrid(QString reply) {
    m_grid.SetCols(m_nActiveCount + 2);
    const fw::LocalTime start = fw::LocalTimeOf(m_tScanStart);
    const QString time = scanner::ScanTimeText(start.hour, start.minute, start.second);
    const scanner::RunKind kind = RunKind();
    const bool interval = kind == scanner::RunKind::Interval;

    if (m_nHeaderState == HeadingState::Rebuild)
        m_nGridRow = 1;
    // Only the passes of one interval run stay together; every other fill starts on a grid
    // without data rows, so that no reading of an earlier run stays under a new one.
    if (interval && m_nGridRow > 1) {
        m_grid.SetRows(m_nGridRow);
    } else {
        m_nGridRow = 1;
        m_grid.SetRows(1);
        WriteHeading();
    }
    m_grid.SetRows(scanner::GridRowsForFill(kind, m_nGridRow, RunTarget(), m_nActiveCount));

    std::vector<scanner::ReadingColumn> columns;
    for (int k = 0; k < m_nActiveCount; ++k) {
        const int ch = m_nActiveChannel[k + 1];
        columns.push_back({m_grid.GetTextMatrix(0, k + 2), m_dShuntR[ch], m_dOffset[ch]});
    }
    const std::vector<QStringList> rows = scanner::ReadingRows(reply, columns, time, m_nGridRow);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int row = m_nGridRow + static_cast<int>(r);
        if (row >= m_grid.GetRows())
            m_grid.SetRows(row + 1);
        m_grid.SetRow(row);
        for (int c = 0; c < rows[r].size(); ++c) {
            m_grid.SetCol(c);
            if (c >= 2)
                m_grid.SetCellAlignment(scanner::kReadingAlignment);
            m_grid.SetText(rows[r][c]);
        }
    }
    if (interval && m_grid.GetRows() > 1)
        m_nGridRow += static_cast<int>(rows.size());

    m_nHeaderState = HeadingState::Current;
    EnableItem(kExportButton, true);
    UpdateData(false);
}

QString CScanerSetDlg::WriteWorkbook(const QString& folder, QString& failedPath) {
    // The grid from its Time column on; the row numbers stay behind.
    std::vector<QStringList> table;
    const int rows = m_grid.GetRows();
    const int cols = m_grid.GetCols();
    table.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 1; c < cols; ++c)
            row << m_grid.GetTextMatrix(r, c);
        table.push_back(row);
    }
    const fw::LocalTime now = fw::LocalNow();
    return scanner::WriteNewScanWorkbook(folder, table, now.year, now.month, now.day, now.hour, now.minute,
                                         now.second, failedPath);
}

void CScanerSetDlg::OnExportExcel() {
    fw::WaitCursor wait;
    QString folder = m_strExportFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(folder);
    }
    QString failedPath;
    const QString written = WriteWorkbook(folder, failedPath);
    if (written.isEmpty()) {
        MessageBox(LanguageText(QStringLiteral("1040"),
                                QStringLiteral("The spreadsheet file could not be written:")) +
                       QStringLiteral("\n") + failedPath,
                   QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
        return;
    }
    EnableItem(kExportButton, false);
    // The workbook is written either way; when no program opens it, the user is told where it is.
    // The opener reports when it has ended, which can be after the dialog closed (the message is
    // then shown over the window in front); a report after the dialog is gone is dropped.
    fw::Ui().OpenFile(this, written, [this, written](fw::OpenResult result) {
        if (result == fw::OpenResult::Opened)
            return;
        QWidget* parent = IsRunning() ? this : QApplication::activeWindow();
        fw::Ui().MessageBox(
            parent,
            LanguageText(QStringLiteral("1041"),
                         QStringLiteral("No program opened the spreadsheet file. It was written to:")) +
                QStringLiteral("\n") + written,
            QString(), fw::MsgButtons::Ok, fw::MsgIcon::Information);
    });
}
