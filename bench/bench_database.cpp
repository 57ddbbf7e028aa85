// Record database figures: rows per second appended with the logging code path (one commit per
// tick) and with capture batches, the cost logging adds to a tick of four instruments, and
// statistics, band search, full read, plot column and page reads of a 1,000,000-reading record.
#include "bench/paired_timing.h"
#include "bench/raw_sqlite.h"
#include "database/record_database.h"
#include "database/record_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace recorddb;

namespace {

constexpr std::int64_t kLargeRecordRows = 1000000;

// A temporary DB folder for the run, removed at exit.
class BenchFolder {
public:
    BenchFolder() {
        char pattern[] = "/tmp/ferrodesk-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_path = std::string(pattern) + "/DB";
        std::filesystem::create_directory(m_path);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_path).parent_path(), ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

BenchFolder& folder() {
    static BenchFolder instance;
    return instance;
}

Reading sampleReading(std::int64_t i) {
    const double value = (i + 1) % 997 == 0 ? OverloadReading : static_cast<double>(i % 20000) * 0.001 - 10.0;
    return Reading{value, i % 2 ? NoSecondReading : value * 0.5,
                   readTimeText(static_cast<int>(i / 3600000 % 24), static_cast<int>(i / 60000 % 60),
                                static_cast<int>(i / 1000 % 60), static_cast<int>(i % 1000))};
}

RecordDatabase freshRecord(int slot, RecordLayout layout, Access access = Access::Exclusive) {
    const std::string path = recordFilePath(folder().path(), slot);
    (void)deleteSlot(folder().path(), slot);
    Result<RecordDatabase> db = RecordDatabase::create(path, layout, access);
    if (!db) {
        std::fprintf(stderr, "%s\n", db.message().c_str());
        std::exit(1);
    }
    if (!db->writeDate(localDateTimeNow()).ok() || !db->writeFunctions({"DCV", "NONE"}).ok())
        std::exit(1);
    return std::move(*db);
}

// The 1,000,000-reading record, written once in capture batches of 10000.
const std::string& largeRecord() {
    static const std::string path = [] {
        RecordDatabase db = freshRecord(10, RecordLayout::Capture, Access::Shared);
        std::vector<Reading> batch;
        for (std::int64_t first = 0; first < kLargeRecordRows; first += 10000) {
            batch.clear();
            for (std::int64_t i = first; i < first + 10000; ++i)
                batch.push_back(sampleReading(i));
            if (!db.appendAndCommit(batch).ok())
                std::exit(1);
        }
        if (!db.close().ok())
            std::exit(1);
        return recordFilePath(folder().path(), 10);
    }();
    return path;
}

RecordDatabase openLarge() {
    Result<RecordDatabase> db = RecordDatabase::open(largeRecord());
    if (!db)
        std::exit(1);
    return std::move(*db);
}

// The record opened and its first column read whole, as the viewer chooses a record: that read
// tells the opening that positions are rowids, so later pages reach their rows through the rowid
// b-tree.
RecordDatabase openLargeAsChosen() {
    RecordDatabase db = openLarge();
    if (!db.readColumn(Column::Value))
        std::exit(1);
    return db;
}

// --- logging and capture --------------------------------------------------------------------------

// One tick of four logged instruments, each into its own record: for every instrument one row
// (values, marker, the local time text) and one commit, as the reading loop does. Argument 1:
// the records held with Access::Exclusive, as the logging holds them; 0: Access::Shared.
void BM_LoggingTickFourRecords(benchmark::State& state) {
    const Access access = state.range(0) ? Access::Exclusive : Access::Shared;
    std::vector<RecordDatabase> records;
    for (int slot = 1; slot <= 4; ++slot)
        records.push_back(freshRecord(slot, RecordLayout::Logging, access));
    std::int64_t tick = 0;
    for (auto _ : state) {
        for (RecordDatabase& db : records) {
            const Reading row{1.23456789 + static_cast<double>(tick) * 1e-6, NoSecondReading,
                              localReadTimeNow()};
            if (!db.append(row).ok() || !db.commit().ok())
                state.SkipWithError("append failed");
        }
        ++tick;
    }
    state.SetItemsProcessed(state.iterations() * 4);
    state.counters["rows_per_tick"] = 4;
    for (RecordDatabase& db : records)
        (void)db.close();
}
BENCHMARK(BM_LoggingTickFourRecords)
    ->ArgName("exclusive")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// One record receiving 1 to 4 rows per transaction (instruments logged into the same record).
void BM_LoggingTickOneRecord(benchmark::State& state) {
    RecordDatabase db = freshRecord(5, RecordLayout::Logging);
    const int rows = static_cast<int>(state.range(0));
    std::int64_t i = 0;
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r) {
            if (!db.append(sampleReading(i++)).ok())
                state.SkipWithError("append failed");
        }
        if (!db.commit().ok())
            state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * rows);
    (void)db.close();
}
BENCHMARK(BM_LoggingTickOneRecord)
    ->ArgName("rows_per_commit")
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond);

