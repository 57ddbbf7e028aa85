// Multiple Readings: the dialog's start-up, the function check against the chosen record, the
// commands of a capture per model, the count's range, reply conversion, an instrument that stops
// answering, Stop Reading and the keys that are ignored while capturing, engine errors, the texts
// in three languages, and a capture through the measurement window.
#include "app/measurement_window.h"
#include "app/resources.h"
#include "app/window_ids.h"
#include "core/tables.h"
#include "database/reading_markers.h"
#include "database/record_files.h"
#include "tests/records/read2000_fixture.h"
#include "tests/support/case_process.h"
#include "tests/support/layout_check.h"
#include "tests/support/simulated_bench.h"
#include "tests/support/unprivileged.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QFile>
#include <bit>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using recorddb::DateTime;
using recorddb::FunctionNames;
using recorddb::Reading;

const DateTime kOldDate{2015, 3, 27, 14, 5, 9};
const QString kCheckConnection = "Check Device Connection";
const QString kAlreadyHasReadings = "The record already has readings. Please select a different record.";

std::vector<std::string> Reads(int count) {
    return std::vector<std::string>(static_cast<std::size_t>(count), "read?\n");
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The readings the instrument sent, in order, from its transcript.
std::vector<std::string> ReadingReplies(const sim::Multimeter& meter) {
    std::vector<std::string> replies;
    bool reading = false;
    for (const sim::TranscriptEntry& e : meter.transcript()) {
        if (e.kind == sim::TranscriptEntry::Write)
            reading = e.bytes == "read?\n";
        else if (e.kind == sim::TranscriptEntry::Read && reading)
            replies.push_back(e.bytes);
    }
    return replies;
}

bool TimedOut(const sim::Multimeter& meter) {
    for (const sim::TranscriptEntry& e : meter.transcript())
        if (e.kind == sim::TranscriptEntry::ReadTimeout)
            return true;
    return false;
}

std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

std::shared_ptr<sim::Bench> MakeBenchOf(sim::Model model) {
    auto bench = std::make_shared<sim::Bench>();
    bench->addUsb(model);
    return bench;
}

// The row a simulated instrument's reply gives: one or two values.
Reading ExpectedRow(const std::string& reply) {
    Reading row;
    row.value = std::strtod(reply.c_str(), nullptr);
    const std::size_t comma = reply.find(',');
    row.second = comma == std::string::npos ? recorddb::NoSecondReading
                                            : std::strtod(reply.c_str() + comma + 1, nullptr);
    return row;
}

// Whether the dialog is idle again: Start, Exit, the count and the record list on, Stop off.
void ExpectIdle(const CRead2000Dlg& d) {
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kStartButton));
    EXPECT_FALSE(d.IsItemEnabled(CRead2000Dlg::kStopButton));
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kExitButton));
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kCountEdit));
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kRecordList));
    EXPECT_FALSE(d.m_bReading);
}

class Read2000DlgTest : public Read2000Test {
protected:
    // Prepares instrument i of a bench as its front panel would and forgets those commands.
    static void Prepare(sim::Bench& bench, std::size_t i, const std::vector<std::string>& commands) {
        for (const std::string& c : commands)
            ASSERT_TRUE(bench.meter(i)->write(c + "\n"));
        ASSERT_FALSE(bench.meter(i)->hasPendingOutput());
        bench.meter(i)->clearTranscript();
    }

    // Back to a closed dialog, no open session and an empty DB folder.
    void Reset() {
        m_dialog.DestroyWindow();
        (void)m_dialog.m_db.close();
        visa::resetForTests();
        for (int slot = recorddb::kFirstSlot; slot <= recorddb::kLastSlot; ++slot)
            ASSERT_TRUE(recorddb::deleteSlot(m_db, slot));
        m_ui.Clear();
    }
};

} // namespace

// ---- Start-up ------------------------------------------------------------------------------------

