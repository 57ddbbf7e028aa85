// Record logging: the record check of Start Reading, the rows written per reading, an engine
// failure while logging, and a logging process killed in the middle.
#include <gtest/gtest.h>

#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"
#include "tests/support/case_process.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <bit>
#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using recorddb::DateTime;
using recorddb::FunctionNames;

const QString kQuestion3 = "Record 3 will continue saving the readings.  Continue?";
const QString kAlreadyHasReadings = "The record already has readings. Please select a different record.";
const DateTime kOldDate{2015, 3, 27, 14, 5, 9};

class RecordLoggingTest : public AppTest {
protected:
    RecordLoggingTest()
        : m_db(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString()))) {
        QDir().mkpath(m_db);
    }

    std::string Path(int record) const { return recorddb::recordFilePath(m_db.toStdString(), record); }

    // A record file of ours with the given function row (none: the table stays empty) and date.
    void MakeRecord(int record, std::optional<FunctionNames> functions, const DateTime& date = kOldDate) {
        auto db = recorddb::RecordDatabase::create(Path(record), recorddb::RecordLayout::Capture);
        ASSERT_TRUE(db) << db.message();
        ASSERT_TRUE(db->writeDate(date));
        if (functions) {
            ASSERT_TRUE(db->writeFunctions(*functions));
        }
        ASSERT_TRUE(db->close());
    }
    void CopyFixture(const char* fixture, const QString& as) {
        ASSERT_TRUE(QFile::copy(QString(FERRODESK_FIXTURES_DIR "/jet/") + fixture, m_db + "/" + as));
    }
    // Starts the window on `count` instruments that measure `functions` (the labels a record holds),
    // as their front panels set.
    CT8100A_APDlg& StartOnInstruments(int count, const FunctionNames& functions) {
        // The instrument's names of the functions whose record label differs.
        const std::map<std::string, std::string> names = {{"DCV", "VOLT"},    {"DCI", "CURR"},
                                                          {"ACV", "VOLT:AC"}, {"ACI", "CURR:AC"},
                                                          {"2W", "RES"},      {"4W", "FRES"}};
        const auto name = [&](const std::string& label) {
            const auto found = names.find(label);
            return found == names.end() ? label : found->second;
        };
        for (int i = 0; i < count; ++i) {
            m_sim->addUsb(sim::Model::T8110A);
            PrepareInstrument(
                i, {"CONF:" + name(functions.primary), "FUNC2 \"" + name(functions.second) + "\""});
            EXPECT_TRUE(m_sim->meter(i)->errors().empty()) << functions.primary << " " << functions.second;
        }
        CT8100A_APDlg& w = StartWindow();
        m_ui.Clear(); // the start-up's note on the missing language file
        return w;
    }

    // Empties the record folder and makes the test's folder current again.
    void ClearRecords() {
        QDir::setCurrent(m_work.Path());
        QDir(m_db).removeRecursively();
        QDir().mkpath(m_db);
    }

    QString m_db;
};

struct RecordInfo {
    std::optional<FunctionNames> functions;
    std::optional<DateTime> date;
    std::int64_t rows = 0;
};

RecordInfo ReadBack(const std::string& path) {
    RecordInfo info;
    auto db = recorddb::RecordDatabase::open(path);
    EXPECT_TRUE(db) << db.message();
    if (!db)
        return info;
    info.functions = *db->readFunctions();
    info.date = *db->readDate();
    info.rows = *db->rowCount();
    return info;
}

} // namespace

