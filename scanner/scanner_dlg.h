// The Setting Scan dialog: finds the T8100A instruments, reads the scanner card's channel count and
// the function of every channel, edits the channel table, programs and runs scans (once, stepped,
// at a set time, at intervals until a stop time or a number of passes), fetches the readings into
// the result grid and writes the grid into a spreadsheet file.
#pragma once

#include "core/instrument_query.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "scanner/scan_grid.h"
#include "scanner/scan_plan.h"
#include "visa/visa.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <string>
#include <vector>

class CScanerSetDlg : public fw::Dialog {
    Q_OBJECT
public:
    // Controls of the dialog.
    static constexpr int kDeviceLabel = 1165;
    static constexpr int kDeviceList = 1007;
    static constexpr int kSettingsGroup = 1162;
    static constexpr int kChannelLabel = 1163;
    static constexpr int kChannelList = 1160;
    static constexpr int kStartButton = 1161;
    static constexpr int kFunctionLabel = 1164;
    static constexpr int kFunctionList = 1158;
    static constexpr int kShuntRLabel = 1187;
    static constexpr int kShuntREdit = 1188;
    static constexpr int kOffsetILabel = 1189;
    static constexpr int kOffsetIEdit = 1190;
    static constexpr int kOffsetUnitLabel = 1191;
    static constexpr int kFormulaText = 1193;
    static constexpr int kScanCountLabel = 1169;
    static constexpr int kScanCountEdit = 1170;
    static constexpr int kTimerLabel = 1167;
    static constexpr int kTimerEdit = 1168;
    static constexpr int kModeList = 1172;
    static constexpr int kAtTimeCheck = 1177;
    static constexpr int kAtTimePicker = 1181;
    static constexpr int kIntervalCheck = 1179;
    static constexpr int kIntervalPicker = 1183;
    static constexpr int kStopTimeCheck = 1180;
    static constexpr int kStopTimePicker = 1182;
    static constexpr int kStopAfterNCheck = 1184;
    static constexpr int kScanNEdit = 1186;
    static constexpr int kScanNSpin = 1185;
    static constexpr int kGrid = 1054;
    static constexpr int kExportButton = 1159;
    static constexpr int kProgressText = 1171;
    static constexpr int kExitButton = fw::IdCancel;

    // Function indexes of a channel.
    using Function = scanner::Function;
    using enum scanner::Function;
    static constexpr int kFunctionCount = scanner::kFunctionCount;
    static constexpr int kMaxChannels = 20;

    // Window timers: the poll of a running scan, the wait for the At Time, the next interval pass.
    static constexpr int TIMER_SCAN_POLL = 3;
    static constexpr int TIMER_AT_TIME = 4;
    static constexpr int TIMER_SCAN_INTERVAL = 5;

    // The grid holds at most this many rows before a start is refused.
    static constexpr int kGridRowLimit = 65534;

    explicit CScanerSetDlg(QWidget* parent = nullptr);
    ~CScanerSetDlg() override;

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
    // Enter does nothing.
    void OnOK() override;
    // Exit, Esc and the close box close every session of the discovery, then the dialog.
    void OnCancel() override;
    void OnDestroy() override;
    void OnTimer(int id) override;

    // Instrument link.
    // Writes `command` to an instrument and reads the reply of a query. With "L0" or "*IDN?" in the
    // command, `device` is an index into m_vi; otherwise a position in the device list.
    core::Reply QueryInstrument(int device, const QString& command);
    int FunctionIndexFromReply(const QString& reply) const;
    void OnSelchangeDeviceList();
    void EnableScanControls(bool enable);

    // Channel table.
    void OnSelchangeChannel();
    void OnSelchangeFunction();
    void OnChangeShuntR();
    void OnChangeOffsetI();
    void OnChangeTimer();
    void OnChangeScanCount();
    void OnPerScanInterval();
    void OnStopAfterN();
    void DisableScanControls();
    void RestoreScanControls();

    // Scan run.
    // The Start button: a pass waiting between intervals is given up for the new start.
    void OnStartScan();
    double SecondsToAtTime();
    double SecondsToStopTime();

    // Result grid.
    void SaveChannelFunctions();
    void FillResultGrid(QString reply);

    // Spreadsheet export.
    void OnExportExcel();
    // Writes the grid as a workbook into `folder` under a new name; the path written, or an empty
    // text and the path tried in `failedPath`.
    QString WriteWorkbook(const QString& folder, QString& failedPath);

