// Record files written by this program (SQLite under the slot names): creation, the date and
// function rows, appending in batches, markers bit for bit, scans, counts, aggregates, pages, the
// band search, and errors that a caller can observe.
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"

#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace sqlite_records_tests {

using namespace recorddb;
using namespace recordtest;

namespace {

// Each test gets a fresh folder named DB and the slot-3 record path inside it, with no file there
// yet; the open tests rely on that for FileNotFound. The helpers below open their own sqlite3
// connections, so what a test checks is what is on disk, not what a RecordDatabase holds in
// memory.
class SqliteRecordTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        m_folder = m_temp.makeFolder("DB");
        m_path = recordFilePath(m_folder, 3);
    }

    // On failure this records a non-fatal expectation carrying the engine's message and returns a
    // default-constructed, closed RecordDatabase. The test then fails at its next check instead of
    // dereferencing an empty Result.
    RecordDatabase createRecord(RecordLayout layout = RecordLayout::Logging) {
        Result<RecordDatabase> db = RecordDatabase::create(m_path, layout);
        EXPECT_TRUE(db.ok()) << db.message();
        return db.ok() ? std::move(*db) : RecordDatabase();
    }

    // A statement on the file through a connection of the test's own.
    std::int64_t queryInteger(const std::string& sql) {
        // The file is opened without SQLITE_OPEN_CREATE, so a missing file fails the expectation
        // instead of leaving an empty database behind.
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // Every count these tests query is zero or more, so -1 marks a statement that failed to
        // prepare or returned no row.
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        // The statement and connection are released on every path, including a failed prepare;
        // sqlite3_finalize on a null statement does nothing.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }
    // Returns an empty string when there is no row or when the column is NULL. sqlite3_column_text
    // returns a null pointer for NULL, so it is checked before the string is built from it.
    std::string queryText(const std::string& sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }
    void execute(const std::string& sql) {
        sqlite3* db = nullptr;
        // Unlike the query helpers, this opens with CREATE, so it can build a new SQLite file at
        // m_path after the test removed the old one. An ASSERT here returns only from this helper,
        // not from the test.
        ASSERT_EQ(sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        // The engine's error text is appended to the failure message; sqlite3_free on a null
        // pointer is a no-op.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The integer i is read as milliseconds and split into hours mod 24, minutes, seconds and
    // milliseconds. For example, i = 1234500 gives 0 h, 20 min, 34 s, 500 ms. FilledRecordTest
    // passes i*100, so row 12345 gets exactly that time.
    static Reading reading(double value, double second, int i) {
        return Reading{value, second,
                       readTimeText(i / 3600000 % 24, i / 60000 % 60, i / 1000 % 60, i % 1000)};
    }

    // Used again by EmptyRecordStatistics to build a second slot path in the same folder.
    std::string m_folder;
    // The slot-3 file that createRecord makes and that every raw-SQL helper opens.
    std::string m_path;
};

// --- creating and opening -------------------------------------------------------------------------

TEST_F(SqliteRecordTest, CreateMakesAnSqliteFileUnderTheSlotName) {
    RecordDatabase db = createRecord(RecordLayout::Logging);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(db.format(), RecordFormat::Sqlite);
    EXPECT_FALSE(db.isReadOnly());
    EXPECT_TRUE(db.hasFunc2Column());
    EXPECT_EQ(db.path(), m_path);
    ASSERT_TRUE(db.close().ok());

    // The SQLite header is 16 bytes and ends in a NUL. The expected string is built with an
    // explicit length so that the NUL is part of the comparison.
    EXPECT_EQ(readFileBytes(m_path).substr(0, 16), std::string("SQLite format 3\0", 16));
    EXPECT_FALSE(isJetFile(m_path));
    // Creation leaves no ".creating" file next to the record once it succeeds.
    EXPECT_FALSE(exists(m_path + ".creating"));
    EXPECT_FALSE(exists(m_path + "-wal")); // a clean close leaves the one file
    // A Logging record has three tables: read with 5 columns (the Capture layout has 4), read_date
    // with 1 and read_function with 2. There are no indexes.
    EXPECT_EQ(queryInteger("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 3);
    EXPECT_EQ(queryInteger("SELECT count(*) FROM pragma_table_info('read')"), 5);
    EXPECT_EQ(queryInteger("SELECT count(*) FROM pragma_table_info('read_date')"), 1);
    EXPECT_EQ(queryInteger("SELECT count(*) FROM pragma_table_info('read_function')"), 2);
    EXPECT_EQ(queryInteger("SELECT count(*) FROM sqlite_master WHERE type = 'index'"), 0);

    // create refuses a path that already exists, with FileExists, instead of overwriting it.
    Result<RecordDatabase> again = RecordDatabase::create(m_path, RecordLayout::Logging);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.code(), ErrorCode::FileExists);
}

TEST_F(SqliteRecordTest, CaptureLayoutHasNoFunc2Column) {
    RecordDatabase db = createRecord(RecordLayout::Capture);
    EXPECT_FALSE(db.hasFunc2Column());
    ASSERT_TRUE(db.close().ok());
    // The Capture layout's read table is one column short. Reopening reports no func2 column, and
    // open takes only a path, so that answer comes from the file itself.
    EXPECT_EQ(queryInteger("SELECT count(*) FROM pragma_table_info('read')"), 4);
    Result<RecordDatabase> reopened = RecordDatabase::open(m_path);
    ASSERT_TRUE(reopened.ok());
    EXPECT_FALSE(reopened->hasFunc2Column());
}

TEST_F(SqliteRecordTest, OpeningAForeignFileDoesNotChangeIt) {
    // An empty file must be rejected and stay zero bytes; opening it must not leave a database
    // header behind.
    std::ofstream(m_path) << "";
    Result<RecordDatabase> empty = RecordDatabase::open(m_path);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(readFileBytes(m_path), "");
}

TEST_F(SqliteRecordTest, OpenReportsMissingAndForeignFiles) {
    // Three different failures: a missing path gives FileNotFound, a text file gives Engine with
    // the path in its message, and a real SQLite file without a read table gives a message naming
    // the missing table.
    Result<RecordDatabase> missing = RecordDatabase::open(m_path);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.code(), ErrorCode::FileNotFound);

    std::ofstream(m_path) << "not a database at all, only the name of one";
    Result<RecordDatabase> foreign = RecordDatabase::open(m_path);
    ASSERT_FALSE(foreign.ok());
    EXPECT_EQ(foreign.code(), ErrorCode::Engine);
    EXPECT_NE(foreign.message().find(m_path), std::string::npos);

    // The text file is removed first, so that execute creates a fresh SQLite file rather than
    // failing on the foreign one.
    std::remove(m_path.c_str());
    execute("CREATE TABLE other (x)");
    Result<RecordDatabase> notRecord = RecordDatabase::open(m_path);
    ASSERT_FALSE(notRecord.ok());
    EXPECT_NE(notRecord.message().find("no table read"), std::string::npos);
}

TEST_F(SqliteRecordTest, OpenOrCreate) {
    Result<RecordDatabase> made = RecordDatabase::openOrCreate(m_path, RecordLayout::Logging);
    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(made->writeDate({2024, 5, 17, 14, 3, 59}).ok());
    ASSERT_TRUE(made->close().ok());
    // Because the file now exists, the Capture layout passed here is ignored. The Logging columns
    // and the date written earlier are what the object sees.
    Result<RecordDatabase> opened = RecordDatabase::openOrCreate(m_path, RecordLayout::Capture);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->hasFunc2Column()); // the existing file is used with the tables it has
    EXPECT_EQ(**opened->readDate(), (DateTime{2024, 5, 17, 14, 3, 59}));
}

TEST_F(SqliteRecordTest, ClosedObjectReportsAnError) {
    // A default-constructed object is closed. Queries fail with InvalidArgument and commit fails,
    // but close succeeds, so closing an object that holds nothing is not an error.
    RecordDatabase db;
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.rowCount().code(), ErrorCode::InvalidArgument);
    EXPECT_FALSE(db.commit().ok());
    EXPECT_TRUE(db.close().ok());
}

