#include "MouldingMachine.h"

void MouldingMachine::start(int pulseMs, int closedMs, SteadyClock::time_point now, bool openNow)
{
    pulseMs_ = pulseMs > 0 ? pulseMs : 0;
    closedMs_ = closedMs > 0 ? closedMs : 0;
    phase_ = Phase::Closed;
    due_ = now + std::chrono::milliseconds(openNow ? 0 : closedMs_);
    openings_.clear();
}

void MouldingMachine::stop()
{
    pulseMs_ = 0;
    phase_ = Phase::Closed;
}

void MouldingMachine::tick(SteadyClock::time_point now, bool clampLocked)
{
    if (!running())
        return;
    if (phase_ != Phase::Closed && clampLocked && !openings_.back().lockSeen) {
        openings_.back().lockSeen = true;
        openings_.back().firstLock = now;
    }
    switch (phase_) {
    case Phase::Closed:
        if (now < due_)
            return;
        phase_ = Phase::Open;
        due_ = now + std::chrono::milliseconds(pulseMs_);
        openings_.push_back(Opening{});
        openings_.back().opened = now;
        if (clampLocked) {
            openings_.back().lockSeen = true;
            openings_.back().firstLock = now;
        }
        return;
    case Phase::Open:
        if (now < due_)
            return;
        phase_ = Phase::Ejected;
        openings_.back().pulseEnded = now;
        openings_.back().pulseOver = true;
        openings_.back().lockedAtPulseEnd = clampLocked;
        [[fallthrough]];
    case Phase::Ejected:
        if (clampLocked)
            return;
        phase_ = Phase::Closed;
        openings_.back().closed = now;
        openings_.back().closedAgain = true;
        due_ = now + std::chrono::milliseconds(closedMs_);
        return;
    }
}
