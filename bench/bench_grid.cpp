// The grid control as the record viewer and the scanner use it: setting it to 10,001 rows and
// writing 30,000 cells; a whole page of 10,000 readings set and filled in the way the viewer fills
// it (row number, two readings, the time with its alignment), with the view told and, shown,
// painted, into the same grid again and into a new one; and the largest grid a scan makes (65,535
// rows of 22 columns) grown, scrolled to its end and painted.
#include "bench/run_benchmarks.h"
#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/grid.h"
#include "framework/numbers.h"
#include "tests/support/headless_app.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kGridId = 1054;
constexpr int kPageRows = 10000;

fw::DialogTemplate GridTemplate() {
    fw::DialogTemplate t;
    t.id = 142;
    t.cx = 347;
    t.cy = 340;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {{kGridId, fw::ControlKind::Grid, "", 18, 101, 178, 207}};
    return t;
}

class GridDialog : public fw::Dialog {
public:
    GridDialog() : fw::Dialog(GridTemplate()) {}
    void DoDataExchange(fw::DataExchange& dx) override { dx.Control(kGridId, m_grid); }
    fw::Grid m_grid;
};

// The texts of one page, made once: the grid's cost is measured, not the formatting.
struct PageTexts {
    std::vector<QString> number, value, second, time;
    PageTexts() {
        for (int i = 1; i <= kPageRows; ++i) {
            number.push_back(fw::Format("%d", i));
            value.push_back(fw::Format("%.12f", 1.0 + i * 1e-6));
            second.push_back(i % 2 ? QString() : fw::Format("%.7f", 100000.5 + i));
            time.push_back(fw::Format("09:%02d:%02d:%03d", (i / 60) % 60, i % 60, i % 1000));
        }
    }
};

struct Setup {
    GridDialog dlg;
    explicit Setup(bool shown) {
        dlg.Create();
        dlg.m_grid.SetCols(4);
        if (shown) {
            dlg.show();
            QApplication::processEvents();
        }
    }
    ~Setup() { dlg.DestroyWindow(); }
    void Reset(int cols) {
        dlg.m_grid.Clear();
        dlg.m_grid.SetRows(1);
        dlg.m_grid.SetCols(cols);
        QApplication::processEvents();
    }
};

// Setting the grid to 10,001 rows and writing 30,000 cells (three columns of 10,000 rows).
void BM_GridRowsAndCells(benchmark::State& state) {
    Setup setup(false);
    fw::Grid& g = setup.dlg.m_grid;
    const QString text = QStringLiteral("1.000000000000");
    for (auto _ : state) {
        state.PauseTiming();
        setup.Reset(4);
        state.ResumeTiming();
        g.SetRows(kPageRows + 1);
        for (int r = 1; r <= kPageRows; ++r) {
            g.SetRow(r);
            for (int c = 1; c <= 3; ++c) {
                g.SetCol(c);
                g.SetText(text);
            }
        }
    }
    state.counters["cells"] = 3 * kPageRows;
}
BENCHMARK(BM_GridRowsAndCells)->Unit(benchmark::kMillisecond);

void FillPage(fw::Grid& g, const PageTexts& texts) {
    g.SetRows(kPageRows + 1);
    for (int i = 1; i <= kPageRows; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        g.SetRow(i);
        g.SetCol(0);
        g.SetText(texts.number[k]);
        g.SetCol(1);
        g.SetText(texts.value[k]);
        g.SetCol(2);
        g.SetText(texts.second[k]);
        g.SetCol(3);
        g.SetText(texts.time[k]);
        g.SetCellAlignment(fw::GridAlignLeftCenter);
    }
}

// One page of the record viewer: 10,001 rows x 4 columns set and filled in, the view told of it;
// with Arg 1 the dialog is shown and the view painted as well. The grid is the same from one
// page to the next, as in the viewer.
void BM_GridPage(benchmark::State& state) {
    const bool shown = state.range(0) != 0;
    Setup setup(shown);
    fw::Grid& g = setup.dlg.m_grid;
    const PageTexts texts;
    for (auto _ : state) {
        state.PauseTiming();
        setup.Reset(4);
        state.ResumeTiming();
        FillPage(g, texts);
        QApplication::processEvents(); // the view hears of the page
        if (shown)
            g.View()->viewport()->repaint();
    }
    state.counters["rows"] = kPageRows + 1;
}
BENCHMARK(BM_GridPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first page of an opening: a new grid, shown, filled and painted.
void BM_GridFirstPage(benchmark::State& state) {
    const PageTexts texts;
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<Setup>(true);
        state.ResumeTiming();
        fw::Grid& g = setup->dlg.m_grid;
        FillPage(g, texts);
        QApplication::processEvents();
        g.View()->viewport()->repaint();
        state.PauseTiming();
        setup.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridFirstPage)->Unit(benchmark::kMillisecond);

// The largest grid a scan run makes: grown to 65,535 rows of 22 columns, its last row written,
// scrolled to the end and painted.
void BM_GridLargest(benchmark::State& state) {
    Setup setup(true);
    fw::Grid& g = setup.dlg.m_grid;
    for (auto _ : state) {
        state.PauseTiming();
        setup.Reset(22);
        state.ResumeTiming();
        g.SetRows(65535);
        g.SetRow(65534);
        for (int c = 0; c < 22; ++c) {
            g.SetCol(c);
            g.SetText(QStringLiteral("1.23456789"));
        }
        QApplication::processEvents();
        g.View()->scrollToBottom();
        g.View()->viewport()->repaint();
    }
}
BENCHMARK(BM_GridLargest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    return RunBenchmarks(argc, argv);
}