// Logging into a record that already holds 1,000,000 readings: the cost does not grow with the record.
void BM_LoggingTickIntoLargeRecord(benchmark::State& state) {
    const std::string copy = recordFilePath(folder().path(), 6);
    (void)deleteSlot(folder().path(), 6);
    std::filesystem::copy_file(largeRecord(), copy);
    Result<RecordDatabase> db = RecordDatabase::open(copy, Access::Exclusive);
    if (!db) {
        state.SkipWithError("open failed");
        return;
    }
    std::int64_t i = 0;
    for (auto _ : state) {
        if (!db->append(sampleReading(i++)).ok() || !db->commit().ok())
            state.SkipWithError("append failed");
    }
    state.SetItemsProcessed(state.iterations());
    (void)db->close();
}
BENCHMARK(BM_LoggingTickIntoLargeRecord)->Unit(benchmark::kMicrosecond);

// A capture: batches of readings, one commit per batch.
void BM_CaptureBatches(benchmark::State& state) {
    RecordDatabase db = freshRecord(7, RecordLayout::Capture);
    const std::int64_t size = state.range(0);
    std::vector<Reading> batch;
    for (std::int64_t i = 0; i < size; ++i)
        batch.push_back(sampleReading(i));
    for (auto _ : state) {
        if (!db.appendAndCommit(batch).ok())
            state.SkipWithError("append failed");
    }
    state.SetItemsProcessed(state.iterations() * size);
    (void)db.close();
}
BENCHMARK(BM_CaptureBatches)
    ->ArgName("rows_per_commit")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// --- reading a 1,000,000-reading record -----------------------------------------------------------

