#include "records/read2000_dlg.h"

#include "core/instrument_naming.h"
#include "core/instrument_search.h"
#include "core/language.h"
#include "core/models.h"
#include "core/reading_reply.h"
#include "database/batch_writer.h"
#include "database/reading_markers.h"
#include "database/record_files.h"
#include "framework/data_exchange.h"
#include "records/record_list.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

// While capturing, waiting events are dispatched every so many readings, and at the latest after
// this time, so that the window repaints and Stop Reading answers at once.
constexpr int kPumpEveryReadings = 256;
constexpr std::chrono::milliseconds kPumpInterval{20};

const char kFolderCheckCaption[] = "Revo2Z Database folder check";
const char kAlreadyHasReadings[] = "The record already has readings. Please select a different record.";

// The dialog reads a reply whole, piece by piece while a read fills its buffer, up to the longest
// reply; the text loses its trailing white space. An upper-case identification request is never
// sent (the dialog asks "*idn?").
core::QueryRules Read2000QueryRules() {
    core::QueryRules rules;
    rules.refused = "*IDN?";
    rules.mode = core::ReadMode::WholeReply;
    rules.trimRight = true;
    return rules;
}

// The readings of one reply, taken from its bytes: the numbers before and after the first comma,
// or the whole reply as one number with NoSecondReading. False for a reply that is no reading.
bool ReadingFromReply(const std::string& bytes, double& first, double& second) {
    const core::ReplyReading reading = core::ReadingFromReply(bytes, core::ReplyValues::UpToTwo);
    if (reading.status != core::ReadingStatus::Ok)
        return false;
    first = reading.first;
    second = reading.hasSecond ? reading.second : recorddb::NoSecondReading;
    return true;
}

// The local time of day to the millisecond, for read_time. The calendar split is redone only when
// the second changes: this runs for every reading.
class TimeOfDay {
public:
    QTime Now() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec != m_second) {
            localtime_r(&now.tv_sec, &m_local);
            m_second = now.tv_sec;
        }
        return QTime(m_local.tm_hour, m_local.tm_min, std::min(m_local.tm_sec, 59),
                     static_cast<int>(now.tv_nsec / 1000000));
    }

private:
    time_t m_second = -1;
    std::tm m_local{};
};

// read_time of a row, "%02d:%02d:%02d:%03d" of the time of day, written digit by digit: this runs
// for every reading.
void WriteReadTime(const QTime& time, std::string& out) {
    const int parts[] = {time.hour(), time.minute(), time.second()};
    char text[12];
    for (int i = 0; i < 3; ++i) {
        text[3 * i] = static_cast<char>('0' + parts[i] / 10);
        text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
        text[3 * i + 2] = ':';
    }
    const int ms = time.msec();
    text[9] = static_cast<char>('0' + ms / 100);
    text[10] = static_cast<char>('0' + ms / 10 % 10);
    text[11] = static_cast<char>('0' + ms % 10);
    out.assign(text, sizeof text);
}

// A function reply as the record stores it: without double quotes and line feeds, by its short
// name.
QString FunctionName(const core::Reply& reply) {
    QString text = reply.text;
    text.remove('"');
    text.remove('\n');
    return QString::fromStdString(recorddb::functionShortName(text.toStdString()));
}

} // namespace

fw::DialogTemplate Read2000Template() {
    using K = fw::ControlKind;
    fw::DialogTemplate t;
    t.id = 147;
    t.caption = "Multiple Readings";
    t.cx = 290;
    t.cy = 126;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {CRead2000Dlg::kDeviceList, K::ListBox, "", 7, 7, 276, 42, fw::VScroll},
        {CRead2000Dlg::kRecordLabel, K::Static, "Record List", 7, 59, 82, 10, fw::NoWrap},
        {CRead2000Dlg::kRecordList, K::ComboList, "", 92, 57, 191, 140, fw::VScroll},
        {CRead2000Dlg::kCountLabel, K::Static, "Number of Readings", 7, 80, 82, 10, fw::NoWrap},
        {CRead2000Dlg::kCountEdit, K::Edit, "", 92, 78, 64, 13},
        {CRead2000Dlg::kStartButton, K::Button, "Start Reading", 92, 102, 61, 16},
        {CRead2000Dlg::kStopButton, K::Button, "Stop Reading", 157, 102, 61, 16, fw::Disabled},
        {CRead2000Dlg::kExitButton, K::DefButton, "Exit", 222, 102, 61, 16},
    };
    return t;
}

