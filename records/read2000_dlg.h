// The Multiple Readings dialog: captures a chosen number of readings of one instrument into a
// record, one "read?" after the other as fast as the instrument answers, after checking that the
// record was taken with the functions the instrument has now.
#pragma once

#include "core/instrument_query.h"
#include "database/record_database.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "visa/visa.h"

#include <QString>
#include <QTime>
#include <array>
#include <string>

class CRead2000Dlg : public fw::Dialog {
    Q_OBJECT
public:
    // Controls of the dialog.
    static constexpr int kDeviceList = 1007;
    static constexpr int kRecordList = 1053;
    static constexpr int kCountEdit = 1154;
    static constexpr int kCountLabel = 1155;
    static constexpr int kRecordLabel = 1156;
    static constexpr int kStartButton = 1001;
    static constexpr int kStopButton = 1004;
    static constexpr int kExitButton = fw::IdCancel;

    // The most readings one capture takes, without and with a T8120-class instrument present.
    static constexpr int kReadingLimit = 50000;
    static constexpr int kT8120ReadingLimit = 500000;

    explicit CRead2000Dlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
    // Enter does nothing.
    void OnOK() override;
    // Exit, Esc and the close box end the dialog, except while Start Reading runs.
    void OnCancel() override;

    void FillRecordList();
    // Runs once at a time: a Start that arrives while Start Reading (its checks, the capture and
    // its end) is under way does nothing.
    void OnBnClickedStartReading();
    // During a capture it only asks the capture to end; the controls come back once the capture
    // has committed its readings and closed the record.
    void OnBnClickedStopReading();
    void OnEnChangeReadingCount();

    // Writes `command` to instrument `device` and reads the whole reply of a query.
    core::Reply QueryInstrument(int device, const QString& command);

    // Looks for a T8120-class USB instrument with a resource manager of its own, closed again
    // afterwards, and sets the reading limit from the result.
    bool FindT8120Class();

    std::array<int, 10> m_nRecordSlot{};          // slot number of each record list entry
    std::array<ViSession, 8> m_vi{};              // session of instrument n, written by discovery
    ViSession m_viDefaultRM = VI_NULL;            // resource manager of the search running now
    std::array<QString, 20> m_strDevice{};        // display name of instrument n, written by discovery
    ViStatus m_viStatus = VI_SUCCESS;             // result of the latest resource search
    ViFindList m_findList = VI_NULL;              // find list of the search running now
    ViUInt32 m_retCount = 0;                      // bytes delivered by the latest read
    ViUInt32 m_nFound = 0;                        // resources matched by the latest search
    std::string m_szFindDesc;                     // first resource found by the latest search
    std::string m_szCommand;                      // the latest command written
    std::string m_szReply;                        // the latest reply's bytes
    int m_nDeviceCount = 0;                       // number of instruments, written by discovery
    QTime m_stReadTime;                           // local time of the latest row
    QString m_strRecFunction1, m_strRecFunction2; // functions stored in the chosen record
    QString m_strFunction1, m_strFunction2;       // the instrument's functions now
    QString m_strMessage;                         // the latest refusal
    std::array<int, 10> m_bDBfile{};              // slot n - 1: 1 when slot n has a "DBfile_DB" file
    fw::ComboBox m_cboRecord;
    fw::ListBox m_lstDevice;
    int m_nReadingCount = 0;
    bool m_bReading = false;  // a capture runs
    bool m_bStarting = false; // Start Reading runs, from its first check to the capture's end
    std::string m_szDBFolder;
    recorddb::RecordDatabase m_db; // the record being written
    int m_nReadingLimit = kReadingLimit;

private:
    enum class CaptureEnd { Count, Stopped, ReadFailed, EngineFailed };

    bool ChooseInstrument(int& device);
    bool OpenChosenRecord(int slot, bool& newRecord);
    bool ReadInstrumentFunctions(int device, bool t8120);
    bool FunctionsRefused();
    bool PrepareRecord(int slot, bool newRecord);
    CaptureEnd Capture(int device, std::string& error);
    void EndCapture(CaptureEnd end, int slot, const std::string& error);
    void FailWithEngineError(const std::string& message);
    void SetIdleControls();
};

fw::DialogTemplate Read2000Template();
