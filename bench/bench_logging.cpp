// What record logging costs the reading loop: the time it adds to one tick of four simulated
// instruments that each log into their own record (one row and one commit per record and tick),
// and the rows per second the window's logging path sustains into one record.
#include "app/measurement_window.h"
#include "app/resources.h"
#include "app/window_ids.h"
#include "bench/run_benchmarks.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "framework/dialog.h"
#include "framework/platform.h"
#include "instruments/bench.h"
#include "tests/support/headless_app.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kInstruments = 4;

// The measurement window reading four instruments side by side, each logging into record k + 1
// of a fresh record folder, in the steady state of a full graph.
struct LoggingSetup {
    QTemporaryDir work;
    std::shared_ptr<sim::Bench> bench = std::make_shared<sim::Bench>();
    std::unique_ptr<CT8100A_APDlg> window;

    LoggingSetup() {
        QDir(work.path()).mkdir("DB");
        QDir::setCurrent(work.path());
        for (int i = 0; i < kInstruments; ++i)
            bench->addUsb(sim::Model::T8110A)->write("FUNC2 \"CURR\"\n");
        InstallSimBench(bench);
        window = std::make_unique<CT8100A_APDlg>();
        window->Create();
        CT8100A_APDlg& w = *window;
        w.m_bMultiDevice = 1;
        w.m_dlgSetDraw.m_nSelCount = kInstruments;
        for (int k = 0; k < kInstruments; ++k) {
            w.m_dlgSetDraw.m_nSelIndex[k] = k;
            w.m_dlgSetDraw.m_bSave[k] = 1;
            w.m_dlgSetDraw.m_nRecord[k] = k + 1;
            w.m_bSecondShown[k] = 1;
        }
        w.m_dlgSetDraw.m_bDual = 1;
        w.OnStartReading();
        for (int t = 0; t < w.m_nXMax; ++t)
            w.FireTimer(ids::kReadingTimer);
    }
    ~LoggingSetup() {
        window->OnStopReading();
        window->DestroyWindow();
        window.reset();
        visa::resetForTests();
        QDir::setCurrent(QDir::tempPath());
    }
    bool Logging() const {
        for (int k = 0; k < kInstruments; ++k)
            if (!window->m_dbRecord[k])
                return false;
        return window->HasTimer(ids::kReadingTimer);
    }
};

// A whole tick with logging, and the same tick with the logging flags off (the records stay
// open): the difference is what logging adds to the tick.
void BM_TickWithLogging(benchmark::State& state) {
    LoggingSetup setup;
    CT8100A_APDlg& w = *setup.window;
    if (!setup.Logging()) {
        state.SkipWithError("logging did not start");
        return;
    }
    for (auto _ : state)
        w.FireTimer(ids::kReadingTimer);

    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 10;
    constexpr int kTicks = 200;
    double withUs = 0, withoutUs = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (bool logging : {true, false}) {
            for (int k = 0; k < kInstruments; ++k)
                w.m_dlgSetDraw.m_bSave[k] = logging ? 1 : 0;
            const auto t0 = Clock::now();
            for (int i = 0; i < kTicks; ++i)
                w.FireTimer(ids::kReadingTimer);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            (logging ? withUs : withoutUs) += us;
        }
    }
    for (int k = 0; k < kInstruments; ++k)
        w.m_dlgSetDraw.m_bSave[k] = 1;
    if (!setup.Logging()) {
        state.SkipWithError("logging stopped");
        return;
    }
    const double ticks = kRounds * kTicks;
    state.counters["tick_us"] = withUs / ticks;
    state.counters["tick_without_logging_us"] = withoutUs / ticks;
    state.counters["added_by_logging_us"] = (withUs - withoutUs) / ticks;
}
BENCHMARK(BM_TickWithLogging)->Unit(benchmark::kMicrosecond);

// The logging step of a tick alone: the rows of four slots, each committed into its record.
void BM_LoggingStepOfFourSlots(benchmark::State& state) {
    LoggingSetup setup;
    CT8100A_APDlg& w = *setup.window;
    w.KillTimer(ids::kReadingTimer);
    w.m_bReadOk = 1;
    double v = 1.0;
    for (auto _ : state) {
        for (int k = 0; k < kInstruments; ++k)
            benchmark::DoNotOptimize(w.LogReading(k, v, 9.9E21));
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
    LoggingSetup setup;
    CT8100A_APDlg& w = *setup.window;
    w.KillTimer(ids::kReadingTimer);
    w.m_bReadOk = 1;
    double v = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.LogReading(0, v, 9.9E21));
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