// Every outcome of the record check: refusals with their messages, the continue question and its
// answers, the records refused after an earlier refusal, and the records that are prepared.
TEST_F(RecordLoggingTest, TheRecordCheckDecidesPerSlotAndStopsAfterARefusal) {
    const FunctionNames dcv{"DCV", "NONE"};
    struct Row {
        const char* name;
        std::function<void()> files; // the records before the check
        std::vector<int> records;    // logging slots 0.. and their records
        FunctionNames start;         // the functions of the instruments now
        std::deque<int> answers;     // to the question
        QStringList messages;        // every message, the question and the one after all slots
        bool startGoesOn;            // Start Reading continues after the slots
        std::vector<int> slotStates; // m_nRecordSlotState
        std::vector<int> prepared;   // slots whose record is open for logging
    };
    const QString changed = "Function has changed from DCV to ACV. Please select a different record.";
    const Row rows[] = {
        {"new record", [] {}, {3}, dcv, {}, {}, true, {0}, {0}},
        {"new record of DC current beside DC voltage", [] {}, {3}, {"DCI", "DCV"}, {}, {}, true, {0}, {0}},
        {"new record of AC current beside DC current", [] {}, {3}, {"ACI", "DCI"}, {}, {}, true, {0}, {0}},
        {"new record of 2W beside a thermocouple", [] {}, {3}, {"2W", "TCO"}, {}, {}, true, {0}, {0}},
        {"new record of 4W", [] {}, {3}, {"4W", "NONE"}, {}, {}, true, {0}, {0}},
        {"same functions, Yes",
         [&] { MakeRecord(3, dcv); },
         {3},
         dcv,
         {fw::IdYes},
         {kQuestion3},
         true,
         {0},
         {0}},
        {"same functions, No",
         [&] { MakeRecord(3, dcv); },
         {3},
         dcv,
         {fw::IdNo},
         {kQuestion3},
         false,
         {1},
         {}},
        {"primary changed", [&] { MakeRecord(3, dcv); }, {3}, {"ACV", "NONE"}, {}, {changed}, false, {1}, {}},
        {"second changed",
         [&] { MakeRecord(3, dcv); },
         {3},
         {"DCV", "FREQ"},
         {},
         {"2ND Function has changed from NONE to FREQ. Please select a different record."},
         false,
         {1},
         {}},
        {"both changed",
         [&] { MakeRecord(3, dcv); },
         {3},
         {"ACV", "FREQ"},
         {},
         {"Function has changed from DCV to ACV. 2ND Function has changed from NONE to FREQ. Please select a "
          "different record."},
         false,
         {1},
         {}},
        {"no function row: like a new record",
         [&] { MakeRecord(3, std::nullopt); },
         {3},
         dcv,
         {},
         {},
         true,
         {0},
         {0}},
        {"only a DBfile record",
         [&] { CopyFixture("DBfile_DB2.mdb", "DBfile_DB7.mdb"); },
         {7},
         dcv,
         {},
         {kAlreadyHasReadings},
         false,
         {1},
         {}},
        {"no record chosen", [] {}, {0}, dcv, {}, {"Please select a record."}, false, {1}, {}},
        {"a new record after a refusal",
         [&] { MakeRecord(3, dcv); },
         {3, 4},
         {"ACV", "NONE"},
         {},
         {changed},
         false,
         {1, 1},
         {}},
        {"an equal record after a refusal: no question",
         [&] {
             MakeRecord(3, dcv);
             MakeRecord(4, FunctionNames{"ACV", "NONE"});
         },
         {3, 4},
         {"ACV", "NONE"},
         {},
         {changed},
         false,
         {1, 1},
         {}},
        {"a new record after a DBfile record: its message is not lost",
         [&] { CopyFixture("DBfile_DB2.mdb", "DBfile_DB7.mdb"); },
         {7, 8},
         dcv,
         {},
         {kAlreadyHasReadings},
         false,
         {1, 1},
         {}},
        {"two new records", [] {}, {3, 4}, dcv, {}, {}, true, {0, 0}, {0, 1}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearRecords();
        row.files();
        // One logging slot: single-device reading; two: multi-device reading of two instruments.
        RestartWithEmptyBench();
        CT8100A_APDlg& w = StartOnInstruments(2, row.start);
        if (row.records.size() == 1)
            ChooseSingleRecord(w, row.records[0]);
        else
            ChooseMultiRecords(w, row.records);
        m_ui.Clear();
        m_ui.answers.assign(row.answers.begin(), row.answers.end());

        ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        const bool goesOn = w.HasTimer(ids::kReadingTimer);

        EXPECT_EQ(m_ui.Texts(), row.messages);
        for (const fw::RecordedMessage& m : m_ui.messages) {
            EXPECT_EQ(m.caption, "");
            EXPECT_EQ(m.buttons, m.text == kQuestion3 ? fw::MsgButtons::YesNo : fw::MsgButtons::Ok);
        }
        EXPECT_EQ(goesOn, row.startGoesOn);
        for (std::size_t k = 0; k < row.slotStates.size(); ++k)
            EXPECT_EQ(w.m_nRecordSlotState[k], row.slotStates[k]) << k;
        for (int k = 0; k < 4; ++k) {
            const bool open = std::find(row.prepared.begin(), row.prepared.end(), k) != row.prepared.end();
            EXPECT_EQ(w.m_dbRecord[k] != nullptr, open) << k;
        }
        if (goesOn) {
            ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
        }
        // A prepared record holds the functions of the start and a new date; a refused one is as
        // it was, and a refused new record is not made.
        for (std::size_t k = 0; k < row.records.size(); ++k) {
            const int record = row.records[k];
            if (record == 0)
                continue;
            const bool prepared =
                std::find(row.prepared.begin(), row.prepared.end(), k) != row.prepared.end();
            if (!recorddb::fileExists(Path(record))) {
                EXPECT_FALSE(prepared) << record;
                continue;
            }
            RecordInfo info = ReadBack(Path(record));
            if (prepared) {
                EXPECT_EQ(info.functions, row.start);
                ASSERT_TRUE(info.date);
                EXPECT_NE(*info.date, kOldDate);
            } else {
                EXPECT_EQ(info.date, kOldDate);
            }
        }
    }
}

TEST_F(RecordLoggingTest, ARecordThatCannotBeUsedRefusesItsSlotWithTheReason) {
    CT8100A_APDlg& w = StartOnInstruments(1, {"DCV", "NONE"});

    // A genuine Jet record of the same functions: it can never be written, so it is refused with
    // the engine's message before the continue question is asked, and the file is not changed.
    CopyFixture("Record 1.mdb", "Record 5.mdb");
    QFile jet(m_db + "/Record 5.mdb");
    ASSERT_TRUE(jet.open(QIODevice::ReadOnly));
    const QByteArray before = jet.readAll();
    jet.close();
    ChooseSingleRecord(w, 5);
    m_ui.Clear();
    m_ui.answers = {fw::IdYes};
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_TRUE(m_ui.messages[0].text.contains("Record 5.mdb")) << m_ui.messages[0].text.toStdString();
    EXPECT_TRUE(m_ui.messages[0].text.contains("not changed")) << m_ui.messages[0].text.toStdString();
    EXPECT_EQ(m_ui.messages[0].icon, fw::MsgIcon::Error);
    EXPECT_EQ(w.m_nRecordSlotState[0], 1);
    EXPECT_EQ(w.m_dbRecord[0], nullptr);
    ASSERT_TRUE(jet.open(QIODevice::ReadOnly));
    EXPECT_EQ(jet.readAll(), before);
    jet.close();

    // No record folder: the folder message, and the slot is refused.
    if (m_db == m_work.Path())
        return; // the test folder's own name holds DB
    ClearRecords();
    QDir(m_db).removeRecursively();
    m_ui.Clear();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Database working folder not found.\n"
                                "The folder looked for, which the program does not create:\n" +
                                    m_db);
    EXPECT_EQ(m_ui.Last().caption, "Database folder check");
    EXPECT_EQ(w.m_nRecordSlotState[0], 1);
}