CRead2000Dlg::CRead2000Dlg(QWidget* parent) : fw::Dialog(Read2000Template(), parent) {
    Map(fw::Notify::Clicked, kStartButton, &CRead2000Dlg::OnBnClickedStartReading);
    Map(fw::Notify::Clicked, kStopButton, &CRead2000Dlg::OnBnClickedStopReading);
    Map(fw::Notify::EditChange, kCountEdit, &CRead2000Dlg::OnEnChangeReadingCount);
}

void CRead2000Dlg::DoDataExchange(fw::DataExchange& dx) {
    fw::Dialog::DoDataExchange(dx);
    dx.Control(kRecordList, m_cboRecord);
    dx.Control(kDeviceList, m_lstDevice);
    dx.Text(kCountEdit, m_nReadingCount);
    dx.MinMax(m_nReadingCount, 1, m_nReadingLimit);
}

bool CRead2000Dlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    m_szDBFolder.clear();

    // The instruments, or the one entry that says there is none.
    const int instruments = std::clamp(m_nDeviceCount, 0, static_cast<int>(m_vi.size()));
    if (instruments > 0) {
        for (int n = 0; n < instruments; ++n)
            m_lstDevice.AddString(m_strDevice[n]);
    } else {
        m_lstDevice.AddString(LanguageText(QStringLiteral("1000"), QStringLiteral("No Device Connected")));
        EnableItem(kStartButton, false);
        EnableItem(kCountEdit, false);
        EnableItem(kRecordList, false);
    }
    EnableItem(kStopButton, false);
    m_lstDevice.SetCurSel(0);

    // The count's limit depends on the instruments present.
    FindT8120Class();
    m_nReadingCount = 1;
    UpdateData(false);

    SetWindowText(LanguageText(QStringLiteral("21"), QStringLiteral("Multiple Readings")));
    SetDlgItemText(kCountLabel, LanguageText(QStringLiteral("170"), QStringLiteral("Number of Readings")));
    SetDlgItemText(kRecordLabel, LanguageText(QStringLiteral("130"), QStringLiteral("Record List")));
    SetDlgItemText(kStartButton, LanguageText(QStringLiteral("22"), QStringLiteral("Start Reading")));
    SetDlgItemText(kStopButton, LanguageText(QStringLiteral("23"), QStringLiteral("Stop Reading")));
    SetDlgItemText(kExitButton, LanguageText(QStringLiteral("95"), QStringLiteral("Exit")));

    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        m_szDBFolder = recorddb::workingFolderFor(current.string());
    FillRecordList();
    m_cboRecord.SetCurSel(0);
    return true;
}

void CRead2000Dlg::OnOK() {}

void CRead2000Dlg::OnCancel() {
    // Stop Reading is the way out of a capture: the loop holds the record until it ends.
    if (m_bStarting)
        return;
    fw::Dialog::OnCancel();
}

bool CRead2000Dlg::FindT8120Class() {
    const core::ProbeSearch search = core::SearchProbes(core::kT8120Probes);
    m_viDefaultRM = VI_NULL;
    m_findList = VI_NULL;
    m_viStatus = search.status;
    m_nFound = search.count;
    m_szFindDesc = search.descriptor;
    m_nReadingLimit = search.found ? kT8120ReadingLimit : kReadingLimit;
    return search.found;
}

core::Reply CRead2000Dlg::QueryInstrument(int device, const QString& command) {
    static const core::QueryRules rules = Read2000QueryRules();
    const ViSession vi = device >= 0 && device < static_cast<int>(m_vi.size()) ? m_vi[device] : VI_NULL;
    core::Reply reply = core::QueryInstrument(vi, command, rules);
    m_szCommand = reply.command;
    m_szReply = reply.bytes;
    m_retCount = reply.lastCount;
    return reply;
}

