// The measurement window: the program's one top-level window. It lists the instruments, reads them
// on timer 1, shows the readings as numbers and as the trend graph, switches their functions and
// owns every other dialog of the program as a member.
//
// The class is implemented across several files, one per concern:
//   measurement_window.cpp          construction, data exchange, start-up, message map
//   measurement_window_template.cpp the window's template, menu and toolbar
//   window_commands.cpp             openers, tooltips, states and shut-down
//   window_language.cpp             ApplyLanguage
//   instrument_query.cpp            QueryInstrument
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
#include "app/reading_settings_dlg.h"
#include "app/reading_slots.h"
#include "core/instrument_query.h"
#include "core/language.h"
#include "core/vtx_button.h"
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
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <array>
#include <memory>
#include <string>
#include <utility>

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
    // The tooltip text of tool `id` (a control or toolbar command); false when none is supplied.
    bool OnToolTipNotify(int id, QString& text);

    // Language.
    void ApplyLanguage(const QString& section);
    // Warns when the language file is missing from the settings folder: that the copy of the
    // installed one failed, when it did at this start (m_languageFileCopy), else that it is lost.
    void CheckLanguageFile();
    LanguageFileCopy m_languageFileCopy;

    // Instrument query: the reply's text, or the whole outcome of the exchange.
    QString QueryInstrument(int device, const QString& command);
    core::Reply Query(int device, const QString& command);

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
    // Stop Reading after an instrument failed an exchange or sent a reply that is no reading:
    // no instrument is asked anything further (the readout keeps what it shows, so the message
    // comes after the one time-out already waited), then "Check Device Connection".
    void StopReadingAfterFailure();
    // Shows reading v in static `display` and stores it as the newest point of `series` (-1:
    // none) by the display rules of `function` (the "func?" reply); a reading of 0 becomes 1e-25.
    void ShowReading(double& v, int display, int series, const QString& function);

    // Trend graph.
    void SetGraphMapping();
    void DrawGraph();
    void DrawLegends();
    void OnSelchangeXMax();
    void OnPaint();
    // Puts the graph's background bitmap back, wiping the curves (the drawn copy stays).
    void EraseGraph();
    // Puts the background back into the graph's surface: only within `curves` when the surface
    // holds the background everywhere else, and then answers true; else everywhere.
    bool PutGraphBackground(fw::Canvas& graph, const QRegion& curves);
    // The graph height of a reading: ((value - offset) x 100) x factor, cut toward zero to a 32-bit
    // integer; heights beyond the 32-bit range are held at its ends (and NaN at 0).
    static int GraphHeight(double value, double offset, double factor);
    // The window is about to be seen: the paint handler restores the graph and the legends.
    void OnShowWindow() override;

    // Function buttons and readout.
    void OnFunctionButton(int buttonId);
    void SendFunctionCommand(const QString& command);
    // Refreshes the readout of m_nSelDevice; `device` chooses the range-AUTO flag consulted.
    void UpdateFunctionRangeDisplay(int device);
    void OnSelchangeDeviceList();
    // The selection change of list 1000; without `refreshReadout` the readout is not asked again
    // and only the controls follow the selected instrument's model.
    void ShowSelectedInstrument(bool refreshReadout);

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
    // The shared steps of the Y-scale buttons and of the Shift buttons (-1 up, +1 down).
    void ApplyScaleRow();
    void ShiftMarker(int direction);
    void RepaintWindow();

    // Second function.
    void OnSelchangeSecondFunction();
    void UpdateSecondValueDisplay();
    void UpdateSecondValueSingle(int count);
    void UpdateSecondValueMulti(int count);
    void UpdateSecondFunctionChoices();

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
    // Menu and toolbar in the idle state (false) or while reading (true): Start Reading and Stop
    // Reading call it when they change state.
    void SetCommandState(bool reading);

    // Record logging. OpenRecord and PrepareRecord answer false when the record folder or file
    // could not be used (their message has been shown).
    bool OpenRecord(int record, int slot);
    bool PrepareRecord(int record, int slot);
    // Start Reading: clears the outcome of the record checks before the first slot.
    void ResetRecordCheck();
    // Start Reading: the record check of a logging slot. A record it accepts is marked in
    // m_bRecordAccepted and prepared only once every slot has passed its checks. False when the
    // user chose not to continue the record: reading has been stopped and Start Reading ends.
    bool CheckRecord(int slot);
    // Start Reading after all slots: true (after its message, when one is due) when a record was
    // refused and reading must not start.
    bool RecordCheckRefused();
    // Start Reading once every slot has passed its checks: prepares the accepted records for
    // logging. False when one could not be prepared (its error has been shown; its slot is
    // refused).
    bool PrepareAcceptedRecords();
    // A tick: the row of a slot's reading (the live values: 1e-25 for 0, recorddb::NoSecondReading
    // for no second reading). False when the record failed: reading has been stopped and the error
    // shown.
    bool LogReading(int slot, double first, double second);
    // Stop Reading: closes every record opened for logging.
    void CloseRecords();

    // ---- Graph series ----
    std::array<int, 8> m_nShiftStep{};
    int m_nCurSeries = 0;
    std::array<QString, 8> m_strSeriesScale{};
    std::array<double, 8> m_dSeriesScale{};
    // 1 while a second reading is shown: by reading slot (0-3) in multi-device mode, by instrument
    // index (0-7) in single-device mode, so it has an entry for every instrument.
    std::array<int, 8> m_bSecondShown{};

    // ---- Instrument entries ----
    unsigned char m_bNoDevice = 0;
    std::array<ViSession, 2> m_viDefaultRM{};
    std::array<ViSession, 8> m_viRaw{};
    std::array<ViSession, 8> m_viDevice{};
    ViStatus m_viStatus = 0;
    std::array<ViFindList, 2> m_viFindList{};
    ViUInt32 m_nRetCount = 0;
    std::array<ViUInt32, 2> m_nFound{};
    std::string m_szDescriptor; // resource descriptor being handled
    std::string m_szCommand;    // the command last sent (at most 99 bytes are kept)
    std::string m_szReply;      // reply of the last read, up to its first NUL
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
    QTime m_tmReading; // local time of day of the logging row being written
    int m_bReadOk = 0;
    QString m_strStartFunction;
    QString m_strStartIdn;
    QString m_strStartFunction2;
    QString m_strRecFunction1;
    QString m_strRecFunction2;
    int m_nRecordState = 0;

    // ---- Controls and their values ----
    fw::Button m_radioSeries;
    std::array<fw::Static, 7> m_picMarker; // ids::kBoundMarkers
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
    SeriesStore m_dSeries;
    std::array<QPen, 10> m_pen{};
    int m_nXMax = 100;
    int m_nDeviceCount = 0;
    int m_nTick = 0;
    int m_nInterval = 25;
    int m_nSelIndex = 10; // ids::kNoSelection: none selected
    QImage m_dcMem;       // the graph as last drawn; null until the first drawing
    // Where the curves of the last drawing lie on the graph (empty: none), and the graph whose
    // surface holds the background everywhere else: the canvas the background was last put back
    // into whole (null when that graph is gone).
    QRegion m_graphCurves;
    QPointer<fw::Canvas> m_graphBackgroundPut;
    // Graph coordinates to pixels of the graph area: x 0 to m_nXMax across, y +500 at the top and
    // -500 at the bottom edge. Pixels one to one until reading first starts.
    QTransform m_graphMapping;
    // Per series: the scale row and the data offset. Series 0 to 7 have their own; single-device
    // reading of instrument 4 to 7 draws its series n and n + 4 (up to 11) with the settings of
    // series 0 and 4, copied in, so these cover every series of the store.
    std::array<int, 16> m_nScaleIndex{};
    int m_nCurScaleIndex = 20;
    std::array<double, 16> m_dOffset{};
    QString m_szDeviceTip; // tooltip of list 1000, at most 1023 bytes
    QString m_szTipStart;  // tooltips of the toolbar buttons, at most 29 bytes each
    QString m_szTipStop;
    QString m_szTipSetDevice;
    std::array<QString, 100> m_strDeviceFunction{};
    std::array<int, 4> m_nRecordSlotState{};
    int m_bDBfileRecord = 0;
    // Per reading slot: 1 when the record check accepted its record, which Start Reading then
    // prepares for logging.
    std::array<int, 4> m_bRecordAccepted{};
    std::array<std::pair<QString, QString>, 4> m_strAcceptedFunction{}; // its labels, as checked
    // Reading one tick ahead, per reading slot: how long its collections have waited without a
    // reading arriving (milliseconds).
    std::array<int, 4> m_nCollectionWaitMs{};

    // The reading slots over the mode, count, map and selection above.
    ReadingSlots m_slots{m_bMultiDevice, m_nDeviceCount, m_nDeviceMap, m_nSelDevice};

protected:
    QWidget* CreateCustomControl(const fw::ControlSpec& spec, QWidget* parent) override;

private:
    void BuildMessageMap();
    void CloseSessions();
    // The session of reading slot k (VI_NULL when its instrument index is not one of the eight).
    ViSession SlotSession(int k) const;
    // Stop Reading; `refreshReadout` false asks the instruments nothing after the device clear.
    void StopReading(bool refreshReadout);
    // Refuses a slot's record; a non-empty message is kept and shown.
    void RefuseRecordSlot(int slot, const QString& message);
    // Accepts a slot's record with the labels of the slot being checked.
    void AcceptRecordSlot(int slot);
};
