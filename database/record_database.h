// RecordDatabase: one record file of a slot, open for the length of an operation (for logging,
// from Start Reading to Stop Reading).
//
// Files written by this program are SQLite databases under the slot names ("Record 3.mdb" is an
// SQLite file) with the record tables
//   read          (read_value DOUBLE, read_value_2ND DOUBLE, read_time TEXT, read_func TEXT
//                  [, read_func2 TEXT only in files made by the logging])
//   read_date     (r_date DATE)               one row
//   read_function (r_function1 TEXT, r_function2 TEXT)  one row
// in WAL journal mode with synchronous NORMAL. Readings are appended in transactions: append()
// adds rows to the open batch and commit() makes the batch durable, so a crash or a SIGKILL loses
// at most the uncommitted batch and never damages the file. Every statement binds its values; no
// text of a user or an instrument is ever part of SQL text. Rows are read in the order they were
// appended. Doubles come back bit for bit (the markers included), with two limits of SQLite's REAL
// columns: -0.0 comes back as 0.0, and a NaN is stored as NULL (read back as NaN, left out of
// counts and aggregates, as any NULL).
//
// Genuine Jet (Access 2000) files, recognised by their magic, are read through libmdb: date and
// function rows, readings (doubles taken from their stored 8 bytes, not through text) and
// aggregates computed here. Every write into a Jet file is refused with ErrorCode::ReadOnlyJet
// before anything is touched; the file is opened read-only.
//
// A file of this program that this process cannot write (a read-only file or folder) is opened
// to be read only, for listing, viewing and plotting; every write into it is refused with
// ErrorCode::ReadOnlyFile the same way.
//
// Errors are returned (Status, Result), never thrown. One object is used by one thread at a time.
//
// How the record operations map onto it (folder from enterWorkingFolder(), paths from record_files.h):
// - logging start (PrepareRecord): openOrCreate(path, RecordLayout::Logging, Access::Exclusive),
//   writeDate(localDateTimeNow()), writeFunctions({f1, f2}); each tick append() the slot's row and
//   commit(); Stop Reading close(). A failed append/commit leaves the committed rows in the file:
//   the caller stops reading, then shows the error's message.
// - logging's record check (OpenRecord): open(path), readFunctions(), close().
// - Multiple Readings: for an existing slot open(path, Access::Exclusive), checkWritable() and
//   readFunctions() before anything is written; once the functions are accepted, writeDate(now,
//   RowWrite::EditExisting), or for a new slot create(path, RecordLayout::Capture,
//   Access::Exclusive) and writeDate(now, RowWrite::AddIfMissing); writeFunctions({f1, f2},
//   RowWrite::AddIfMissing); the readings through a BatchWriter (batch_writer.h), which commits
//   every 1,000 rows or 250 ms and at the end.
// - record lists: inspectSlot(); record viewer: readColumnWithOtherStatistics(Column::Value),
//   readReadings(page * 10000, 10000),
//   findInBand(hi, lo, 10000), count() and forEachReading() for the CSV export; plotter: count(),
//   readColumn(), readingAt() and readDate() for the cursor.
#pragma once

#include "database/reading_markers.h"
#include "database/record_types.h"
#include "database/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace recorddb {

enum class RecordFormat {
    Sqlite, // written by this program
    Jet,    // a genuine Access file: read-only
};

// Which writer creates the file: the logging start adds the column read_func2 to the table read,
// the Multiple Readings capture does not. Readers work with both.
enum class RecordLayout {
    Capture,
    Logging,
};

// Who else may use a file while a RecordDatabase has it open (SQLite files; a Jet file is always
// opened shared and read-only).
enum class Access {
    // Other connections, in this process or another, may read and write the file at the same time;
    // each sees the rows committed so far.
    Shared,
    // The object holds the file alone from its opening to its close: another opening of the file
    // fails with ErrorCode::Engine ("database is locked") until then. Commits take about half the
    // time of Shared ones (no lock calls per transaction, no shared-memory index). For the writers,
    // which hold a record for a whole logging run or capture while no dialog reads it.
    Exclusive,
};

// How a write into one of the one-row tables read_date and read_function goes.
enum class RowWrite {
    EditOrAdd,    // edit the first row when the table has one, else add it (the logging start)
    EditExisting, // edit the first row; ErrorCode::NoCurrentRecord when there is none
    AddIfMissing, // add the row when the table has none, leave an existing row unchanged
};

// Result of a band search with a match limit.
struct BandMatches {
    std::vector<Reading> readings; // the first matches, in the record's order
    bool limitReached = false;     // true when there were more matches than the limit
};

class RecordDatabase {
public:
    // Visitor of the scans: the reading's zero-based position in the record and the reading;
    // returns false to stop the scan. It must not use the same RecordDatabase.
    using ReadingVisitor = std::function<bool(std::int64_t index, const Reading& reading)>;

    RecordDatabase(); // not open
    RecordDatabase(RecordDatabase&&) noexcept;
    RecordDatabase& operator=(RecordDatabase&&) noexcept;
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;
    // Commits the open batch and closes; an error is lost here, so writers call close() themselves.
    ~RecordDatabase();