TEST_F(Read2000DlgTest, OpeningListsTheInstrumentsAndTheTenSlots) {
    auto bench = MakeBench({sim::Model::T8110A, sim::Model::T8100A});
    Connect(bench);
    MakeRecord(2, FunctionNames{"DCV", "NONE"}, kOldDate);
    // Both files of slot 3: the DBfile one is listed.
    MakeRecord(3, FunctionNames{"DCV", "NONE"}, kOldDate);
    {
        auto db = recorddb::RecordDatabase::create(DbfilePath(3), recorddb::RecordLayout::Capture);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->writeDate({2024, 5, 17, 14, 3, 59}));
        ASSERT_TRUE(db->close());
    }
    const std::size_t openBefore = visa::openObjectCount();

    CRead2000Dlg& d = Open();
    EXPECT_EQ(d.GetWindowText(), "Multiple Readings");
    ASSERT_EQ(d.ItemCount(CRead2000Dlg::kDeviceList), 2);
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kDeviceList, 0), d.m_strDevice[0]);
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kDeviceList, 1), d.m_strDevice[1]);
    EXPECT_EQ(d.GetItemCurSel(CRead2000Dlg::kDeviceList), 0);
    EXPECT_EQ(d.GetDlgItemText(CRead2000Dlg::kCountEdit), "1");
    EXPECT_EQ(d.m_nReadingLimit, CRead2000Dlg::kReadingLimit);
    ASSERT_EQ(d.ItemCount(CRead2000Dlg::kRecordList), 10);
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 0), "Record 1");
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 1),
              "Record 2            ( 15 / 03 / 27 -- 14 : 05 : 09 )");
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 2),
              "Record 3            ( 24 / 05 / 17 -- 14 : 03 : 59 )");
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 9), "Record 10");
    EXPECT_EQ(d.GetItemCurSel(CRead2000Dlg::kRecordList), 0);
    EXPECT_EQ(d.m_bDBfile, (std::array<int, 10>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.m_nRecordSlot, (std::array<int, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kStartButton));
    EXPECT_FALSE(d.IsItemEnabled(CRead2000Dlg::kStopButton));
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kExitButton));
    EXPECT_TRUE(m_ui.messages.empty());
    // The search's resource manager and find list are closed again.
    EXPECT_EQ(visa::openObjectCount(), openBefore);
    EXPECT_EQ(QDir::currentPath().toStdString(), m_db);
    // Nothing went to the instruments.
    EXPECT_TRUE(bench->meter(0)->writes().empty());

    // Enter does nothing; Exit ends the dialog.
    d.UserEnter();
    EXPECT_TRUE(d.IsCreated());
    EXPECT_TRUE(d.UserClick(CRead2000Dlg::kExitButton));
    EXPECT_FALSE(d.IsCreated());
}

TEST_F(Read2000DlgTest, WithoutInstrumentsOrRecordFolderNothingStarts) {
    // No instrument: only Exit works.
    CRead2000Dlg& d = Open();
    ASSERT_EQ(d.ItemCount(CRead2000Dlg::kDeviceList), 1);
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kDeviceList, 0), "No Device Connected");
    for (int id : {CRead2000Dlg::kStartButton, CRead2000Dlg::kStopButton, CRead2000Dlg::kCountEdit,
                   CRead2000Dlg::kRecordList})
        EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kExitButton));
    d.DestroyWindow();

    // No record folder: said at opening; Start Reading finds no record chosen.
    auto bench = MakeBench({sim::Model::T8110A});
    Connect(bench);
    QDir::setCurrent(m_work.Path());
    ASSERT_TRUE(QDir(QString::fromStdString(m_db)).removeRecursively());
    Open();
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Database working folder not found.\n"
                                "The folder looked for, which the program does not create:\n" +
                                    QString::fromStdString(m_db));
    EXPECT_EQ(m_ui.Last().caption, "Revo2Z Database folder check");
    EXPECT_EQ(d.ItemCount(CRead2000Dlg::kRecordList), 0);
    m_ui.Clear();
    EXPECT_TRUE(d.UserClick(CRead2000Dlg::kStartButton));
    EXPECT_EQ(m_ui.Texts(), QStringList{"Please select a record."});
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
    EXPECT_TRUE(bench->meter(0)->writes().empty());
    ExpectIdle(d);
}

// ---- The function check --------------------------------------------------------------------------

