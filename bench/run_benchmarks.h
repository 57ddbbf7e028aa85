// The end of every benchmark program's main(): Google Benchmark's start, run and shutdown.
#pragma once

#include <benchmark/benchmark.h>

inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
