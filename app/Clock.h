#pragma once
// The monitor's view of time. Production code reads time only through here so
// tests can inject a clock and step it without waiting.
//
// The monotonic clock never waits: the real-time IO thread reads it on every
// turn. It is the steady clock, or the tests' fake one, which is a number they
// move (read without a lock). The wall clock's hook is called outside any lock,
// so a hook that is slow holds up only its own caller.

#include <QDateTime>
#include <functional>

class Clock
{
public:
    // Wall-clock time (local).
    static QDateTime now();
    static qint64 currentMSecsSinceEpoch();
    // Monotonic milliseconds since an arbitrary start; used for liveness and delays.
    static qint64 monotonicMs();

    // Test hooks. Passing an empty function restores the real clock.
    static void setNowFunction(std::function<QDateTime()> fn);
    // A fake monotonic clock standing at startMs until moved (on), or the real
    // one again (off).
    static void setFakeMonotonic(bool on, qint64 startMs = 0);
    static void setFakeMonotonicMs(qint64 ms);
};