// The record of slot 5 against the instrument's functions: the message or the acceptance, the
// rows, the date and the file. Nothing is written into a record before the check accepts it.
TEST_F(Read2000DlgTest, TheFunctionCheckDecidesBeforeTheRecordIsWritten) {
    enum class Record { New, DcvNone, DcvAci, DBfile, Jet };
    const QString changed = "Function has changed from DCV to ACV. Please select a different record.";
    const QString changed2 = "2ND Function has changed from NONE to DCI. Please select a different record.";
    const QString changedAci = "2ND Function has changed from ACI to NONE. Please select a different record.";
    const QString changedBoth = "Function has changed from DCV to ACV. 2ND Function has changed from NONE to "
                                "DCI. Please select a different record.";
    const std::vector<std::string> none;
    const std::vector<std::string> withSecond = {"sample:count 1\n", "*idn?\n", "func?\n", "func2?\n"};
    const std::vector<std::string> withoutSecond = {"sample:count 1\n", "*idn?\n", "func?\n"};
    struct Row {
        const char* name;
        Record record;
        std::vector<sim::Model> bench; // the chosen instrument is the first
        std::vector<std::string> setup;
        QString message; // empty: accepted
        fw::MsgIcon icon;
        std::optional<FunctionNames> functions; // of the record afterwards
        int rows;                               // afterwards (3 are taken when accepted)
        std::vector<std::string> sent;          // before the readings
    };
    const Row rows[] = {
        {"new slot, T8100A",
         Record::New,
         {sim::Model::T8100A},
         {},
         {},
         {},
         FunctionNames{"DCV", "NONE"},
         3,
         withoutSecond},
        {"new slot, T8120 with ACI",
         Record::New,
         {sim::Model::T8120},
         {"FUNC2 \"CURR:AC\""},
         {},
         {},
         FunctionNames{"DCV", "ACI"},
         3,
         withSecond},
        {"new slot, T8100A beside a T8120",
         Record::New,
         {sim::Model::T8100A, sim::Model::T8120},
         {},
         {},
         {},
         FunctionNames{"DCV", "NONE"},
         3,
         withoutSecond},
        {"DCV NONE continued",
         Record::DcvNone,
         {sim::Model::T8100A},
         {},
         {},
         {},
         FunctionNames{"DCV", "NONE"},
         8,
         withoutSecond},
        {"DCV NONE, now ACV",
         Record::DcvNone,
         {sim::Model::T8100A},
         {"FUNC \"VOLT:AC\""},
         changed,
         fw::MsgIcon::Exclamation,
         FunctionNames{"DCV", "NONE"},
         5,
         withoutSecond},
        {"DCV NONE, now DCV DCI",
         Record::DcvNone,
         {sim::Model::T8110A},
         {"FUNC2 \"CURR\""},
         changed2,
         fw::MsgIcon::Exclamation,
         FunctionNames{"DCV", "NONE"},
         5,
         withSecond},
        {"DCV NONE, now ACV DCI",
         Record::DcvNone,
         {sim::Model::T8110A},
         {"FUNC \"VOLT:AC\"", "FUNC2 \"CURR\""},
         changedBoth,
         fw::MsgIcon::Exclamation,
         FunctionNames{"DCV", "NONE"},
         5,
         withSecond},
        {"DCV ACI continued",
         Record::DcvAci,
         {sim::Model::T8120},
         {"FUNC2 \"CURR:AC\""},
         {},
         {},
         FunctionNames{"DCV", "ACI"},
         8,
         withSecond},
        {"DCV ACI, now no second",
         Record::DcvAci,
         {sim::Model::T8120},
         {},
         changedAci,
         fw::MsgIcon::Exclamation,
         FunctionNames{"DCV", "ACI"},
         5,
         withSecond},
        {"DBfile",
         Record::DBfile,
         {sim::Model::T8100A},
         {},
         kAlreadyHasReadings,
         fw::MsgIcon::Exclamation,
         {},
         0,
         none},
        {"Jet record", Record::Jet, {sim::Model::T8100A}, {}, "Jet", fw::MsgIcon::Error, {}, 0, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        auto bench = MakeBench(row.bench);
        Prepare(*bench, 0, row.setup);
        QByteArray jetBefore;
        switch (row.record) {
        case Record::New:
            break;
        case Record::DcvNone:
            MakeRecord(5, FunctionNames{"DCV", "NONE"}, kOldDate, 5);
            break;
        case Record::DcvAci:
            MakeRecord(5, FunctionNames{"DCV", "ACI"}, kOldDate, 5);
            break;
        case Record::DBfile: {
            auto db = recorddb::RecordDatabase::create(DbfilePath(5), recorddb::RecordLayout::Capture);
            ASSERT_TRUE(db);
            ASSERT_TRUE(db->writeDate(kOldDate));
            ASSERT_TRUE(db->close());
            break;
        }
        case Record::Jet: {
            const QString jet = QStringLiteral(FERRODESK_FIXTURES_DIR "/jet/Record 1.mdb");
            ASSERT_TRUE(QFile::copy(jet, QString::fromStdString(RecordPath(5))));
            QFile f(jet);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            jetBefore = f.readAll();
            break;
        }
        }
        Connect(bench);
        CRead2000Dlg& d = Open();
        const std::size_t openBefore = visa::openObjectCount();
        ASSERT_TRUE(Start(d, 5, "3"));

        // The message, or none.
        if (row.message.isEmpty()) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        } else {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_TRUE(m_ui.Last().text.contains(row.message)) << m_ui.Last().text.toStdString();
            EXPECT_EQ(m_ui.Last().caption, "");
            EXPECT_EQ(m_ui.Last().icon, row.icon);
        }
        const bool accepted = row.message.isEmpty();
        const sim::Multimeter& meter = *bench->meter(0);
        EXPECT_EQ(meter.writes(), accepted ? Concat(row.sent, Reads(3)) : row.sent);
        EXPECT_FALSE(TimedOut(meter));
        ExpectIdle(d);
        EXPECT_EQ(visa::openObjectCount(), openBefore);

        // The record afterwards.
        if (row.record == Record::Jet) {
            QFile f(QString::fromStdString(RecordPath(5)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), jetBefore);
            continue;
        }
        if (row.record == Record::DBfile || (row.record == Record::New && !accepted)) {
            EXPECT_FALSE(recorddb::fileExists(RecordPath(5)));
            continue;
        }
        const RecordContents after = ReadRecord(5);
        EXPECT_EQ(after.functions, row.functions);
        ASSERT_EQ(static_cast<int>(after.readings.size()), row.rows);
        ASSERT_TRUE(after.date.has_value());
        EXPECT_EQ(*after.date != kOldDate, accepted) << "the date is changed only when accepted";
        if (accepted) {
            // The new date is in the list, selected.
            EXPECT_EQ(d.GetItemCurSel(CRead2000Dlg::kRecordList), 4);
            EXPECT_EQ(d.GetDlgItemText(CRead2000Dlg::kRecordList),
                      QString::fromStdString(recorddb::recordListEntry(5, *after.date)));
            // The rows are the readings the instrument sent.
            const std::vector<std::string> replies = ReadingReplies(meter);
            ASSERT_EQ(replies.size(), 3u);
            for (int i = 0; i < 3; ++i) {
                const Reading& r = after.readings[static_cast<std::size_t>(row.rows - 3 + i)];
                const Reading expected = ExpectedRow(replies[static_cast<std::size_t>(i)]);
                EXPECT_EQ(Bits(r.value), Bits(expected.value)) << i;
                EXPECT_EQ(Bits(r.second), Bits(expected.second)) << i;
                EXPECT_EQ(r.time.size(), 12u);
            }
        }
    }
}

