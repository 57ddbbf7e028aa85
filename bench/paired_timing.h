// An operation of the program timed beside its anchor, a raw SQLite loop that does the same work
// on the same file, in one run: the two take turns in every iteration, so that the machine's load
// falls on both alike, and the benchmark reports both in milliseconds and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

class PairedTiming {
public:
    template <typename Work> void Operation(Work&& work) { m_operation += Seconds(work); }
    template <typename Work> void Anchor(Work&& work) { m_anchor += Seconds(work); }

    // Counters "<operation>_ms", "<anchor>_ms" (each per iteration) and "ratio" (operation / anchor).
    void Report(benchmark::State& state, const std::string& operation, const std::string& anchor) const {
        const double iterations = static_cast<double>(state.iterations());
        if (iterations == 0 || m_anchor <= 0)
            return;
        state.counters[operation + "_ms"] = 1000.0 * m_operation / iterations;
        state.counters[anchor + "_ms"] = 1000.0 * m_anchor / iterations;
        state.counters["ratio"] = m_operation / m_anchor;
    }

private:
    template <typename Work> static double Seconds(Work& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double m_operation = 0;
    double m_anchor = 0;
};
