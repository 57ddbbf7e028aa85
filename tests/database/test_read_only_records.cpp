// Records of this program in a folder this process cannot write: they are read for listing,
// viewing and plotting, and every write into them is refused with a message, the file unchanged.
//
// The folder is one the test made and then made read-only (mode 0555): to a normal user running
// the tests it is read-only for real. Root writes into any folder whatever its permission bits, so
// the record is read in a process of its own, the test program started anew on the case alone,
// which a test run as root starts as the unprivileged user 65534 (RunCaseAsNormalUser); to that
// user the folder, owned by root, is read-only too. A writer that dies in the middle of its work is
// such a process of the case too, killed once it has written.
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"
#include "tests/support/case_process.h"
#include "tests/support/unprivileged.h"

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace read_only_records_tests {

using namespace recorddb;
using namespace recordtest;
using testsupport::CaseProcess;

namespace {

const std::vector<Reading> kRows = {
    {1.5, NoSecondReading, "09:05:03:007"},
    {OverloadReading, 0.25, "09:05:04:007"},
    {-2.0, NoSecondReading, "09:05:05:007"},
};

// Runs the part `name` of the current case, a reading of `folder`, in a process of its own, as
// user 65534 when this process is root; its report (empty: all was as expected), or none when it
// did not pass, which the case then takes.
std::optional<std::string> readAsNormalUser(const std::string& folder, const std::string& name = "read") {
    return testsupport::RunCaseAsNormalUser(casePartArgument(name, folder));
}

// In a reading process: hands the report of `read` to the case that started it. Skipped where
// this user cannot reach the folder at all (a temporary folder below one that is private to root).
template <typename Read> void readAndHandOver(const std::string& folder, Read read) {
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        GTEST_SKIP() << "user " << geteuid() << " cannot reach " << folder;
    const std::string report = read();
    ASSERT_EQ(write(testsupport::kCaseReportFd, report.data(), report.size()),
              static_cast<ssize_t>(report.size()));
}

// In a writing process: tells the case that started it that the writing is done, and waits to be
// killed.
[[noreturn]] void reportWrittenAndWait() {
    const char written = 1;
    if (write(testsupport::kCaseReportFd, &written, 1) != 1)
        _exit(3);
    for (;;)
        pause();
}

// Starts the writing part `name` of the current case and kills it once it has written: a writer
// that dies in the middle of its work.
void writeAndKill(const std::string& name, const std::string& folder) {
    CaseProcess writer(casePartArgument(name, folder));
    ASSERT_EQ(writer.Error(), "");
    char written = 0;
    ASSERT_EQ(read(writer.ReportFd(), &written, 1), 1)
        << "the writer stopped before it had written: " << CaseProcess::Describe(writer.Wait());
    const int status = writer.Kill();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << CaseProcess::Describe(status);
}

class ReadOnlyFolderTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // A process started for a part of the case works on the case's record.
        if (const std::optional<CasePart> part = casePart()) {
            m_folder = part->folder;
            m_path = recordFilePath(m_folder, 3);
            return;
        }
        m_folder = m_temp.makeFolder("DB");
        m_path = recordFilePath(m_folder, 3);
        Result<RecordDatabase> db = RecordDatabase::create(m_path, RecordLayout::Capture);
        ASSERT_TRUE(db.ok()) << db.message();
        ASSERT_TRUE(db->writeDate({2024, 5, 17, 14, 3, 59}).ok());
        ASSERT_TRUE(db->writeFunctions({"DCV", "NONE"}).ok());
        ASSERT_TRUE(db->appendAndCommit(kRows).ok());
        ASSERT_TRUE(db->close().ok());
        // Readable by everyone, writable by no one but root.
        chmod(m_temp.path().c_str(), 0755);
        chmod(m_folder.c_str(), 0555);
        chmod(m_path.c_str(), 0444);
    }
    void TearDown() override {
        if (!casePart())
            chmod(m_folder.c_str(), 0755);
        RecordTest::TearDown();
    }

    std::string m_folder;
    std::string m_path;
};