// Failures before any reading: an instrument that does not answer "func?", and a record file the
// engine cannot open. Both leave the record as it was and the dialog ready.
TEST_F(Read2000DlgTest, FailuresBeforeTheCaptureTouchNoRecord) {
    // Silent after "sample:count": nothing is created.
    auto bench = MakeBench({sim::Model::T8110A});
    bench->meter(0)->setFault({sim::FaultKind::Silent, 1});
    Connect(bench);
    CRead2000Dlg& d = Open();
    ASSERT_TRUE(Start(d, 5, "3"));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, kCheckConnection);
    EXPECT_EQ(m_ui.Last().caption, "ERROR");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_EQ(bench->meter(0)->writes(),
              (std::vector<std::string>{"sample:count 1\n", "*idn?\n", "func?\n"}));
    EXPECT_FALSE(recorddb::fileExists(RecordPath(5)));
    ExpectIdle(d);

    // A record file the engine cannot open: its message when the list is made and again at the
    // start, nothing sent, the file as it was.
    Reset();
    bench = MakeBench({sim::Model::T8110A});
    Connect(bench);
    const QByteArray damaged(4096, 'x');
    {
        QFile f(QString::fromStdString(RecordPath(5)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    Open();
    ASSERT_EQ(m_ui.messages.size(), 1u);
    const QString refusal = m_ui.Last().text;
    EXPECT_TRUE(refusal.contains("Record 5.mdb")) << refusal.toStdString();
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 4), "Record 5");
    m_ui.Clear();
    ASSERT_TRUE(Start(d, 5, "3"));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, refusal);
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_TRUE(bench->meter(0)->writes().empty());
    ExpectIdle(d);
    QFile f(QString::fromStdString(RecordPath(5)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), damaged);

    // No instrument chosen: said, and nothing sent.
    Reset();
    bench = MakeBench({sim::Model::T8110A});
    Connect(bench);
    Open();
    d.m_lstDevice.SetCurSel(-1);
    ASSERT_TRUE(Start(d, 6, "3"));
    EXPECT_EQ(m_ui.Texts(), QStringList{"Select Device"});
    EXPECT_TRUE(bench->meter(0)->writes().empty());
    EXPECT_FALSE(recorddb::fileExists(RecordPath(6)));
    ExpectIdle(d);
}

