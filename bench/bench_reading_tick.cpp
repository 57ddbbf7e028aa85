// One tick of the reading loop with four simulated instruments answering at once, each with a
// second reading: the exchanges, the two displays per instrument, the series store and the graph
// redraws of the X-Max in use, in the steady state of a full graph (every tick scrolls).
//
// Besides the time per tick it reports the time of the same tick's VISA exchanges alone (the
// four "read?" writes and reads, replayed on the same sessions) and the share of the tick that is
// the program's own work, outside those exchanges.
#include "app/measurement_window.h"
#include "app/resources.h"
#include "app/window_ids.h"
#include "bench/run_benchmarks.h"
#include "core/tables.h"
#include "framework/dialog.h"
#include "framework/platform.h"
#include "instruments/bench.h"
#include "tests/support/headless_app.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kInstruments = 4;

struct TickSetup {
    std::shared_ptr<sim::Bench> bench = std::make_shared<sim::Bench>();
    std::unique_ptr<CT8100A_APDlg> window;

    explicit TickSetup(int xMaxItem) {
        for (int i = 0; i < kInstruments; ++i)
            bench->addUsb(sim::Model::T8110A)->write("FUNC2 \"CURR\"\n");
        InstallSimBench(bench);
        window = std::make_unique<CT8100A_APDlg>();
        window->Create();
        CT8100A_APDlg& w = *window;
        // Four instruments side by side, each with its second reading shown, as Reading Settings
        // and the second-function display leave it.
        w.m_bMultiDevice = 1;
        w.m_dlgSetDraw.m_nSelCount = kInstruments;
        for (int k = 0; k < kInstruments; ++k) {
            w.m_dlgSetDraw.m_nSelIndex[k] = k;
            w.m_bSecondShown[k] = 1;
        }
        w.m_dlgSetDraw.m_bDual = 1;
        w.UserSelect(ids::kXMaxCombo, xMaxItem);
        w.OnStartReading();
        // A full graph: from here every tick scrolls the series.
        for (int t = 0; t < w.m_nXMax; ++t)
            w.FireTimer(ids::kReadingTimer);
    }
    ~TickSetup() {
        window->DestroyWindow();
        window.reset();
        visa::resetForTests();
    }

    // The tick's exchanges alone: "read?" and one read on each instrument's session.
    void Exchanges() {
        static const char command[] = "read?\n";
        char reply[1024];
        for (int k = 0; k < kInstruments; ++k) {
            const ViSession vi = window->m_viDevice[k];
            ViUInt32 count = 0;
            viWrite(vi, reinterpret_cast<ViConstBuf>(command), 6, &count);
            viRead(vi, reinterpret_cast<ViBuf>(reply), sizeof reply, &count);
            benchmark::DoNotOptimize(reply);
        }
    }
};

void BM_ReadingTick(benchmark::State& state) {
    TickSetup setup(static_cast<int>(state.range(0)));
    CT8100A_APDlg& w = *setup.window;
    for (auto _ : state)
        w.FireTimer(ids::kReadingTimer);
    if (!w.HasTimer(ids::kReadingTimer)) {
        state.SkipWithError("reading stopped");
        return;
    }

    // Time both the whole tick and its exchanges alone over the same number of ticks.
    using Clock = std::chrono::steady_clock;
    const int ticks = 2000;
    const auto t0 = Clock::now();
    for (int i = 0; i < ticks; ++i)
        w.FireTimer(ids::kReadingTimer);
    const auto t1 = Clock::now();
    for (int i = 0; i < ticks; ++i)
        setup.Exchanges();
    const auto t2 = Clock::now();
    const double tickUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / ticks;
    const double visaUs = std::chrono::duration<double, std::micro>(t2 - t1).count() / ticks;
    state.counters["xmax"] = w.m_nXMax;
    state.counters["tick_us"] = tickUs;
    state.counters["visa_us"] = visaUs;
    state.counters["own_us"] = tickUs - visaUs;
    state.counters["own_share_%"] = tickUs > 0 ? 100.0 * (tickUs - visaUs) / tickUs : 0.0;
}
// X-Max 50 (a redraw every tick), 100 (every second tick, the start-up choice) and 2000 (every
// 40th tick, each redraw eight series of 2000 points).
BENCHMARK(BM_ReadingTick)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    FillGlobalTables();
    RegisterAppResources();

    return RunBenchmarks(argc, argv);
}
