// The measurement window: the program's one top-level window. It lists the instruments, reads them
// on timer 1, shows the readings as numbers and as the trend graph, switches their functions and
// owns every other dialog of the program as a member.
//
// The class is implemented across several files, one per concern:
//   measurement_window.cpp          construction, data exchange, start-up, message map
//   measurement_window_template.cpp the window's template, menu and toolbar
//   window_commands.cpp             openers, tooltips, states and shut-down
//   window_language.cpp             ApplyLanguage
//   instrument_query.cpp            QueryInstrument, DescribeInstrument
//   discovery.cpp                   DiscoverInstruments, OnRefresh, CheckConnectionChanged
//   reading_loop.cpp                Start/Stop Reading, the timer tick, the reading speed
//   trend_graph.cpp                 graph mapping, drawing, legends, X-Max
//   function_buttons.cpp            function buttons and the function/range readout
//   graph_controls.cpp              series radios, Y-scale, shift and offset
//   second_function.cpp             the second function and the second readings
//   reading_settings_exchange.cpp   OnReadingSettings
//   record_logging.cpp              the record check, OpenRecord, PrepareRecord, logging rows
#pragma once

#include "app/command_console_dlg.h"
#include "app/core/vtx_button.h"
#include "app/reading_settings_dlg.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "records/draw_record_dlg.h"
#include "records/read2000_dlg.h"
#include "records/record_view_dlg.h"
#include "scanner/scanner_dlg.h"
#include "settings/device_settings_dlg.h"
#include "visa/visa.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QPen>
#include <QString>
#include <array>
#include <memory>
#include <string>

namespace recorddb {
class RecordDatabase;
}

fw::DialogTemplate MeasurementWindowTemplate();

