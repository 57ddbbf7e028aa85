/*
 * RecordDatabase passes each record operation to a Store it owns through a unique_ptr, picked when
 * the file is opened: a file that isJetFile accepts goes to the Jet store, any other file to the
 * SQLite store with the requested access. Each operation that reaches the store first checks that
 * a store is held and returns the not-open error otherwise; format(), path(), isReadOnly() and
 * pendingRows() give defaults instead. Writes are also checked against read-only and refused
 * before the store is touched. findInBand is built on the band scan, and bandLimitAsFormatted
 * rounds through charconv without the process locale.
 */
#include "database/record_database.h"

#include "database/record_files.h"
#include "database/record_store.h"

#include <charconv>

namespace recorddb {
namespace {

// The error for any call on a default-constructed, moved-from or closed object, all of which hold
// a null store.
Error notOpen() {
    return Error{ErrorCode::InvalidArgument, "The record database is not open."};
}

Error zeroLengthText(const char* field) {
    return Error{ErrorCode::InvalidArgument,
                 std::string("Field '") + field + "' cannot be a zero-length string."};
}

} // namespace

RecordDatabase::RecordDatabase() = default;
// Only open() and create() reach this constructor; the object takes ownership of the store they
// built.
RecordDatabase::RecordDatabase(std::unique_ptr<Store> store) : m_store(std::move(store)) {}
RecordDatabase::RecordDatabase(RecordDatabase&&) noexcept = default;
RecordDatabase& RecordDatabase::operator=(RecordDatabase&&) noexcept = default;
RecordDatabase::~RecordDatabase() = default; // the store commits and closes itself

// Checking existence first gives FileNotFound for an absent file instead of an engine error. The
// Jet store is opened without the access argument, so Access matters only for SQLite files.
Result<RecordDatabase> RecordDatabase::open(const std::string& path, Access access) {
    if (!fileExists(path))
        return Error{ErrorCode::FileNotFound, "Record file \"" + path + "\" does not exist."};
    Result<std::unique_ptr<Store>> store =
        isJetFile(path) ? openJetStore(path) : openSqliteStore(path, access);
    // The store's error is passed on unchanged.
    if (!store)
        return store.error();
    return RecordDatabase(std::move(*store));
}

Result<RecordDatabase> RecordDatabase::create(const std::string& path, RecordLayout layout, Access access) {
    Result<std::unique_ptr<Store>> store = createSqliteStore(path, layout, access);
    if (!store)
        return store.error();
    return RecordDatabase(std::move(*store));
}

Result<RecordDatabase> RecordDatabase::openOrCreate(const std::string& path, RecordLayout layout,
                                                    Access access) {
    return fileExists(path) ? open(path, access) : create(path, layout, access);
}

bool RecordDatabase::isOpen() const {
    return m_store != nullptr;
}

RecordFormat RecordDatabase::format() const {
    // A closed object reports Sqlite.
    return m_store ? m_store->format() : RecordFormat::Sqlite;
}

const std::string& RecordDatabase::path() const {
    // A function-local static, so the returned reference is still valid after the call on a closed
    // object.
    static const std::string none;
    return m_store ? m_store->path() : none;
}

bool RecordDatabase::isReadOnly() const {
    // A closed object is not read-only; checkWritable reports that case with the not-open error
    // instead.
    return m_store && m_store->isReadOnly();
}

bool RecordDatabase::hasFunc2Column() const {
    return m_store && m_store->hasFunc2Column();
}

Status RecordDatabase::checkWritable() const {
    if (!m_store)
        return notOpen();
    // The same refusal text that the write itself would return.
    if (isReadOnly())
        return refuseWrite("Writing into the record");
    return {};
}

Status RecordDatabase::close() {
    if (!m_store)
        return {};
    // The store is released after its close even when the close failed, so the object is closed
    // and the failing status is still returned.
    Status status = m_store->close();
    m_store.reset();
    return status;
}

// Called only after m_store was found non-null, since the message reads its path. For example,
// what "Appending readings" ends the message with " Appending readings was refused; the file was
// not changed."
Status RecordDatabase::refuseWrite(const char* what) const {
    const std::string refused = std::string(" ") + what + " was refused; the file was not changed.";
    if (format() == RecordFormat::Jet)
        return Error{ErrorCode::ReadOnlyJet, "The record file \"" + m_store->path() +
                                                 "\" is a Microsoft Access (Jet) database, which this "
                                                 "program only reads." +
                                                 refused};
    return Error{ErrorCode::ReadOnlyFile, "The record file \"" + m_store->path() +
                                              "\" cannot be written: the file or its folder is "
                                              "read-only, so this program only reads it." +
                                              refused};
}

Result<std::optional<DateTime>> RecordDatabase::readDate() {
    if (!m_store)
        return notOpen();
    return m_store->readDate();
}

Status RecordDatabase::writeDate(const DateTime& date, RowWrite mode) {
    if (!m_store)
        return notOpen();
    if (isReadOnly())
        return refuseWrite("Writing the record's date");
    // An invalid date never reaches the store; its ISO text goes into the message.
    if (!date.isValid())
        return Error{ErrorCode::InvalidArgument,
                     "The date " + date.toIsoText() + " is not a valid record date."};
    return m_store->writeDate(date, mode);
}

Result<std::optional<FunctionNames>> RecordDatabase::readFunctions() {
    if (!m_store)
        return notOpen();
    return m_store->readFunctions();
}

Status RecordDatabase::writeFunctions(const FunctionNames& names, RowWrite mode) {
    if (!m_store)
        return notOpen();
    if (isReadOnly())
        return refuseWrite("Writing the record's functions");
    return m_store->writeFunctions(names, mode);
}

Status RecordDatabase::append(const Reading& reading) {
    // One reading becomes a span of one element, so both overloads share the same checks.
    return append(std::span<const Reading>(&reading, 1));
}

Status RecordDatabase::append(std::span<const Reading> readings) {
    if (!m_store)
        return notOpen();
    if (isReadOnly())
        return refuseWrite("Appending readings");
    // Every time is checked before any row is handed over, so a batch with one empty time adds
    // none of its rows. The open batch is then rolled back, and the rollback's own status is
    // dropped so that the zero-length error is what the caller sees.
    for (const Reading& reading : readings) {
        if (reading.time.empty()) {
            (void)m_store->rollback();
            return zeroLengthText("read_time");
        }
    }
    return m_store->append(readings);
}

Status RecordDatabase::commit() {
    if (!m_store)
        return notOpen();
    return m_store->commit();
}

Status RecordDatabase::rollback() {
    if (!m_store)
        return notOpen();
    return m_store->rollback();
}

Status RecordDatabase::appendAndCommit(std::span<const Reading> readings) {
    // A failed append returns its status without a commit.
    if (Status status = append(readings); !status)
        return status;
    return commit();
}

std::size_t RecordDatabase::pendingRows() const {
    // A closed object has no pending rows.
    return m_store ? m_store->pendingRows() : 0;
}

Result<std::int64_t> RecordDatabase::count(Column column) {
    if (!m_store)
        return notOpen();
    return m_store->count(column);
}

Result<std::int64_t> RecordDatabase::rowCount() {
    if (!m_store)
        return notOpen();
    return m_store->rowCount();
}

Result<ColumnStats> RecordDatabase::statistics(Column column) {
    if (!m_store)
        return notOpen();
    return m_store->statistics(column);
}

Result<RecordStatistics> RecordDatabase::statistics() {
    if (!m_store)
        return notOpen();
    return m_store->statistics();
}

Result<std::optional<Reading>> RecordDatabase::readingAt(std::int64_t index) {
    if (!m_store)
        return notOpen();
    // A negative position gives none, as a position past the last row does, not an error.
    if (index < 0)
        return std::optional<Reading>();
    Result<std::vector<Reading>> one = m_store->readReadings(index, 1);
    if (!one)
        return one.error();
    // An empty page of one row means the position is past the last row.
    if (one->empty())
        return std::optional<Reading>();
    return std::optional<Reading>(std::move(one->front()));
}

Result<std::vector<Reading>> RecordDatabase::readReadings(std::int64_t first, std::int64_t maxCount) {
    if (!m_store)
        return notOpen();
    return m_store->readReadings(first, maxCount);
}

Result<std::vector<double>> RecordDatabase::readColumn(Column column, std::int64_t first,
                                                       std::int64_t maxCount) {
    if (!m_store)
        return notOpen();
    // A null accumulator: no statistics of the other column are gathered.
    return m_store->readColumn(column, first, maxCount, nullptr);
}

Result<ColumnWithStatistics> RecordDatabase::readColumnWithOtherStatistics(Column column) {
    if (!m_store)
        return notOpen();
    StatsAccumulator other;
    // First 0 and maxCount -1 read every row; the store feeds the other column into the
    // accumulator during the same pass, and finish() turns it into the statistics.
    Result<std::vector<double>> values = m_store->readColumn(column, 0, -1, &other);
    if (!values)
        return values.error();
    return ColumnWithStatistics{std::move(*values), other.finish()};
}

Status RecordDatabase::forEachReading(const ReadingVisitor& visitor, std::int64_t first) {
    if (!m_store)
        return notOpen();
    return m_store->forEachReading(visitor, first);
}

Status RecordDatabase::forEachReadingInBand(double hi, double lo, const ReadingVisitor& visitor) {
    if (!m_store)
        return notOpen();
    return m_store->forEachReadingInBand(hi, lo, visitor);
}

Result<BandMatches> RecordDatabase::findInBand(double hi, double lo, std::size_t maxMatches) {
    BandMatches matches;
    Status status = forEachReadingInBand(hi, lo, [&](std::int64_t, const Reading& reading) {
        // A match that arrives once maxMatches are already held sets limitReached and stops the
        // scan. With maxMatches 2 and three matches, two are kept and the flag is set; with
        // maxMatches 0, the first match sets the flag and none are kept.
        if (matches.readings.size() >= maxMatches) {
            matches.limitReached = true;
            return false;
        }
        matches.readings.push_back(reading);
        return true;
    });
    // On a failed scan the matches gathered so far are dropped and only the error is returned.
    if (!status)
        return status;
    return matches;
}

double bandLimitAsFormatted(double limit) {
    // "%.16f" and back, without the process locale. 400 characters hold the 309 digits of the
    // largest double with its 16 decimals.
    char text[400];
    // Fixed notation with 16 decimals rounds to the nearest 1e-16. For example, 1e-17 is written
    // as "0.0000000000000000" and comes back as 0, while 0.1 is written as "0.1000000000000000"
    // and comes back as the same double.
    const auto [end, error] = std::to_chars(text, text + sizeof text, limit, std::chars_format::fixed, 16);
    (void)error;
    double value = 0;
    std::from_chars(text, end, value);
    return value;
}

} // namespace recorddb