void CRead2000Dlg::FillRecordList() {
    std::error_code error;
    if (m_szDBFolder.empty())
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::current_path(m_szDBFolder, error);
    if (error) {
        MessageBox(records::FolderNotFoundMessage(m_szDBFolder), QString::fromUtf8(kFolderCheckCaption),
                   fw::MsgButtons::Ok, fw::MsgIcon::None);
        return;
    }
    m_cboRecord.ResetContent();
    for (int n = recorddb::kFirstSlot; n <= recorddb::kLastSlot; ++n) {
        // A slot's "DBfile_DB" file comes before its "Record" file. A file that cannot be read is
        // reported and its slot listed without a date; Start Reading refuses it with the same words.
        const recorddb::SlotInfo slot = recorddb::inspectSlot(m_szDBFolder, n);
        const recorddb::RecordFileInfo& file = slot.dbfile.exists ? slot.dbfile : slot.record;
        m_bDBfile[n - 1] = slot.dbfile.exists ? 1 : 0;
        const std::string entry = records::ListableRecord(*this, file) && file.date
                                      ? recorddb::recordListEntry(n, *file.date)
                                      : recorddb::recordListEntry(n);
        m_cboRecord.AddString(QString::fromStdString(entry));
        m_nRecordSlot[n - 1] = n;
    }
}

void CRead2000Dlg::OnEnChangeReadingCount() {
    // A text that is not a whole number is refused and the previous count comes back; a count out
    // of range is reported and left in the edit.
    UpdateData(true);
    UpdateData(false);
}

void CRead2000Dlg::SetIdleControls() {
    EnableItem(kStartButton, true);
    EnableItem(kStopButton, false);
    EnableItem(kExitButton, true);
    EnableItem(kCountEdit, true);
}

void CRead2000Dlg::OnBnClickedStopReading() {
    if (m_bReading) {
        // Pressed during a capture: the loop sees the cleared flag when this returns, commits the
        // readings it has taken and comes back here to close the record. Start stays off until
        // then, so no other start can reach the record while the capture holds it.
        m_bReading = false;
        EnableItem(kStopButton, false);
        return;
    }
    const recorddb::Status closed = m_db.close();
    SetIdleControls();
    EnableItem(kRecordList, true);
    if (!closed)
        MessageBox(QString::fromStdString(closed.message()), QString(), fw::MsgButtons::Ok,
                   fw::MsgIcon::Error);
}

