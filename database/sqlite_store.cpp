// The program's own record files: SQLite databases under the slot names.
//
// Every statement is a constant text; values are bound. Readings go into explicit transactions
// (BEGIN IMMEDIATE ... COMMIT), so in WAL mode a commit has put its frames into the -wal file
// before it returns and a killed process loses only the batch it had not committed.
#include "database/record_store.h"

#include "database/record_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace recorddb {
namespace {

constexpr double kNullNumber = std::numeric_limits<double>::quiet_NaN();
constexpr int kBusyTimeoutMs = 1000;
constexpr int kSchemaVersion = 1;
// The most values a column read reserves ahead: 128 MiB of doubles.
constexpr std::int64_t kLargestReserve = std::int64_t(1) << 24;

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

Error engineError(const std::string& path, sqlite3* db, const std::string& action) {
    const char* text = db ? sqlite3_errmsg(db) : "out of memory";
    return Error{ErrorCode::Engine, "Record file " + quoted(path) + ": " + action + " failed: " + text};
}

// One prepared statement, finalized with its owner.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { reset(); }

    int prepare(sqlite3* db, const char* sql) {
        reset();
        return sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    void reset() {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

double columnNumber(sqlite3_stmt* stmt, int column) {
    // NULL reads as 0.0, so only a zero needs its type asked.
    const double value = sqlite3_column_double(stmt, column);
    return value == 0.0 && sqlite3_column_type(stmt, column) == SQLITE_NULL ? kNullNumber : value;
}

void columnText(sqlite3_stmt* stmt, int column, std::string& out) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    if (text)
        out.assign(reinterpret_cast<const char*>(text),
                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    else
        out.clear();
}

const char* columnName(Column column) {
    return column == Column::Value ? "read_value" : "read_value_2ND";
}

// ferrodesk_record_statistics(x [, y]): the running count, sum, maximum and minimum of one or two
// columns, returned as the bytes of std::array<StatsAccumulator, 2>. NULLs are left out.
using StatsPair = std::array<StatsAccumulator, 2>;

void statisticsStep(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto* sums = static_cast<StatsPair*>(sqlite3_aggregate_context(context, sizeof(StatsPair)));
    if (!sums)
        return;
    for (int i = 0; i < argc && i < 2; ++i) {
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            (*sums)[i].add(sqlite3_value_double(argv[i]));
    }
}

void statisticsFinal(sqlite3_context* context) {
    const auto* sums = static_cast<const StatsPair*>(sqlite3_aggregate_context(context, 0));
    const StatsPair none{};
    sqlite3_result_blob(context, sums ? sums : &none, sizeof(StatsPair), SQLITE_TRANSIENT);
}

// Rows per statement of a long append, and that statement: the reading insert with kRowsPerInsert
// rows of bound values.
constexpr std::size_t kRowsPerInsert = 50;

std::string manyRowsInsertText() {
    std::string sql = "INSERT INTO \"read\" (read_value, read_value_2ND, read_time) VALUES (?, ?, ?)";
    for (std::size_t i = 1; i < kRowsPerInsert; ++i)
        sql += ", (?, ?, ?)";
    return sql;
}

class SqliteStore final : public RecordDatabase::Store {
public:
    SqliteStore(std::string path, sqlite3* db, bool func2, bool readOnly)
        : Store(std::move(path)), m_db(db), m_func2(func2), m_readOnly(readOnly) {}
    ~SqliteStore() override { (void)close(); }

    RecordFormat format() const override { return RecordFormat::Sqlite; }
    bool hasFunc2Column() const override { return m_func2; }
    bool isReadOnly() const override { return m_readOnly; }

    Status close() override {
        if (!m_db)
            return {};
        Status status = commit();
        m_insert.reset();
        m_insertMany.reset();
        m_begin.reset();
        m_commit.reset();
        m_rollback.reset();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return status;
    }

    // --- the one-row tables ---------------------------------------------------------------------

    Result<std::optional<DateTime>> readDate() override {
        Statement stmt;
        if (stmt.prepare(m_db, "SELECT r_date FROM read_date ORDER BY rowid LIMIT 1") != SQLITE_OK)
            return fail("reading read_date");
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            return std::optional<DateTime>();
        if (rc != SQLITE_ROW)
            return fail("reading read_date");
        sqlite3_stmt* s = stmt.get();
        switch (sqlite3_column_type(s, 0)) {
        case SQLITE_NULL:
            return std::optional<DateTime>();
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const DateTime date = DateTime::fromOleDate(sqlite3_column_double(s, 0));
            if (date.isValid())
                return std::optional<DateTime>(date);
            break;
        }
        default: {
            std::string text;
            columnText(s, 0, text);
            DateTime date;
            if (date.parseIsoText(text))
                return std::optional<DateTime>(date);
            break;
        }
        }
        return Error{ErrorCode::Engine, "Record file " + quoted(path()) + ": r_date does not hold a date."};
    }

    Result<std::optional<FunctionNames>> readFunctions() override {
        Statement stmt;
        if (stmt.prepare(m_db, "SELECT r_function1, r_function2 FROM read_function ORDER BY rowid LIMIT 1") !=
            SQLITE_OK)
            return fail("reading read_function");
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            return std::optional<FunctionNames>();
        if (rc != SQLITE_ROW)
            return fail("reading read_function");
        FunctionNames names;
        columnText(stmt.get(), 0, names.primary);
        columnText(stmt.get(), 1, names.second);
        return std::optional<FunctionNames>(std::move(names));
    }

    Status writeDate(const DateTime& date, RowWrite mode) override {
        const std::string text = date.toIsoText();
        return writeOneRow("read_date", "SELECT rowid FROM read_date ORDER BY rowid LIMIT 1",
                           "UPDATE read_date SET r_date = ?1 WHERE rowid = ?3",
                           "INSERT INTO read_date (r_date) VALUES (?1)", text, std::string(), mode, {});
    }

    Status writeFunctions(const FunctionNames& names, RowWrite mode) override {
        return writeOneRow("read_function", "SELECT rowid FROM read_function ORDER BY rowid LIMIT 1",
                           "UPDATE read_function SET r_function1 = ?1, r_function2 = ?2 WHERE rowid = ?3",
                           "INSERT INTO read_function (r_function1, r_function2) VALUES (?1, ?2)",
                           names.primary, names.second, mode, {"r_function1", "r_function2"});
    }

    // --- appending ------------------------------------------------------------------------------

    Status append(std::span<const Reading> readings) override {
        if (readings.empty())
            return {};
        if (!m_insert &&
            m_insert.prepare(m_db, "INSERT INTO \"read\" (read_value, read_value_2ND, read_time) "
                                   "VALUES (?1, ?2, ?3)") != SQLITE_OK) {
            Error error = fail("preparing the reading insert");
            dropBatch();
            return error;
        }
        if (!m_inTransaction) {
            if (!run(m_begin, "BEGIN IMMEDIATE"))
                return fail("starting a batch of readings");
            m_inTransaction = true;
            m_pending = 0;
        }
        // A long run of rows goes in statements of kRowsPerInsert rows each, which take about half
        // the time per row of one statement per row.
        while (readings.size() >= kRowsPerInsert) {
            if (!m_insertMany && m_insertMany.prepare(m_db, manyRowsInsertText().c_str()) != SQLITE_OK) {
                Error error = fail("preparing the reading insert");
                dropBatch();
                return error;
            }
            sqlite3_stmt* many = m_insertMany.get();
            for (std::size_t i = 0; i < kRowsPerInsert; ++i) {
                const Reading& reading = readings[i];
                const int first = static_cast<int>(3 * i) + 1;
                sqlite3_bind_double(many, first, reading.value);
                sqlite3_bind_double(many, first + 1, reading.second);
                sqlite3_bind_text(many, first + 2, reading.time.data(), static_cast<int>(reading.time.size()),
                                  SQLITE_STATIC);
            }
            const int rc = sqlite3_step(many);
            sqlite3_reset(many);
            if (rc != SQLITE_DONE) {
                Error error = engineError(path(), m_db, "appending readings");
                dropBatch();
                return error;
            }
            m_pending += kRowsPerInsert;
            readings = readings.subspan(kRowsPerInsert);
        }
        sqlite3_stmt* stmt = m_insert.get();
        for (const Reading& reading : readings) {
            sqlite3_bind_double(stmt, 1, reading.value);
            sqlite3_bind_double(stmt, 2, reading.second);
            sqlite3_bind_text(stmt, 3, reading.time.data(), static_cast<int>(reading.time.size()),
                              SQLITE_STATIC);
            const int rc = sqlite3_step(stmt);
            sqlite3_reset(stmt);
            if (rc != SQLITE_DONE) {
                Error error = engineError(path(), m_db, "appending a reading");
                dropBatch();
                return error;
            }
            ++m_pending;
        }
        return {};
    }

    Status commit() override {
        if (!m_inTransaction)
            return {};
        if (!run(m_commit, "COMMIT")) {
            Error error = engineError(path(), m_db, "committing readings");
            dropBatch();
            return error;
        }
        m_inTransaction = false;
        m_pending = 0;
        return {};
    }

    Status rollback() override {
        dropBatch();
        return {};
    }

    std::size_t pendingRows() const override { return m_pending; }

    // --- reading --------------------------------------------------------------------------------

    Result<std::int64_t> count(Column column) override {
        return column == Column::Value ? singleInteger("SELECT count(read_value) FROM \"read\"")
                                       : singleInteger("SELECT count(read_value_2ND) FROM \"read\"");
    }

    Result<std::int64_t> rowCount() override { return singleInteger("SELECT count(*) FROM \"read\""); }

    // count, avg, max and min of both columns in one pass, through the aggregate function of this
    // file (one call per row instead of eight, with the same results as the SQL aggregates).
    Result<RecordStatistics> statistics() override {
        Result<std::array<StatsAccumulator, 2>> sums =
            accumulate("SELECT ferrodesk_record_statistics(read_value, read_value_2ND) FROM \"read\"");
        if (!sums)
            return sums.error();
        return RecordStatistics{(*sums)[0].finish(), (*sums)[1].finish()};
    }

    Result<ColumnStats> statistics(Column column) override {
        Result<std::array<StatsAccumulator, 2>> sums = accumulate(
            column == Column::Value ? "SELECT ferrodesk_record_statistics(read_value) FROM \"read\""
                                    : "SELECT ferrodesk_record_statistics(read_value_2ND) FROM \"read\"");
        if (!sums)
            return sums.error();
        return (*sums)[0].finish();
    }

    Result<std::vector<Reading>> readReadings(std::int64_t first, std::int64_t maxCount) override {
        std::vector<Reading> readings;
        if (maxCount > 0 && maxCount <= 1000000)
            readings.reserve(static_cast<std::size_t>(maxCount));
        Status status = scan(first, maxCount, [&](std::int64_t, const Reading& reading) {
            readings.push_back(reading);
            return true;
        });
        if (!status)
            return status;
        return readings;
    }

    Result<std::vector<double>> readColumn(Column column, std::int64_t first, std::int64_t maxCount,
                                           StatsAccumulator* other) override {
        const bool isDense = first > 0 && knownDense();
        std::vector<double> values;
        // The array is reserved whole, so that it never grows by doubling (which holds up to three
        // times the readings while it copies): a range takes its length, the whole column the span
        // of its rowids, which the two ends of the rowid b-tree give at once and which is the
        // number of rows for every file this program writes.
        std::optional<RowidSpan> span;
        if (maxCount > 0) {
            values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(maxCount, kLargestReserve)));
        } else if (first <= 0) {
            span = rowidSpan();
            if (!span)
                return fail("reading a column");
            if (span->first >= 1 && span->rows() > 0)
                values.reserve(
                    static_cast<std::size_t>(std::min<std::int64_t>(span->rows(), kLargestReserve)));
        }
        Statement stmt;
        const bool whole = first <= 0 && maxCount < 0;
        const Column otherColumn = column == Column::Value ? Column::Second : Column::Value;
        const std::string sql = std::string("SELECT ") + columnName(column) +
                                (other ? std::string(", ") + columnName(otherColumn) : std::string()) +
                                " FROM \"read\" " +
                                (whole     ? "ORDER BY rowid"
                                 : isDense ? "WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"
                                           : "ORDER BY rowid LIMIT ?2 OFFSET ?1");
        if (stmt.prepare(m_db, sql.c_str()) != SQLITE_OK)
            return fail("reading a column");
        if (!whole) {
            sqlite3_bind_int64(stmt.get(), 1, first < 0 ? 0 : first);
            sqlite3_bind_int64(stmt.get(), 2, maxCount < 0 ? -1 : maxCount);
        }
        sqlite3_stmt* s = stmt.get();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            values.push_back(columnNumber(s, 0));
            if (other)
                other->add(columnNumber(s, 1));
        }
        if (rc != SQLITE_DONE)
            return fail("reading a column");
        // A whole column whose rows fill the span of their rowids from 1 has them dense: the
        // check of later reads is then known without a pass of its own. A read that returned no
        // row (a zero-length read, an empty record) tells nothing: the record may be filled later.
        if (whole && span && !values.empty() && !m_dense)
            m_dense = span->first == 1 && static_cast<std::int64_t>(values.size()) == span->rows();
        if (values.capacity() > values.size() + values.size() / 4 + 1024)
            values.shrink_to_fit(); // rowids with gaps
        return values;
    }

    Status forEachReading(const RecordDatabase::ReadingVisitor& visitor, std::int64_t first) override {
        return scan(first, -1, visitor);
    }

    Status forEachReadingInBand(double hi, double lo,
                                const RecordDatabase::ReadingVisitor& visitor) override {
        if (!dense()) {
            // Positions cannot be taken from the rowids: filter a full scan here.
            return scan(0, -1, [&](std::int64_t index, const Reading& reading) {
                if (reading.value <= hi && reading.value >= lo)
                    return visitor(index, reading);
                return true;
            });
        }
        Statement stmt;
        if (stmt.prepare(m_db, "SELECT rowid, read_value, read_value_2ND, read_time FROM \"read\" "
                               "WHERE read_value <= ?1 AND read_value >= ?2 ORDER BY rowid") != SQLITE_OK)
            return fail("searching a band");
        sqlite3_bind_double(stmt.get(), 1, hi);
        sqlite3_bind_double(stmt.get(), 2, lo);
        return walk(stmt.get(), 0, true, visitor, "searching a band");
    }