// What a reader and a writer get from the record, as text for the report.
std::string readAndTryToWrite(const std::string& folder, const std::string& path) {
    std::ostringstream out;
    for (Access access : {Access::Shared, Access::Exclusive}) {
        Result<RecordDatabase> db = access == Access::Shared
                                        ? RecordDatabase::open(path, access)
                                        : RecordDatabase::openOrCreate(path, RecordLayout::Logging, access);
        if (!db) {
            out << "opening failed: " << db.message() << "\n";
            continue;
        }
        if (!db->isReadOnly())
            out << "not opened read-only\n";
        Result<std::optional<DateTime>> date = db->readDate();
        if (!date || !date->has_value() || **date != DateTime{2024, 5, 17, 14, 3, 59})
            out << "date not read\n";
        Result<std::vector<Reading>> rows = db->readReadings(0, -1);
        if (!rows || *rows != kRows)
            out << "readings not read: " << rows.message() << "\n";
        Result<std::vector<double>> column = db->readColumn(Column::Value, 1, 2);
        if (!column || column->size() != 2 || (*column)[1] != -2.0)
            out << "column not read: " << column.message() << "\n";
        Result<RecordStatistics> stats = db->statistics();
        if (!stats || stats->value.count != 3)
            out << "statistics not read\n";
        const Reading row{1.0, NoSecondReading, "10:00:00:000"};
        for (Status refused : {db->checkWritable(), db->writeDate({2024, 6, 1, 8, 0, 0}),
                               db->writeFunctions({"ACV", "NONE"}), db->append(row)}) {
            if (refused.code() != ErrorCode::ReadOnlyFile ||
                refused.message().find("\"" + path + "\" cannot be written") == std::string::npos ||
                refused.message().find("the file was not changed.") == std::string::npos)
                out << "write not refused as read-only: " << refused.message() << "\n";
        }
        if (!db->close())
            out << "close failed\n";
    }
    const SlotInfo slot = inspectSlot(folder, 3);
    if (!slot.record.exists || slot.record.error || !slot.record.date)
        out << "not listed with its date\n";
    for (const char* companion : {"-wal", "-shm", "-journal"})
        if (exists(path + companion))
            out << "a " << companion << " file was made\n";
    return out.str();
}

TEST_F(ReadOnlyFolderTest, RecordIsReadAndWritesAreRefused) {
    if (casePart())
        return readAndHandOver(m_folder, [&] { return readAndTryToWrite(m_folder, m_path); });
    const std::string before = readFileBytes(m_path);
    const std::optional<std::string> report = readAsNormalUser(m_folder);
    if (!report)
        return;
    EXPECT_EQ(*report, "");
    EXPECT_EQ(readFileBytes(m_path), before);
}

// A new record in the folder is refused as a folder that cannot be written, named in the message;
// nothing is left in the folder.
TEST_F(ReadOnlyFolderTest, ANewRecordIsRefusedAsAFolderThatCannotBeWritten) {
    const std::string path = recordFilePath(m_folder, 4);
    const auto create = [&] {
        std::ostringstream out;
        for (RecordLayout layout : {RecordLayout::Capture, RecordLayout::Logging}) {
            Result<RecordDatabase> db = layout == RecordLayout::Capture
                                            ? RecordDatabase::create(path, layout, Access::Exclusive)
                                            : RecordDatabase::openOrCreate(path, layout, Access::Exclusive);
            if (db)
                out << "created\n";
            else if (db.code() != ErrorCode::FolderNotWritable ||
                     db.message() != "The record folder \"" + m_folder +
                                         "\" cannot be written, so record file \"" + path +
                                         "\" could not be created.")
                out << "refused as " << static_cast<int>(db.code()) << ": " << db.message() << "\n";
        }
        return out.str();
    };
    if (casePart())
        return readAndHandOver(m_folder, create);
    const std::optional<std::string> report = readAsNormalUser(m_folder);
    if (!report)
        return;
    EXPECT_EQ(*report, "");
    for (const std::string& name : {path, path + ".creating"})
        EXPECT_FALSE(exists(name)) << name;
}

