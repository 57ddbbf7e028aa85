// Simulated instruments in place of USB and GPIB for tests and benchmarks.
#pragma once

#include "instruments/sim_backend.h"
#include "visa/sim_control.h"

#include <memory>

// The bench a test's VISA calls reach, the only backend until visa::resetForTests.
inline void InstallSimBench(std::shared_ptr<sim::SimBench> bench) {
    visa::installBackends(sim::benchBackends(std::move(bench)));
}