// --- date and function rows -----------------------------------------------------------------------

TEST_F(SqliteRecordTest, DateRowIsEditedOrAdded) {
    RecordDatabase db = createRecord();
    EXPECT_FALSE(db.readDate()->has_value());

    // The edit-only write of an existing file fails on an empty table, as the capture's Edit does.
    Status edit = db.writeDate({2024, 1, 1, 0, 0, 0}, RowWrite::EditExisting);
    ASSERT_FALSE(edit.ok());
    EXPECT_EQ(edit.code(), ErrorCode::NoCurrentRecord);
    EXPECT_FALSE(db.readDate()->has_value());

    // The default write mode adds the row when the table is empty and edits it otherwise. Either
    // way read_date keeps a single row, as the count at the end confirms.
    ASSERT_TRUE(db.writeDate({2024, 5, 17, 14, 3, 59}).ok());
    EXPECT_EQ(**db.readDate(), (DateTime{2024, 5, 17, 14, 3, 59}));
    ASSERT_TRUE(db.writeDate({2025, 12, 31, 23, 59, 58}).ok());
    ASSERT_TRUE(db.writeDate({2025, 12, 31, 23, 59, 59}, RowWrite::EditExisting).ok());
    // AddIfMissing leaves an existing row untouched, so the year-2000 date is never stored and the
    // 23:59:59 edit stays.
    ASSERT_TRUE(db.writeDate({2000, 1, 1, 0, 0, 0}, RowWrite::AddIfMissing).ok());
    EXPECT_EQ(**db.readDate(), (DateTime{2025, 12, 31, 23, 59, 59}));
    EXPECT_EQ(queryInteger("SELECT count(*) FROM read_date"), 1);
    // The date is stored as text in the form YYYY-MM-DD HH:MM:SS.
    EXPECT_EQ(queryInteger("SELECT count(*) FROM read_date WHERE r_date = '2025-12-31 23:59:59'"), 1);

    // A 30 February is refused before anything is written, so the previous date remains.
    Status invalid = db.writeDate({2025, 2, 30, 0, 0, 0});
    EXPECT_EQ(invalid.code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(**db.readDate(), (DateTime{2025, 12, 31, 23, 59, 59}));
}

TEST_F(SqliteRecordTest, DateStoredAsOleNumberIsReadToo) {
    // readDate also accepts an r_date stored by another connection as a number rather than as the
    // text form the object writes. The expected DateTime is what that number converts to.
    RecordDatabase db = createRecord();
    ASSERT_TRUE(db.close().ok());
    execute("INSERT INTO read_date (r_date) VALUES (45991.99998842592)");
    Result<RecordDatabase> reopened = RecordDatabase::open(m_path);
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(**reopened->readDate(), (DateTime{2025, 11, 30, 23, 59, 59}));
}

TEST_F(SqliteRecordTest, FunctionRowIsEditedOrAddedAndNeverEmpty) {
    RecordDatabase db = createRecord();
    EXPECT_FALSE(db.readFunctions()->has_value());

    // An empty name is refused in either slot. The first slot's failure has an exact message, and
    // nothing reaches the table, so the row stays absent.
    Status empty = db.writeFunctions({"", "NONE"});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(empty.message(), "Field 'r_function1' cannot be a zero-length string.");
    EXPECT_FALSE(db.writeFunctions({"DCV", ""}).ok());
    EXPECT_FALSE(db.readFunctions()->has_value());

    // With AddIfMissing the first call adds the row and the second finds it there and changes
    // nothing.
    ASSERT_TRUE(db.writeFunctions({"DCV", "NONE"}, RowWrite::AddIfMissing).ok());
    ASSERT_TRUE(db.writeFunctions({"ACV", "FREQ"}, RowWrite::AddIfMissing).ok()); // left unchanged
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"DCV", "NONE"}));
    // Nothing is set on an existing row, so an empty name does not matter then.
    ASSERT_TRUE(db.writeFunctions({"", ""}, RowWrite::AddIfMissing).ok());
    // The default mode checks the names even when the row exists, so an empty first name is still
    // refused and the stored names stay.
    EXPECT_FALSE(db.writeFunctions({"", "NONE"}).ok());
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"DCV", "NONE"}));
    ASSERT_TRUE(db.writeFunctions({"ACV", "FREQ"}).ok());
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"ACV", "FREQ"}));
    EXPECT_EQ(queryInteger("SELECT count(*) FROM read_function"), 1);
}

