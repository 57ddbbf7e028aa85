// Shared set-up of the scanner dialog tests: a settings folder, a folder for the exported
// workbooks, the message recorder, a virtual clock and a simulated bench that is the only VISA
// backend; helpers that drive the dialog as a user does; and a reader of the cells of a written
// workbook.
#pragma once

#include "framework/clock.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "scanner/scanner_dlg.h"
#include "tests/support/temp_folder.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One cell of a workbook as the file holds it.
struct WorkbookCell {
    bool number = false; // a number (else a text)
    double value = 0;
    QString text;
    bool bold = false;
    bool verticallyCentred = false;
    QString numberFormat; // the cell's number format code ("h:mm:ss"), empty for the general one
};

// The cells of the first sheet by their address ("A1"), and the widths of the columns set.
struct WorkbookContents {
    std::map<QString, WorkbookCell> cells;
    std::map<int, double> columnWidths; // 1-based column -> width in characters
};

// Reads an .xlsx file's first sheet; nothing when it is no such file.
std::optional<WorkbookContents> ReadWorkbook(const QString& path);

class ScannerTest : public ::testing::Test {
protected:
    ScannerTest();
    ~ScannerTest() override;

    // Closes the dialog and puts a new, empty bench in place of the old one; clears the messages.
    void FreshBench();
    // The texts of every cell of the dialog's grid, row by row.
    static std::vector<QStringList> GridCells(const CScanerSetDlg& d);
    // Attaches a T8100A with a card of `channels` (0: none) on USB.
    std::shared_ptr<sim::Multimeter> AddScanner(int channels, const std::string& serial = {});
    // Opens the dialog as a modeless window (its opening runs); it is closed after the test.
    CScanerSetDlg& Open();
    // Chooses the function of channel `ch` (1-based) as a user does.
    void SetFunction(CScanerSetDlg& d, int ch, int function);
    // Fires the poll timer until the run stops polling; false when it never did.
    [[nodiscard]] bool PollToEnd(CScanerSetDlg& d, int maxTicks = 1000);
    // The commands the instrument received, from its transcript.
    static std::vector<std::string> Writes(const sim::Multimeter& meter);
    // The reply of the last "fetch?" in the transcript, without its line feed.
    static std::string LastFetch(const sim::Multimeter& meter);

    TempFolder m_settings;
    TempFolder m_export;
    SettingsFolderScope m_settingsScope;
    fw::UiRecorder m_ui;
    fw::VirtualClock m_clock{{2024, 5, 1, 9, 5, 3, 0}};
    std::shared_ptr<sim::Bench> m_bench;
    CScanerSetDlg m_dialog;
};
