// The record plotter on a 1,000,000-reading record: Draw of the whole record (the record opened,
// its column read and drawn), Draw of a range of 500,000 readings (timed beside the whole record's
// Draw in the same run, for their ratio), the raw read of the column as the anchor of both, one
// move of the reading cursor over a drawn record, and the heap a drawing takes per reading kept,
// at 1,000,000 and 5,000,000 readings.
#include "bench/heap_peak.h"
#include "bench/paired_timing.h"
#include "bench/raw_sqlite.h"
#include "core/tables.h"
#include "database/reading_markers.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/ui_recorder.h"
#include "records/draw_record_dlg.h"
#include "records/draw_record_plot.h"
#include "tests/support/headless_app.h"
#include "tests/support/temp_folder.h"

#include <QDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kRecordReadings = 1000000;
constexpr int kLargeRecordReadings = 5000000;

// Writes a record of the given number of readings with spikes and a few overloads.
bool MakeRecord(const std::string& path, int readings) {
    auto record =
        recorddb::RecordDatabase::create(path, recorddb::RecordLayout::Capture, recorddb::Access::Exclusive);
    if (!record)
        return false;
    (void)record->writeDate(recorddb::DateTime{2024, 5, 17, 14, 3, 59});
    std::vector<recorddb::Reading> rows;
    rows.reserve(10000);
    for (int i = 0; i < readings; ++i) {
        double v = 3.0 * std::sin(i / 5000.0) + 0.2 * std::sin(i * 0.7);
        if (i % 997 == 0)
            v = -4.5;
        if (i % 100003 == 0)
            v = recorddb::OverloadReading;
        rows.push_back({v, i % 3 ? v / 2 : recorddb::NoSecondReading, "09:05:03:007"});
        if (rows.size() == rows.capacity()) {
            if (!record->appendAndCommit(rows))
                return false;
            rows.clear();
        }
    }
    return record->appendAndCommit(rows).ok() && record->close().ok();
}

// A folder with a DB folder holding record 1 of 1,000,000 readings and record 2 of 5,000,000,
// made once; it is the current folder while the benchmarks run.
class RecordFolder {
public:
    RecordFolder() : m_cwd(m_work.Path()) {
        const std::string db = recorddb::workingFolderFor(m_work.Path().toStdString());
        QDir().mkpath(QString::fromStdString(db));
        m_ok = MakeRecord(recorddb::recordFilePath(db, 1), kRecordReadings) &&
               MakeRecord(recorddb::recordFilePath(db, 2), kLargeRecordReadings);
    }
    bool Ok() const { return m_ok; }

private:
    TempFolder m_work;
    CurrentFolder m_cwd;
    bool m_ok = false;
};

RecordFolder& Folder() {
    static RecordFolder folder;
    return folder;
}

// The dialog opened with a record chosen (list entry 0: record 1, entry 1: record 2).
struct OpenDialog {
    fw::UiRecorder ui;
    CDrawRecordDlg dialog;
    bool ok = false;
    explicit OpenDialog(int entry = 0) {
        if (!Folder().Ok() || !dialog.Create())
            return;
        ok = dialog.UserSelect(CDrawRecordDlg::kRecordList, entry) &&
             dialog.GetDlgItemText(CDrawRecordDlg::kCount) ==
                 QString::number(entry == 0 ? kRecordReadings : kLargeRecordReadings);
    }
    ~OpenDialog() { dialog.DestroyWindow(); }
    bool Drew() const { return ui.messages.empty() && dialog.m_bPlotted; }
};

std::string RecordPath(int slot) {
    return recorddb::recordFilePath(recorddb::workingFolderFor(QDir::currentPath().toStdString()), slot);
}