TEST_F(SqliteRecordTest, TextsFromInstrumentsAreNeverSql) {
    RecordDatabase db = createRecord();
    // The names and the time text contain quotes and SQL fragments. They must come back byte for
    // byte. The later checks show that read_date still holds a row and read holds exactly one, so
    // none of the texts was run as a statement.
    const FunctionNames hostile{"DCV'); DROP TABLE \"read\"; --", "x' OR '1'='1"};
    ASSERT_TRUE(db.writeFunctions(hostile).ok());
    const Reading row{1.0, 2.0, "'; DELETE FROM read_date; --"};
    ASSERT_TRUE(db.appendAndCommit(std::span(&row, 1)).ok());
    ASSERT_TRUE(db.writeDate({2024, 5, 17, 14, 3, 59}).ok());
    EXPECT_EQ(**db.readFunctions(), hostile);
    EXPECT_EQ(**db.readingAt(0), row);
    EXPECT_TRUE(db.readDate()->has_value());
    EXPECT_EQ(*db.rowCount(), 1);
}

// --- appending ------------------------------------------------------------------------------------

TEST_F(SqliteRecordTest, AppendedRowsBecomeVisibleAtCommit) {
    // A writer object and a separate reader object share one file. The reader counts only
    // committed rows.
    RecordDatabase writer = createRecord();
    Result<RecordDatabase> reader = RecordDatabase::open(m_path);
    ASSERT_TRUE(reader.ok());

    ASSERT_TRUE(writer.append(reading(1.5, 2.5, 0)).ok());
    ASSERT_TRUE(writer.append(reading(-1.5, NoSecondReading, 1)).ok());
    // pendingRows counts rows appended since the last commit; commit sets it back to zero.
    EXPECT_EQ(writer.pendingRows(), 2u);
    EXPECT_EQ(*reader->rowCount(), 0);
    ASSERT_TRUE(writer.commit().ok());
    EXPECT_EQ(writer.pendingRows(), 0u);
    EXPECT_EQ(*reader->rowCount(), 2);

    ASSERT_TRUE(writer.append(reading(3.0, 4.0, 2)).ok());
    // Rollback discards the uncommitted third row, so the writer still counts 2. A commit with no
    // open batch succeeds without doing anything.
    ASSERT_TRUE(writer.rollback().ok());
    EXPECT_EQ(*writer.rowCount(), 2);
    ASSERT_TRUE(writer.commit().ok()); // nothing open: nothing to do

    // Closing commits what is pending.
    ASSERT_TRUE(writer.append(reading(5.0, 6.0, 3)).ok());
    // Closing commits the fourth append, so the reader sees 3 rows and finds the closing row at
    // index 2.
    ASSERT_TRUE(writer.close().ok());
    EXPECT_EQ(*reader->rowCount(), 3);
    EXPECT_EQ(reader->readingAt(2)->value(), reading(5.0, 6.0, 3));
}

