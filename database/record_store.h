// The engines behind RecordDatabase: SQLite for the program's own files, libmdb for genuine Jet
// files. Internal to database/.
#pragma once

#include "database/record_database.h"

namespace recorddb {

struct StatsAccumulator;

class RecordDatabase::Store {
public:
    explicit Store(std::string path) : m_path(std::move(path)) {}
    virtual ~Store() = default;

    const std::string& path() const { return m_path; }
    virtual RecordFormat format() const = 0;
    virtual bool hasFunc2Column() const = 0;
    // Whether every write is refused: a genuine Jet file, or a file this process cannot write.
    virtual bool isReadOnly() const = 0;
    virtual Status close() = 0;

    virtual Result<std::optional<DateTime>> readDate() = 0;
    virtual Result<std::optional<FunctionNames>> readFunctions() = 0;

    // Writes; the Jet store never gets them (RecordDatabase refuses them first).
    virtual Status writeDate(const DateTime& date, RowWrite mode) = 0;
    virtual Status writeFunctions(const FunctionNames& names, RowWrite mode) = 0;
    virtual Status append(std::span<const Reading> readings) = 0;
    virtual Status commit() = 0;
    virtual Status rollback() = 0;
    virtual std::size_t pendingRows() const = 0;

    virtual Result<std::int64_t> count(Column column) = 0;
    virtual Result<std::int64_t> rowCount() = 0;
    virtual Result<RecordStatistics> statistics() = 0;
    virtual Result<ColumnStats> statistics(Column column) = 0;
    virtual Result<std::vector<Reading>> readReadings(std::int64_t first, std::int64_t maxCount) = 0;
    // With `other`, the values of the other column are added to it in the same pass.
    virtual Result<std::vector<double>> readColumn(Column column, std::int64_t first, std::int64_t maxCount,
                                                   StatsAccumulator* other) = 0;
    virtual Status forEachReading(const ReadingVisitor& visitor, std::int64_t first) = 0;
    virtual Status forEachReadingInBand(double hi, double lo, const ReadingVisitor& visitor) = 0;

private:
    std::string m_path;
};

Result<std::unique_ptr<RecordDatabase::Store>> openSqliteStore(const std::string& path, Access access);
Result<std::unique_ptr<RecordDatabase::Store>> createSqliteStore(const std::string& path, RecordLayout layout,
                                                                 Access access);
Result<std::unique_ptr<RecordDatabase::Store>> openJetStore(const std::string& path);

// Adds count/sum/max/min of one value to running statistics the way the SQL aggregates do
// (a NULL, stored as NaN, is left out), and finishes them.
struct StatsAccumulator {
    std::int64_t count = 0;
    double sum = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;

    void add(double value) {
        if (value != value) // NULL
            return;
        if (count == 0 || value > maximum)
            maximum = value;
        if (count == 0 || value < minimum)
            minimum = value;
        sum += value;
        ++count;
    }
    ColumnStats finish() const {
        ColumnStats stats;
        stats.count = count;
        if (count > 0) {
            stats.average = sum / static_cast<double>(count);
            stats.maximum = maximum;
            stats.minimum = minimum;
        }
        return stats;
    }
};

} // namespace recorddb