// A new record in a record folder this user cannot write into: the message says so and names the
// folder, in the window's language, as the message of a missing folder does; no file is left in
// the folder and reading does not start. Root writes into any folder, so run as root the case runs
// as the unprivileged user 65534.
TEST_F(RecordLoggingTest, ANewRecordInAFolderThatCannotBeWrittenNamesTheFolder) {
    if (testsupport::RerunAsNormalUserWhenRoot())
        return;
    if (m_db == m_work.Path())
        GTEST_SKIP() << "the test folder's own name holds DB";
    InstallShippedLanguageFile();
    CT8100A_APDlg& w = StartOnInstruments(1, {"DCV", "NONE"});
    ChooseSingleRecord(w, 3);
    const QByteArray folder = QFile::encodeName(m_db);
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const std::pair<QString, QString> languages[] = {
        {kLanguageEnglish, "The record folder cannot be written, so no new record can be made in it:"},
        {kLanguageTraditional, "無法寫入記錄資料夾，因此無法在其中建立新記錄："},
        {kLanguageSimplified, "无法写入记录文件夹，因此无法在其中创建新记录："},
    };
    for (const auto& [language, cannotWrite] : languages) {
        SCOPED_TRACE(language.toStdString());
        g_language = language;
        m_ui.Clear();
        EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
        EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
        EXPECT_EQ(w.m_dbRecord[0], nullptr);
        EXPECT_EQ(w.m_nRecordSlotState[0], 1);
        ASSERT_EQ(m_ui.messages.size(), 1u) << m_ui.Texts().join(" | ").toStdString();
        EXPECT_EQ(m_ui.Last().text, cannotWrite + "\n" + m_db);
        EXPECT_EQ(m_ui.Last().caption, "Database folder check");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::None);
    }
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    EXPECT_TRUE(QDir(m_db).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The stored form of the live values: 0 for the display's 1e-25, the overload as sent, the exact
// no-second-reading marker, and the time of day.
TEST_F(RecordLoggingTest, EachReadingBecomesOneRowInTheStoredForm) {
    CT8100A_APDlg& w = StartOnInstruments(2, {"DCV", "NONE"});
    // Slot 1 of multi-device reading logs into record 4; then single-device reading of the first
    // instrument logs into record 3, and slot 1 keeps its save box without being read.
    ChooseMultiRecords(w, {0, 4});
    ChooseSingleRecord(w, 3);
    ASSERT_EQ(w.m_dlgSetDraw.m_bSave[1], 1);
    m_ui.Clear();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));
    ASSERT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();

    // The live values go to the logging directly: each is a value the reading loop hands over,
    // chosen exactly (no instrument sends them on demand). A second reading of 9.9E21 is a
    // number like any other: only the record's marker stands for "no second reading".
    struct Case {
        double first, second;
        double storedFirst, storedSecond;
    } cases[] = {
        {1.234567890123, recorddb::NoSecondReading, 1.234567890123, recorddb::NoSecondReading},
        {2.5, 9.9E21, 2.5, 9.9E21},
        {1e-25, 1e-25, 0.0, 0.0},
        {9.9E37, -0.5, 9.9E37, -0.5},
        {-9.9E37, recorddb::NoSecondReading, -9.9E37, recorddb::NoSecondReading},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(w.LogReading(0, c.first, c.second));
    // A failed read adds nothing. No tick logs after one (the tick stops reading first), so the
    // flag of a failed read is written directly.
    w.m_bReadOk = 0;
    EXPECT_TRUE(w.LogReading(0, 5.0, 5.0));
    w.m_bReadOk = 1;
    // Neither does a slot that does not log, nor a logging slot without an open record.
    EXPECT_TRUE(w.LogReading(2, 5.0, 5.0));
    EXPECT_TRUE(w.LogReading(1, 5.0, 5.0));
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_FALSE(recorddb::fileExists(Path(4)));

    auto db = recorddb::RecordDatabase::open(Path(3));
    ASSERT_TRUE(db);
    auto rows = db->readReadings(0, 100);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), std::size(cases));
    const QRegularExpression timeText("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$");
    for (std::size_t i = 0; i < rows->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*rows)[i].value),
                  std::bit_cast<std::uint64_t>(cases[i].storedFirst));
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*rows)[i].second),
                  std::bit_cast<std::uint64_t>(cases[i].storedSecond));
        EXPECT_TRUE(timeText.match(QString::fromStdString((*rows)[i].time)).hasMatch()) << (*rows)[i].time;
    }
}

