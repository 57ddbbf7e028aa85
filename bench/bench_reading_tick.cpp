// One tick of the reading loop with four simulated instruments answering at once, each with a
// second reading, as a user's screen pays for it: the window shown (offscreen platform) and the
// events each tick leaves processed, so that the repaint of what the tick changed and the flush of
// the window are part of the tick. The tick itself: the exchanges, the two displays per
// instrument, the series store and the graph redraws of the X-Max in use, in the steady state of
// a full graph (every tick scrolls).
//
// Besides the time per tick it reports the time of the same tick's VISA exchanges alone (the
// four "read?" writes and reads, replayed on the same sessions), the share of the tick that is
// the program's own work, outside those exchanges, and the tick's share of the fastest reading
// interval, 25 ms.
//
// Its anchors: the same tick with the window never shown (the tick's handler alone, nothing
// painted), and a plain Qt window that only sets eight labels per tick and paints them (the floor
// of Qt's own cost of showing eight changing readings).
#include "app/resources.h"
#include "bench/reading_window.h"
#include "bench/run_benchmarks.h"
#include "core/tables.h"
#include "tests/support/headless_app.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

constexpr double kFastestIntervalUs = 25000.0;

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(Clock::time_point from, Clock::time_point to, int count) {
    return std::chrono::duration<double, std::micro>(to - from).count() / count;
}

void MeasureTick(benchmark::State& state, bool shown) {
    ReadingWindow setup(shown, false, static_cast<int>(state.range(0)));
    if (!setup.Reading()) {
        state.SkipWithError("the four instruments are not read side by side");
        return;
    }
    for (auto _ : state)
        setup.Tick();
    if (!setup.Reading()) {
        state.SkipWithError("reading stopped");
        return;
    }

    // Time both the whole tick and its exchanges alone over the same number of ticks.
    const int ticks = 2000;
    const auto t0 = Clock::now();
    for (int i = 0; i < ticks; ++i)
        setup.Tick();
    const auto t1 = Clock::now();
    for (int i = 0; i < ticks; ++i)
        setup.Exchanges();
    const auto t2 = Clock::now();
    const double tickUs = MicrosecondsPer(t0, t1, ticks);
    const double visaUs = MicrosecondsPer(t1, t2, ticks);
    state.counters["xmax"] = setup.window->m_nXMax;
    state.counters["tick_us"] = tickUs;
    state.counters["visa_us"] = visaUs;
    state.counters["own_us"] = tickUs - visaUs;
    state.counters["own_share_%"] = tickUs > 0 ? 100.0 * (tickUs - visaUs) / tickUs : 0.0;
    state.counters["of_25ms_%"] = 100.0 * tickUs / kFastestIntervalUs;
}

// The tick as a user pays it: shown, painted and flushed.
void BM_ReadingTick(benchmark::State& state) {
    MeasureTick(state, true);
}
// X-Max 50 (a redraw every tick), 100 (every second tick, the start-up choice) and 2000 (every
// 40th tick, each redraw eight series of 2000 points).
BENCHMARK(BM_ReadingTick)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

// Anchor: the same tick with the window never shown; nothing is painted.
void BM_ReadingTickUnpainted(benchmark::State& state) {
    MeasureTick(state, false);
}
BENCHMARK(BM_ReadingTickUnpainted)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

// Anchor: a plain Qt window of eight labels, each given a new reading's text per tick, shown and
// painted the same way: what Qt itself costs to show eight changing readings.
void BM_EightLabelsFloor(benchmark::State& state) {
    QWidget window;
    std::array<QLabel*, 8> labels{};
    for (int i = 0; i < 8; ++i) {
        labels[i] = new QLabel(QStringLiteral("0"), &window);
        labels[i]->setGeometry(20, 10 + 25 * i, 150, 17);
    }
    window.resize(200, 220);
    window.show();
    QApplication::processEvents();
    double value = 1.0;
    auto tick = [&] {
        for (QLabel* label : labels) {
            value += 1.0e-7;
            label->setText(QString::asprintf("%.12f", value));
        }
        QApplication::processEvents();
    };
    for (auto _ : state)
        tick();
    const int ticks = 2000;
    const auto t0 = Clock::now();
    for (int i = 0; i < ticks; ++i)
        tick();
    const double tickUs = MicrosecondsPer(t0, Clock::now(), ticks);
    state.counters["tick_us"] = tickUs;
    state.counters["of_25ms_%"] = 100.0 * tickUs / kFastestIntervalUs;
}
BENCHMARK(BM_EightLabelsFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    FillGlobalTables();
    RegisterAppResources();

    return RunBenchmarks(argc, argv);
}