TEST_F(SqliteRecordTest, ExclusiveAccessHoldsTheFileUntilClose) {
    // An exclusive writer keeps other opens out, failing with Engine and a message containing
    // "locked", until it closes. After that, its committed row and function names are readable.
    Result<RecordDatabase> writer = RecordDatabase::create(m_path, RecordLayout::Logging, Access::Exclusive);
    ASSERT_TRUE(writer.ok()) << writer.message();
    ASSERT_TRUE(writer->writeFunctions({"DCV", "NONE"}).ok());
    ASSERT_TRUE(writer->append(reading(1.0, NoSecondReading, 0)).ok());
    ASSERT_TRUE(writer->commit().ok());
    EXPECT_FALSE(exists(m_path + "-shm")); // the WAL index lives in the connection's memory

    Result<RecordDatabase> other = RecordDatabase::open(m_path);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.code(), ErrorCode::Engine);
    EXPECT_NE(other.message().find("locked"), std::string::npos) << other.message();

    ASSERT_TRUE(writer->close().ok());
    Result<RecordDatabase> after = RecordDatabase::open(m_path);
    ASSERT_TRUE(after.ok()) << after.message();
    EXPECT_EQ(*after->rowCount(), 1);
    EXPECT_EQ(**after->readFunctions(), (FunctionNames{"DCV", "NONE"}));
}

TEST_F(SqliteRecordTest, DestructorCommitsThePendingBatch) {
    {
        // The object leaves scope without close or commit. The raw count of 1 shows that
        // destruction committed the pending row.
        RecordDatabase db = createRecord();
        ASSERT_TRUE(db.append(reading(1.0, 2.0, 0)).ok());
    }
    EXPECT_EQ(queryInteger("SELECT count(*) FROM \"read\""), 1);
}

TEST_F(SqliteRecordTest, ZeroLengthTimeIsRefusedAndDropsTheBatch) {
    RecordDatabase db = createRecord();
    // The first row is committed. The second is pending when the empty-time reading is refused.
    // The refusal discards the whole pending batch, valid row included, so after the next commit
    // the count stays 1.
    ASSERT_TRUE(db.append(reading(1.0, 2.0, 0)).ok());
    ASSERT_TRUE(db.commit().ok());
    ASSERT_TRUE(db.append(reading(2.0, 2.0, 1)).ok());
    Status status = db.append(Reading{3.0, 3.0, ""});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.code(), ErrorCode::InvalidArgument);
    EXPECT_EQ(db.pendingRows(), 0u);
    ASSERT_TRUE(db.commit().ok());
    EXPECT_EQ(*db.rowCount(), 1);
}

