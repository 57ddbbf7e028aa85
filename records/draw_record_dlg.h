// The record plotter: draws a record's readings, whole or from one reading to another, over a grid
// against a chosen Y-scale and in a chosen colour, and reads the drawn readings back with a cursor
// under the plot.
#pragma once

#include "framework/controls.h"
#include "framework/dialog.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class CDrawRecordDlg : public fw::Dialog {
    Q_OBJECT
public:
    // Controls of the dialog.
    static constexpr int kSettingsFrame = 1132;
    static constexpr int kRecordList = 1053;
    static constexpr int kCountLabel = 1131;
    static constexpr int kCount = 1071;
    static constexpr int kColorLabel = 1133;
    static constexpr int kColorSwatch = 1035;
    static constexpr int kChangeColor = 1036;
    static constexpr int kScaleLabel = 1134;
    static constexpr int kScaleList = 1105;
    static constexpr int kDrawAll = 1072;
    static constexpr int kDrawRange = 1073;
    static constexpr int kFromEdit = 1074;
    static constexpr int kToLabel = 1135;
    static constexpr int kToEdit = 1075;
    static constexpr int kAfterToLabel = 1136;
    static constexpr int kDraw = 1076;
    static constexpr int kDraw2nd = 1159;
    static constexpr int kClear = 1077;
    static constexpr int kExit = 1150;
    static constexpr int kPlot = 1003;
    static constexpr int kSlider = 1114;
    static constexpr int kProgress = 1079;
    static constexpr int kReadIndex = 1115;
    static constexpr int kReadDate = 1112;
    static constexpr int kReadValue = 1113;

    static constexpr int kPlotBitmap = 145;
    // The Y-scale item chosen at opening ("1").
    static constexpr int kStartScale = 20;

    explicit CDrawRecordDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
    // Enter moves from the from edit to the to edit and writes both as whole numbers; it never
    // closes the dialog.
    void OnOK() override;
    void OnClose() override;

    void OnBnClickedChangeColor();
    void OnCbnSelchangeRecord();
    void OnBnClickedDrawAll();
    void OnBnClickedDrawRange();
    void OnBnClickedDraw();
    void OnBnClickedDraw2nd();
    void OnCbnSelchangeResolution();
    void OnBnClickedClear();
    void OnNMCustomdrawSlider();
    void OnBnClickedExit();

    int m_b2ndPlot = 0; // the plot was drawn by 2ND Draw
    fw::Slider m_slider;
    fw::ComboBox m_cboScale;
    fw::ProgressBar m_progress;
    fw::Static m_picPlot;
    fw::ComboBox m_cboRecord;
    QString m_strCount;
    QString m_strFrom;
    QString m_strTo;
    int m_nDrawMode = -1; // 0 whole record, 1 from..to
    QString m_strReadDate;
    QString m_strReadValue;
    QString m_strReadIndex;
    double m_dScale = 1.0;
    int m_nRecord = 0;
    QColor m_crLine = QColor(0, 255, 255);
    std::string m_szFolder; // the DB working folder fixed at opening; empty when it was missing
    QImage m_dcBacking;     // the saved image of the plot area
    bool m_bPlotted = false;

    // What the plot on screen was drawn from; the cursor reads these readings.
    struct Drawing {
        std::vector<double> values;  // the drawn readings, first to last
        std::int64_t firstIndex = 0; // zero-based place of values[0] in the record
        std::int64_t segments = 0;   // E
        bool second = false;         // drawn by 2ND Draw
        QString date;                // the record's date as the cursor shows it; empty without one
    };
    Drawing m_drawn;

private:
    bool CheckRangeEdits();
    void PaintLineColorSwatch(const QColor& color);
    void RestorePlotBackground();
    void SavePlotBackground();
    // Shows the bare grid.
    void ErasePlot();
    // Makes the DB working folder current; false, with the folder message under `caption`, when
    // it is missing.
    bool EnterFolder(const char* caption);
    void FillRecordList();
    // The file of slot m_nRecord: its "Record" file when it exists, else its "DBfile_DB" file;
    // empty when there is neither.
    std::string RecordFile() const;
    // Draw (the first readings) and 2ND Draw (the second readings, with gaps at the readings
    // without one).
    void DrawRecord(bool second);
};

fw::DialogTemplate DrawRecordTemplate();