void BM_Large_Statistics(benchmark::State& state) {
    RecordDatabase db = openLarge();
    for (auto _ : state) {
        Result<RecordStatistics> stats = db.statistics(); // both columns, one pass
        if (!stats || stats->value.count != kLargeRecordRows)
            state.SkipWithError("statistics failed");
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_Large_Statistics)->Unit(benchmark::kMillisecond);

void BM_Large_StatisticsOneColumn(benchmark::State& state) {
    RecordDatabase db = openLarge();
    for (auto _ : state) {
        Result<ColumnStats> stats = db.statistics(Column::Value);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_Large_StatisticsOneColumn)->Unit(benchmark::kMillisecond);

void BM_Large_Count(benchmark::State& state) {
    RecordDatabase db = openLarge();
    for (auto _ : state) {
        Result<std::int64_t> n = db.count(Column::Value);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Large_Count)->Unit(benchmark::kMillisecond);

// The band search as the viewer runs it: up to 10000 matches. A narrow band scans the whole record.
void BM_Large_BandSearchNarrow(benchmark::State& state) {
    RecordDatabase db = openLarge();
    std::size_t matches = 0;
    for (auto _ : state) {
        Result<BandMatches> found = db.findInBand(-9.9995, -10.0, 10000);
        matches = found->readings.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_Large_BandSearchNarrow)->Unit(benchmark::kMillisecond);

void BM_Large_BandSearchWide(benchmark::State& state) {
    RecordDatabase db = openLarge();
    for (auto _ : state) {
        Result<BandMatches> found = db.findInBand(5.0, -5.0, 10000); // stops at the match limit
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Large_BandSearchWide)->Unit(benchmark::kMillisecond);

// Every row in order, as the CSV export streams them.
void BM_Large_FullRead(benchmark::State& state) {
    RecordDatabase db = openLarge();
    for (auto _ : state) {
        std::int64_t rows = 0;
        double sum = 0;
        Status status = db.forEachReading([&](std::int64_t, const Reading& r) {
            ++rows;
            sum += r.value + static_cast<double>(r.time.size());
            return true;
        });
        if (!status || rows != kLargeRecordRows)
            state.SkipWithError("full read failed");
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Large_FullRead)->Unit(benchmark::kMillisecond);

// A whole-record plot reads one column.
void BM_Large_PlotColumn(benchmark::State& state) {
    RecordDatabase db = openLarge();
    for (auto _ : state) {
        Result<std::vector<double>> values = db.readColumn(Column::Value);
        if (!values || values->size() != static_cast<std::size_t>(kLargeRecordRows))
            state.SkipWithError("column read failed");
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_Large_PlotColumn)->Unit(benchmark::kMillisecond);

// The viewer's last grid page, on an opening that has chosen the record.
void BM_Large_LastPage(benchmark::State& state) {
    RecordDatabase db = openLargeAsChosen();
    for (auto _ : state) {
        Result<std::vector<Reading>> page = db.readReadings(kLargeRecordRows - 10000, 10000);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_Large_LastPage)->Unit(benchmark::kMillisecond);

// One reading at a position, on an opening that has chosen the record (a first read at a position
// on a fresh opening is timed below).
void BM_Large_ReadingAt(benchmark::State& state) {
    RecordDatabase db = openLargeAsChosen();
    std::mt19937_64 random(42);
    for (auto _ : state) {
        Result<std::optional<Reading>> one =
            db.readingAt(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(kLargeRecordRows)));
        benchmark::DoNotOptimize(one);
    }
}
BENCHMARK(BM_Large_ReadingAt)->Unit(benchmark::kMicrosecond);

// --- first reads on a fresh opening ----------------------------------------------------------------
// The record opened, one read, closed, as the viewer's pages, the plotter's range and its cursor
// do it: the first read of a position pays the check that the rowids are the positions. Each is
// timed beside a raw read of the same rows by their rowids on a fresh connection.

// Rows first+1 .. first+count by their rowids, as a raw loop reads them.
std::size_t rawRowsByRowid(const std::string& path, const char* columns, std::int64_t first,
                           std::int64_t count) {
    raw::Connection db(path);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT ") + columns + " FROM \"read\" WHERE rowid > ?1 LIMIT ?2";
    if (!db.get() || sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return 0;
    sqlite3_bind_int64(stmt, 1, first);
    sqlite3_bind_int64(stmt, 2, count);
    std::size_t rows = 0;
    double sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_double(stmt, 0);
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(stmt);
    return rows;
}

template <typename Read>
void freshRead(benchmark::State& state, const char* columns, std::int64_t first, std::int64_t count,
               Read&& read) {
    const std::string& path = largeRecord();
    PairedTiming timing;
    for (auto _ : state) {
        timing.Anchor([&] { benchmark::DoNotOptimize(rawRowsByRowid(path, columns, first, count)); });
        bool ok = false;
        timing.Operation([&] {
            Result<RecordDatabase> db = RecordDatabase::open(path);
            ok = db && read(*db);
        });
        if (!ok) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    timing.Report(state, "fresh_read", "raw_read");
}

void BM_Fresh_LaterPage(benchmark::State& state) {
    freshRead(state, "read_value, read_value_2ND, read_time", 500000, 10000, [](RecordDatabase& db) {
        Result<std::vector<Reading>> page = db.readReadings(500000, 10000);
        return page && page->size() == 10000;
    });
}
BENCHMARK(BM_Fresh_LaterPage)->Unit(benchmark::kMillisecond);

void BM_Fresh_ReadingAt(benchmark::State& state) {
    freshRead(state, "read_value, read_value_2ND, read_time", 765432, 1, [](RecordDatabase& db) {
        Result<std::optional<Reading>> one = db.readingAt(765432);
        return one && one->has_value();
    });
}
BENCHMARK(BM_Fresh_ReadingAt)->Unit(benchmark::kMillisecond);

void BM_Fresh_Range500000(benchmark::State& state) {
    freshRead(state, "read_value", 250000, 500001, [](RecordDatabase& db) {
        Result<std::vector<double>> values = db.readColumn(Column::Value, 250000, 500001);
        return values && values->size() == 500001;
    });
}
BENCHMARK(BM_Fresh_Range500000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
