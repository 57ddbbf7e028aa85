// The record plotter on a 1,000,000-reading record: Draw of the whole record (the record opened,
// its column read and drawn), Draw of a range of 500,000 readings, and one move of the reading
// cursor over a drawn record.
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
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kRecordReadings = 1000000;

// A folder with a DB folder holding record 1 of 1,000,000 readings with spikes and a few
// overloads, made once; it is the current folder while the benchmarks run.
class RecordFolder {
public:
    RecordFolder() : m_cwd(m_work.Path()) {
        const std::string db = recorddb::workingFolderFor(m_work.Path().toStdString());
        QDir().mkpath(QString::fromStdString(db));
        auto record = recorddb::RecordDatabase::create(
            recorddb::recordFilePath(db, 1), recorddb::RecordLayout::Capture, recorddb::Access::Exclusive);
        if (!record)
            return;
        (void)record->writeDate(recorddb::DateTime{2024, 5, 17, 14, 3, 59});
        std::vector<recorddb::Reading> rows;
        rows.reserve(10000);
        for (int i = 0; i < kRecordReadings; ++i) {
            double v = 3.0 * std::sin(i / 5000.0) + 0.2 * std::sin(i * 0.7);
            if (i % 997 == 0)
                v = -4.5;
            if (i % 100003 == 0)
                v = recorddb::OverloadReading;
            rows.push_back({v, i % 3 ? v / 2 : recorddb::NoSecondReading, "09:05:03:007"});
            if (rows.size() == rows.capacity()) {
                if (!record->appendAndCommit(rows))
                    return;
                rows.clear();
            }
        }
        m_ok = record->appendAndCommit(rows).ok() && record->close().ok();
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

// The dialog opened with record 1 chosen.
struct OpenDialog {
    fw::UiRecorder ui;
    CDrawRecordDlg dialog;
    bool ok = false;
    OpenDialog() {
        if (!Folder().Ok() || !dialog.Create())
            return;
        ok = dialog.UserSelect(CDrawRecordDlg::kRecordList, 0) &&
             dialog.GetDlgItemText(CDrawRecordDlg::kCount) == QString::number(kRecordReadings);
    }
    ~OpenDialog() { dialog.DestroyWindow(); }
    bool Drew() const { return ui.messages.empty() && dialog.m_bPlotted; }
};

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

// The read alone: the record opened and its column read, as Draw does it.
void BM_ReadColumnOnly(benchmark::State& state) {
    if (!Folder().Ok()) {
        state.SkipWithError("record not made");
        return;
    }
    const std::string path =
        recorddb::recordFilePath(recorddb::workingFolderFor(QDir::currentPath().toStdString()), 1);
    for (auto _ : state) {
        auto db = recorddb::RecordDatabase::open(path);
        auto values = db ? db->readColumn(recorddb::Column::Value, 0, kRecordReadings)
                         : recorddb::Result<std::vector<double>>(db.error());
        if (!values || values->size() != kRecordReadings) {
            state.SkipWithError("the read failed");
            return;
        }
    }
}
BENCHMARK(BM_ReadColumnOnly)->Unit(benchmark::kMillisecond);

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
