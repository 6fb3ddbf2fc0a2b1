/*
 * Turns the outcome of one store write into standing faults: step() decides from the outcome and
 * the time the hold began, and after() raises or clears the two keys accordingly.
 */
#include "app/stores/StoreNotice.h"

#include "app/Clock.h"
#include "app/FaultNotice.h"

StoreNotice::Step StoreNotice::step(bool written, bool inUse, qint64 nowMs, std::atomic<qint64>& heldSince)
{
    Step step;
    if (written || !inUse) {
        heldSince = -1;
        step.raise = written ? Notice::None : Notice::Failing;
        return step;
    }
    qint64 since = heldSince;
    // The first write that finds the file held starts the clock: held since 1000, a write at 3999
    // raises nothing, one at 4000 raises InUse.
    if (since < 0)
        heldSince = since = nowMs;
    step.keepInUse = true;
    step.raise = nowMs - since >= kInUseNoticeMs ? Notice::InUse : Notice::None;
    return step;
}

void StoreNotice::after(bool written, bool inUse, const QString& failingText, const QString& inUseText)
{
    const Step s = step(written, inUse, Clock::monotonicMs(), heldSince_);
    if (s.raise == Notice::Failing)
        FaultNotice::raise(failingKey_, failingText);
    if (s.raise == Notice::InUse)
        FaultNotice::raise(inUseKey_, inUseText);
    if (s.raise != Notice::Failing)
        FaultNotice::clear(failingKey_);
    if (s.raise != Notice::InUse && !s.keepInUse)
        FaultNotice::clear(inUseKey_);
}
