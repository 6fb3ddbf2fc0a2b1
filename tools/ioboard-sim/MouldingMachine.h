#pragma once
// A moulding machine that obeys the clamp lock, for the board simulator: the
// mould opens (input 0 high for pulseMs while the part is ejected), then the
// machine closes the mould as soon as the clamp lock is off, and opens it again
// closedMs after it closed. A lock that is on when the machine wants to close
// keeps the mould open until it goes off.
//
// Each opening is recorded: when it opened, when its pulse ended (and whether
// the clamp lock was on then), when the mould closed again, and whether the
// clamp lock was on at any moment between the opening and the close (an opening the monitor never saw closes with the
// clamp free all along). Plain C++; the caller passes the time and the lock.

#include <chrono>
#include <vector>

class MouldingMachine
{
public:
    using SteadyClock = std::chrono::steady_clock;

    struct Opening
    {
        SteadyClock::time_point opened;
        SteadyClock::time_point pulseEnded;
        SteadyClock::time_point closed;
        SteadyClock::time_point firstLock;   // the first time the lock was seen on
        bool pulseOver = false;
        bool lockedAtPulseEnd = false;   // the clamp lock was on as the pulse ended
        bool closedAgain = false;
        bool lockSeen = false;
    };

    // Starts with a closed mould that opens closedMs from now; 0: off. openNow:
    // the mould opens now instead (a machine met in the middle of an opening).
    void start(int pulseMs, int closedMs, SteadyClock::time_point now, bool openNow = false);
    void stop();
    bool running() const { return pulseMs_ > 0; }

    // Advances to now, the board holding the clamp lock or not.
    void tick(SteadyClock::time_point now, bool clampLocked);
    // Input 0: the mould-open signal.
    bool mouldOpenSignal() const { return phase_ == Phase::Open; }
    const std::vector<Opening>& openings() const { return openings_; }

private:
    enum class Phase { Closed, Open, Ejected };

    int pulseMs_ = 0;
    int closedMs_ = 0;
    Phase phase_ = Phase::Closed;
    SteadyClock::time_point due_{};   // end of the current phase (Closed, Open)
    std::vector<Opening> openings_;
};
