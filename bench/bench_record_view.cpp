// The record viewer on a record of 1,000,000 readings: choosing it in the list (statistics and
// the first page), switching to another page, a narrow and a wide band search, and the CSV export.
// Every step goes through the dialog as a user does it; the grid is shown and painted. Choosing
// and the export are timed beside their raw SQLite anchors (the raw read of the column, a raw CSV
// loop as the sqlite3 tool's CSV mode does it), and the heap that choosing takes is reported per
// reading kept, at 1,000,000 and 5,000,000 readings.
#include "bench/heap_peak.h"
#include "bench/paired_timing.h"
#include "bench/raw_sqlite.h"
#include "database/reading_markers.h"
#include "database/record_database.h"
#include "framework/grid.h"
#include "framework/ui_recorder.h"
#include "records/record_view_dlg.h"
#include "tests/support/headless_app.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kReadings = 1000000;
constexpr int kLargeReadings = 5000000;

// A record of this program's own with the given number of readings (a slow sine with an overload
// every 10,000 readings).
void MakeRecord(const std::string& path, int readings) {
    auto db = recorddb::RecordDatabase::create(path, recorddb::RecordLayout::Capture);
    if (!db)
        std::abort();
    (void)db->writeDate({2024, 5, 1, 9, 5, 3});
    (void)db->writeFunctions({"DCV", "NONE"});
    std::vector<recorddb::Reading> batch;
    for (int i = 0; i < readings; ++i) {
        recorddb::Reading r;
        r.value = (i + 1) % 10000 == 0 ? recorddb::OverloadReading : 10.0 * std::sin(i * 1e-4) + i * 1e-9;
        r.second = i % 2 ? recorddb::NoSecondReading : 0.5 * r.value;
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d", (i / 3600000) % 24, (i / 60000) % 60,
                      (i / 1000) % 60, i % 1000);
        r.time = time;
        batch.push_back(std::move(r));
        if (batch.size() == 50000) {
            if (!db->appendAndCommit(batch))
                std::abort();
            batch.clear();
        }
    }
    if (!db->appendAndCommit(batch) || !db->close())
        std::abort();
}

// A folder with a DB folder holding "Record 1.mdb" of 1,000,000 readings and "Record 2.mdb" of
// 5,000,000, made once and made the current folder.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<fw::UiRecorder> ui;
    std::unique_ptr<RecordView> dialog;

    std::string RecordPath(int slot) const {
        return (folder.path() + QStringLiteral("/DB/Record %1.mdb").arg(slot)).toStdString();
    }

    Fixture() {
        QDir(folder.path()).mkpath(QStringLiteral("DB"));
        MakeRecord(RecordPath(1), kReadings);
        MakeRecord(RecordPath(2), kLargeReadings);
        QDir::setCurrent(folder.path());
        ui = std::make_unique<fw::UiRecorder>();
        dialog = std::make_unique<RecordView>();
        dialog->Create();
        dialog->show();
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& Shared() {
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void Choose(RecordView& d, int entry = 0) {
    d.UserSelect(RecordView::kRecordList, entry);
    QApplication::processEvents(); // the first page shown and painted
}

// Choosing the record, beside the raw read of its first column.
void BM_ChooseRecord(benchmark::State& state) {
    Fixture& f = Shared();
    RecordView& d = *f.dialog;
    const std::string path = f.RecordPath(1);
    PairedTiming timing;
    for (auto _ : state) {
        timing.Anchor([&] { benchmark::DoNotOptimize(raw::ReadColumn(path, kReadings).size()); });
        timing.Operation([&] { Choose(d); });
    }
    timing.Report(state, "choose", "raw_column_read");
    state.counters["readings"] = static_cast<double>(d.m_values.size());
}

// The heap choosing takes above what the dialog held before (no record chosen), per reading kept.
void BM_ChooseRecordPeakHeap(benchmark::State& state) {
    if (!heap::kCounting) {
        state.SkipWithError("the heap is not counted in this build");
        return;
    }
    RecordView& d = *Shared().dialog;
    const int entry = state.range(0) == kReadings ? 0 : 1;
    long long peak = 0;
    for (auto _ : state) {
        d.UserClick(RecordView::kRefreshButton);
        QApplication::processEvents();
        const long long before = heap::Current();
        heap::ResetPeak();
        Choose(d, entry);
        peak = std::max(peak, heap::Peak() - before);
    }
    if (d.m_values.size() != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the record was not chosen");
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["peak_bytes_per_reading"] =
        static_cast<double>(peak) / static_cast<double>(state.range(0));
}

void BM_SwitchPage(benchmark::State& state) {
    RecordView& d = *Shared().dialog;
    Choose(d);
    int page = 0;
    for (auto _ : state) {
        page = (page + 37) % 100;
        d.UserSelect(RecordView::kPageList, page);
        QApplication::processEvents();
    }
}

void Search(benchmark::State& state, const char* hi, const char* lo) {
    RecordView& d = *Shared().dialog;
    Choose(d);
    d.UserType(RecordView::kHiLimit, hi);
    d.UserType(RecordView::kLoLimit, lo);
    for (auto _ : state) {
        d.UserClick(RecordView::kSearchButton);
        QApplication::processEvents();
    }
    state.counters["matches"] = d.m_strMatchCount.toDouble();
    Shared().ui->Clear();
}

void BM_BandSearchNarrow(benchmark::State& state) {
    Search(state, "0.0001", "0");
}

void BM_BandSearchMedium(benchmark::State& state) {
    Search(state, "0.1", "0");
}

void BM_BandSearchWide(benchmark::State& state) {
    Search(state, "100", "-100");
}

// The CSV export of the record, beside a raw CSV loop over the same file.
void BM_CsvExport(benchmark::State& state) {
    Fixture& f = Shared();
    Choose(*f.dialog);
    const QString out = f.folder.path() + QStringLiteral("/out.csv");
    const std::string rawOut = (f.folder.path() + QStringLiteral("/raw.csv")).toStdString();
    const std::string path = f.RecordPath(1);
    PairedTiming timing;
    long rawBytes = 0;
    for (auto _ : state) {
        timing.Anchor([&] { rawBytes = raw::ExportCsv(path, rawOut); });
        f.ui->files.push_back(out);
        timing.Operation([&] { f.dialog->UserClick(RecordView::kCsvButton); });
    }
    timing.Report(state, "export", "raw_csv");
    state.counters["bytes"] = static_cast<double>(QFile(out).size());
    state.counters["raw_bytes"] = static_cast<double>(rawBytes);
    f.ui->Clear();
}

BENCHMARK(BM_ChooseRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ChooseRecordPeakHeap)
    ->Arg(kReadings)
    ->Arg(kLargeReadings)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandSearchNarrow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BandSearchMedium)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BandSearchWide)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shared();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset(); // the dialog goes before the application
    return 0;
}
