#pragma once
// The monitor's view of time. Production code reads time only through here so
// tests can inject a clock and step it without waiting.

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
    static void setMonotonicFunction(std::function<qint64()> fn);
};
