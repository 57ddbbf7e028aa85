// The record viewer on a record of 1,000,000 readings: choosing it in the list (statistics and
// the first page), switching to another page, a narrow and a wide band search, and the CSV export.
// Every step goes through the dialog as a user does it; the grid is shown and painted.
#include "database/reading_markers.h"
#include "database/record_database.h"
#include "framework/grid.h"
#include "framework/ui_recorder.h"
#include "records/record_view_dlg.h"
#include "tests/support/headless_app.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kReadings = 1000000;

// A folder with a DB folder holding "Record 1.mdb" of 1,000,000 readings (a slow sine with an
// overload every 10,000 readings), made once and made the current folder.
struct Fixture {
    QTemporaryDir folder;
    std::unique_ptr<fw::UiRecorder> ui;
    std::unique_ptr<RecordView> dialog;

    Fixture() {
        QDir(folder.path()).mkpath(QStringLiteral("DB"));
        const std::string path = (folder.path() + QStringLiteral("/DB/Record 1.mdb")).toStdString();
        auto db = recorddb::RecordDatabase::create(path, recorddb::RecordLayout::Capture);
        if (!db)
            std::abort();
        (void)db->writeDate({2024, 5, 1, 9, 5, 3});
        (void)db->writeFunctions({"DCV", "NONE"});
        std::vector<recorddb::Reading> batch;
        for (int i = 0; i < kReadings; ++i) {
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
        if (!db->close())
            std::abort();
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

void Choose(RecordView& d) {
    d.UserSelect(RecordView::kRecordList, 0);
    QApplication::processEvents(); // the first page shown and painted
}

void BM_ChooseRecord(benchmark::State& state) {
    RecordView& d = *Shared().dialog;
    for (auto _ : state)
        Choose(d);
    state.counters["readings"] = static_cast<double>(d.m_values.size());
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

void BM_CsvExport(benchmark::State& state) {
    Fixture& f = Shared();
    Choose(*f.dialog);
    const QString out = f.folder.path() + QStringLiteral("/out.csv");
    for (auto _ : state) {
        f.ui->files.push_back(out);
        f.dialog->UserClick(RecordView::kCsvButton);
    }
    state.counters["bytes"] = static_cast<double>(QFile(out).size());
    f.ui->Clear();
}

BENCHMARK(BM_ChooseRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0);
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