private:
    Error fail(const std::string& action) const { return engineError(path(), m_db, action); }

    // Runs one of the cached transaction statements, preparing it on its first use.
    bool run(Statement& stmt, const char* sql) {
        if (!stmt && stmt.prepare(m_db, sql) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(stmt.get());
        sqlite3_reset(stmt.get());
        return rc == SQLITE_DONE;
    }

    void dropBatch() {
        if (m_db && !sqlite3_get_autocommit(m_db))
            run(m_rollback, "ROLLBACK");
        m_inTransaction = false;
        m_pending = 0;
    }

    Result<std::int64_t> singleInteger(const char* sql) {
        Statement stmt;
        if (stmt.prepare(m_db, sql) != SQLITE_OK || sqlite3_step(stmt.get()) != SQLITE_ROW)
            return fail("counting readings");
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt.get(), 0));
    }

    Result<std::array<StatsAccumulator, 2>> accumulate(const char* sql) {
        Statement stmt;
        if (stmt.prepare(m_db, sql) != SQLITE_OK || sqlite3_step(stmt.get()) != SQLITE_ROW)
            return fail("computing the statistics");
        std::array<StatsAccumulator, 2> sums{};
        if (sqlite3_column_bytes(stmt.get(), 0) == static_cast<int>(sizeof sums))
            std::memcpy(&sums, sqlite3_column_blob(stmt.get(), 0), sizeof sums);
        return sums;
    }

    // The smallest and the largest rowid of the table read (0 and -1 when it has no row): the two
    // ends of the rowid b-tree, found without a pass over the rows.
    struct RowidSpan {
        std::int64_t first = 0;
        std::int64_t last = -1;
        std::int64_t rows() const { return last - first + 1; }
    };
    std::optional<RowidSpan> rowidSpan() {
        Statement stmt;
        if (stmt.prepare(m_db,
                         "SELECT (SELECT min(rowid) FROM \"read\"), (SELECT max(rowid) FROM \"read\")") !=
                SQLITE_OK ||
            sqlite3_step(stmt.get()) != SQLITE_ROW)
            return std::nullopt;
        if (sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL)
            return RowidSpan{};
        return RowidSpan{sqlite3_column_int64(stmt.get(), 0), sqlite3_column_int64(stmt.get(), 1)};
    }

    // Whether the rowids are exactly 1..N, so that position i is rowid i + 1 and a read that starts
    // at a position reaches it through the rowid b-tree instead of by stepping over the rows before
    // it. True for every file this program writes (rows are only ever appended); appending keeps
    // it true.
    //
    // knownDense() is what this opening has learnt so far: a read of the whole column learns it on
    // its way. A read at a position that does not know it yet steps over the rows before the
    // position (LIMIT ... OFFSET, which decodes no row it passes over). That costs at most what the
    // check costs, which has to visit every page of the table, and a read at a position on a fresh
    // opening (a later page, a range, a reading) is most often the only read of that opening.
    bool knownDense() const { return m_dense.value_or(false); }

    // dense() makes the check where it is not known yet, for the band search, which takes the
    // positions of its matches from their rowids. One query of three parts that each take the
    // b-tree's shortest way: count(*) counts the cells of its pages without decoding a row, min and
    // max of the rowid as their own subqueries go to its two ends.
    bool dense() {
        if (!m_dense) {
            Statement stmt;
            bool isDense = false;
            if (stmt.prepare(m_db,
                             "SELECT (SELECT count(*) FROM \"read\"), (SELECT min(rowid) FROM \"read\"), "
                             "(SELECT max(rowid) FROM \"read\")") == SQLITE_OK &&
                sqlite3_step(stmt.get()) == SQLITE_ROW) {
                const sqlite3_int64 rows = sqlite3_column_int64(stmt.get(), 0);
                isDense = rows == 0 || (sqlite3_column_int64(stmt.get(), 1) == 1 &&
                                        sqlite3_column_int64(stmt.get(), 2) == rows);
            }
            m_dense = isDense;
        }
        return *m_dense;
    }

    Status scan(std::int64_t first, std::int64_t maxCount, const RecordDatabase::ReadingVisitor& visitor) {
        if (first < 0)
            first = 0;
        const bool isDense = first > 0 && knownDense(); // as in readColumn
        Statement stmt;
        const char* sql = isDense ? "SELECT rowid, read_value, read_value_2ND, read_time FROM \"read\" "
                                    "WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"
                                  : "SELECT rowid, read_value, read_value_2ND, read_time FROM \"read\" "
                                    "ORDER BY rowid LIMIT ?2 OFFSET ?1";
        if (stmt.prepare(m_db, sql) != SQLITE_OK)
            return fail("reading readings");
        sqlite3_bind_int64(stmt.get(), 1, first);
        sqlite3_bind_int64(stmt.get(), 2, maxCount < 0 ? -1 : maxCount);
        return walk(stmt.get(), first, isDense, visitor, "reading readings");
    }

    Status walk(sqlite3_stmt* stmt, std::int64_t first, bool positionsFromRowid,
                const RecordDatabase::ReadingVisitor& visitor, const char* action) {
        Reading reading;
        std::int64_t index = first;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            reading.value = columnNumber(stmt, 1);
            reading.second = columnNumber(stmt, 2);
            columnText(stmt, 3, reading.time);
            const std::int64_t position = positionsFromRowid ? sqlite3_column_int64(stmt, 0) - 1 : index;
            ++index;
            if (!visitor(position, reading))
                return {};
        }
        if (rc != SQLITE_DONE)
            return fail(action);
        return {};
    }

    // Edits the first row of a one-row table or adds it, as mode says, in a transaction of its own.
    // textFields names the fields that, as in Jet, refuse a zero-length text when they are written.
    Status writeOneRow(const char* table, const char* findSql, const char* updateSql, const char* insertSql,
                       const std::string& first, const std::string& second, RowWrite mode,
                       std::initializer_list<const char*> textFields) {
        if (Status status = commit(); !status)
            return status;
        const std::string action = std::string("writing ") + table;
        if (!run(m_begin, "BEGIN IMMEDIATE"))
            return fail(action);
        m_inTransaction = true;
        auto abandon = [&](Error error) -> Status {
            dropBatch();
            return error;
        };

        Statement find;
        if (find.prepare(m_db, findSql) != SQLITE_OK)
            return abandon(fail(action));
        const int found = sqlite3_step(find.get());
        if (found != SQLITE_ROW && found != SQLITE_DONE)
            return abandon(fail(action));
        const bool hasRow = found == SQLITE_ROW;
        const sqlite3_int64 rowid = hasRow ? sqlite3_column_int64(find.get(), 0) : 0;
        find.reset();

        const char* sql = nullptr;
        if (hasRow && mode != RowWrite::AddIfMissing)
            sql = updateSql;
        else if (!hasRow && mode == RowWrite::EditExisting)
            return abandon(Error{ErrorCode::NoCurrentRecord,
                                 "Record file " + quoted(path()) + ": No current record in " + table + "."});
        else if (!hasRow)
            sql = insertSql;

        if (sql) {
            std::size_t field = 0;
            for (const char* name : textFields) {
                if ((field++ == 0 ? first : second).empty())
                    return abandon(
                        Error{ErrorCode::InvalidArgument,
                              std::string("Field '") + name + "' cannot be a zero-length string."});
            }
            Statement write;
            if (write.prepare(m_db, sql) != SQLITE_OK)
                return abandon(fail(action));
            sqlite3_bind_text(write.get(), 1, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
            if (sqlite3_bind_parameter_count(write.get()) >= 2)
                sqlite3_bind_text(write.get(), 2, second.data(), static_cast<int>(second.size()),
                                  SQLITE_STATIC);
            if (sqlite3_bind_parameter_count(write.get()) >= 3)
                sqlite3_bind_int64(write.get(), 3, rowid);
            if (sqlite3_step(write.get()) != SQLITE_DONE)
                return abandon(fail(action));
        }
        return commit();
    }

    sqlite3* m_db = nullptr;
    bool m_func2 = false;
    bool m_readOnly = false;
    bool m_inTransaction = false;
    std::size_t m_pending = 0;
    std::optional<bool> m_dense;
    Statement m_insert;
    Statement m_insertMany; // kRowsPerInsert rows
    Statement m_begin;
    Statement m_commit;
    Statement m_rollback;
};

