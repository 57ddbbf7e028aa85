/*
 * Picks the clock in force: an installed clock wins, else the test-mode clock in test mode, else
 * the system clock. A VirtualClock installs itself when built and puts back the pointer it
 * replaced when destroyed, so nested virtual clocks must end in reverse order. Local-time
 * conversions go through localtime_r and mktime, and whole seconds are taken with floor division.
 */
#include "framework/clock.h"

#include "framework/dialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

namespace fw {
namespace {

Clock* g_installed = nullptr;

qint64 SystemNowMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The framework's own clock in test mode: it starts at the real time of its first use and then
// moves only by waits, so a program that waits in a test never waits real time.
class TestModeClock final : public Clock {
public:
    qint64 NowMs() override { return m_now; }
    void Wait(int milliseconds) override {
        if (milliseconds > 0)
            m_now += milliseconds;
        PumpMessages();
    }

private:
    // Read once, when the function-local static is first built on the first use of
    // TheTestModeClock().
    qint64 m_now = SystemNowMs();
};

SystemClock& TheSystemClock() {
    static SystemClock clock;
    return clock;
}

TestModeClock& TheTestModeClock() {
    static TestModeClock clock;
    return clock;
}

// Rounds toward negative infinity. For example, FloorDiv(-1500, 1000): q = -1, the remainder is
// nonzero and the signs differ, so the result is -2.
qint64 FloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

qint64 SystemClock::NowMs() {
    return SystemNowMs();
}

void SystemClock::Wait(int milliseconds) {
    // Without an application object no event loop can run, so the thread just sleeps and
    // dispatches nothing.
    if (!QCoreApplication::instance()) {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    if (milliseconds <= 0) {
        PumpMessages();
        return;
    }
    // The nested loop dispatches events until the single-shot timer quits it.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The start time is read before SetClock replaces the clock. m_previous may be nullptr, which
// restores the default clock.
VirtualClock::VirtualClock() : m_now(CurrentClock().NowMs()), m_previous(InstalledClock()) {
    SetClock(this);
}

// The delegating constructor installs the clock first; SetLocal then only moves its time.
VirtualClock::VirtualClock(const LocalTime& start) : VirtualClock() {
    SetLocal(start);
}

VirtualClock::~VirtualClock() {
    SetClock(m_previous);
}

void VirtualClock::SetLocal(const LocalTime& time) {
    m_now = LocalToSeconds(time) * 1000 + time.millisecond;
}

void VirtualClock::Wait(int milliseconds) {
    // Zero and negative waits are recorded too, though they do not move the clock.
    waits.push_back(milliseconds);
    if (milliseconds > 0)
        m_now += milliseconds;
    PumpMessages();
}

Clock& CurrentClock() {
    if (g_installed)
        return *g_installed;
    if (IsTestMode())
        return TheTestModeClock();
    return TheSystemClock();
}

void SetClock(Clock* clock) {
    g_installed = clock;
}

Clock* InstalledClock() {
    return g_installed;
}

qint64 CurrentTimeMs() {
    return CurrentClock().NowMs();
}

qint64 CurrentTime() {
    return FloorDiv(CurrentTimeMs(), 1000);
}

LocalTime LocalNow() {
    const qint64 ms = CurrentTimeMs();
    // For example, ms = -1500 gives seconds -2 and millisecond 500, so the millisecond stays
    // between 0 and 999.
    return LocalTimeOf(FloorDiv(ms, 1000), static_cast<int>(ms - FloorDiv(ms, 1000) * 1000));
}

LocalTime LocalTimeOf(qint64 seconds, int millisecond) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return {-1, -1, -1, -1, -1, -1, -1};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     millisecond};
}

qint64 LocalToSeconds(int year, int month, int day, int hour, int minute, int second) {
    // Keeps year - 1900 from overflowing int.
    if (year < INT_MIN + 1900)
        return -1;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1; // the system decides whether daylight saving applies
    return static_cast<qint64>(std::mktime(&local));
}

qint64 LocalToSeconds(const LocalTime& time) {
    return LocalToSeconds(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

void Wait(int milliseconds) {
    CurrentClock().Wait(milliseconds);
}

} // namespace fw