TEST_F(SqliteRecordTest, EngineErrorDuringAppendIsObservableAndCommittedRowsStay) {
    RecordDatabase db = createRecord();
    // Three rows are committed before the trigger is installed, so they must survive the failure
    // below.
    const std::vector<Reading> first = {reading(1, 1, 0), reading(2, 2, 1), reading(3, 3, 2)};
    ASSERT_TRUE(db.appendAndCommit(first).ok());
    // Another connection makes every insert of a value above 100 fail, as a full disk would.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON \"read\" WHEN NEW.read_value > 100 "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");

    // Row 4 is pending when row 500 hits the trigger, and both are lost with the batch. Row 6 is
    // then committed alone, so the final count is 3 + 1 = 4.
    ASSERT_TRUE(db.append(reading(4, 4, 3)).ok());
    Status failed = db.append(reading(500, 5, 4));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.code(), ErrorCode::Engine);
    EXPECT_NE(failed.message().find("database or disk is full"), std::string::npos);
    EXPECT_NE(failed.message().find(m_path), std::string::npos);
    EXPECT_EQ(db.pendingRows(), 0u); // the batch with the failing row is gone
    EXPECT_EQ(*db.rowCount(), 3);    // the committed rows stay

    // The object stays usable.
    ASSERT_TRUE(db.append(reading(6, 6, 5)).ok());
    ASSERT_TRUE(db.commit().ok());
    ASSERT_TRUE(db.close().ok());
    EXPECT_EQ(queryInteger("SELECT count(*) FROM \"read\""), 4);
    // After a failed insert and a later commit, the engine's own integrity check still reports the
    // file as sound.
    EXPECT_EQ(queryText("PRAGMA integrity_check"), "ok");
}

// --- markers and exact values ---------------------------------------------------------------------

TEST_F(SqliteRecordTest, MarkersAndValuesRoundTripBitExactly) {
    EXPECT_EQ(bitsOf(NoSecondReading), 0x4480C570CB5C6A79ULL);
    EXPECT_EQ(bitsOf(OverloadReading), 0x47D29EAD3677AF6FULL);
    EXPECT_NE(NoSecondReading, 9.9E21);
    EXPECT_TRUE(isNoSecondReading(NoSecondReading));
    EXPECT_FALSE(isNoSecondReading(9.9E21));
    EXPECT_TRUE(isOverloadReading(9.9E37));

    // Hand-picked edge values: a denormal, the largest finite doubles, infinity, values near
    // 1e-25, and integers beyond 2^52 that must stay REAL and not be turned into integers.
    std::vector<Reading> rows = {
        {OverloadReading, NoSecondReading, "09:05:03:000"},
        {1.23456789012, NoSecondReading, "09:05:03:001"},
        {-4.8629999999999995, 0.25, "09:05:03:002"},
        {0.0, 0.0, "09:05:03:003"},
        {1e-25, -1e-25, "09:05:03:004"},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), "09:05:03:005"},
        {-std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(), "09:05:03:006"},
        {9.9E21, 123456.789, "09:05:03:007"},
        {4503599627370497.0, -9007199254740993.0, "09:05:03:008"}, // integers stored in REAL columns
    };
    // A fixed seed makes the 5000 rows identical on every run. Random 64-bit patterns cast to
    // double cover every sign and exponent. NaNs and both zeros are skipped (a == 0.0 also catches
    // -0.0), because the next test shows the engine does not keep them.
    std::mt19937_64 random(20240517);
    while (rows.size() < 5000) {
        const double a = std::bit_cast<double>(random());
        const double b = std::bit_cast<double>(random());
        if (std::isnan(a) || std::isnan(b) || a == 0.0 || b == 0.0)
            continue;
        rows.push_back({a, b, "10:00:00:000"});
    }
    RecordDatabase db = createRecord();
    ASSERT_TRUE(db.appendAndCommit(rows).ok());
    ASSERT_TRUE(db.close().ok());

    Result<RecordDatabase> reopened = RecordDatabase::open(m_path);
    ASSERT_TRUE(reopened.ok());
    // A count of -1 reads to the end, so all 5000 rows come back in their original order.
    Result<std::vector<Reading>> back = reopened->readReadings(0, -1);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), rows.size());
    // Values are compared by their bits, not by ==, so any change in sign or last bit is caught.
    // ASSERT stops at the first mismatch and reports its index.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(bitsOf((*back)[i].value), bitsOf(rows[i].value)) << i;
        ASSERT_EQ(bitsOf((*back)[i].second), bitsOf(rows[i].second)) << i;
        ASSERT_EQ((*back)[i].time, rows[i].time) << i;
    }
    EXPECT_TRUE(isNoSecondReading((*back)[0].second));
    EXPECT_TRUE(isOverloadReading((*back)[0].value));
}

TEST_F(SqliteRecordTest, SqliteLimitsOnNegativeZeroAndNaN) {
    // Documented limits of the engine: a REAL column keeps -0.0 as 0.0 and a NaN as NULL, which
    // reads back as NaN and is left out of counts and aggregates.
    RecordDatabase db = createRecord();
    // The first row has -0.0 as its value and NaN as its second reading; the second row holds
    // ordinary numbers.
    const std::vector<Reading> rows = {{-0.0, std::nan(""), "10:00:00:000"}, {2.0, 4.0, "10:00:00:001"}};
    ASSERT_TRUE(db.appendAndCommit(rows).ok());
    Result<std::vector<Reading>> back = db.readReadings(0, 10);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)[0].value, 0.0);
    EXPECT_TRUE(std::isnan((*back)[0].second));
    // The NaN is stored as NULL, so the Second count drops to 1 and its average is taken over the
    // single 4.0.
    EXPECT_EQ(*db.count(Column::Value), 2);
    EXPECT_EQ(*db.count(Column::Second), 1);
    EXPECT_EQ(db.statistics(Column::Second)->average, 4.0);
}

