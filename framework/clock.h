// Local time and waits. The program reads the time and waits through one clock service: the
// system's clock normally; tests install a VirtualClock that moves only when the test moves it or
// when the program waits, so that no test waits real time. In test mode (SetTestMode) the framework
// uses a virtual clock of its own until a test installs one.
//
// A wait keeps the event loop running: timers, painting and the user's clicks are dispatched while
// it lasts, as a loop that takes every waiting message out of the queue and dispatches it would.
#pragma once

#include <QtGlobal>
#include <vector>

namespace fw {

// A moment broken into the local wall clock's fields.
struct LocalTime {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const LocalTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual qint64 NowMs() = 0;
    // Lets `milliseconds` pass (nothing for 0 or less) while the thread's events are dispatched.
    virtual void Wait(int milliseconds) = 0;
};

// The system's clock; a wait runs a nested event loop until the time has passed.
class SystemClock : public Clock {
public:
    qint64 NowMs() override;
    void Wait(int milliseconds) override;
};

// A clock for tests: it stands still until the test moves it or the program waits. A wait records
// its length, moves the clock on by it and dispatches the events waiting in the queue, so whatever
// was posted before the wait (a queued click, a deferred call) runs inside it. Installs itself for
// its lifetime and puts the previous clock back at the end.
class VirtualClock : public Clock {
public:
    // Starts at the time of the clock it replaces.
    VirtualClock();
    explicit VirtualClock(const LocalTime& start);
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Sets the clock to a local time (its milliseconds included).
    void SetLocal(const LocalTime& time);
    void Advance(qint64 milliseconds) { m_now += milliseconds; }

    qint64 NowMs() override { return m_now; }
    void Wait(int milliseconds) override;

    // Every wait asked of this clock, in milliseconds, in order.
    std::vector<int> waits;

private:
    qint64 m_now = 0;
    Clock* m_previous = nullptr;
};

// The clock in force: the one installed last, else a virtual one in test mode, else the system's.
Clock& CurrentClock();
// Installs `clock` (not owned); nullptr puts the default back. VirtualClock does this itself.
void SetClock(Clock* clock);
Clock* InstalledClock();

// Now, from the clock in force: milliseconds and whole seconds since 1970 (UTC), and the local
// date and time with milliseconds.
qint64 CurrentTimeMs();
qint64 CurrentTime();
LocalTime LocalNow();

// The local fields of a moment given in seconds since 1970 (and its milliseconds); every field is
// -1 when the moment cannot be converted.
LocalTime LocalTimeOf(qint64 seconds, int millisecond = 0);

// Seconds since 1970 of a local date and time, as the C library's mktime reckons it: fields out
// of their ranges carry over (second 60 is the next minute's 0), daylight saving is decided by the
// system's time zone, and -1 comes back when the time cannot be represented.
qint64 LocalToSeconds(int year, int month, int day, int hour, int minute, int second);
qint64 LocalToSeconds(const LocalTime& time);

// Waits on the clock in force (see Clock::Wait).
void Wait(int milliseconds);

} // namespace fw
