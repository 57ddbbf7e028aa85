// Records of this program in a folder this process cannot write: they are read for listing,
// viewing and plotting, and every write into them is refused with a message, the file unchanged.
//
// The folder is one the test made and then made read-only (mode 0555): to a normal user running
// the tests it is read-only for real. Root writes into any folder whatever its permission bits, so
// a test run as root reads in a forked child that gives up root for the unprivileged user 65534
// before it opens anything; to that user the folder, owned by root, is read-only too.
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"
#include "tests/support/unprivileged.h"

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace recorddb;
using namespace recordtest;
using testsupport::kUnreachableWithoutRoot;
using testsupport::RunUnprivileged;

namespace {

const std::vector<Reading> kRows = {
    {1.5, NoSecondReading, "09:05:03:007"},
    {OverloadReading, 0.25, "09:05:04:007"},
    {-2.0, NoSecondReading, "09:05:05:007"},
};

class ReadOnlyFolderTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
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
    const std::string before = readFileBytes(m_path);
    const std::string report = RunUnprivileged(m_folder, [&] { return readAndTryToWrite(m_folder, m_path); });
    if (report == kUnreachableWithoutRoot)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(readFileBytes(m_path), before);
}

// A new record in the folder is refused as a folder that cannot be written, named in the message;
// nothing is left in the folder.
TEST_F(ReadOnlyFolderTest, ANewRecordIsRefusedAsAFolderThatCannotBeWritten) {
    const std::string path = recordFilePath(m_folder, 4);
    const std::string report = RunUnprivileged(m_folder, [&] {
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
    });
    if (report == kUnreachableWithoutRoot)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    for (const std::string& name : {path, path + ".creating"})
        EXPECT_FALSE(exists(name)) << name;
}

TEST_F(ReadOnlyFolderTest, RowsCommittedByAWriterThatStillHasTheRecordAreRead) {
    // A writer of its own (root) holds the record open with committed rows still in its -wal file.
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    Result<RecordDatabase> writer = RecordDatabase::open(m_path);
    ASSERT_TRUE(writer.ok()) << writer.message();
    ASSERT_TRUE(writer->appendAndCommit(std::vector<Reading>{{7.0, NoSecondReading, "09:05:06:007"}}).ok());
    ASSERT_TRUE(exists(m_path + "-wal"));
    chmod(m_folder.c_str(), 0555);
    const std::string report = RunUnprivileged(m_folder, [&] {
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (!db)
            return "opening failed: " + db.message();
        Result<std::int64_t> rows = db->rowCount();
        if (!rows || *rows != 4)
            return std::string("the committed rows were not all read");
        return std::string();
    });
    if (report == kUnreachableWithoutRoot)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    (void)writer->close();
}

// The logging holds its record with exclusive locking, which keeps the WAL index in the writer's
// memory: killed, it leaves the rows it committed in the -wal file and no -shm file. Read where the
// folder cannot take a -shm file (by another user, or after the folder was made read-only), every
// committed row is read, and nothing is written into the folder.
TEST_F(ReadOnlyFolderTest, RowsOfAKilledLoggingRunAreReadWithoutWritingIntoTheFolder) {
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    const std::vector<Reading> logged = {{4.0, NoSecondReading, "09:05:06:007"},
                                         {OverloadReading, -0.5, "09:05:07:007"}};
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        Result<RecordDatabase> db =
            RecordDatabase::openOrCreate(m_path, RecordLayout::Logging, Access::Exclusive);
        if (!db || !db->writeDate({2024, 5, 17, 14, 3, 59}).ok())
            _exit(2);
        for (const Reading& reading : logged)
            if (!db->append(reading).ok() || !db->commit().ok())
                _exit(2);
        const char done = 1;
        if (write(ready[1], &done, 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    close(ready[1]);
    char done = 0;
    const bool logging = read(ready[0], &done, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(logging) << "the logging child failed, status " << status;
    ASSERT_TRUE(exists(m_path + "-wal"));
    ASSERT_FALSE(exists(m_path + "-shm"));
    chmod(m_folder.c_str(), 0555);
    chmod(m_path.c_str(), 0444);
    chmod((m_path + "-wal").c_str(), 0444);
    const std::string record = readFileBytes(m_path);
    const std::string wal = readFileBytes(m_path + "-wal");

    std::vector<Reading> expected = kRows;
    expected.insert(expected.end(), logged.begin(), logged.end());
    const std::string report = RunUnprivileged(m_folder, [&] {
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
    });
    if (report == kUnreachableWithoutRoot)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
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
    chmod(m_folder.c_str(), 0755);
    chmod(m_path.c_str(), 0644);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string committed = readFileBytes(m_path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Two readings of an open transaction are written into the record itself (as a full page
        // cache does), then the process dies before it commits.
        sqlite3* db = nullptr;
        if (sqlite3_open(m_path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "BEGIN; INSERT INTO \"read\" (read_value, read_value_2ND, read_time) VALUES "
                         "(9.0, 9.0, '23:59:58:999'), (9.0, 9.0, '23:59:59:999');",
                         nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_db_cacheflush(db) != SQLITE_OK)
            _exit(1);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(readFileBytes(m_path + "-journal").empty());
    ASSERT_NE(readFileBytes(m_path), committed) << "the unfinished write reached the record";
    chmod(m_folder.c_str(), 0555);
    chmod(m_path.c_str(), 0444);

    const std::string report = RunUnprivileged(m_folder, [&] {
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (db) {
            Result<std::int64_t> rows = db->rowCount();
            return "read with " + (rows ? std::to_string(*rows) : rows.message()) + " rows";
        }
        if (db.message().find("a write into it was cut off") == std::string::npos)
            return "refused without saying why: " + db.message();
        return std::string();
    });
    if (report == kUnreachableWithoutRoot)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");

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
    const std::string emptyReport = RunUnprivileged(m_folder, [&] {
        Result<RecordDatabase> db = RecordDatabase::open(m_path);
        if (!db)
            return "opening failed: " + db.message();
        return *db->rowCount() == 3 ? std::string() : std::string("rows not read");
    });
    EXPECT_EQ(emptyReport, "");
}

TEST(RecordFileUri, EveryCharacterOfAPathStaysPartOfIt) {
    // A record in a folder whose name holds URI characters is read as a read-only record too.
    TempFolder temp;
    const std::string folder = temp.makeFolder("a?b#c%d&e=f g");
    const std::string path = recordFilePath(folder, 1);
    Result<RecordDatabase> db = RecordDatabase::create(path, RecordLayout::Capture);
    ASSERT_TRUE(db.ok()) << db.message();
    ASSERT_TRUE(db->appendAndCommit(kRows).ok());
    ASSERT_TRUE(db->close().ok());
    chmod(temp.path().c_str(), 0755);
    chmod(folder.c_str(), 0555);
    const std::string report = RunUnprivileged(folder, [&] {
        Result<RecordDatabase> read = RecordDatabase::open(path);
        if (!read || !read->isReadOnly())
            return "opening failed: " + read.message();
        return *read->rowCount() == 3 ? std::string() : std::string("rows not read");
    });
    chmod(folder.c_str(), 0755);
    if (report == kUnreachableWithoutRoot)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

} // namespace
