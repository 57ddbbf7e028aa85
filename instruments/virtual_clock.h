#pragma once
// The simulated bench's clock. Every simulated wait (a reading's integration time, a read that
// times out) advances it; nothing sleeps unless real-time pacing is switched on, which the demo
// uses so that readings arrive at the pace of a real instrument.
#include <chrono>
#include <cstdint>
#include <thread>

namespace sim {

class VirtualClock {
public:
    // Microseconds since the bench was made.
    std::int64_t nowMicros() const { return m_now; }
    double nowSeconds() const { return static_cast<double>(m_now) / 1e6; }

    // Passes the given time. In real-time mode the caller really waits that long (capped at
    // one minute per call so a huge time-out cannot freeze the program for days).
    void advance(std::int64_t micros) {
        if (micros <= 0)
            return;
        m_now += micros;
        if (m_realTime) {
            const std::int64_t capped = micros > 60'000'000 ? 60'000'000 : micros;
            std::this_thread::sleep_for(std::chrono::microseconds(capped));
        }
    }

    void setRealTime(bool on) { m_realTime = on; }

private:
    std::int64_t m_now = 0;
    bool m_realTime = false;
};

} // namespace sim
