// What record logging costs the reading loop: the time it adds to one tick of four simulated
// instruments that each log into their own record (one row and one commit per record and tick),
// the tick shown and painted as a user's screen pays for it, and the rows per second the window's
// logging path sustains into one record. Each is timed beside its anchor in the same run: the same
// rows written by a plain SQLite loop into files of the same tables, one commit per row, with the
// pragmas the records are written with (bench/raw_sqlite.h).
#include "app/resources.h"
#include "bench/paired_timing.h"
#include "bench/raw_sqlite.h"
#include "bench/reading_window.h"
#include "bench/run_benchmarks.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "tests/support/headless_app.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = ReadingWindow::kInstruments;

// The reading window of bench/reading_window.h, each instrument logging into record k + 1 of a
// fresh record folder, at X-Max 100 (the start-up choice).
struct LoggingSetup {
    QTemporaryDir work;
    std::unique_ptr<ReadingWindow> reading;

    explicit LoggingSetup(bool shown) {
        QDir(work.path()).mkdir("DB");
        QDir::setCurrent(work.path());
        reading = std::make_unique<ReadingWindow>(shown, true, 1);
    }
    ~LoggingSetup() {
        reading.reset();
        QDir::setCurrent(QDir::tempPath());
    }
    CT8100A_APDlg& Window() { return *reading->window; }

    // The anchor's record file `name` beside the record folder, made with the program's own tables for
    // logging and closed, for a raw::RowLogger to write. Empty when it could not be made.
    std::string AnchorRecord(const QString& name) const {
        const std::string path = QDir(work.path()).filePath(name).toStdString();
        recorddb::Result<recorddb::RecordDatabase> db = recorddb::RecordDatabase::create(
            path, recorddb::RecordLayout::Logging, recorddb::Access::Exclusive);
        return db && db->close() ? path : std::string();
    }
};