// A record that fails while rows are written (here: the file may not grow any more) stops the
// reading, shows the engine's error once and keeps every row committed before.
TEST_F(RecordLoggingTest, AnEngineErrorWhileLoggingStopsReadingAndKeepsTheCommittedRows) {
    CT8100A_APDlg& w = StartOnInstruments(1, {"DCV", "NONE"});
    ChooseSingleRecord(w, 3);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));
    // The rows go to the logging directly, so that each stored value is known: 1, 2, 3, ...
    ASSERT_TRUE(w.LogReading(0, 1.0, recorddb::NoSecondReading));

    // Files of this process may grow by a few pages only from now on.
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const std::string wal = Path(3) + "-wal";
    const off_t walSize = QFileInfo(QString::fromStdString(wal)).size();
    struct rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(std::max<off_t>(walSize, 0) + 64 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int written = 1;
    bool failed = false;
    for (int i = 0; i < 10000 && !failed; ++i) {
        if (w.LogReading(0, 1.0 + written, recorddb::NoSecondReading))
            ++written;
        else
            failed = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(failed);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_TRUE(m_ui.Last().text.contains("Record 3.mdb")) << m_ui.Last().text.toStdString();
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
    EXPECT_EQ(w.m_dbRecord[0], nullptr);
    // Nothing more is written, and no second message comes at Stop.
    EXPECT_TRUE(w.LogReading(0, 99.0, recorddb::NoSecondReading));
    w.CloseRecords();
    EXPECT_EQ(m_ui.messages.size(), 1u);

    auto db = recorddb::RecordDatabase::open(Path(3));
    ASSERT_TRUE(db) << db.message();
    auto rows = db->readColumn(recorddb::Column::Value);
    ASSERT_TRUE(rows);
    ASSERT_EQ(static_cast<int>(rows->size()), written);
    for (int i = 0; i < written; ++i)
        EXPECT_EQ((*rows)[i], 1.0 + i) << i;
}

// A process that logs through the window and is killed leaves a record that opens and holds
// every row it had committed.
TEST_F(RecordLoggingTest, AKilledLoggingProcessLeavesEveryCommittedRow) {
    if (const std::optional<std::string> work = testsupport::CaseProcessArgument()) {
        // The process that is killed: the window, in the case's folder, makes the record with the
        // instrument's functions in a first run, opens it again as Start Reading does and writes
        // rows, their values fed to the logging directly, each reported once committed.
        CurrentFolder caseFolder(QString::fromStdString(*work));
        CT8100A_APDlg& w = StartOnInstruments(1, {"DCV", "NONE"});
        ChooseSingleRecord(w, 3);
        ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));
        ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
        ASSERT_TRUE(w.PrepareRecord(3, 0));
        for (std::int64_t i = 0;; ++i) {
            ASSERT_TRUE(w.LogReading(0, static_cast<double>(i) + 0.5,
                                     i % 2 ? recorddb::NoSecondReading : -static_cast<double>(i)));
            const std::int64_t committed = i + 1;
            ASSERT_EQ(write(testsupport::kCaseReportFd, &committed, sizeof committed),
                      static_cast<ssize_t>(sizeof committed));
        }
    }
    testsupport::CaseProcess logger(m_work.Path().toStdString());
    ASSERT_EQ(logger.Error(), "");
    std::int64_t committed = 0;
    while (committed < 500) {
        std::int64_t value = 0;
        ASSERT_EQ(read(logger.ReportFd(), &value, sizeof value), static_cast<ssize_t>(sizeof value))
            << "the logging process stopped: " << testsupport::CaseProcess::Describe(logger.Wait());
        committed = value;
    }
    const int status = logger.Kill();
    ASSERT_TRUE(WIFSIGNALED(status)) << testsupport::CaseProcess::Describe(status);

    auto db = recorddb::RecordDatabase::open(Path(3));
    ASSERT_TRUE(db) << db.message();
    EXPECT_EQ(*db->readFunctions(), (FunctionNames{"DCV", "NONE"}));
    auto rows = db->readReadings(0, committed + 1000);
    ASSERT_TRUE(rows) << rows.message();
    ASSERT_GE(static_cast<std::int64_t>(rows->size()), committed);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(rows->size()); ++i) {
        const recorddb::Reading& r = (*rows)[i];
        ASSERT_EQ(r.value, static_cast<double>(i) + 0.5) << i;
        if (i % 2)
            ASSERT_TRUE(recorddb::isNoSecondReading(r.second)) << i;
        else
            ASSERT_EQ(r.second, -static_cast<double>(i)) << i;
    }
}