class CT8100A_APDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CT8100A_APDlg(QWidget* parent = nullptr);
    ~CT8100A_APDlg() override;

    // Framework steps.
    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;     // Enter: applies a typed offset, the window stays open
    void OnCancel() override; // Esc and the close box: closes the sessions, ends the window
    void OnDestroy() override;
    void OnTimer(int id) override;
    QString OnToolTipText(int id, bool& handled) override;

    // Language.
    void ApplyLanguage(const QString& section);
    // Warns when the language file is missing from the settings folder.
    void CheckLanguageFile();

    // Instrument query and naming.
    QString QueryInstrument(int device, const QString& command);
    static QString DescribeInstrument(const QString& idn, const QString& resource);

    // Discovery.
    void DiscoverInstruments();
    void OnRefresh();
    int CheckConnectionChanged();

    // Reading loop.
    void OnSelchangeReadingSpeed();
    void OnStartReading();
    void OnMenuStartReading();
    void OnStopReading();
    void OnMenuStopReading();

    // Trend graph.
    void SetGraphMapping();
    void DrawGraph();
    void DrawLegends();
    void OnSelchangeXMax();
    void OnPaint();

    // Function buttons and readout.
    void OnFunctionButton(int buttonId);
    void UpdateFunctionRangeDisplay();
    void OnSelchangeDeviceList();

    // Graph scale, offset and view controls.
    void OnSeriesRadio(int series);
    void ShowSeriesScale(int s);
    void ResetSeriesRadios();
    void OnYScaleUp();
    void OnYScaleDown();
    void ParseScaleLabel();
    void OnShiftUp();
    void OnShiftDown();
    void OnSetOffset();

    // Second function.
    void OnSelchangeSecondFunction();

    // Openers and commands.
    void OnDeviceSettings();
    void OnToolbarDeviceSettings();
    void OnReadingSettings();
    void OnViewRecord();
    void OnChartRecord();
    void OnMultipleReadings();
    void OnCommandControl();
    void OnScannerSettings();
    void OnAbout();
    void OnExit();

    // Record logging.
    void OpenRecord(int record, int slot);
    void PrepareRecord(int record, int slot);

    // ---- Graph series ----
    std::array<int, 8> m_nShiftStep{};
    int m_nCurSeries = 0;
    std::array<QString, 8> m_strSeriesScale{};
    std::array<double, 8> m_dSeriesScale{};
    std::array<int, 4> m_bSecondShown{};

    // ---- Instrument entries ----
    unsigned char m_bNoDevice = 0;
    std::array<ViSession, 2> m_viDefaultRM{};
    std::array<ViSession, 8> m_viRaw{};
    std::array<ViSession, 8> m_viDevice{};
    ViStatus m_viStatus = 0;
    std::array<ViFindList, 2> m_viFindList{};
    ViUInt32 m_nRetCount = 0;
    std::array<ViUInt32, 2> m_nFound{};
    std::string m_szDescriptor;   // resource descriptor being handled
    std::string m_szCommand;      // the command last sent (at most 99 bytes are kept)
    std::string m_szReply;        // reply of the last read, up to its first NUL
    int m_nSelDevice = 0;
    std::array<QString, 100> m_strResource{};
    std::array<QString, 100> m_strModel{};
    int m_nDevice = 0;
    std::array<int, 8> m_nRawIndex{};

    // ---- Record logging, first part ----
    QString m_strRecordName;
    QString m_strRecordMessage;

    // ---- Instrument entries, continued ----
    QString m_strIdn;
    std::array<QString, 8> m_strDevice{};
    std::array<int, 4> m_nDeviceMap{};

    // ---- Reading and logging working state ----
    QDateTime m_tmReading;
    int m_bReadOk = 0;
    QString m_strStartFunction;
    QString m_strStartIdn;
    QString m_strStartFunction2;
    QString m_strRecFunction1;
    QString m_strRecFunction2;
    int m_nRecordState = 0;

    // ---- Controls and their values ----
    fw::Button m_radioSeries;
    std::array<fw::Static, 7> m_picMarker; // 1066, 1063, 1061, 1065, 1062, 1060, 1058
    fw::ComboBox m_comboSecondFunction;
    fw::ListBox m_listDevice;
    fw::Static m_picMainMarker;
    fw::Static m_picGraph;
    fw::ComboBox m_comboXMax;
    fw::ComboBox m_comboSpeed;
    QString m_strFunctionText;
    QString m_strRangeText;
    QString m_strIntervalText;
    QString m_strXMaxText;
    QString m_strScaleText;
    int m_nSeriesRadio = -1;
    QString m_strOffsetText;
    fw::Button m_btnShiftUp;
    fw::Button m_btnShiftDown;
    // The thirteen function buttons, in the order DCI, DCV, ACI, ACV, 4W, 2W, PERIOD, FREQ, DIODE,
    // CONT, TCOUPL, TEMP, CAP.
    std::array<CVtxButton*, 13> m_btnFunction{};

    // ---- Window resources ----
    QIcon m_hIcon;
    int m_nPointCount = 0;

    // ---- Member dialogs ----
    CDrawRecordDlg m_dlgDrawRecord;
    RecordView m_dlgRecordView;
    CRead2000Dlg m_dlgRead2000;
    CSetDrawDlg m_dlgSetDraw;
    CSetDeviceDlg m_dlgSetDevice;
    CAssistantDlg m_dlgAssistant;
    CScanerSetDlg m_dlgScanerSet;

    // ---- Logging objects per reading slot ----
    std::array<std::unique_ptr<recorddb::RecordDatabase>, 4> m_dbRecord;

    // ---- Reading state and colours ----
    int m_bPipelined = 0;
    int m_bMultiDevice = 0;
    std::array<QColor, 9> m_crColor{};
    // 16 series of 2000 readings; series s + 4 holds the second reading of series s.
    std::array<std::array<double, 2000>, 16> m_dSeries{};
    std::array<QPen, 10> m_pen{};
    int m_nXMax = 100;
    int m_nDeviceCount = 0;
    int m_nTick = 0;
    int m_nInterval = 25;
    int m_nSelIndex = 10; // 10: none selected
    QImage m_dcMem;       // the graph as last drawn; null until the first drawing
    std::array<int, 8> m_nScaleIndex{};
    int m_nCurScaleIndex = 20;
    std::array<double, 8> m_dOffset{};
    QString m_szDeviceTip; // tooltip of list 1000, at most 1023 bytes
    QString m_szTipStart;  // tooltips of the toolbar buttons, at most 29 bytes each
    QString m_szTipStop;
    QString m_szTipSetDevice;
    std::array<QString, 100> m_strDeviceFunction{};
    std::array<int, 4> m_nRecordSlotState{};
    int m_bDBfileRecord = 0;

protected:
    QWidget* CreateCustomControl(const fw::ControlSpec& spec, QWidget* parent) override;

private:
    void BuildMessageMap();
    void CloseSessions();
};