// The text of read_time the anchors write: the length of the program's.
const std::string kAnchorTime = recorddb::readTimeText(12, 34, 56, 789);

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A whole tick with logging, shown and painted, and the same tick with the logging flags off (the
// records stay open): the difference is what logging adds to the tick. Wall time and the process's
// CPU time (a commit's wait for the disk is wall time only). Its anchor, in turns with the two:
// the tick's four rows written by the raw loop into four files of their own. The three take turns
// every few ticks, so that a change in the machine's load falls on all of them alike.
void BM_TickWithLogging(benchmark::State& state) {
    LoggingSetup setup(true);
    CT8100A_APDlg& w = setup.Window();
    if (!setup.reading->Logging()) {
        state.SkipWithError("logging did not start");
        return;
    }
    std::vector<std::unique_ptr<raw::RowLogger>> anchors;
    for (int k = 0; k < kInstruments; ++k) {
        anchors.push_back(
            std::make_unique<raw::RowLogger>(setup.AnchorRecord(QString("anchor%1.db").arg(k))));
        if (!anchors.back()->ok()) {
            state.SkipWithError("the anchor's record could not be written");
            return;
        }
    }
    for (auto _ : state)
        setup.reading->Tick();

    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 200;
    constexpr int kTicks = 10;
    double withUs = 0, withoutUs = 0, withCpuUs = 0, withoutCpuUs = 0, anchorUs = 0, anchorCpuUs = 0;
    double v = 1.0;
    bool anchorsWrote = true;
    for (int round = 0; round < kRounds; ++round) {
        for (bool logging : {true, false}) {
            for (int k = 0; k < kInstruments; ++k)
                w.m_dlgSetDraw.m_bSave[k] = logging ? 1 : 0;
            const double cpu0 = ProcessCpuSeconds();
            const auto t0 = Clock::now();
            for (int i = 0; i < kTicks; ++i)
                setup.reading->Tick();
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            const double cpuUs = 1e6 * (ProcessCpuSeconds() - cpu0);
            (logging ? withUs : withoutUs) += us;
            (logging ? withCpuUs : withoutCpuUs) += cpuUs;
        }
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        for (int i = 0; i < kTicks; ++i, v += 1e-6)
            for (const auto& anchor : anchors)
                anchorsWrote &= anchor->Row(v, recorddb::NoSecondReading, kAnchorTime);
        anchorUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        anchorCpuUs += 1e6 * (ProcessCpuSeconds() - cpu0);
    }
    for (int k = 0; k < kInstruments; ++k)
        w.m_dlgSetDraw.m_bSave[k] = 1;
    if (!setup.reading->Logging() || !anchorsWrote) {
        state.SkipWithError(anchorsWrote ? "logging stopped" : "the anchor's rows could not be written");
        return;
    }
    const double ticks = kRounds * kTicks;
    state.counters["tick_us"] = withUs / ticks;
    state.counters["tick_without_logging_us"] = withoutUs / ticks;
    state.counters["added_by_logging_us"] = (withUs - withoutUs) / ticks;
    state.counters["tick_cpu_us"] = withCpuUs / ticks;
    state.counters["added_by_logging_cpu_us"] = (withCpuUs - withoutCpuUs) / ticks;
    state.counters["raw_four_rows_us"] = anchorUs / ticks;
    state.counters["raw_four_rows_cpu_us"] = anchorCpuUs / ticks;
    state.counters["ratio"] = (withUs - withoutUs) / anchorUs;
    state.counters["cpu_ratio"] = (withCpuUs - withoutCpuUs) / anchorCpuUs;
}
BENCHMARK(BM_TickWithLogging)->Unit(benchmark::kMicrosecond);

// The logging step of a tick alone: the rows of four slots, each committed into its record.
void BM_LoggingStepOfFourSlots(benchmark::State& state) {
    LoggingSetup setup(false);
    CT8100A_APDlg& w = setup.Window();
    w.KillTimer(ids::kReadingTimer);
    w.m_bReadOk = 1;
    double v = 1.0;
    for (auto _ : state) {
        for (int k = 0; k < kInstruments; ++k)
            benchmark::DoNotOptimize(w.LogReading(k, v, recorddb::NoSecondReading));
        v += 1e-6;
    }
    state.SetItemsProcessed(state.iterations() * kInstruments);
    if (!w.m_dbRecord[0])
        state.SkipWithError("logging failed");
}
BENCHMARK(BM_LoggingStepOfFourSlots)->Unit(benchmark::kMicrosecond);

// Rows into one record through the window's logging path (one commit per row, as a tick writes
// it), in turns with the raw loop's rows into a file of its own: the wall time of each per row,
// their ratio, and the program's rows per second of wall time.
void BM_LoggingRowsIntoOneRecord(benchmark::State& state) {
    LoggingSetup setup(false);
    CT8100A_APDlg& w = setup.Window();
    w.KillTimer(ids::kReadingTimer);
    w.m_bReadOk = 1;
    raw::RowLogger anchor(setup.AnchorRecord("anchor.db"));
    PairedTiming timing;
    double v = 1.0;
    for (auto _ : state) {
        timing.Operation([&] { benchmark::DoNotOptimize(w.LogReading(0, v, recorddb::NoSecondReading)); });
        timing.Anchor(
            [&] { benchmark::DoNotOptimize(anchor.Row(v, recorddb::NoSecondReading, kAnchorTime)); });
        v += 1e-6;
    }
    if (!w.m_dbRecord[0] || !anchor.ok()) {
        state.SkipWithError(anchor.ok() ? "logging failed" : "the anchor's rows could not be written");
        return;
    }
    timing.Report(state, "row", "raw_row", PairedTiming::Unit::Microseconds);
    if (timing.OperationSeconds() > 0)
        state.counters["rows_per_s"] = static_cast<double>(state.iterations()) / timing.OperationSeconds();
}
BENCHMARK(BM_LoggingRowsIntoOneRecord)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    FillGlobalTables();
    RegisterAppResources();

    return RunBenchmarks(argc, argv);
}