namespace {

// What a display shows for a stored first or second value.
QString ShownText(double v) {
    if (v >= 9.9E20 || v <= -9.9E20)
        return "OVLD";
    return v < 0 ? fw::Format("%.15f", v) : fw::Format("%.12f", v);
}

// Multi-device reading of three instruments, each logging into its own record, chosen in the
// Reading Settings dialog as a user does.
void ChooseThreeLoggingInstruments(fw::Dialog& d) {
    ASSERT_TRUE(d.UserClick(1026));
    ASSERT_TRUE(d.UserSelectMany(1157, {0, 1, 2}));
    ASSERT_TRUE(d.UserClick(1204));
    for (int slot = 0; slot < 3; ++slot) {
        if (slot > 0) {
            ASSERT_TRUE(d.UserClick(1030));
        }
        ASSERT_TRUE(d.UserClick(1028));
        ASSERT_TRUE(d.UserSelect(1054, slot)); // records 1, 2, 3
    }
    ASSERT_TRUE(d.UserClick(fw::IdOk));
}

} // namespace

// Start Reading with logging on: every reading shown is a row of its slot's record (value, second
// value or its marker, overload as sent, time of day), the records get the date and functions of
// the start, Stop closes them, and the next start asks before continuing each record.
TEST_F(RecordLoggingTest, StartReadingLogsTheReadingsShownIntoTheChosenRecords) {
    UseBench(sim::Bench::demo()); // a T8110A and a T8100A on USB, a T8111A on GPIB
    ASSERT_TRUE(m_sim->meter(0)->write("FUNC2 \"FREQ\"\n"));
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_dlgSetDraw.m_nDeviceCount, 3);
    ASSERT_TRUE(RunReadingSettings(w, ChooseThreeLoggingInstruments));
    ASSERT_EQ(w.m_bMultiDevice, 1);
    m_ui.Clear();

    const DateTime before = recorddb::localDateTimeNow();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    const DateTime after = recorddb::localDateTimeNow();
    ASSERT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));

    // Ticks; the second instrument overloads in the third.
    constexpr int kTicks = 5;
    QString shown[3][kTicks], shownSecond[3][kTicks];
    for (int t = 0; t < kTicks; ++t) {
        m_sim->meter(1)->setSignal(sim::Quantity::DcVoltage, t == 2 ? 5000.0 : 1.5);
        w.FireTimer(ids::kReadingTimer);
        for (int k = 0; k < 3; ++k) {
            shown[k][t] = w.GetDlgItemText(ids::kSlotValue[k]);
            shownSecond[k][t] = w.GetDlgItemText(ids::kSlotSecondValue[k]);
        }
    }
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(shown[1][2], "OVLD");

    const FunctionNames functions[3] = {{"DCV", "FREQ"}, {"DCV", "NONE"}, {"DCV", "NONE"}};
    DateTime firstDates[3];
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto db = recorddb::RecordDatabase::open(Path(k + 1));
        ASSERT_TRUE(db) << db.message();
        EXPECT_EQ(*db->readFunctions(), functions[k]);
        auto date = *db->readDate();
        ASSERT_TRUE(date);
        EXPECT_LE(before, *date);
        EXPECT_LE(*date, after);
        firstDates[k] = *date;
        auto rows = db->readReadings(0, 100);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), static_cast<std::size_t>(kTicks));
        for (int t = 0; t < kTicks; ++t) {
            const recorddb::Reading& r = (*rows)[t];
            EXPECT_EQ(ShownText(r.value), shown[k][t]) << t;
            if (k == 1 && t == 2) {
                EXPECT_TRUE(recorddb::isOverloadReading(r.value));
            }
            if (k == 0) {
                EXPECT_EQ(ShownText(r.second), shownSecond[k][t]) << t;
                EXPECT_FALSE(recorddb::isNoSecondReading(r.second));
            } else {
                EXPECT_TRUE(recorddb::isNoSecondReading(r.second)) << t;
            }
            EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$")
                            .match(QString::fromStdString(r.time))
                            .hasMatch())
                << r.time;
        }
    }

    // The next start asks before continuing each record; Yes adds the new readings to the old.
    m_ui.answers = {fw::IdYes, fw::IdYes, fw::IdYes};
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_EQ(m_ui.Texts(), QStringList({"Record 1 will continue saving the readings.  Continue?",
                                         "Record 2 will continue saving the readings.  Continue?",
                                         "Record 3 will continue saving the readings.  Continue?"}));
    ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));
    w.FireTimer(ids::kReadingTimer);
    w.FireTimer(ids::kReadingTimer);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    for (int k = 0; k < 3; ++k) {
        RecordInfo info = ReadBack(Path(k + 1));
        EXPECT_EQ(info.rows, kTicks + 2) << k;
        ASSERT_TRUE(info.date);
        EXPECT_LE(firstDates[k], *info.date);
    }

    // No to the first question: reading does not start and no record changes.
    m_ui.Clear();
    m_ui.answers = {fw::IdNo};
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_EQ(m_ui.Texts(), QStringList({"Record 1 will continue saving the readings.  Continue?"}));
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
    EXPECT_TRUE(w.IsToolBarButtonEnabled(0));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(w.m_dbRecord[k], nullptr);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ReadBack(Path(k + 1)).rows, kTicks + 2) << k;
}

// Folder paths have no fixed length: a record folder far below the file system's root works.
TEST_F(RecordLoggingTest, ARecordFolderWithALongPathWorks) {
    const QString deep =
        m_work.Path() + "/" + QString(120, 'a') + "/" + QString(120, 'b') + "/" + QString(120, 'c');
    const QString folder = QString::fromStdString(recorddb::workingFolderFor(deep.toStdString()));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_GT(folder.size(), 300); // well past the 260 characters of a classic path buffer
    CT8100A_APDlg& w = StartOnInstruments(1, {"ACV", "NONE"});
    QDir::setCurrent(deep);
    ChooseSingleRecord(w, 10);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_TRUE(w.HasTimer(ids::kReadingTimer));
    w.FireTimer(ids::kReadingTimer);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(ReadBack((folder + "/Record 10.mdb").toStdString()).rows, 1);
}