TEST_F(ReadOnlyFolderTest, RowsCommittedByAWriterThatStillHasTheRecordAreRead) {
    const auto readRows = [&] {
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (!db)
            return "opening failed: " + db.message();
        Result<std::int64_t> rows = db->rowCount();
        if (!rows || *rows != 4)
            return std::string("the committed rows were not all read");
        return std::string();
    };
    if (casePart())
        return readAndHandOver(m_folder, readRows);
    // A writer of its own (this process) holds the record open with committed rows still in its
    // -wal file.
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    Result<RecordDatabase> writer = RecordDatabase::open(m_path);
    ASSERT_TRUE(writer.ok()) << writer.message();
    ASSERT_TRUE(writer->appendAndCommit(std::vector<Reading>{{7.0, NoSecondReading, "09:05:06:007"}}).ok());
    ASSERT_TRUE(exists(m_path + "-wal"));
    chmod(m_folder.c_str(), 0555);
    const std::optional<std::string> report = readAsNormalUser(m_folder);
    (void)writer->close();
    if (!report)
        return;
    EXPECT_EQ(*report, "");
}

// The logging holds its record with exclusive locking, which keeps the WAL index in the writer's
// memory: killed, it leaves the rows it committed in the -wal file and no -shm file. Read where the
// folder cannot take a -shm file (by another user, or after the folder was made read-only), every
// committed row is read, and nothing is written into the folder.
TEST_F(ReadOnlyFolderTest, RowsOfAKilledLoggingRunAreReadWithoutWritingIntoTheFolder) {
    const std::vector<Reading> logged = {{4.0, NoSecondReading, "09:05:06:007"},
                                         {OverloadReading, -0.5, "09:05:07:007"}};
    std::vector<Reading> expected = kRows;
    expected.insert(expected.end(), logged.begin(), logged.end());
    const auto readLogged = [&] {
        std::ostringstream out;
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (!db)
            return "opening failed: " + db.message();
        if (!db->isReadOnly())
            out << "not opened read-only\n";
        Result<std::vector<Reading>> rows = db->readReadings(0, -1);
        if (!rows || *rows != expected)
            out << "the committed readings were not read: " << rows.message() << "\n";
        Result<RecordStatistics> stats = db->statistics();
        if (!stats || stats->value.count != 5)
            out << "statistics not read\n";
        if (db->append(Reading{1.0, NoSecondReading, "10:00:00:000"}).code() != ErrorCode::ReadOnlyFile)
            out << "a write was not refused\n";
        if (!db->close())
            out << "close failed\n";
        const SlotInfo slot = inspectSlot(m_folder, 3);
        if (!slot.record.exists || slot.record.error || !slot.record.date)
            out << "not listed with its date\n";
        return out.str();
    };
    if (const std::optional<CasePart> part = casePart()) {
        if (part->what == "read")
            return readAndHandOver(m_folder, readLogged);
        // The logging, killed once it has committed its rows.
        Result<RecordDatabase> db =
            RecordDatabase::openOrCreate(m_path, RecordLayout::Logging, Access::Exclusive);
        ASSERT_TRUE(db.ok()) << db.message();
        ASSERT_TRUE(db->writeDate({2024, 5, 17, 14, 3, 59}).ok());
        for (const Reading& reading : logged)
            ASSERT_TRUE(db->append(reading).ok() && db->commit().ok());
        reportWrittenAndWait();
    }
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    ASSERT_NO_FATAL_FAILURE(writeAndKill("log", m_folder));
    ASSERT_TRUE(exists(m_path + "-wal"));
    ASSERT_FALSE(exists(m_path + "-shm"));
    chmod(m_folder.c_str(), 0555);
    chmod(m_path.c_str(), 0444);
    chmod((m_path + "-wal").c_str(), 0444);
    const std::string record = readFileBytes(m_path);
    const std::string wal = readFileBytes(m_path + "-wal");

    const std::optional<std::string> report = readAsNormalUser(m_folder);
    if (!report)
        return;
    EXPECT_EQ(*report, "");
    EXPECT_FALSE(exists(m_path + "-shm"));
    EXPECT_EQ(readFileBytes(m_path), record);
    EXPECT_EQ(readFileBytes(m_path + "-wal"), wal);

    // The next logging start, where the folder can be written, continues the record.
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    Result<RecordDatabase> writer =
        RecordDatabase::openOrCreate(m_path, RecordLayout::Logging, Access::Exclusive);
    ASSERT_TRUE(writer.ok()) << writer.message();
    EXPECT_EQ(*writer->rowCount(), 5);
    ASSERT_TRUE(writer->close().ok());
}