// A new record in a record folder this user cannot write into: the message says so and names the
// folder, as the message of a missing folder does, and no file is left in the folder. Root writes
// into any folder, so run as root the case runs as the unprivileged user 65534.
TEST_F(Read2000DlgTest, ANewRecordInAFolderThatCannotBeWrittenNamesTheFolder) {
    if (testsupport::RerunAsNormalUserWhenRoot())
        return;
    auto bench = MakeBench({sim::Model::T8110A});
    Connect(bench);
    CRead2000Dlg& d = Open();
    m_ui.Clear();
    const QString db = QString::fromStdString(m_db);
    ASSERT_EQ(::chmod(m_db.c_str(), 0555), 0);
    EXPECT_TRUE(Start(d, 5, "3"));
    ASSERT_EQ(m_ui.messages.size(), 1u) << m_ui.Texts().join(" | ").toStdString();
    EXPECT_EQ(m_ui.Last().text,
              "The record folder cannot be written, so no new record can be made in it:\n" + db);
    EXPECT_EQ(m_ui.Last().caption, "Revo2Z Database folder check");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::None);
    EXPECT_FALSE(d.m_bReading);
    EXPECT_TRUE(d.IsItemEnabled(CRead2000Dlg::kStartButton));
    ASSERT_EQ(::chmod(m_db.c_str(), 0755), 0);
    EXPECT_TRUE(QDir(db).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// ---- Commands and the count ------------------------------------------------------------------------

TEST_F(Read2000DlgTest, ACaptureOfThreeSendsTheModelsCommands) {
    const std::vector<std::string> first = {"sample:count 1\n", "*idn?\n", "func?\n"};
    const std::vector<std::string> second = {"sample:count 1\n", "*idn?\n", "func?\n", "func2?\n"};
    struct Row {
        const char* name;
        std::function<std::shared_ptr<sim::Bench>()> bench; // the chosen instrument is the first
        std::vector<std::string> sent;
    };
    const Row rows[] = {
        {"T8100A", [] { return MakeBenchOf(sim::Model::T8100A); }, Concat(first, Reads(3))},
        {"T8110A", [] { return MakeBenchOf(sim::Model::T8110A); }, Concat(second, Reads(3))},
        {"T8111A on GPIB",
         [] {
             auto b = std::make_shared<sim::Bench>();
             b->addGpib(sim::Model::T8111A, 9);
             return b;
         },
         Concat(second, Reads(3))},
        {"T8120", [] { return MakeBenchOf(sim::Model::T8120); }, Concat(second, Reads(3))},
        {"T8120 on the second ids",
         [] {
             auto b = std::make_shared<sim::Bench>();
             b->addUsb(sim::Model::T8120, {}, 0xAABB, 0xCCDD);
             return b;
         },
         Concat(second, Reads(3))},
        {"identification starting with the number",
         [] {
             auto b = MakeBenchOf(sim::Model::T8110A);
             b->meter(0)->setIdentification("8110A,Tessivo,TS1,1.0");
             return b;
         },
         Concat(first, Reads(3))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        auto bench = row.bench();
        Connect(bench);
        CRead2000Dlg& d = Open();
        ASSERT_TRUE(Start(d, 1, "3"));
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        EXPECT_EQ(bench->meter(0)->writes(), row.sent);
        EXPECT_EQ(ReadRecord(1).readings.size(), 3u);
        ExpectIdle(d);
    }
}

TEST_F(Read2000DlgTest, ACountOutsideItsRangeSendsNothing) {
    struct Row {
        const char* name;
        sim::Model model;
        QString count;
        QStringList messages; // typing it, then Start Reading
    };
    const QString range = "Please enter an integer between 1 and 50000.";
    const QString range8120 = "Please enter an integer between 1 and 500000.";
    const Row rows[] = {
        {"0", sim::Model::T8110A, "0", {range, range}},
        {"limit + 1", sim::Model::T8110A, "50001", {range, range}},
        {"T8120 limit + 1", sim::Model::T8120, "500001", {range8120, range8120}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        auto bench = MakeBenchOf(row.model);
        Connect(bench);
        CRead2000Dlg& d = Open();
        ASSERT_TRUE(Start(d, 1, row.count));
        EXPECT_EQ(m_ui.Texts(), row.messages);
        EXPECT_TRUE(bench->meter(0)->writes().empty());
        EXPECT_FALSE(recorddb::fileExists(RecordPath(1)));
        ExpectIdle(d);
    }

    // A text that is no whole number is refused while typed and the count comes back.
    Reset();
    Connect(MakeBenchOf(sim::Model::T8110A));
    CRead2000Dlg& d = Open();
    EXPECT_TRUE(d.UserType(CRead2000Dlg::kCountEdit, "12a"));
    EXPECT_EQ(m_ui.Texts(), QStringList{"Please enter an integer."});
    EXPECT_EQ(d.GetDlgItemText(CRead2000Dlg::kCountEdit), "1");

    // The T8120 class raises the limit; without it the same count is refused while typed.
    for (sim::Model model : {sim::Model::T8120, sim::Model::T8110A}) {
        Reset();
        Connect(MakeBenchOf(model));
        Open();
        EXPECT_TRUE(d.UserType(CRead2000Dlg::kCountEdit, "500000"));
        EXPECT_EQ(m_ui.messages.empty(), model == sim::Model::T8120);
    }
}

// ---- Replies ---------------------------------------------------------------------------------------

// Each reply comes between two plain readings: a reading is stored from the whole reply, and a
// reply that is no reading ends the capture with the rows taken before it.
TEST_F(Read2000DlgTest, RepliesAreConvertedWhole) {
    auto padded = [](std::string start, std::size_t size) {
        start.resize(size - 1, ' ');
        return start + "\n";
    };
    struct Row {
        const char* name;
        std::string reply;
        std::optional<std::pair<double, double>> stored; // none: no reading
    };
    const double none = recorddb::NoSecondReading;
    const Row rows[] = {
        {"two values", "1.5,2.5\n", std::pair{1.5, 2.5}},
        {"one value", "+1.23456789E+00\n", std::pair{1.23456789, none}},
        {"overload", "+9.90000000E+37\n", std::pair{recorddb::OverloadReading, none}},
        {"longer than 15 characters", "+1.2345678901E-03\n", std::pair{1.2345678901E-03, none}},
        {"negative and overload", "-5.0E-01,+9.9E+37\n", std::pair{-0.5, recorddb::OverloadReading}},
        {"1024 bytes", padded("+1.5E+00", 1024), std::pair{1.5, none}},
        {"1500 bytes", padded("+2.5E+00,+3.5E+00", 1500), std::pair{2.5, 3.5}},
        {"nan", "nan\n", std::nullopt},
        {"empty", "\n", std::nullopt},
        {"text", "OVLD\n", std::nullopt},
        {"second not a number", "1.5,abc\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        auto bench = std::make_shared<ScriptedBench>();
        auto meter = bench->Add();
        meter->readings = {"+7.0E+00\n", row.reply, "+8.0E+00\n"};
        Connect(bench);
        CRead2000Dlg& d = Open();
        ASSERT_TRUE(Start(d, 2, "3"));
        const RecordContents record = ReadRecord(2);
        EXPECT_EQ(record.functions, (FunctionNames{"DCV", "NONE"}));
        if (row.stored) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            ASSERT_EQ(record.readings.size(), 3u);
            EXPECT_EQ(Bits(record.readings[1].value), Bits(row.stored->first));
            EXPECT_EQ(Bits(record.readings[1].second), Bits(row.stored->second));
            EXPECT_EQ(record.readings[2].value, 8.0);
        } else {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, kCheckConnection);
            EXPECT_EQ(m_ui.Last().caption, "ERROR");
            ASSERT_EQ(record.readings.size(), 1u);
        }
        EXPECT_EQ(record.readings[0].value, 7.0);
        EXPECT_TRUE(meter->timeOuts.empty());
        ExpectIdle(d);
    }
}

// ---- An instrument that stops answering -----------------------------------------------------------

TEST_F(Read2000DlgTest, AnInstrumentSilentOrLostMidCaptureEndsIt) {
    struct Row {
        const char* name;
        sim::FaultKind fault;
        int readings; // answered before the fault
    };
    const Row rows[] = {{"silent", sim::FaultKind::Silent, 5}, {"lost", sim::FaultKind::Lost, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        auto bench = MakeBenchOf(sim::Model::T8110A);
        // sample:count, *idn?, func? and func2? go first.
        bench->meter(0)->setFault({row.fault, 4 + row.readings});
        Connect(bench);
        CRead2000Dlg& d = Open();
        ASSERT_TRUE(Start(d, 6, "100"));
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, kCheckConnection);
        EXPECT_EQ(m_ui.Last().caption, "ERROR");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        const RecordContents record = ReadRecord(6);
        EXPECT_EQ(record.functions, (FunctionNames{"DCV", "NONE"}));
        const std::vector<std::string> replies = ReadingReplies(*bench->meter(0));
        ASSERT_EQ(replies.size(), static_cast<std::size_t>(row.readings));
        ASSERT_EQ(record.readings.size(), replies.size());
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_NE(record.readings[i].value, 0.0);
            EXPECT_EQ(record.readings[i].value, ExpectedRow(replies[i]).value);
        }
        ExpectIdle(d);
        // Ended as a stop: the list is refilled with no entry chosen.
        EXPECT_EQ(d.GetItemCurSel(CRead2000Dlg::kRecordList), -1);
        EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 5),
                  QString::fromStdString(recorddb::recordListEntry(6, *record.date)));
    }
}