// --- reading --------------------------------------------------------------------------------------

class FilledRecordTest : public SqliteRecordTest {
protected:
    // 25000 rows span seven appendAndCommit batches of up to 4096: six full batches of 4096 make
    // 24576, and the last batch holds 424.
    static constexpr int kRows = 25000;

    void SetUp() override {
        SqliteRecordTest::SetUp();
        for (int i = 0; i < kRows; ++i) {
            // Every row whose i+1 is a multiple of 997 is an overload, 25 rows in all (25000 / 997
            // = 25.07). The others rise from -5.0 in steps of 0.001. Even rows have no second
            // reading, odd rows have i*0.5, and times advance by 100 ms.
            const double value = (i + 1) % 997 == 0 ? OverloadReading : i * 0.001 - 5.0;
            const double second = i % 2 == 0 ? NoSecondReading : i * 0.5;
            m_rows.push_back(reading(value, second, i * 100));
        }
        RecordDatabase db = createRecord();
        // A capture commits in batches.
        for (int first = 0; first < kRows; first += 4096) {
            // Both arguments are int, so std::min works on ints before the size is converted. The
            // last batch gets kRows - 24576 = 424.
            const std::size_t size = std::min(4096, kRows - first);
            ASSERT_TRUE(db.appendAndCommit(std::span(m_rows).subspan(first, size)).ok());
        }
        // The file is closed and opened again, so every test reads through a fresh connection with
        // nothing pending.
        ASSERT_TRUE(db.close().ok());
        Result<RecordDatabase> opened = RecordDatabase::open(m_path);
        ASSERT_TRUE(opened.ok());
        m_db = std::move(*opened);
    }

    std::vector<Reading> m_rows;
    RecordDatabase m_db;
};

TEST_F(FilledRecordTest, CountsAndAggregates) {
    EXPECT_EQ(*m_db.rowCount(), kRows);
    EXPECT_EQ(*m_db.count(Column::Value), kRows);
    EXPECT_EQ(*m_db.count(Column::Second), kRows);

    // The expected sums are built in row order, so the averages can be compared exactly rather
    // than within a tolerance.
    double sum = 0.0, sum2 = 0.0, max2 = -INFINITY, min2 = INFINITY;
    for (const Reading& r : m_rows) {
        sum += r.value;
        sum2 += r.second;
        max2 = std::max(max2, r.second);
        min2 = std::min(min2, r.second);
    }
    Result<RecordStatistics> stats = m_db.statistics();
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->value.count, kRows);
    EXPECT_EQ(stats->value.maximum, OverloadReading);
    // The minimum -5.0 is row 0's value; every overload is larger than any plain value.
    EXPECT_EQ(stats->value.minimum, -5.0);
    EXPECT_EQ(stats->value.average, sum / kRows); // summed in record order, as for Jet files
    EXPECT_EQ(stats->second.maximum, max2);       // the marker enters as the plain number it is
    EXPECT_EQ(bitsOf(stats->second.maximum), bitsOf(NoSecondReading));
    EXPECT_EQ(stats->second.minimum, min2);
    EXPECT_EQ(stats->second.average, sum2 / kRows);

    Result<ColumnStats> value = m_db.statistics(Column::Value);
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value->count, stats->value.count);
    EXPECT_EQ(value->maximum, stats->value.maximum);
    EXPECT_EQ(value->average, stats->value.average);
}

TEST_F(FilledRecordTest, EmptyRecordStatistics) {
    // A separate slot-9 file in the same folder gives an empty Capture record alongside the filled
    // one. On an empty record, average and maximum are 0.0, not NaN, and the reads return ok with
    // nothing in them.
    const std::string empty = recordFilePath(m_folder, 9);
    Result<RecordDatabase> db = RecordDatabase::create(empty, RecordLayout::Capture);
    ASSERT_TRUE(db.ok());
    Result<RecordStatistics> stats = db->statistics();
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->value.count, 0);
    EXPECT_EQ(stats->value.average, 0.0);
    EXPECT_EQ(stats->value.maximum, 0.0);
    EXPECT_EQ(*db->count(), 0);
    EXPECT_FALSE(db->readingAt(0)->has_value());
    EXPECT_TRUE(db->readReadings(0, 10000)->empty());
    EXPECT_TRUE(db->readColumn(Column::Value)->empty());
}