void BM_DrawWholeRecord(benchmark::State& state) {
    OpenDialog open;
    if (!open.ok) {
        state.SkipWithError("record not made or not chosen");
        return;
    }
    const bool second = state.range(0) != 0;
    for (auto _ : state) {
        open.dialog.UserClick(second ? CDrawRecordDlg::kDraw2nd : CDrawRecordDlg::kDraw);
        if (!open.Drew() || open.dialog.m_drawn.values.size() != kRecordReadings) {
            state.SkipWithError("the drawing failed");
            return;
        }
        state.PauseTiming();
        open.dialog.UserClick(CDrawRecordDlg::kClear);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawWholeRecord)->ArgName("second")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawRange500000(benchmark::State& state) {
    OpenDialog open;
    if (!open.ok) {
        state.SkipWithError("record not made or not chosen");
        return;
    }
    open.dialog.UserClick(CDrawRecordDlg::kDrawRange);
    open.dialog.UserType(CDrawRecordDlg::kFromEdit, "250001");
    open.dialog.UserType(CDrawRecordDlg::kToEdit, "750001");
    for (auto _ : state) {
        open.dialog.UserClick(CDrawRecordDlg::kDraw);
        if (!open.Drew() || open.dialog.m_drawn.values.size() != 500001) {
            state.SkipWithError("the drawing failed");
            return;
        }
        state.PauseTiming();
        open.dialog.UserClick(CDrawRecordDlg::kClear);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawRange500000)->Unit(benchmark::kMillisecond);

// Draw of readings 250,001 to 750,001 beside Draw of the whole record, in turns: the range costs
// about its share of the whole. Each Draw opens the record afresh, as the dialog does.
void BM_DrawRangeVersusWhole(benchmark::State& state) {
    OpenDialog open;
    if (!open.ok) {
        state.SkipWithError("record not made or not chosen");
        return;
    }
    PairedTiming timing;
    for (auto _ : state) {
        open.dialog.UserClick(CDrawRecordDlg::kDrawAll);
        timing.Anchor([&] { open.dialog.UserClick(CDrawRecordDlg::kDraw); });
        const bool whole = open.Drew() && open.dialog.m_drawn.values.size() == kRecordReadings;
        open.dialog.UserClick(CDrawRecordDlg::kClear);
        open.dialog.UserClick(CDrawRecordDlg::kDrawRange);
        open.dialog.UserType(CDrawRecordDlg::kFromEdit, "250001");
        open.dialog.UserType(CDrawRecordDlg::kToEdit, "750001");
        timing.Operation([&] { open.dialog.UserClick(CDrawRecordDlg::kDraw); });
        if (!whole || !open.Drew() || open.dialog.m_drawn.values.size() != 500001) {
            state.SkipWithError("the drawing failed");
            return;
        }
        open.dialog.UserClick(CDrawRecordDlg::kClear);
    }
    timing.Report(state, "range_draw", "whole_draw");
}
BENCHMARK(BM_DrawRangeVersusWhole)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The read alone: the record opened and its column read, as Draw does it, beside the raw read.
void BM_ReadColumnOnly(benchmark::State& state) {
    if (!Folder().Ok()) {
        state.SkipWithError("record not made");
        return;
    }
    const std::string path = RecordPath(1);
    PairedTiming timing;
    for (auto _ : state) {
        timing.Anchor([&] { benchmark::DoNotOptimize(raw::ReadColumn(path, kRecordReadings).size()); });
        std::size_t read = 0;
        timing.Operation([&] {
            auto db = recorddb::RecordDatabase::open(path);
            auto values = db ? db->readColumn(recorddb::Column::Value, 0, kRecordReadings)
                             : recorddb::Result<std::vector<double>>(db.error());
            read = values ? values->size() : 0;
        });
        if (read != kRecordReadings) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    timing.Report(state, "read_column", "raw_column_read");
}
BENCHMARK(BM_ReadColumnOnly)->Unit(benchmark::kMillisecond);

// The heap two Draws in a row take above what the dialog held before (no drawing), per reading
// kept: the second is drawn while the first is on screen.
void BM_DrawPeakHeap(benchmark::State& state) {
    if (!heap::kCounting) {
        state.SkipWithError("the heap is not counted in this build");
        return;
    }
    const bool large = state.range(0) == kLargeRecordReadings;
    OpenDialog open(large ? 1 : 0);
    if (!open.ok) {
        state.SkipWithError("record not made or not chosen");
        return;
    }
    long long peak = 0;
    for (auto _ : state) {
        open.dialog.UserClick(CDrawRecordDlg::kClear);
        open.dialog.m_drawn = CDrawRecordDlg::Drawing();
        const long long before = heap::Current();
        heap::ResetPeak();
        open.dialog.UserClick(CDrawRecordDlg::kDraw);
        open.dialog.UserClick(CDrawRecordDlg::kDraw2nd);
        peak = std::max(peak, heap::Peak() - before);
        if (!open.Drew() || open.dialog.m_drawn.values.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the drawing failed");
            return;
        }
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["peak_bytes_per_reading"] =
        static_cast<double>(peak) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_DrawPeakHeap)
    ->Arg(kRecordReadings)
    ->Arg(kLargeRecordReadings)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The drawing alone, the column already read: what Draw adds to the read.
void BM_DrawReadingsOnly(benchmark::State& state) {
    std::vector<double> values(kRecordReadings);
    for (int i = 0; i < kRecordReadings; ++i)
        values[static_cast<std::size_t>(i)] = 3.0 * std::sin(i / 5000.0) + 0.2 * std::sin(i * 0.7);
    QImage plot = plot::PlotBackground();
    plot::Trace trace;
    trace.color = Qt::cyan;
    trace.progressStep = 20000;
    trace.progress = [](std::int64_t i) { benchmark::DoNotOptimize(i); };
    for (auto _ : state) {
        plot::DrawReadings(plot, values, trace);
        benchmark::DoNotOptimize(plot.constBits());
    }
}
BENCHMARK(BM_DrawReadingsOnly)->Unit(benchmark::kMillisecond);

void BM_CursorMove(benchmark::State& state) {
    OpenDialog open;
    if (!open.ok) {
        state.SkipWithError("record not made or not chosen");
        return;
    }
    open.dialog.UserClick(CDrawRecordDlg::kDraw);
    if (!open.Drew()) {
        state.SkipWithError("the drawing failed");
        return;
    }
    int position = 0;
    for (auto _ : state) {
        position = (position + 7919) % kRecordReadings;
        open.dialog.UserSlide(CDrawRecordDlg::kSlider, position);
        benchmark::DoNotOptimize(open.dialog.m_strReadValue);
    }
    if (open.dialog.m_strReadIndex != QString::number(position + 1))
        state.SkipWithError("the cursor did not follow");
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    FillGlobalTables();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
