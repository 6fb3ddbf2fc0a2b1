#pragma once
// What the operator is told while the writes of a store fail: a file or a disk
// that fails at once (the failing notice), a file another program holds (a
// backup, a shell, an export: StoreInUse) only once it has stayed held
// kInUseNoticeMs (the in-use notice): a shorter hold is told nothing, its
// writes wait and are made at a retry. A write that succeeds ends both. The
// notices are standing faults (FaultNotice) under the keys given.

#include <QString>
#include <QtGlobal>
#include <atomic>

class StoreNotice
{
public:
    static constexpr qint64 kInUseNoticeMs = 3000;

    // What the operator is told after one write.
    enum class Notice { None, Failing, InUse };
    struct Step
    {
        Notice raise = Notice::None;   // the notice to raise (None: raise none)
        bool keepInUse = false;        // the file is held: a standing in-use notice stays
    };
    // The rule: a write that succeeded ends both; one that failed for another
    // reason than a held file raises Failing at once; one that found the file
    // held raises InUse once the file has been held kInUseNoticeMs since the
    // first write that found it so (heldSince, -1 when none did; the rule keeps
    // it). nowMs: monotonic time of this write.
    static Step step(bool written, bool inUse, qint64 nowMs, std::atomic<qint64>& heldSince);

    StoreNotice(const char* failingKey, const char* inUseKey) : failingKey_(failingKey), inUseKey_(inUseKey) {}
    // After one write (any thread): raises and ends the notices by the rule, with
    // these texts; now from Clock::monotonicMs().
    void after(bool written, bool inUse, const QString& failingText, const QString& inUseText);

private:
    const char* failingKey_;
    const char* inUseKey_;
    std::atomic<qint64> heldSince_{-1};
};