    // Opens an existing record file, SQLite or Jet by its content. FileNotFound when it is absent;
    // Engine or JetRead when it is not a readable record database.
    static Result<RecordDatabase> open(const std::string& path, Access access = Access::Shared);
    // Creates a new SQLite record file with the three empty tables and opens it. The file appears
    // under its name only complete (it is built beside it and renamed into place). FileExists when
    // the path exists; FolderNotWritable when this process may not write into its folder.
    static Result<RecordDatabase> create(const std::string& path, RecordLayout layout,
                                         Access access = Access::Shared);
    // open() when the file exists, otherwise create().
    static Result<RecordDatabase> openOrCreate(const std::string& path, RecordLayout layout,
                                               Access access = Access::Shared);

    bool isOpen() const;
    RecordFormat format() const;
    // Whether every write is refused: a genuine Jet file, or a file of this program that this
    // process cannot write (the file or its folder is read-only), which is opened to be read only.
    bool isReadOnly() const;
    const std::string& path() const;
    bool hasFunc2Column() const; // whether the table read has read_func2
    // Success for a file this program writes; for a genuine Jet file ErrorCode::ReadOnlyJet, for a
    // file that cannot be written ErrorCode::ReadOnlyFile, with the refusal every write would give.
    // A writer asks before it changes anything.
    Status checkWritable() const;

    // Commits the open batch, then closes the file. The object is closed afterwards even when the
    // commit failed (its rows are then lost; committed rows stay).
    Status close();

    // --- the one-row tables ---------------------------------------------------------------------
    // The first row's r_date; none when the table has no row or the field is NULL.
    Result<std::optional<DateTime>> readDate();
    // Writes r_date (the date must be valid). Commits an open batch first; the write is committed
    // at once.
    Status writeDate(const DateTime& date, RowWrite mode = RowWrite::EditOrAdd);
    // The first row of read_function; none when the table has no row.
    Result<std::optional<FunctionNames>> readFunctions();
    // Writes both names. As with Jet, a zero-length name is refused (InvalidArgument) when it is to
    // be written, and nothing is changed. Commits an open batch first; the write is committed at once.
    Status writeFunctions(const FunctionNames& names, RowWrite mode = RowWrite::EditOrAdd);

    // --- appending readings ---------------------------------------------------------------------
    // Adds the rows to the open batch, opening one when there is none; nothing is durable before
    // commit(). A zero-length time text is refused (InvalidArgument). On any error the open batch
    // is rolled back: its rows are lost, the committed rows stay, and the file stays sound.
    Status append(const Reading& reading);
    Status append(std::span<const Reading> readings);
    // Commits the open batch (nothing to do without one). On an error the batch is rolled back.
    Status commit();
    // Drops the open batch.
    Status rollback();
    // append() then commit(): one transaction.
    Status appendAndCommit(std::span<const Reading> readings);
    // Rows appended and not yet committed.
    std::size_t pendingRows() const;

    // --- reading the table read -----------------------------------------------------------------
    // count(column): the number of non-NULL values of a reading column.
    Result<std::int64_t> count(Column column = Column::Value);
    // The number of rows.
    Result<std::int64_t> rowCount();
    // count, avg, max, min of one column, or of both columns in one pass.
    Result<ColumnStats> statistics(Column column);
    Result<RecordStatistics> statistics();
    // The reading at a zero-based position; none past the last row.
    Result<std::optional<Reading>> readingAt(std::int64_t index);
    // Up to maxCount readings from position first (a page of the viewer's grid).
    Result<std::vector<Reading>> readReadings(std::int64_t first, std::int64_t maxCount);
    // Up to maxCount values of one column from position first (the plotter); maxCount < 0: all.
    Result<std::vector<double>> readColumn(Column column, std::int64_t first = 0, std::int64_t maxCount = -1);
    // Every value of one column, with count, avg, max and min of the other column taken in the
    // same pass over the rows (the record viewer's choice of a record).
    Result<ColumnWithStatistics> readColumnWithOtherStatistics(Column column);
    // Every reading from position first on, in order, until the visitor returns false.
    Status forEachReading(const ReadingVisitor& visitor, std::int64_t first = 0);
    // The band search: every reading with lo <= read_value <= hi, in the record's order, until the
    // visitor returns false. The limits are taken as given (the viewer's "%.16f" texts are its own
    // formatting; bandLimitAsFormatted reproduces their rounding).
    Status forEachReadingInBand(double hi, double lo, const ReadingVisitor& visitor);
    // The band search with a match limit: at most maxMatches readings, limitReached when more match.
    Result<BandMatches> findInBand(double hi, double lo, std::size_t maxMatches);

    class Store; // the engine behind the object (SQLite or libmdb), private to database/

private:
    explicit RecordDatabase(std::unique_ptr<Store> store);
    Status refuseWrite(const char* what) const;

    std::unique_ptr<Store> m_store;
};

// A band limit as the viewer's SQL text "%.16f" rounds it (the value formatted with 16 decimals
// and read back), for callers that want the original statement's exact limits.
double bandLimitAsFormatted(double limit);

} // namespace recorddb
