// A Multiple Readings capture of 500,000 readings from a simulated T8120 answering at once, into a
// new record, started as a user starts it. Reports the time per reading and the part of it that is
// the program's own work, beyond the instrument's time:
//   instrument_us  time spent inside the simulated instrument during the capture (parsing the
//                  command, taking the reading, writing its reply), measured where it happens;
//   visa_us        the VISA layer around it: bare "read?" exchanges on the same session minus the
//                  instrument's time in them;
//   own_us         the rest: the program's query routine, reply conversion, record rows and
//                  commits, the capture loop and its event dispatching.
#include "bench/run_benchmarks.h"
#include "core/instrument_naming.h"
#include "core/instrument_query.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "instruments/bench.h"
#include "records/read2000_dlg.h"
#include "tests/support/headless_app.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kReadings = 500000;
constexpr int kSlot = 1;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A simulated instrument as the VISA layer sees it, adding up the time spent inside it.
class TimedInstrument : public sim::SimInstrument {
public:
    TimedInstrument(std::shared_ptr<sim::SimInstrument> inner, double& seconds)
        : m_inner(std::move(inner)), m_seconds(seconds) {}

    bool write(std::string_view message) override {
        const Clock::time_point start = Clock::now();
        const bool written = m_inner->write(message);
        m_seconds += SecondsSince(start);
        return written;
    }
    ReadOutcome read(std::size_t maxBytes, std::string& out, bool& end) override {
        const Clock::time_point start = Clock::now();
        const ReadOutcome outcome = m_inner->read(maxBytes, out, end);
        m_seconds += SecondsSince(start);
        return outcome;
    }
    void awaitReply(std::uint32_t milliseconds) override { m_inner->awaitReply(milliseconds); }
    void waitedOut(std::uint32_t milliseconds) override { m_inner->waitedOut(milliseconds); }
    bool clear() override { return m_inner->clear(); }
    bool lost() const override { return m_inner->lost(); }

private:
    std::shared_ptr<sim::SimInstrument> m_inner;
    double& m_seconds;
};

// The simulated bench with every instrument timed.
class TimedBench : public sim::SimBench {
public:
    TimedBench(const sim::Bench& bench, double& seconds) : m_resources(bench.simResources()) {
        for (sim::SimResource& r : m_resources)
            r.instrument = std::make_shared<TimedInstrument>(r.instrument, seconds);
    }
    std::vector<sim::SimResource> simResources() const override { return m_resources; }
    std::size_t size() const override { return m_resources.size(); }
    void setRealTime(bool) override {}

private:
    std::vector<sim::SimResource> m_resources;
};

struct CaptureSetup {
    std::shared_ptr<sim::Bench> bench = std::make_shared<sim::Bench>();
    double instrumentSeconds = 0;
    ViSession manager = VI_NULL;
    ViSession session = VI_NULL;
    CRead2000Dlg dialog;
    std::string folder;

    CaptureSetup() {
        bench->addUsb(sim::Model::T8120);
        const sim::Attachment& t8120 = bench->attachments().front();
        InstallSimBench(std::make_shared<TimedBench>(*bench, instrumentSeconds));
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
    void Capture() {
        dialog.UserSelect(CRead2000Dlg::kRecordList, kSlot - 1);
        dialog.UserType(CRead2000Dlg::kCountEdit, QString::number(kReadings));
        dialog.UserClick(CRead2000Dlg::kStartButton);
    }

    void EmptySlot() {
        (void)recorddb::deleteSlot(folder, kSlot);
        // The transcript would grow without end over several captures.
        bench->meter(0)->clearTranscript();
    }

    // The capture's exchanges alone: a write of "read?" and a read of its reply.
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
    double captureInstrumentSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.EmptySlot();
        setup.instrumentSeconds = 0;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        setup.Capture();
        captureSeconds += SecondsSince(start);
        captureInstrumentSeconds += setup.instrumentSeconds;
    }
    auto db = recorddb::RecordDatabase::open(recorddb::recordFilePath(setup.folder, kSlot));
    if (!db || !db->rowCount() || *db->rowCount() != kReadings) {
        state.SkipWithError("the record does not hold the readings");
        return;
    }
    (void)db->close();

    // The exchanges alone, as often as the captures made them.
    setup.bench->meter(0)->clearTranscript();
    setup.instrumentSeconds = 0;
    const Clock::time_point start = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        setup.Exchanges();
    const double exchangeSeconds = SecondsSince(start);

    const double readings = static_cast<double>(state.iterations()) * kReadings;
    const double perReading = 1e6 * captureSeconds / readings;
    const double instrument = 1e6 * captureInstrumentSeconds / readings;
    const double visa = 1e6 * (exchangeSeconds - setup.instrumentSeconds) / readings;
    const double own = perReading - instrument - visa;
    state.counters["us_per_reading"] = perReading;
    state.counters["instrument_us"] = instrument;
    state.counters["visa_us"] = visa;
    state.counters["own_us"] = own;
    state.counters["own_s_per_500k"] = own * kReadings / 1e6;
}
BENCHMARK(BM_Capture500000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    FillGlobalTables();

    return RunBenchmarks(argc, argv);
}