// ---- While capturing -------------------------------------------------------------------------------

TEST_F(Read2000DlgTest, StopKeepsTheRowsAndEscIsIgnoredWhileCapturing) {
    auto bench = MakeBenchOf(sim::Model::T8110A);
    Connect(bench);
    CRead2000Dlg& d = Open();
    const sim::Multimeter& meter = *bench->meter(0);
    auto answered = [&] { return meter.exchanges() - 4; };
    int escapedAt = -1;
    DuringCapture user([&] {
        if (escapedAt < 0 && answered() >= 300) {
            // Capturing: Esc and the close box do nothing; only Stop Reading is on.
            d.UserEscape();
            d.UserCloseBox();
            EXPECT_TRUE(d.IsCreated());
            EXPECT_FALSE(d.UserType(CRead2000Dlg::kCountEdit, "5"));
            EXPECT_FALSE(d.IsItemEnabled(CRead2000Dlg::kStartButton));
            EXPECT_FALSE(d.IsItemEnabled(CRead2000Dlg::kExitButton));
            EXPECT_FALSE(d.IsItemEnabled(CRead2000Dlg::kRecordList));
            EXPECT_TRUE(d.m_bReading);
            escapedAt = answered();
            return false;
        }
        if (escapedAt >= 0 && answered() >= escapedAt + 300) {
            EXPECT_TRUE(d.UserClick(CRead2000Dlg::kStopButton));
            return true;
        }
        return false;
    });
    ASSERT_TRUE(Start(d, 8, "50000"));
    ASSERT_TRUE(user.Done()) << "Stop Reading was never pressed";
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();

    // Every reading taken before Stop is in the record.
    const RecordContents record = ReadRecord(8);
    EXPECT_GE(static_cast<int>(record.readings.size()), escapedAt + 300);
    EXPECT_LT(record.readings.size(), 50000u);
    EXPECT_EQ(static_cast<int>(record.readings.size()), answered());
    ExpectIdle(d);
    EXPECT_EQ(d.GetItemCurSel(CRead2000Dlg::kRecordList), -1);
    EXPECT_EQ(d.GetItemString(CRead2000Dlg::kRecordList, 7),
              QString::fromStdString(recorddb::recordListEntry(8, *record.date)));

    // Idle again, Esc ends the dialog.
    d.UserEscape();
    EXPECT_FALSE(d.IsCreated());
}