TEST_F(FilledRecordTest, ReadingAtAnOffsetAndPages) {
    EXPECT_EQ(**m_db.readingAt(0), m_rows[0]);
    EXPECT_EQ(**m_db.readingAt(12345), m_rows[12345]);
    EXPECT_EQ(**m_db.readingAt(kRows - 1), m_rows[kRows - 1]);
    // A position past the last row, or a negative one, is not an error: the Result is ok and holds
    // an empty optional.
    EXPECT_FALSE(m_db.readingAt(kRows)->has_value());
    EXPECT_FALSE(m_db.readingAt(-1)->has_value());

    // Pages of 10000: 1-10000, 10001-20000, 20001-25000.
    for (int page = 0; page < 3; ++page) {
        // Offsets 0, 10000 and 20000 with a count of 10000. The last page is short and stops at
        // row 24999, giving 5000 rows.
        Result<std::vector<Reading>> rows = m_db.readReadings(page * 10000, 10000);
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows->size(), page < 2 ? 10000u : 5000u);
        for (std::size_t i = 0; i < rows->size(); ++i)
            ASSERT_EQ((*rows)[i], m_rows[page * 10000 + i]);
    }
    // An offset equal to the row count gives an empty page, not an error.
    EXPECT_TRUE(m_db.readReadings(kRows, 10)->empty());
}

TEST_F(FilledRecordTest, ColumnsForThePlotter) {
    Result<std::vector<double>> all = m_db.readColumn(Column::Value);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i)
        ASSERT_EQ(bitsOf((*all)[i]), bitsOf(m_rows[i].value));

    // An offset of 10 and a count of 10 give zero-based rows 10 to 19. The marker bits in the
    // Second column survive this path too.
    Result<std::vector<double>> part = m_db.readColumn(Column::Second, 10, 10); // readings 11..20
    ASSERT_TRUE(part.ok());
    ASSERT_EQ(part->size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bitsOf((*part)[i]), bitsOf(m_rows[10 + i].second));
}

TEST_F(FilledRecordTest, ScansInOrderAndStopWhenAsked) {
    std::int64_t expected = 100;
    // Starting at 100, the callback sees indices 100 to 24999 in order with matching rows, so
    // expected ends at kRows.
    Status status = m_db.forEachReading(
        [&](std::int64_t index, const Reading& r) {
            EXPECT_EQ(index, expected);
            EXPECT_EQ(r, m_rows[index]);
            ++expected;
            return true;
        },
        100);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(expected, kRows);

    int visited = 0;
    // The scan stops as soon as the callback returns false. ++visited < 5 is false on the fifth
    // call, so exactly five rows are visited.
    ASSERT_TRUE(m_db.forEachReading([&](std::int64_t, const Reading&) { return ++visited < 5; }).ok());
    EXPECT_EQ(visited, 5);
}

TEST_F(FilledRecordTest, BandSearch) {
    // The high limit comes first and both limits are inclusive. The expected indices come from the
    // same test on m_rows, so every match and its order are checked.
    const double hi = 2.5, lo = -1.0;
    std::vector<std::int64_t> expected;
    for (int i = 0; i < kRows; ++i)
        if (m_rows[i].value <= hi && m_rows[i].value >= lo)
            expected.push_back(i);
    ASSERT_FALSE(expected.empty());

    std::vector<std::int64_t> found;
    ASSERT_TRUE(m_db.forEachReadingInBand(hi, lo,
                                          [&](std::int64_t index, const Reading& r) {
                                              EXPECT_EQ(r, m_rows[index]);
                                              found.push_back(index);
                                              return true;
                                          })
                    .ok());
    EXPECT_EQ(found, expected);

    // With a cap of 100, the first 100 matches come back in record order and limitReached is set.
    Result<BandMatches> limited = m_db.findInBand(hi, lo, 100);
    ASSERT_TRUE(limited.ok());
    EXPECT_EQ(limited->readings.size(), 100u);
    EXPECT_TRUE(limited->limitReached);
    EXPECT_EQ(limited->readings.front(), m_rows[expected.front()]);

    // A cap equal to the number of matches returns them all with limitReached false, so the flag
    // means more matches than the cap, not a cap that was met.
    Result<BandMatches> exact = m_db.findInBand(hi, lo, expected.size());
    EXPECT_EQ(exact->readings.size(), expected.size());
    EXPECT_FALSE(exact->limitReached);

    // Overloads only with a HI limit at or above 9.9E37; crossed limits match nothing.
    EXPECT_EQ(m_db.findInBand(OverloadReading, OverloadReading, 10000)->readings.size(), 25u);
    EXPECT_TRUE(m_db.findInBand(-1.0, 2.5, 10000)->readings.empty());
    // In the two cases shown, 1e-20 becomes 0.0 and 2.5 stays 2.5.
    EXPECT_EQ(bandLimitAsFormatted(1e-20), 0.0);
    EXPECT_EQ(bandLimitAsFormatted(2.5), 2.5);
}

