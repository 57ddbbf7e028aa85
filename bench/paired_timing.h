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

    enum class Unit { Milliseconds, Microseconds };

    // Counters "<operation>_ms", "<anchor>_ms" (each per iteration; "_us" in microseconds) and
    // "ratio" (operation / anchor).
    void Report(benchmark::State& state, const std::string& operation, const std::string& anchor,
                Unit unit = Unit::Milliseconds) const {
        const double iterations = static_cast<double>(state.iterations());
        if (iterations == 0 || m_anchor <= 0)
            return;
        const double scale = unit == Unit::Milliseconds ? 1e3 : 1e6;
        const std::string suffix = unit == Unit::Milliseconds ? "_ms" : "_us";
        state.counters[operation + suffix] = scale * m_operation / iterations;
        state.counters[anchor + suffix] = scale * m_anchor / iterations;
        state.counters["ratio"] = m_operation / m_anchor;
    }

    // The operation's wall time, all iterations together.
    double OperationSeconds() const { return m_operation; }

private:
    template <typename Work> static double Seconds(Work& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double m_operation = 0;
    double m_anchor = 0;
};
