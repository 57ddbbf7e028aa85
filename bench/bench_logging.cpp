// What record logging costs the reading loop: the time it adds to one tick of four simulated
// instruments that each log into their own record (one row and one commit per record and tick),
// the tick shown and painted as a user's screen pays for it, and the rows per second the window's
// logging path sustains into one record.
#include "app/resources.h"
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
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A whole tick with logging, shown and painted, and the same tick with the logging flags off (the
// records stay open): the difference is what logging adds to the tick. Wall time and the process's
// CPU time (a commit's wait for the disk is wall time only).
void BM_TickWithLogging(benchmark::State& state) {
    LoggingSetup setup(true);
    CT8100A_APDlg& w = setup.Window();
    if (!setup.reading->Logging()) {
        state.SkipWithError("logging did not start");
        return;
    }
    for (auto _ : state)
        setup.reading->Tick();

    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 10;
    constexpr int kTicks = 200;
    double withUs = 0, withoutUs = 0, withCpuUs = 0, withoutCpuUs = 0;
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
    }
    for (int k = 0; k < kInstruments; ++k)
        w.m_dlgSetDraw.m_bSave[k] = 1;
    if (!setup.reading->Logging()) {
        state.SkipWithError("logging stopped");
        return;
    }
    const double ticks = kRounds * kTicks;
    state.counters["tick_us"] = withUs / ticks;
    state.counters["tick_without_logging_us"] = withoutUs / ticks;
    state.counters["added_by_logging_us"] = (withUs - withoutUs) / ticks;
    state.counters["tick_cpu_us"] = withCpuUs / ticks;
    state.counters["added_by_logging_cpu_us"] = (withCpuUs - withoutCpuUs) / ticks;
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

// Rows per second into one record through the window's logging path (one commit per row, as a
// tick writes it).
void BM_LoggingRowsIntoOneRecord(benchmark::State& state) {
    LoggingSetup setup(false);
    CT8100A_APDlg& w = setup.Window();
    w.KillTimer(ids::kReadingTimer);
    w.m_bReadOk = 1;
    double v = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.LogReading(0, v, recorddb::NoSecondReading));
        v += 1e-6;
    }
    state.SetItemsProcessed(state.iterations());
    if (!w.m_dbRecord[0])
        state.SkipWithError("logging failed");
}
BENCHMARK(BM_LoggingRowsIntoOneRecord)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    FillGlobalTables();
    RegisterAppResources();

    return RunBenchmarks(argc, argv);
}