// The bytes this process has read from files so far (the kernel's count of read and pread).
std::int64_t BytesReadFromFiles() {
    // Reads the rchar line of the Linux /proc file; it returns -1 where that line is missing. The
    // count also includes this small read of the proc file, which is negligible against a tenth of
    // the record.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST_F(FilledRecordTest, AReadOfNoReadingsLeavesLaterReadsAtAPositionOnTheRowids) {
    // A read of no readings learns nothing of the rowids; the whole column read after it learns
    // that they are dense, so a read near the end goes to its rows through the rowid b-tree
    // instead of stepping over every row before them.
    const std::int64_t fileBytes = static_cast<std::int64_t>(readFileBytes(m_path).size());
    Result<std::vector<double>> none = m_db.readColumn(Column::Value, 0, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    ASSERT_EQ(m_db.readColumn(Column::Value)->size(), static_cast<std::size_t>(kRows));
    // Bytes are counted only around the read of the last 10 rows. That read must touch less than a
    // tenth of the file, which rules out stepping through all the rows before it.
    const std::int64_t before = BytesReadFromFiles();
    ASSERT_GE(before, 0) << "no /proc/self/io";
    Result<std::vector<double>> tail = m_db.readColumn(Column::Value, kRows - 10, 10);
    const std::int64_t read = BytesReadFromFiles() - before;
    ASSERT_TRUE(tail.ok());
    ASSERT_EQ(tail->size(), 10u);
    EXPECT_EQ(tail->back(), m_rows.back().value);
    EXPECT_LT(read, fileBytes / 10) << "of a file of " << fileBytes << " bytes";
}

TEST_F(FilledRecordTest, RowsWithGapsInTheirRowidsStillReadByPosition) {
    // The fixture's connection is released before another connection deletes rows from the same
    // file.
    m_db = RecordDatabase();
    // A file changed by another tool: rows removed in the middle.
    execute("DELETE FROM \"read\" WHERE rowid IN (2, 3, 5000)");
    std::vector<Reading> rows = m_rows;
    rows.erase(rows.begin() + 4999);
    rows.erase(rows.begin() + 1, rows.begin() + 3);
    Result<RecordDatabase> db = RecordDatabase::open(m_path);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(*db->rowCount(), kRows - 3);
    // Positions count the remaining rows, so position 1 is now the original row 3 and position
    // 20000 is the original row 20003.
    EXPECT_EQ(**db->readingAt(1), rows[1]);
    EXPECT_EQ(**db->readingAt(20000), rows[20000]);
    // This page crosses the gap left by the original row 4999.
    Result<std::vector<Reading>> page = db->readReadings(4990, 20);
    ASSERT_TRUE(page.ok());
    for (std::size_t i = 0; i < page->size(); ++i)
        EXPECT_EQ((*page)[i], rows[4990 + i]);
    std::vector<std::int64_t> found;
    // The band from -5.0 to -4.9 covers the first rows, where two deletions shift positions. The
    // indices reported must be positions, not rowids.
    ASSERT_TRUE(db->forEachReadingInBand(-4.9, -5.0, [&](std::int64_t index, const Reading& r) {
                      EXPECT_EQ(r, rows[index]);
                      found.push_back(index);
                      return true;
                  }).ok());
    EXPECT_FALSE(found.empty());
    // The same when a whole-column read came first: it checks the rowids on its way.
    {
        // A new object whose first read is the whole column must still produce the shifted
        // positions on its later page read.
        Result<RecordDatabase> again = RecordDatabase::open(m_path);
        ASSERT_TRUE(again.ok());
        Result<std::vector<double>> column = again->readColumn(Column::Value);
        ASSERT_TRUE(column.ok());
        ASSERT_EQ(column->size(), rows.size());
        EXPECT_EQ((*column)[4998], rows[4998].value);
        Result<std::vector<Reading>> later = again->readReadings(4990, 20);
        ASSERT_TRUE(later.ok());
        ASSERT_EQ(later->size(), 20u);
        for (std::size_t i = 0; i < later->size(); ++i)
            EXPECT_EQ((*later)[i], rows[4990 + i]);
    }
    // Appending after the gaps keeps the order.
    const Reading last = reading(42.0, 43.0, 1);
    // The new row takes the last position, 25000 - 3 = 24997, after every surviving row.
    ASSERT_TRUE(db->appendAndCommit(std::span(&last, 1)).ok());
    EXPECT_EQ(**db->readingAt(kRows - 3), last);
}

} // namespace

} // namespace sqlite_records_tests