// A writer in the rollback journal mode is killed inside a transaction that has already written
// some of its pages into the record: the record's -journal file is then the only way back to
// what was committed. Read-only, that undo cannot be made, so the record is refused with a
// message instead of being read with the pages of the unfinished write in it; an empty -journal
// has nothing to undo and leaves the record read as it is.
TEST_F(ReadOnlyFolderTest, AWriteCutOffBesideItsJournalIsNeverReadAsCommitted) {
    // Read beside the journal of the write that was cut off: refused, and the message says why.
    const auto readCutOff = [&] {
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (db) {
            Result<std::int64_t> rows = db->rowCount();
            return "read with " + (rows ? std::to_string(*rows) : rows.message()) + " rows";
        }
        if (db.message().find("a write into it was cut off") == std::string::npos)
            return "refused without saying why: " + db.message();
        return std::string();
    };
    // Read beside an empty journal: read as it is.
    const auto readBesideEmptyJournal = [&] {
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (!db)
            return "opening failed: " + db.message();
        return *db->rowCount() == 3 ? std::string() : std::string("rows not read");
    };
    if (const std::optional<CasePart> part = casePart()) {
        if (part->what == "read")
            return readAndHandOver(m_folder, readCutOff);
        if (part->what == "read beside an empty journal")
            return readAndHandOver(m_folder, readBesideEmptyJournal);
        // The writer: two readings of an open transaction are written into the record itself (as
        // a full page cache does), then the process is killed before it commits.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "BEGIN; INSERT INTO \"read\" (read_value, read_value_2ND, read_time) VALUES "
                               "(9.0, 9.0, '23:59:58:999'), (9.0, 9.0, '23:59:59:999');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_db_cacheflush(db), SQLITE_OK);
        reportWrittenAndWait();
    }
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string committed = readFileBytes(m_path);
    ASSERT_NO_FATAL_FAILURE(writeAndKill("cut off", m_folder));
    ASSERT_FALSE(readFileBytes(m_path + "-journal").empty());
    ASSERT_NE(readFileBytes(m_path), committed) << "the unfinished write reached the record";
    chmod(m_folder.c_str(), 0555);
    chmod(m_path.c_str(), 0444);

    const std::optional<std::string> report = readAsNormalUser(m_folder);
    if (!report)
        return;
    EXPECT_EQ(*report, "");

    // Rolled back where it can be written (as any later writer does), then an empty journal.
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    {
        Result<RecordDatabase> writer = RecordDatabase::open(m_path);
        ASSERT_TRUE(writer.ok()) << writer.message();
        ASSERT_EQ(*writer->rowCount(), 3);
        ASSERT_TRUE(writer->close().ok());
    }
    ASSERT_FALSE(exists(m_path + "-journal"));
    {
        std::ofstream empty(m_path + "-journal");
    }
    chmod(m_folder.c_str(), 0555);
    chmod(m_path.c_str(), 0444);
    const std::optional<std::string> emptyReport = readAsNormalUser(m_folder, "read beside an empty journal");
    if (!emptyReport)
        return;
    EXPECT_EQ(*emptyReport, "");
}

TEST(RecordFileUri, EveryCharacterOfAPathStaysPartOfIt) {
    // A record in a folder whose name holds URI characters is read as a read-only record too.
    const auto readRecord = [](const std::string& path) {
        Result<RecordDatabase> read = RecordDatabase::open(path);
        if (!read || !read->isReadOnly())
            return "opening failed: " + read.message();
        return *read->rowCount() == 3 ? std::string() : std::string("rows not read");
    };
    if (const std::optional<CasePart> part = casePart())
        return readAndHandOver(part->folder, [&] { return readRecord(recordFilePath(part->folder, 1)); });
    recordtest::TempFolder temp;
    const std::string folder = temp.makeFolder("a?b#c%d&e=f g");
    const std::string path = recordFilePath(folder, 1);
    Result<RecordDatabase> db = RecordDatabase::create(path, RecordLayout::Capture);
    ASSERT_TRUE(db.ok()) << db.message();
    ASSERT_TRUE(db->appendAndCommit(kRows).ok());
    ASSERT_TRUE(db->close().ok());
    chmod(temp.path().c_str(), 0755);
    chmod(folder.c_str(), 0555);
    const std::optional<std::string> report = readAsNormalUser(folder);
    chmod(folder.c_str(), 0755);
    if (!report)
        return;
    EXPECT_EQ(*report, "");
}

} // namespace

} // namespace read_only_records_tests
