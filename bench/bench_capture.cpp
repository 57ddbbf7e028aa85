// A Multiple Readings capture of 500,000 readings from a simulated T8120 answering at once, into a
// new record, started as a user starts it. Reports the time per reading and the part of it that is
// the program's own work: the capture minus the same number of bare "read?" exchanges (one write
// and one read on the same session), which is what the instrument and the VISA layer take.
#include "core/instrument_naming.h"
#include "core/instrument_query.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "instruments/bench.h"
#include "records/read2000_dlg.h"
#include "tests/support/headless_app.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kReadings = 500000;
constexpr int kSlot = 1;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct CaptureSetup {
    std::shared_ptr<sim::Bench> bench = std::make_shared<sim::Bench>();
    ViSession manager = VI_NULL;
    ViSession session = VI_NULL;
    CRead2000Dlg dialog;
    std::string folder;

    CaptureSetup() {
        bench->addUsb(sim::Model::T8120);
        const sim::Attachment& t8120 = bench->attachments().front();
        visa::installSimBench(bench);
        viOpenDefaultRM(&manager);
        viOpen(manager, t8120.resourceName().c_str(), VI_NO_LOCK, 0, &session);
        viSetAttribute(session, VI_ATTR_TMO_VALUE, core::kNormalTimeoutMs);
        // What discovery writes into the dialog.
        dialog.m_vi[0] = session;
        dialog.m_strDevice[0] = DescribeInstrument(QString::fromStdString(t8120.meter->identification()),
                                                   QString::fromStdString(t8120.resourceName()));
        dialog.m_nDeviceCount = 1;
        QDir().mkpath("DB");
        folder = recorddb::workingFolderFor(QDir::currentPath().toStdString());
    }
    ~CaptureSetup() {
        dialog.DestroyWindow();
        visa::resetForTests();
    }

    // One capture into an empty slot, as a user starts it.
    bool Capture() {
        dialog.UserSelect(CRead2000Dlg::kRecordList, kSlot - 1);
        dialog.UserType(CRead2000Dlg::kCountEdit, QString::number(kReadings));
        return dialog.UserClick(CRead2000Dlg::kStartButton);
    }

    void EmptySlot() {
        (void)recorddb::deleteSlot(folder, kSlot);
        // The transcript would grow without end over several captures.
        bench->meter(0)->clearTranscript();
    }

    // The capture's exchanges alone.
    void Exchanges() {
        static const char command[] = "read?\n";
        char reply[core::kReplyChunkBytes];
        for (int i = 0; i < kReadings; ++i) {
            ViUInt32 count = 0;
            viWrite(session, reinterpret_cast<ViConstBuf>(command), 6, &count);
            viRead(session, reinterpret_cast<ViBuf>(reply), sizeof reply, &count);
            benchmark::DoNotOptimize(reply);
        }
    }
};

void BM_Capture500000(benchmark::State& state) {
    CaptureSetup setup;
    setup.dialog.Create();
    if (setup.dialog.m_nReadingLimit < kReadings) {
        state.SkipWithError("the T8120 was not found");
        return;
    }
    double captureSeconds = 0;
    double captureCpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.EmptySlot();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuSeconds();
        setup.Capture();
        captureCpuSeconds += ThreadCpuSeconds() - c0;
        captureSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    auto db = recorddb::RecordDatabase::open(recorddb::recordFilePath(setup.folder, kSlot));
    if (!db || !db->rowCount() || *db->rowCount() != kReadings) {
        state.SkipWithError("the record does not hold the readings");
        return;
    }
    (void)db->close();

    // The exchanges alone, as often as the captures made them.
    double exchangeSeconds = 0;
    double exchangeCpuSeconds = 0;
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuSeconds();
        setup.Exchanges();
        exchangeCpuSeconds += ThreadCpuSeconds() - c0;
        exchangeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double readings = static_cast<double>(state.iterations()) * kReadings;
    const double perReadingUs = 1e6 * captureSeconds / readings;
    const double exchangeUs = 1e6 * exchangeSeconds / readings;
    const double ownCpuUs = 1e6 * (captureCpuSeconds - exchangeCpuSeconds) / readings;
    state.counters["us_per_reading"] = perReadingUs;
    state.counters["exchange_us"] = exchangeUs;
    state.counters["own_us"] = perReadingUs - exchangeUs;
    // The same on the thread's processor time, which other programs on the machine do not change.
    state.counters["cpu_us_per_reading"] = 1e6 * captureCpuSeconds / readings;
    state.counters["own_cpu_us"] = ownCpuUs;
}
BENCHMARK(BM_Capture500000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    FillGlobalTables();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