void CRead2000Dlg::FailWithEngineError(const std::string& message) {
    OnBnClickedStopReading();
    MessageBox(QString::fromStdString(message), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

void CRead2000Dlg::OnBnClickedStartReading() {
    // The capture dispatches waiting events while it runs: a Start among them must not open or
    // replace the record the capture is writing.
    if (m_bStarting)
        return;
    const QScopedValueRollback<bool> starting(m_bStarting, true);

    EnableItem(kRecordList, false);
    if (GetDlgItemText(kRecordList).isEmpty()) {
        MessageBox(LanguageText(QStringLiteral("1013"), QStringLiteral("Please select a record.")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        m_cboRecord.SetCurSel(0);
        EnableItem(kRecordList, true);
        return;
    }

    // The limit as the instruments present now give it, then the count against it.
    const bool t8120 = FindT8120Class();
    if (!UpdateData(true)) {
        EnableItem(kRecordList, true);
        return;
    }

    EnableItem(kStartButton, false);
    EnableItem(kStopButton, true);
    EnableItem(kExitButton, false);
    EnableItem(kCountEdit, false);

    int device = 0;
    if (!ChooseInstrument(device))
        return;
    const int entry = m_cboRecord.GetCurSel();
    const int slot = entry >= 0 && entry < static_cast<int>(m_nRecordSlot.size()) ? m_nRecordSlot[entry] : 0;

    // The record is looked at before anything goes to the instrument, and nothing is written into
    // it before the function check has accepted it.
    bool newRecord = false;
    if (!OpenChosenRecord(slot, newRecord))
        return;

    QueryInstrument(device, QStringLiteral("sample:count 1\n"));
    if (!ReadInstrumentFunctions(device, t8120))
        return;
    if (FunctionsRefused())
        return;
    if (!PrepareRecord(slot, newRecord))
        return;

    std::string error;
    const CaptureEnd end = Capture(device, error);
    EndCapture(end, slot, error);
}

bool CRead2000Dlg::ChooseInstrument(int& device) {
    device = m_lstDevice.GetCurSel();
    const int instruments = std::min(m_nDeviceCount, static_cast<int>(m_vi.size()));
    if (device >= 0 && device < instruments)
        return true;
    OnBnClickedStopReading();
    MessageBox(LanguageText(QStringLiteral("1002"), QStringLiteral("Select Device")), QString(),
               fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
    return false;
}

bool CRead2000Dlg::OpenChosenRecord(int slot, bool& newRecord) {
    m_strRecFunction1.clear();
    m_strRecFunction2.clear();
    if (slot < recorddb::kFirstSlot || slot > recorddb::kLastSlot) {
        OnBnClickedStopReading();
        MessageBox(LanguageText(QStringLiteral("1013"), QStringLiteral("Please select a record.")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return false;
    }

    // A record under the "DBfile_DB" name is never continued.
    m_bDBfile[slot - 1] = recorddb::fileExists(recorddb::dbfileFilePath(m_szDBFolder, slot)) ? 1 : 0;
    if (m_bDBfile[slot - 1] == 1) {
        m_strMessage = QString::fromUtf8(kAlreadyHasReadings);
        MessageBox(m_strMessage, QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        m_bReading = false;
        SetIdleControls();
        EnableItem(kRecordList, true);
        return false;
    }

    const std::string path = recorddb::recordFilePath(m_szDBFolder, slot);
    newRecord = !recorddb::fileExists(path);
    if (newRecord)
        return true;

    // The record is held alone from here to the end of the capture.
    recorddb::Result<recorddb::RecordDatabase> opened =
        recorddb::RecordDatabase::open(path, recorddb::Access::Exclusive);
    if (!opened) {
        FailWithEngineError(opened.message());
        return false;
    }
    m_db = std::move(*opened);
    // A record this program only reads is refused before the instrument is asked anything.
    if (recorddb::Status writable = m_db.checkWritable(); !writable) {
        FailWithEngineError(writable.message());
        return false;
    }
    recorddb::Result<std::optional<recorddb::FunctionNames>> names = m_db.readFunctions();
    if (!names) {
        FailWithEngineError(names.message());
        return false;
    }
    if (names->has_value()) {
        m_strRecFunction1 = QString::fromStdString((*names)->primary);
        m_strRecFunction2 = QString::fromStdString((*names)->second);
    }
    return true;
}

bool CRead2000Dlg::ReadInstrumentFunctions(int device, bool t8120) {
    // The second function is asked of the models that have one: those the identification names,
    // and, with a T8120-class instrument present, every other one but a model without it.
    const core::Reply idn = QueryInstrument(device, QStringLiteral("*idn?\n"));
    const bool second = models::Matches(models::Rule::CaptureAsksSecondFunction, idn.text) ||
                        (t8120 && !models::Matches(models::Rule::CaptureWithoutSecondFunction, idn.text));

    // Without its primary function there is nothing to check the record against.
    const core::Reply primary = QueryInstrument(device, QStringLiteral("func?\n"));
    m_strFunction1 = primary.ok() ? FunctionName(primary) : QString();
    if (m_strFunction1.isEmpty()) {
        OnBnClickedStopReading();
        MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")),
                   QStringLiteral("ERROR"), fw::MsgButtons::Ok, fw::MsgIcon::Error);
        return false;
    }
    m_strFunction2 = QStringLiteral("NONE");
    if (second) {
        // An unanswered second function counts as none.
        const core::Reply other = QueryInstrument(device, QStringLiteral("func2?\n"));
        const QString name = other.ok() ? FunctionName(other) : QString();
        if (!name.isEmpty())
            m_strFunction2 = name;
    }
    return true;
}

bool CRead2000Dlg::FunctionsRefused() {
    const QString& r1 = m_strRecFunction1;
    const QString& r2 = m_strRecFunction2;
    const QString& f1 = m_strFunction1;
    const QString& f2 = m_strFunction2;
    const bool same1 = r1 == f1;
    const bool same2 = r2 == f2;
    if (!same1 && same2)
        m_strMessage =
            "Function has changed from " + r1 + " to " + f1 + ". Please select a different record.";
    else if (same1 && !same2)
        m_strMessage =
            "2ND Function has changed from " + r2 + " to " + f2 + ". Please select a different record.";
    else if (!same1 && !same2 && !r1.isEmpty() && !r2.isEmpty())
        m_strMessage = "Function has changed from " + r1 + " to " + f1 + ". 2ND Function has changed from " +
                       r2 + " to " + f2 + ". Please select a different record.";
    else
        return false; // the record is new, or it is continued
    OnBnClickedStopReading();
    MessageBox(m_strMessage, QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
    return true;
}

bool CRead2000Dlg::PrepareRecord(int slot, bool newRecord) {
    const recorddb::DateTime now = recorddb::localDateTimeNow();
    recorddb::Status written;
    if (newRecord) {
        // A new slot's file; it appears under its name only complete.
        recorddb::Result<recorddb::RecordDatabase> created =
            recorddb::RecordDatabase::create(recorddb::recordFilePath(m_szDBFolder, slot),
                                             recorddb::RecordLayout::Capture, recorddb::Access::Exclusive);
        if (!created && created.code() == recorddb::ErrorCode::FolderNotWritable) {
            // Told like a missing folder: what is wrong with the folder, and which folder it is.
            OnBnClickedStopReading();
            MessageBox(records::FolderNotWritableMessage(m_szDBFolder),
                       QString::fromUtf8(kFolderCheckCaption), fw::MsgButtons::Ok, fw::MsgIcon::None);
            return false;
        }
        if (!created) {
            FailWithEngineError(created.message());
            return false;
        }
        m_db = std::move(*created);
        written = m_db.writeDate(now, recorddb::RowWrite::AddIfMissing);
    } else {
        written = m_db.writeDate(now, recorddb::RowWrite::EditExisting);
    }
    // A record keeps the function row it has.
    if (written)
        written = m_db.writeFunctions({m_strFunction1.toStdString(), m_strFunction2.toStdString()},
                                      recorddb::RowWrite::AddIfMissing);
    if (!written) {
        FailWithEngineError(written.message());
        return false;
    }
    return true;
}

CRead2000Dlg::CaptureEnd CRead2000Dlg::Capture(int device, std::string& error) {
    using Clock = recorddb::BatchWriter::Clock;
    static const QString kRead = QStringLiteral("read?\n");
    // The count taken at Start ends the capture; the edit is off until then.
    const int count = m_nReadingCount;
    recorddb::BatchWriter writer(m_db);
    // Every end commits the readings taken.
    auto finish = [&](CaptureEnd end) {
        m_bReading = false;
        const recorddb::Status committed = writer.finish();
        if (committed)
            return end;
        error = committed.message();
        return CaptureEnd::EngineFailed;
    };
    TimeOfDay timeOfDay;
    recorddb::Reading row;
    Clock::time_point lastPump{};
    m_bReading = true;
    for (int taken = 0;; ++taken) {
        Clock::time_point now = Clock::now();
        if (taken % kPumpEveryReadings == 0 || now - lastPump >= kPumpInterval) {
            fw::PumpMessages();
            lastPump = now = Clock::now();
            if (!m_bReading) // Stop Reading was pressed
                return finish(CaptureEnd::Stopped);
        }
        if (taken >= count)
            return finish(CaptureEnd::Count);

        // A read that failed, came back empty or holds no number is no reading: the capture ends.
        const core::Reply reply = QueryInstrument(device, kRead);
        if (reply.status < VI_SUCCESS || reply.status == VI_SUCCESS_MAX_CNT ||
            !ReadingFromReply(reply.bytes, row.value, row.second))
            return finish(CaptureEnd::ReadFailed);
        m_stReadTime = timeOfDay.Now();
        WriteReadTime(m_stReadTime, row.time);
        if (const recorddb::Status added = writer.add(row, now); !added) {
            m_bReading = false;
            error = added.message();
            return CaptureEnd::EngineFailed;
        }
    }
}

void CRead2000Dlg::EndCapture(CaptureEnd end, int slot, const std::string& error) {
    if (end == CaptureEnd::Count) {
        const recorddb::Status closed = m_db.close();
        SetIdleControls();
        FillRecordList();
        m_cboRecord.SetCurSel(slot - 1);
        EnableItem(kRecordList, true);
        if (!closed)
            MessageBox(QString::fromStdString(closed.message()), QString(), fw::MsgButtons::Ok,
                       fw::MsgIcon::Error);
        return;
    }
    // Stopped, or ended as a stop ends it: the readings taken so far stay in the record.
    OnBnClickedStopReading();
    FillRecordList();
    EnableItem(kRecordList, true);
    m_cboRecord.SetCurSel(-1);
    if (end == CaptureEnd::ReadFailed)
        MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")),
                   QStringLiteral("ERROR"), fw::MsgButtons::Ok, fw::MsgIcon::Error);
    else if (end == CaptureEnd::EngineFailed)
        MessageBox(QString::fromStdString(error), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
}
