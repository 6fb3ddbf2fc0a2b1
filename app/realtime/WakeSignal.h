#pragma once
// A flag one thread raises and one thread waits for, without a lock: the raise
// is an atomic exchange and, when the flag was down, a futex wake; the wait is a
// futex wait with a timeout (never an untimed wait that another thread would
// have to end). The real-time IO thread raises it for the thread that relays its
// messages, and waits on it for a new output word between its turns.

#include <atomic>
#include <chrono>

class WakeSignal
{
public:
    using SteadyClock = std::chrono::steady_clock;

    // Raises the flag and wakes the waiter (any thread, never waits).
    void wake();
    // Waits until the flag is raised or deadline passes; true when it was
    // raised (the flag is lowered again).
    bool waitUntil(SteadyClock::time_point deadline);
    // Lowers the flag without waiting; true when it was raised.
    bool take() { return flag_.exchange(0) != 0; }

private:
    std::atomic<int> flag_{0};
};