// A Start that reaches the dialog while a capture dispatches events, after a Stop or on its own,
// never runs: the capture keeps its record, and every reading answered is in it.
TEST_F(Read2000DlgTest, AStartDuringTheCaptureNeverReachesTheRecord) {
    struct Row {
        const char* name;
        bool stopFirst; // Stop Reading clicked, then Start Reading; else Start's handler runs
        const char* count;
    };
    const Row rows[] = {{"Stop, then Start", true, "50000"}, {"Start again", false, "2000"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        auto bench = MakeBenchOf(sim::Model::T8110A);
        Connect(bench);
        CRead2000Dlg& d = Open();
        const sim::Multimeter& meter = *bench->meter(0);
        // sample:count, *idn?, func? and func2? go first.
        auto answered = [&] { return meter.exchanges() - 4; };
        DuringCapture user([&] {
            if (answered() < 300)
                return false;
            if (row.stopFirst) {
                EXPECT_TRUE(d.UserClick(CRead2000Dlg::kStopButton));
                // Until the capture has committed and closed the record, Start and Exit stay off.
                EXPECT_FALSE(d.UserClick(CRead2000Dlg::kStartButton));
                EXPECT_FALSE(d.IsItemEnabled(CRead2000Dlg::kExitButton));
            } else {
                d.OnBnClickedStartReading();
            }
            return true;
        });
        ASSERT_TRUE(Start(d, 8, row.count));
        ASSERT_TRUE(user.Done());
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        const RecordContents record = ReadRecord(8);
        EXPECT_EQ(static_cast<int>(record.readings.size()), answered());
        if (!row.stopFirst) {
            EXPECT_EQ(record.readings.size(), 2000u);
        }
        int starts = 0;
        for (const sim::TranscriptEntry& e : meter.transcript())
            starts += e.kind == sim::TranscriptEntry::Write && e.bytes == "sample:count 1\n";
        EXPECT_EQ(starts, 1);
        ExpectIdle(d);
    }
}

// A capture process killed in the middle leaves a record that opens, passes the integrity check and
// holds the instrument's readings in the order taken: all of them but at most the last batch.
TEST_F(Read2000DlgTest, AKilledCaptureLosesAtMostItsLastBatch) {
    if (const std::optional<std::string> work = testsupport::CaseProcessArgument()) {
        // The process that is killed: a capture into the case's folder that reports the readings
        // taken each time it dispatches events.
        CurrentFolder caseFolder(QString::fromStdString(*work));
        auto bench = MakeBenchOf(sim::Model::T8120);
        Connect(bench);
        CRead2000Dlg& d = Open();
        bool reported = true;
        DuringCapture report([&] {
            const std::int64_t taken = bench->meter(0)->exchanges() - 4;
            reported = write(testsupport::kCaseReportFd, &taken, sizeof taken) == sizeof taken;
            return !reported;
        });
        Start(d, 7, "500000");
        ADD_FAILURE() << (reported ? "the capture ended" : "a report could not be written");
        return;
    }
    // The same made-up serial as the capture's instrument: its readings are the ones expected.
    const std::string serial = MakeBenchOf(sim::Model::T8120)->meter(0)->serial();
    testsupport::CaseProcess capture(m_work.Path().toStdString());
    ASSERT_EQ(capture.Error(), "");
    std::int64_t reported = 0;
    std::int64_t value = 0;
    while (reported < 20000) {
        ASSERT_EQ(read(capture.ReportFd(), &value, sizeof value), static_cast<ssize_t>(sizeof value))
            << "the capture process stopped: " << testsupport::CaseProcess::Describe(capture.Wait());
        reported = value;
    }
    const int status = capture.Kill();
    while (read(capture.ReportFd(), &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        reported = value;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << testsupport::CaseProcess::Describe(status);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(RecordPath(7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    const RecordContents record = ReadRecord(7);
    EXPECT_EQ(record.functions, (FunctionNames{"DCV", "NONE"}));
    EXPECT_TRUE(record.date.has_value());
    const auto rows = static_cast<std::int64_t>(record.readings.size());
    // At most one batch of 1,000 readings is lost, and nothing is there that was not taken
    // (events are dispatched at least every 256 readings).
    EXPECT_GE(rows, reported - 1000);
    EXPECT_LE(rows, reported + 256);
    // The readings of an instrument like it, in order.
    sim::Multimeter twin(sim::Model::T8120, serial, nullptr);
    for (std::int64_t i = 0; i < rows; ++i) {
        ASSERT_TRUE(twin.write("read?\n"));
        std::string reply;
        bool end = false;
        ASSERT_EQ(twin.read(1024, reply, end), sim::ReadOutcome::Data);
        const Reading expected = ExpectedRow(reply);
        const Reading& stored = record.readings[static_cast<std::size_t>(i)];
        ASSERT_EQ(Bits(stored.value), Bits(expected.value)) << i;
        ASSERT_EQ(Bits(stored.second), Bits(expected.second)) << i;
    }
}

// ---- Texts -----------------------------------------------------------------------------------------

// The texts in the three languages of the shipped file, and each fits its control.
TEST_F(Read2000DlgTest, TextsComeInThreeLanguagesAndFit) {
    auto bench = std::make_shared<sim::Bench>();
    bench->addUsb(sim::Model::T8110A, "WWWWWWW");
    bench->addGpib(sim::Model::T8111A, 30);
    Connect(bench);
    // The widest entries: every slot with a date, 28 / 08 / 28 -- 08 : 08 : 08 is as wide as any.
    for (int slot = recorddb::kFirstSlot; slot <= recorddb::kLastSlot; ++slot)
        MakeRecord(slot, FunctionNames{"DCV", "NONE"}, {2028, 8, 28, 8, 8, 8});
    struct Language {
        const char* section;
        QStringList texts; // caption, 1155, 1156, 1001, 1004, Exit
    } languages[] = {
        {"English(U.S)",
         {"Multiple Readings", "Number of Readings", "Record List", "Start Reading", "Stop Reading", "Exit"}},
        {"Chinese(Traditional)", {"多筆讀值", "讀值筆數", "記錄清單", "開始讀值", "停止讀值", "離開"}},
        {"Chinese(Simplify)", {"多次读数", "读数次数", "记录列表", "开始读数", "停止读数", "退出"}},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.section);
        g_language = language.section;
        CRead2000Dlg& d = Open();
        const int ids[] = {CRead2000Dlg::kCountLabel, CRead2000Dlg::kRecordLabel, CRead2000Dlg::kStartButton,
                           CRead2000Dlg::kStopButton, CRead2000Dlg::kExitButton};
        EXPECT_EQ(d.GetWindowText(), language.texts[0]);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(d.GetDlgItemText(ids[k]), language.texts[k + 1]) << ids[k];

        ASSERT_EQ(d.ItemCount(CRead2000Dlg::kRecordList), 10);
        ASSERT_EQ(d.ItemCount(CRead2000Dlg::kDeviceList), 2);
        ExpectCleanLayout(d, language.section);
        d.DestroyWindow();
    }
    g_language.clear();
}

// ---- Through the measurement window ----------------------------------------------------------------

// The demo bench: 1,000 readings of the T8110A into record 4, then a capture with another function
// is refused.
TEST_F(Read2000DlgTest, TheWindowOpensItAndACaptureFillsRecord4) {
    FillGlobalTables();
    RegisterAppResources();
    auto bench = sim::Bench::demo();
    InstallSimBench(bench);
    CT8100A_APDlg window;
    window.Create();
    m_ui.Clear();

    auto capture = [&](bool& ran) {
        return [&](fw::Dialog& dialog) {
            ran = true;
            auto& d = static_cast<CRead2000Dlg&>(dialog);
            const int t8110 = d.FindItemString(CRead2000Dlg::kDeviceList, -1, "T8110A");
            ASSERT_GE(t8110, 0);
            ASSERT_TRUE(d.UserSelect(CRead2000Dlg::kDeviceList, t8110));
            ASSERT_TRUE(Start(d, 4, "1000"));
        };
    };
    bool first = false;
    m_modal.Push(capture(first));
    ASSERT_TRUE(window.UserCommand(ids::kCmdMultipleReadings));
    ASSERT_TRUE(first) << "the dialog's script never ran";
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    RecordContents record = ReadRecord(4);
    EXPECT_EQ(record.readings.size(), 1000u);
    EXPECT_EQ(record.functions, (FunctionNames{"DCV", "NONE"}));
    ASSERT_TRUE(record.date.has_value());
    EXPECT_TRUE(record.date->isValid());

    ASSERT_TRUE(bench->meter(0)->write("FUNC \"VOLT:AC\"\n"));
    bool second = false;
    m_modal.Push(capture(second));
    ASSERT_TRUE(window.UserCommand(ids::kCmdMultipleReadings));
    ASSERT_TRUE(second) << "the dialog's script never ran";
    EXPECT_EQ(m_ui.Texts(),
              QStringList{"Function has changed from DCV to ACV. Please select a different record."});
    EXPECT_EQ(ReadRecord(4).readings.size(), 1000u);
    EXPECT_EQ(m_modal.opened, (std::vector<int>{147, 147}));
    window.DestroyWindow();
}
