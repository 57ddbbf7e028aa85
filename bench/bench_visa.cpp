// The VISA layer's own cost: one write+read round trip through the simulated backend (the
// instrument answers at once, so what is measured is the layer and the simulated parser), and
// viFindRsrc with the discovery pattern over a bench of 8 resources.
#include <benchmark/benchmark.h>

#include <memory>

#include "instruments/bench.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"
#include "visa/visa.h"

namespace {

const char* const kUsbPattern =
    "USB[0-9]::(0x2F7A|0x6D24|0xAABB)::(0x0E51|0x0E5A|0X0E5B|0x8120|0xCCDD)::?*INSTR";

// Each benchmark builds its own simulated bench: four USB meters alternating between two models,
// and four GPIB meters at addresses 10 to 13. It installs the bench before opening the resource
// manager and opens a session to the first attachment; the destructor resets the VISA layer so the
// next benchmark starts from nothing.
struct Setup {
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    std::shared_ptr<sim::Bench> bench;

    Setup() {
        visa::resetForTests();
        bench = std::make_shared<sim::Bench>();
        for (int i = 0; i < 4; ++i)
            bench->addUsb(i % 2 ? sim::Model::T8100A : sim::Model::T8110A);
        for (int i = 0; i < 4; ++i)
            bench->addGpib(sim::Model::T8111A, 10 + i);
        InstallSimBench(bench);
        viOpenDefaultRM(&rm);
        viOpen(rm, bench->attachments()[0].resourceName().c_str(), VI_NULL, VI_NULL, &vi);
        // VISA timeouts are in milliseconds, so a reply that never comes stops a read only after
        // 20 s.
        viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000);
    }
    ~Setup() { visa::resetForTests(); }
};

// Each iteration writes `length` bytes of `command` and reads the reply into a 1024-byte buffer.
// Neither status is checked, so a failing exchange is still timed.
void roundTrip(benchmark::State& state, const char* command, std::size_t length) {
    Setup s;
    char reply[1024];
    for (auto _ : state) {
        ViUInt32 n = 0;
        viWrite(s.vi, reinterpret_cast<ViConstBuf>(command), static_cast<ViUInt32>(length), &n);
        ViStatus status = viRead(s.vi, reinterpret_cast<ViBuf>(reply), sizeof reply, &n);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(reply[0]);
        // The transcript would grow without end over millions of iterations.
        if ((state.iterations() & 0xFFFF) == 0)
            s.bench->meter(0)->clearTranscript();
    }
}

void BM_RoundTripRead(benchmark::State& state) {
    roundTrip(state, "read?\n", 6);
}
BENCHMARK(BM_RoundTripRead);

void BM_RoundTripFunctionQuery(benchmark::State& state) {
    roundTrip(state, "func?\n", 6);
}
BENCHMARK(BM_RoundTripFunctionQuery);

void BM_RoundTripIdentification(benchmark::State& state) {
    roundTrip(state, "*IDN?\n", 6);
}
BENCHMARK(BM_RoundTripIdentification);

// Every match is drained with viFindNext before the list is closed, so the time covers the whole
// walk over the found resources, not just the first.
void BM_FindRsrcOver8Resources(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        ViChar desc[VI_FIND_BUFLEN];
        viFindRsrc(s.rm, kUsbPattern, &list, &count, desc);
        while (viFindNext(list, desc) == VI_SUCCESS) {
        }
        viClose(list);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FindRsrcOver8Resources);

// Unlike the USB case, only viFindRsrc and the close are timed; the matches after the first are
// never stepped through.
void BM_FindRsrcGpibOver8Resources(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        ViChar desc[VI_FIND_BUFLEN];
        viFindRsrc(s.rm, "GPIB[0-9]?*INSTR", &list, &count, desc);
        viClose(list);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FindRsrcGpibOver8Resources);

} // namespace

BENCHMARK_MAIN();
