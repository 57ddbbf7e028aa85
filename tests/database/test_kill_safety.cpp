// Kill safety: a child process logs readings the way the reading loop does (a record per
// instrument, one commit per tick) or captures in batches (as whole batches, or reading by reading
// through the capture's batch writer), and is killed with SIGKILL. The record
// files must then open, pass SQLite's integrity check and hold every row the child had committed,
// in order, and nothing of the batch it had not.
//
// The child is the test program started anew on its case alone (a CaseProcess), which writes into
// the folder of the case that started it and reports on kCaseReportFd.
#include "database/batch_writer.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"
#include "tests/support/case_process.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kill_safety_tests {

using namespace recorddb;
using namespace recordtest;
using testsupport::CaseProcess;

namespace {

constexpr std::int64_t kReadySignal = -1;

Reading tickReading(std::int64_t tick, int instrument) {
    return Reading{static_cast<double>(tick) + instrument * 0.25,
                   instrument % 2 ? NoSecondReading : -1.0 * tick,
                   readTimeText(static_cast<int>(tick / 3600000 % 24), static_cast<int>(tick / 60000 % 60),
                                static_cast<int>(tick / 1000 % 60), static_cast<int>(tick % 1000))};
}

void report(std::int64_t value) {
    if (write(testsupport::kCaseReportFd, &value, sizeof value) != sizeof value)
        _exit(3);
}

// What a case hands the child it starts: the numbers that set the child's run, and its folder.
std::string childArgument(const std::vector<std::int64_t>& numbers, const std::string& folder) {
    std::ostringstream what;
    for (std::int64_t number : numbers)
        what << number << ' ';
    return casePartArgument(what.str(), folder);
}

// In a child: the numbers of its run, which its case handed it.
std::vector<std::int64_t> childNumbers(const CasePart& part) {
    std::vector<std::int64_t> numbers;
    std::istringstream what(part.what);
    for (std::int64_t number; what >> number;)
        numbers.push_back(number);
    return numbers;
}

// What the logging start does for one record: create it when missing, write the date and
// function rows, keep it open for the rows.
RecordDatabase prepareRecord(const std::string& folder, int slot, Access access) {
    Result<RecordDatabase> db =
        RecordDatabase::openOrCreate(recordFilePath(folder, slot), RecordLayout::Logging, access);
    if (!db || !db->writeDate({2024, 5, 17, 14, 3, 59}).ok() || !db->writeFunctions({"DCV", "NONE"}).ok())
        _exit(2);
    return std::move(*db);
}

// Child: logs ticks of four instruments into records 1 to 4 until it is killed, reporting each
// tick after its commits. With holdAfter > 0 it stops after that many ticks, appends one more
// tick without committing, reports kReadySignal and waits to be killed.
[[noreturn]] void childLogging(const std::string& folder, std::int64_t holdAfter, Access access) {
    std::vector<RecordDatabase> records;
    for (int slot = 1; slot <= 4; ++slot)
        records.push_back(prepareRecord(folder, slot, access));
    for (std::int64_t tick = 0;; ++tick) {
        if (holdAfter > 0 && tick == holdAfter) {
            for (int k = 0; k < 4; ++k)
                if (!records[k].append(tickReading(tick, k)).ok())
                    _exit(2);
            report(kReadySignal);
            for (;;)
                pause();
        }
        for (int k = 0; k < 4; ++k)
            if (!records[k].append(tickReading(tick, k)).ok() || !records[k].commit().ok())
                _exit(2);
        report(tick + 1);
    }
}

// Child: a capture into record 7 in batches, reporting the rows committed.
[[noreturn]] void childCapture(const std::string& folder, std::int64_t batchSize) {
    Result<RecordDatabase> db =
        RecordDatabase::openOrCreate(recordFilePath(folder, 7), RecordLayout::Capture, Access::Exclusive);
    if (!db || !db->writeDate({2024, 5, 17, 14, 3, 59}).ok() ||
        !db->writeFunctions({"ACV", "FREQ"}, RowWrite::AddIfMissing).ok())
        _exit(2);
    std::vector<Reading> batch;
    for (std::int64_t first = 0;; first += batchSize) {
        batch.clear();
        for (std::int64_t i = first; i < first + batchSize; ++i)
            batch.push_back(tickReading(i, 0));
        if (!db->appendAndCommit(batch).ok())
            _exit(2);
        report(first + batchSize);
    }
}

// Child: a capture into record 8 reading by reading through the batch writer, as Multiple Readings
// takes it. Reading i is taken at start + i * step on the given clock (none: the real steady
// clock). Reports the rows committed after every commit. With holdAfter > 0 it stops after that
// many readings, reports kReadySignal and waits to be killed.
[[noreturn]] void childBatchWriter(const std::string& folder, std::optional<std::chrono::milliseconds> step,
                                   std::int64_t holdAfter) {
    Result<RecordDatabase> db =
        RecordDatabase::create(recordFilePath(folder, 8), RecordLayout::Capture, Access::Exclusive);
    if (!db || !db->writeDate({2024, 5, 17, 14, 3, 59}, RowWrite::AddIfMissing).ok() ||
        !db->writeFunctions({"DCV", "ACI"}, RowWrite::AddIfMissing).ok())
        _exit(2);
    BatchWriter writer(*db, BatchPolicy{});
    const BatchWriter::Clock::time_point start{};
    for (std::int64_t i = 0;; ++i) {
        if (holdAfter > 0 && i == holdAfter) {
            report(kReadySignal);
            for (;;)
                pause();
        }
        const std::int64_t before = writer.committedRows();
        const BatchWriter::Clock::time_point now = step ? start + i * *step : BatchWriter::Clock::now();
        if (!writer.add(tickReading(i, 1), now).ok())
            _exit(2);
        if (writer.committedRows() != before)
            report(writer.committedRows());
    }
}

class KillSafetyTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        m_folder = m_temp.makeFolder("DB");
    }

    // Starts this case's child with the numbers of its run, reads its reports until one satisfies
    // stopWhen, kills it with SIGKILL and returns the last report (0 when the child ended before).
    template <typename StopWhen>
    std::int64_t runAndKill(const std::vector<std::int64_t>& numbers, StopWhen stopWhen) {
        CaseProcess child(childArgument(numbers, m_folder));
        EXPECT_EQ(child.Error(), "");
        std::int64_t last = 0;
        bool stopped = false;
        std::int64_t value = 0;
        while (readReport(child.ReportFd(), value)) {
            if (value != kReadySignal)
                last = value;
            if (stopWhen(value)) {
                stopped = true;
                break;
            }
        }
        const int status = child.Kill();
        // Reports the child wrote before it died and the loop above had not read yet.
        while (readReport(child.ReportFd(), value))
            if (value != kReadySignal)
                last = value;
        EXPECT_TRUE(stopped) << "the child ended before it was killed: " << CaseProcess::Describe(status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << CaseProcess::Describe(status);
        return last;
    }

    static bool readReport(int fd, std::int64_t& value) {
        std::size_t got = 0;
        while (got < sizeof value) {
            const ssize_t n = read(fd, reinterpret_cast<char*>(&value) + got, sizeof value - got);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    static std::string integrityCheck(const std::string& path) {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return result;
    }

    // The record of instrument k after the kill: sound, with its date and function rows and the
    // rows of ticks 0, 1, 2, ... in order. Returns the number of rows.
    std::int64_t checkLoggedRecord(int slot, int instrument) {
        const std::string path = recordFilePath(m_folder, slot);
        Result<RecordDatabase> db = RecordDatabase::open(path);
        EXPECT_TRUE(db.ok()) << db.message();
        if (!db)
            return -1;
        EXPECT_EQ(**db->readDate(), (DateTime{2024, 5, 17, 14, 3, 59}));
        EXPECT_EQ(**db->readFunctions(), (FunctionNames{"DCV", "NONE"}));
        std::int64_t rows = 0;
        EXPECT_TRUE(db->forEachReading([&](std::int64_t index, const Reading& reading) {
                          EXPECT_EQ(index, rows);
                          EXPECT_EQ(reading, tickReading(index, instrument)) << "row " << index;
                          ++rows;
                          return true;
                      }).ok());
        EXPECT_EQ(*db->rowCount(), rows);
        EXPECT_TRUE(db->close().ok());
        EXPECT_EQ(integrityCheck(path), "ok");
        return rows;
    }

    // The record of the batch writer's child after the kill: sound, with its date and function rows
    // and the readings 0, 1, 2, ... in order. Returns the number of rows.
    std::int64_t checkCapturedRecord() {
        const std::string path = recordFilePath(m_folder, 8);
        EXPECT_EQ(integrityCheck(path), "ok");
        Result<RecordDatabase> db = RecordDatabase::open(path);
        EXPECT_TRUE(db.ok()) << db.message();
        if (!db)
            return -1;
        EXPECT_EQ(**db->readFunctions(), (FunctionNames{"DCV", "ACI"}));
        EXPECT_TRUE(db->readDate()->has_value());
        std::int64_t rows = 0;
        EXPECT_TRUE(db->forEachReading([&](std::int64_t index, const Reading& reading) {
                          EXPECT_EQ(reading, tickReading(index, 1)) << "row " << index;
                          ++rows;
                          return true;
                      }).ok());
        EXPECT_TRUE(db->close().ok());
        return rows;
    }

    std::string m_folder;
};

TEST_F(KillSafetyTest, LoggingKilledAtAnyMomentKeepsEveryCommittedTick) {
    if (const std::optional<CasePart> child = casePart())
        childLogging(child->folder, 0, static_cast<Access>(childNumbers(*child).at(0)));
    // Kills at different moments of a logging run, each round with new records, with the records
    // held exclusively (as the logging holds them) and shared.
    for (Access access : {Access::Exclusive, Access::Shared}) {
        for (std::int64_t target : {1, 50, 400, 1500}) {
            SCOPED_TRACE(testing::Message()
                         << "target " << target << (access == Access::Shared ? " shared" : ""));
            const std::int64_t reported = runAndKill({static_cast<std::int64_t>(access)},
                                                     [&](std::int64_t ticks) { return ticks >= target; });
            ASSERT_GE(reported, target);
            for (int k = 0; k < 4; ++k) {
                const std::int64_t rows = checkLoggedRecord(k + 1, k);
                // Every tick reported was committed; besides, at most the tick in flight.
                EXPECT_GE(rows, reported);
                EXPECT_LE(rows, reported + 1);
            }
            for (int slot = 1; slot <= 4; ++slot)
                ASSERT_TRUE(deleteSlot(m_folder, slot).ok());
        }
    }
}

TEST_F(KillSafetyTest, UncommittedTickIsLostAndTheRecordContinues) {
    if (const std::optional<CasePart> child = casePart())
        childLogging(child->folder, 100, Access::Exclusive);
    runAndKill({}, [](std::int64_t value) { return value == kReadySignal; });
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(checkLoggedRecord(k + 1, k), 100);

    // The next logging start continues the record.
    Result<RecordDatabase> db = RecordDatabase::open(recordFilePath(m_folder, 1));
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->writeDate({2024, 5, 18, 8, 0, 0}).ok());
    const Reading next = tickReading(100, 0);
    ASSERT_TRUE(db->append(next).ok());
    ASSERT_TRUE(db->close().ok());
    EXPECT_FALSE(exists(recordFilePath(m_folder, 1) + "-wal"));
    Result<RecordDatabase> reopened = RecordDatabase::open(recordFilePath(m_folder, 1));
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(*reopened->rowCount(), 101);
    EXPECT_EQ(**reopened->readingAt(100), next);
    EXPECT_EQ(**reopened->readDate(), (DateTime{2024, 5, 18, 8, 0, 0}));
}

TEST_F(KillSafetyTest, CaptureKilledKeepsWholeCommittedBatches) {
    constexpr int kBatch = 5000;
    if (const std::optional<CasePart> child = casePart())
        childCapture(child->folder, kBatch);
    const std::int64_t reported = runAndKill({}, [](std::int64_t rows) { return rows >= 40000; });
    ASSERT_GE(reported, 40000);
    const std::string path = recordFilePath(m_folder, 7);
    EXPECT_EQ(integrityCheck(path), "ok");
    Result<RecordDatabase> db = RecordDatabase::open(path);
    ASSERT_TRUE(db.ok()) << db.message();
    const std::int64_t rows = *db->rowCount();
    EXPECT_GE(rows, reported);
    EXPECT_EQ(rows % kBatch, 0); // never part of a batch
    EXPECT_EQ(**db->readFunctions(), (FunctionNames{"ACV", "FREQ"}));
    Result<std::vector<double>> values = db->readColumn(Column::Value);
    ASSERT_TRUE(values.ok());
    for (std::int64_t i = 0; i < rows; ++i)
        ASSERT_EQ((*values)[i], static_cast<double>(i));
}

// The capture's batch writer, stopped with a batch open and killed: exactly the batches it had
// committed are there, whether a batch was committed for its size or for its age.
TEST_F(KillSafetyTest, BatchWriterKilledWithAnOpenBatchKeepsItsCommittedBatches) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        milliseconds step;     // between readings
        std::int64_t taken;    // before the kill
        std::int64_t expected; // rows committed
    } cases[] = {
        // 1,000 rows per batch: two batches, 500 rows open.
        {"by size", milliseconds(0), 2500, 2000},
        // A batch whose first row is 250 ms old is committed: after rows 250 and 501.
        {"by age", milliseconds(1), 600, 502},
    };
    if (const std::optional<CasePart> child = casePart()) {
        const std::vector<std::int64_t> run = childNumbers(*child);
        childBatchWriter(child->folder, milliseconds(run.at(0)), run.at(1));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runAndKill({c.step.count(), c.taken}, [](std::int64_t value) { return value == kReadySignal; });
        EXPECT_EQ(checkCapturedRecord(), c.expected);
        ASSERT_TRUE(deleteSlot(m_folder, 8).ok());
    }
}

// The capture's batch writer on the real clock, killed while it writes: the record is sound and
// holds every batch reported, and at most the one batch committed after the last report.
TEST_F(KillSafetyTest, BatchWriterKilledWhileWritingKeepsEveryCommittedBatch) {
    if (const std::optional<CasePart> child = casePart())
        childBatchWriter(child->folder, std::nullopt, 0);
    for (std::int64_t target : {1000, 30000}) {
        SCOPED_TRACE(target);
        const std::int64_t reported = runAndKill({}, [&](std::int64_t rows) { return rows >= target; });
        ASSERT_GE(reported, target);
        const std::int64_t rows = checkCapturedRecord();
        EXPECT_GE(rows, reported);
        EXPECT_LE(rows, reported + 1000);
        ASSERT_TRUE(deleteSlot(m_folder, 8).ok());
    }
}

} // namespace

} // namespace kill_safety_tests