    std::array<double, kMaxChannels> m_dOffset{}; // current offset I per channel, A
    std::array<double, kMaxChannels> m_dShuntR{}; // shunt resistance R per channel, ohm
    int m_nBurstCount = 1;                        // pass of an interval run (1 = first)
    int m_nChannels = 10;                         // channels of the card, 10 or 20
    qint64 m_tIntervalRef = 0;                    // the pause between passes counts from here
    double m_dInterval = 0;                       // pause between passes, s
    int m_nGridRow = 1;                           // next grid row to write
    // Whether a start waits for the At Time (the further passes of an interval run do not).
    scanner::AtTimeState m_nAtTimePending = scanner::AtTimeState::Pending;
    int m_nReadingsPerScan = 0;                            // readings one pass gives
    std::vector<ViSession> m_vi;                           // one session per resource found, in walk order
    std::array<ViSession, 2> m_viDefaultRM{};              // resource managers: USB, GPIB
    std::array<ViFindList, 2> m_findList{};                // find lists of the two searches
    std::array<ViUInt32, 2> m_nFound{};                    // resources the two searches found
    std::string m_szDescriptor;                            // the resource being opened
    std::string m_szCommand;                               // the latest command written
    std::string m_szReply;                                 // the latest reply's bytes
    ViUInt32 m_retCount = 0;                               // bytes delivered by the latest read
    int m_nSelDevice = 0;                                  // selected instrument, position in the list
    int m_nDeviceCount = 0;                                // instruments listed
    std::vector<int> m_nRawIndex;                          // listed instrument -> index into m_vi
    qint64 m_tScanStart = 0;                               // start of the current run, s since 1970
    float m_fTimer = 0.0f;                                 // Timer field, s
    int m_nScanCount = 0;                                  // Scan count field
    int m_nScanN = 0;                                      // N of Stop After N scans
    QString m_strOffsetI;                                  // text of the I field
    QString m_strShuntR;                                   // text of the R field
    std::array<int, kMaxChannels> m_nFunction{};           // function index per channel
    int m_nActiveCount = 0;                                // channels giving readings in this run
    std::array<int, kMaxChannels + 1> m_nActiveChannel{};  // their indexes, at 1 .. m_nActiveCount
    std::array<QString, kFunctionCount> m_strScpi;         // SCPI names by function index
    std::array<QString, kFunctionCount> m_strFunctionName; // display names by function index
    std::array<int, kMaxChannels> m_nGridFunction{};       // m_nFunction as the heading was built
    // Whether the grid heading was built from the channel functions as they are.
    scanner::HeadingState m_nHeaderState = scanner::HeadingState::Current;

    // Where the export writes; empty: the user's documents folder.
    QString m_strExportFolder;

    fw::SpinButton m_spinN;
    fw::Button m_btnStopAfterN;
    fw::Button m_btnInterval;
    fw::Button m_btnStopTime;
    fw::Button m_btnAtTime;
    fw::ComboBox m_cboMode;
    fw::ComboBox m_cboFunction;
    fw::ComboBox m_cboChannel;
    fw::ListBox m_lstDevice;
    fw::Grid m_grid;
    fw::DateTimePicker m_dtAtTime;
    fw::DateTimePicker m_dtStopTime;
    fw::DateTimePicker m_dtInterval;

private:
    void Discover();
    void CloseSessions();
    void InitDatePickers();
    void ShowCurrentFields(bool show);
    void OnChangeCurrentField(int editId, QString& text, std::array<double, kMaxChannels>& values,
                              const char* message, bool singlePrecision);

    // The run (scanner_run.cpp).
    // Starts a pass: the Start button's checks, then the programming. `furtherPass` for the passes
    // timer 5 starts; one that is refused ends the run.
    void StartScan(bool furtherPass);
    // Programs the channels, the count and the timer, starts the scan and polls it.
    void ProgramAndStartRun();
    bool RunChecksPass();
    scanner::RunKind RunKind() const;
    int RunTarget() const;
    void OnPollTimer();
    // The count is complete: waits, fetches the readings into the grid and decides what follows.
    // False when the run ended on a fault or the dialog went meanwhile.
    bool FetchAndContinue(int target);
    void OnAtTimeTimer();
    void OnIntervalTimer();
    // The run is over: timers off, the next run starts afresh, the settings usable again.
    void EndRun();
    // The run ended on a fault of the instrument: "Check Device Connection".
    void FailRun();
    // The phase of the run, with the timer it runs on; the other timers of the run stop.
    void EnterPhase(scanner::RunPhase phase);

    // The grid (scanner_results.cpp).
    void WriteHeading();

    scanner::RunPhase m_runPhase = scanner::RunPhase::Idle;
    QString m_strDoneProgress; // the progress text of the last pass that filled the grid
};

fw::DialogTemplate ScannerTemplate();