Error closeWith(sqlite3* db, Error error) {
    sqlite3_close_v2(db);
    return error;
}

} // namespace

namespace {

bool writable(const char* path) {
    return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// The first read of a record failed. A read-only opening beside the -journal of a write that was
// cut off cannot undo that write, which SQLite must do before anything is read: said in a
// reader's words, since the engine's own speak of writing.
Error firstReadError(const std::string& path, sqlite3* db) {
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
        return Error{ErrorCode::Engine,
                     "Record file " + quoted(path) +
                         " cannot be read here: a write into it was cut off, and its journal file must undo "
                         "that write first, which needs a folder this user can write."};
    return engineError(path, db, "opening");
}

// The VFS of a read-only opening of a record whose -wal file has no -shm file beside it, in a
// folder that cannot take one: what a writer with exclusive locking leaves when it is killed (it
// kept the WAL index in its own memory). SQLite reads such a record only in exclusive locking
// mode, which keeps the WAL index in the connection's memory too; but that mode asks for the
// exclusive lock on the file as it opens the WAL, and a file opened read-only cannot take a write
// lock. This VFS is the unix one with that single difference: on the record file, the exclusive
// lock is reported taken while the file keeps the shared lock it already holds, a real lock kept
// until the connection closes. Every writer of this program asks for the exclusive lock and so
// waits until the reading is done; nothing is written through the read-only connection.
constexpr char kReadOnlyWalVfs[] = "ferrodesk-readonly-wal";

sqlite3_vfs* g_unixVfs = nullptr;
sqlite3_vfs g_readOnlyWalVfs;
std::once_flag g_fileMethodsOnce;
const sqlite3_io_methods* g_unixFileMethods = nullptr;
sqlite3_io_methods g_readOnlyWalFileMethods;

int lockForReading(sqlite3_file* file, int level) {
    if (level == SQLITE_LOCK_EXCLUSIVE)
        return SQLITE_OK;
    return g_unixFileMethods->xLock(file, level);
}

int openForReading(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    const int rc = g_unixVfs->xOpen(g_unixVfs, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_MAIN_DB) || !file->pMethods)
        return rc;
    // The unix VFS gives all its files one method table; this VFS's table is that one with the
    // lock above.
    std::call_once(g_fileMethodsOnce, [file] {
        g_unixFileMethods = file->pMethods;
        g_readOnlyWalFileMethods = *file->pMethods;
        g_readOnlyWalFileMethods.xLock = lockForReading;
    });
    if (!(flags & SQLITE_OPEN_READONLY) || file->pMethods != g_unixFileMethods) {
        file->pMethods->xClose(file);
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    file->pMethods = &g_readOnlyWalFileMethods;
    return SQLITE_OK;
}

// Registers the VFS once; false when there is no unix VFS to build it on.
bool registerReadOnlyWalVfs() {
    static const bool registered = [] {
        g_unixVfs = sqlite3_vfs_find("unix");
        if (!g_unixVfs)
            return false;
        g_readOnlyWalVfs = *g_unixVfs;
        g_readOnlyWalVfs.pNext = nullptr;
        g_readOnlyWalVfs.zName = kReadOnlyWalVfs;
        g_readOnlyWalVfs.xOpen = openForReading;
        return sqlite3_vfs_register(&g_readOnlyWalVfs, 0) == SQLITE_OK;
    }();
    return registered;
}

bool fileHasBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// A path as a file: URI, every byte but the unreserved ones and '/' percent-encoded, so that no
// character of a folder or file name reads as a URI parameter.
std::string fileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace

Result<std::unique_ptr<RecordDatabase::Store>> openSqliteStore(const std::string& path, Access access) {
    sqlite3* db = nullptr;
    // A record that cannot be written (the file, or its folder, is read-only for this process) is
    // opened to be read only. WAL reading needs the -shm file beside the record: where the folder
    // cannot take it, the file is read as immutable, which is sound because no writer can work on
    // it either. A -journal file with something in it (a writer in the rollback journal mode,
    // killed inside a transaction) means the file may hold pages of a write that never committed,
    // which only the journal can undo: the plain read-only opening then refuses the record. A
    // -wal file left there holds committed rows that an immutable read would pass over: with its
    // -shm file the plain read-only opening reads them; without one (a writer with exclusive
    // locking, killed) the record is read in exclusive locking mode through the VFS above, with
    // the WAL index in the connection's memory.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const bool folderWritable = writable(folder.empty() ? "." : folder.c_str());
    const bool readOnly = !folderWritable || !writable(path.c_str());
    const bool walWithoutIndex = !folderWritable && !fileHasBytes(path + "-journal") &&
                                 fileExists(path + "-wal") && !fileExists(path + "-shm");
    int rc;
    if (!readOnly) {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    } else if (walWithoutIndex) {
        if (!registerReadOnlyWalVfs())
            return Error{ErrorCode::Engine, "Record file " + quoted(path) +
                                                ": opening failed: SQLite has no unix VFS to read it with."};
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, kReadOnlyWalVfs);
    } else if (folderWritable || fileExists(path + "-wal") || fileHasBytes(path + "-journal")) {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        rc = sqlite3_open_v2((fileUri(path) + "?immutable=1").c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK)
        return closeWith(db, engineError(path, db, "opening"));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Exclusive locking is set before the first access, so that the WAL index lives in the
    // connection's memory and no lock is taken or released per transaction. The reading of a -wal
    // file without its index does not try to checkpoint it at its close.
    if (((access == Access::Exclusive && !readOnly) || walWithoutIndex) &&
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return closeWith(db, engineError(path, db, "opening"));
    if (walWithoutIndex && sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) != SQLITE_OK)
        return closeWith(db, engineError(path, db, "opening"));

    // A record file has the three tables (checked before anything could write to the file); note
    // whether read has read_func2.
    bool tables[3] = {false, false, false};
    bool func2 = false;
    {
        Statement stmt;
        if (stmt.prepare(db, "SELECT lower(name) FROM sqlite_master WHERE type = 'table'") != SQLITE_OK)
            return closeWith(db, firstReadError(path, db));
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
            if (!name)
                continue;
            tables[0] |= std::strcmp(name, "read") == 0;
            tables[1] |= std::strcmp(name, "read_date") == 0;
            tables[2] |= std::strcmp(name, "read_function") == 0;
        }
        if (rc != SQLITE_DONE)
            return closeWith(db, firstReadError(path, db));
        if (tables[0]) {
            if (stmt.prepare(db,
                             "SELECT 1 FROM pragma_table_info('read') WHERE lower(name) = 'read_func2'") !=
                SQLITE_OK)
                return closeWith(db, engineError(path, db, "opening"));
            rc = sqlite3_step(stmt.get());
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return closeWith(db, engineError(path, db, "opening"));
            func2 = rc == SQLITE_ROW;
        }
    }
    static const char* const names[3] = {"read", "read_date", "read_function"};
    for (int i = 0; i < 3; ++i) {
        if (!tables[i])
            return closeWith(db, Error{ErrorCode::Engine, "Record file " + quoted(path) +
                                                              " is not a record database: it has no table " +
                                                              names[i] + "."});
    }

    // journal_mode is kept in the file; a file system without shared memory keeps the rollback
    // journal, which is as safe against a killed process.
    if (!readOnly && (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
                      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK))
        return closeWith(db, engineError(path, db, "opening"));
    // Readers go through the file once in order (a column, the rows, a page), so a page is seldom
    // asked for twice: their page cache is kept small, which keeps the heap a read takes close to
    // the values it returns. (Mapping the file into memory instead was measured: fresh openings,
    // which every dialog operation makes, read no faster through page faults than through reads,
    // and a mapped file that goes away under the reader ends the process instead of the read.)
    if (access == Access::Shared &&
        sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr) != SQLITE_OK)
        return closeWith(db, engineError(path, db, "opening"));
    if (sqlite3_create_function_v2(db, "ferrodesk_record_statistics", -1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, nullptr,
                                   statisticsStep, statisticsFinal, nullptr) != SQLITE_OK)
        return closeWith(db, engineError(path, db, "opening"));
    return std::unique_ptr<RecordDatabase::Store>(new SqliteStore(path, db, func2, readOnly));
}

