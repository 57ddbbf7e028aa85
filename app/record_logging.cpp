// Logging readings into record databases: the record check of Start Reading, the opening and
// preparing of a slot's record, one row per reading, and the closing at Stop Reading.
//
// A record is opened for a logging slot when reading starts and stays open until reading stops.
// Every row is committed when it is written, one transaction per record and tick, so a crash loses
// at most the row of the tick being written and never the rows before it.
#include "app/measurement_window.h"
#include "app/window_helpers.h"
#include "core/language.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/ui_services.h"
#include "records/record_list.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr int kLogSlots = 4;

// The live display stands 1e-25 in for a reading of exactly 0; the record stores 0.
constexpr double kLiveZero = 1e-25;

// The stored form of a live value, first or second: 0 for the display's stand-in, every other
// value as the reading loop holds it (its second reading of a one-value reply is already the
// record's no-second-reading marker).
double StoredValue(double live) {
    return live == kLiveZero ? 0.0 : live;
}

// The local time of day to the millisecond, taken straight from the system clock: this runs for
// every logged reading.
QTime LocalTimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                 static_cast<int>(now.tv_nsec / 1000000));
}

// Errors of the record engine (a damaged or locked file, a full disk, a file this program only
// reads) are shown with the engine's own text.
void ShowRecordError(const std::string& text) {
    fw::AppMessageBox(QString::fromStdString(text), fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

// Makes the record folder the current folder; says so when it cannot.
std::optional<std::string> EnterRecordFolder(fw::Dialog& window) {
    recorddb::Result<std::string> folder = recorddb::enterWorkingFolder();
    if (!folder) {
        window.MessageBox(records::FolderNotFoundMessage(recorddb::workingFolderOfCurrentDirectory()),
                          recorddb::kFolderCheckCaption, fw::MsgButtons::Ok, fw::MsgIcon::None);
        return std::nullopt;
    }
    return *folder;
}

} // namespace

// ---- The working folder, OpenRecord and PrepareRecord -------------------------------------------

bool CT8100A_APDlg::OpenRecord(int record, int /*slot*/) {
    m_strRecordName = QString("Record %1").arg(record);
    std::optional<std::string> folder = EnterRecordFolder(*this);
    if (!folder)
        return false;
    const std::string path = recorddb::recordFilePath(*folder, record);
    if (recorddb::fileExists(path)) {
        recorddb::Result<recorddb::RecordDatabase> db = recorddb::RecordDatabase::open(path);
        if (!db) {
            ShowRecordError(db.message());
            return false;
        }
        // A record this program cannot write (a Jet file, a read-only file or folder) is refused
        // before anything is asked about continuing it, as Multiple Readings refuses it.
        if (recorddb::Status writable = db->checkWritable(); !writable) {
            ShowRecordError(writable.message());
            return false;
        }
        recorddb::Result<std::optional<recorddb::FunctionNames>> names = db->readFunctions();
        if (!names) {
            ShowRecordError(names.message());
            return false;
        }
        if (names->has_value()) {
            m_strRecFunction1 = QString::fromStdString((*names)->primary);
            m_strRecFunction2 = QString::fromStdString((*names)->second);
        } else {
            m_strRecFunction1.clear();
            m_strRecFunction2.clear();
        }
        (void)db->close();
        m_bDBfileRecord = 0;
        return true;
    }
    m_strRecFunction1.clear();
    m_strRecFunction2.clear();
    if (recorddb::fileExists(recorddb::dbfileFilePath(*folder, record))) {
        m_bDBfileRecord = 1;
        m_nRecordState = 3;
    } else {
        m_bDBfileRecord = 0;
    }
    return true;
}

bool CT8100A_APDlg::PrepareRecord(int record, int slot) {
    if (slot < 0 || slot >= kLogSlots)
        return false;
    m_strRecordName = QString("Record %1").arg(record);
    std::optional<std::string> folder = EnterRecordFolder(*this);
    if (!folder)
        return false;
    // A missing record is created with its three tables. Files carry no hidden or system
    // attribute here. The record is held alone while reading: no dialog reads it meanwhile.
    const std::string path = recorddb::recordFilePath(*folder, record);
    recorddb::Result<recorddb::RecordDatabase> db = recorddb::RecordDatabase::openOrCreate(
        path, recorddb::RecordLayout::Logging, recorddb::Access::Exclusive);
    if (!db && db.code() == recorddb::ErrorCode::FolderNotWritable) {
        // Told like a missing folder: what is wrong with the folder, and which folder it is.
        MessageBox(records::FolderNotWritableMessage(*folder), recorddb::kFolderCheckCaption,
                   fw::MsgButtons::Ok, fw::MsgIcon::None);
        return false;
    }
    if (!db) {
        ShowRecordError(db.message());
        return false;
    }
    const recorddb::DateTime now = recorddb::localDateTimeNow();
    // The date and function rows are rewritten at every logging start.
    recorddb::Status written = db->writeDate(now, recorddb::RowWrite::EditOrAdd);
    if (written)
        written = db->writeFunctions({m_strStartFunction.toStdString(), m_strStartFunction2.toStdString()},
                                     recorddb::RowWrite::EditOrAdd);
    if (!written) {
        (void)db->close();
        ShowRecordError(written.message());
        return false;
    }
    if (m_dbRecord[slot])
        (void)m_dbRecord[slot]->close();
    m_dbRecord[slot] = std::make_unique<recorddb::RecordDatabase>(std::move(*db));
    return true;
}

// ---- The record check of Start Reading ----------------------------------------------------------

void CT8100A_APDlg::ResetRecordCheck() {
    m_nRecordState = 0;
    m_nRecordSlotState.fill(0);
    m_bRecordAccepted.fill(0);
    m_bDBfileRecord = 0;
}

void CT8100A_APDlg::RefuseRecordSlot(int slot, const QString& message) {
    m_nRecordSlotState[slot] = 1;
    // A refusal whose own message is still to come (a DBfile record) keeps its outcome.
    if (m_nRecordState == 0)
        m_nRecordState = 3;
    if (!message.isEmpty()) {
        m_strRecordMessage = message;
        MessageBox(message, QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
    }
}

bool CT8100A_APDlg::CheckRecord(int slot) {
    if (slot < 0 || slot >= kLogSlots || !m_dlgSetDraw.m_bSave[slot])
        return true;
    const int record = m_dlgSetDraw.m_nRecord[slot];
    // Logging needs a record: a slot whose record was never chosen does not start.
    if (record < recorddb::kFirstSlot || record > recorddb::kLastSlot) {
        RefuseRecordSlot(slot, LanguageText("1013", "Please select a record."));
        return true;
    }
    // The folder and engine errors have shown their message; the slot is refused.
    if (!OpenRecord(record, slot)) {
        RefuseRecordSlot(slot, QString());
        return true;
    }
    const QString& s1 = m_strRecFunction1;
    const QString& s2 = m_strRecFunction2;
    const QString& l1 = m_strStartFunction;
    const QString& l2 = m_strStartFunction2;
    const bool same1 = s1 == l1;
    const bool same2 = s2 == l2;
    // The names come from the record file and the instrument: each is cut to a readable length
    // in the message.
    const QString n1 = MessageExcerpt(s1), n2 = MessageExcerpt(s2);
    const QString m1 = MessageExcerpt(l1), m2 = MessageExcerpt(l2);
    if (!same1 && same2) {
        m_nRecordState = 1;
        RefuseRecordSlot(slot, "Function has changed from " + n1 + " to " + m1 +
                                   ". Please select a different record.");
    } else if (same1 && !same2) {
        m_nRecordState = 2;
        RefuseRecordSlot(slot, "2ND Function has changed from " + n2 + " to " + m2 +
                                   ". Please select a different record.");
    } else if (!same1 && !same2) {
        if (!s1.isEmpty() && !s2.isEmpty()) {
            m_nRecordState = 3;
            RefuseRecordSlot(slot, "Function has changed from " + n1 + " to " + m1 +
                                       ". 2ND Function has changed from " + n2 + " to " + m2 +
                                       ". Please select a different record.");
        } else if (m_bDBfileRecord == 1) {
            // Its message comes after all slots.
            m_nRecordState = 4;
            m_nRecordSlotState[slot] = 1;
        } else if (m_nRecordState != 0) {
            // Refused after an earlier refusal, whose message has been shown or is still to come.
            if (m_nRecordState != 4)
                m_nRecordState = 3;
            m_nRecordSlotState[slot] = 1;
        } else {
            // A new record: it is created once every slot has passed its checks.
            AcceptRecordSlot(slot);
        }
    } else if (m_nRecordState == 0) {
        const QString question =
            QString("Record %1").arg(record) + " will continue saving the readings.  Continue?";
        if (MessageBox(question, QString(), fw::MsgButtons::YesNo, fw::MsgIcon::None) == fw::IdYes) {
            AcceptRecordSlot(slot);
        } else {
            m_nRecordSlotState[slot] = 1;
            OnStopReading();
            return false;
        }
    } else {
        m_nRecordSlotState[slot] = 1;
    }
    return true;
}

void CT8100A_APDlg::AcceptRecordSlot(int slot) {
    m_bRecordAccepted[slot] = 1;
    m_strAcceptedFunction[slot] = {m_strStartFunction, m_strStartFunction2};
}

bool CT8100A_APDlg::PrepareAcceptedRecords() {
    for (int k = 0; k < kLogSlots; ++k) {
        if (m_bRecordAccepted[k] == 0)
            continue;
        m_strStartFunction = m_strAcceptedFunction[k].first;
        m_strStartFunction2 = m_strAcceptedFunction[k].second;
        if (!PrepareRecord(m_dlgSetDraw.m_nRecord[k], k)) {
            m_nRecordSlotState[k] = 1;
            return false;
        }
    }
    return true;
}

bool CT8100A_APDlg::RecordCheckRefused() {
    if (m_nRecordState <= 0)
        return false;
    if (m_nRecordState == 4)
        MessageBox("The record already has readings. Please select a different record.", QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
    return true;
}

// ---- Rows and closing ---------------------------------------------------------------------------

bool CT8100A_APDlg::LogReading(int slot, double first, double second) {
    if (slot < 0 || slot >= kLogSlots || !m_dlgSetDraw.m_bSave[slot] || m_bReadOk != 1)
        return true;
    // A slot whose record is not open never gets a row.
    recorddb::RecordDatabase* db = m_dbRecord[slot].get();
    if (!db || !db->isOpen())
        return true;
    m_tmReading = LocalTimeOfDay();
    recorddb::Reading row;
    row.value = StoredValue(first);
    row.second = StoredValue(second);
    row.time = recorddb::readTimeText(m_tmReading.hour(), m_tmReading.minute(), m_tmReading.second(),
                                      m_tmReading.msec());
    recorddb::Status written = db->append(row);
    if (written)
        written = db->commit();
    if (written)
        return true;
    // The engine failed: reading stops first, keeping every row committed so far, and then the
    // error is shown once.
    const std::string error = written.message();
    for (auto& open : m_dbRecord) {
        if (open) {
            (void)open->close();
            open.reset();
        }
    }
    OnStopReading();
    ShowRecordError(error);
    return false;
}

void CT8100A_APDlg::CloseRecords() {
    std::string error;
    for (auto& db : m_dbRecord) {
        if (!db)
            continue;
        recorddb::Status closed = db->close();
        if (!closed && error.empty())
            error = closed.message();
        db.reset();
    }
    if (!error.empty())
        ShowRecordError(error);
}