namespace {

void removeQuietly(const std::string& path) {
    std::remove(path.c_str());
}

void removeCompanions(const std::string& path) {
    removeQuietly(path + "-wal");
    removeQuietly(path + "-shm");
    removeQuietly(path + "-journal");
}

} // namespace

Result<std::unique_ptr<RecordDatabase::Store>> createSqliteStore(const std::string& path, RecordLayout layout,
                                                                 Access access) {
    if (fileExists(path))
        return Error{ErrorCode::FileExists, "Record file " + quoted(path) + " already exists."};

    // Build the file beside its final name and rename it into place, so that a file under a slot
    // name always has its tables, even after a crash in the middle of the creation.
    const std::string building = path + ".creating";
    removeQuietly(building);
    removeCompanions(building);
    // The empty file is made here, not by the engine, so that a refusal is known by its cause: the
    // engine retries a refused creation read-only and keeps only that retry's error, and a check of
    // the folder's permissions beforehand can pass where the creation is refused (a read-only file
    // system, a server that maps root to nobody, a security module). A folder this process may not
    // write into is named as the reason; any other failure is left to the engine's words.
    const int created = ::open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created >= 0) {
        ::close(created);
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        return Error{ErrorCode::FolderNotWritable,
                     "The record folder " + quoted(folder.empty() ? "." : folder) +
                         " cannot be written, so record file " + quoted(path) + " could not be created."};
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(building.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        Error error = engineError(path, db, "creating");
        sqlite3_close_v2(db);
        removeQuietly(building);
        return error;
    }
    const std::string schema = std::string("BEGIN;"
                                           "CREATE TABLE \"read\" (read_value DOUBLE, read_value_2ND DOUBLE, "
                                           "read_time TEXT, read_func TEXT") +
                               (layout == RecordLayout::Logging ? ", read_func2 TEXT" : "") +
                               ");"
                               "CREATE TABLE read_date (r_date DATE);"
                               "CREATE TABLE read_function (r_function1 TEXT, r_function2 TEXT);"
                               "PRAGMA user_version=" +
                               std::to_string(kSchemaVersion) +
                               ";"
                               "COMMIT;"
                               "PRAGMA journal_mode=WAL;";
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Error error = engineError(path, db, "creating");
        sqlite3_close_v2(db);
        removeQuietly(building);
        removeCompanions(building);
        return error;
    }
    sqlite3_close_v2(db);

    // Journal files under the final name can only be left over from a file deleted by hand; they
    // must not be applied to the new file.
    removeCompanions(path);
    if (renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        bool renamed = false;
        if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
            // The file system cannot refuse to replace: test, then rename.
            renamed = !fileExists(path) && std::rename(building.c_str(), path.c_str()) == 0;
        }
        if (!renamed) {
            removeQuietly(building);
            removeCompanions(building);
            if (error == EEXIST || fileExists(path))
                return Error{ErrorCode::FileExists, "Record file " + quoted(path) + " already exists."};
            return Error{ErrorCode::Io,
                         "Record file " + quoted(path) + " could not be created: " + std::strerror(error)};
        }
    }
    return openSqliteStore(path, access);
}

} // namespace recorddb
