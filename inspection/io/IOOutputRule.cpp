/*
 * Judges each status echo against the last word sent and decides whether that word goes out again.
 * echo() settles the counts of awaited answers before it compares, and leaves its verdict in
 * mismatch_. shouldSend() reads that flag and sent() clears it, so several differing echoes in one
 * read bring one resend at most.
 */
#include "inspection/io/IOOutputRule.h"

#include <algorithm>

namespace {
constexpr int kTenBits = 0x3FF;
}

IOOutputRule::Echo IOOutputRule::echo(int word, qint64 now)
{
    if (late_ > 0)
        --late_;
    else if (statusAwaited_ > 0)
        --statusAwaited_;
    // With one late and one awaited answer when sent() ran, stale_ is 2: two echoes are passed
    // over, the third is compared.
    if (stale_ > 0) {
        --stale_;
        return Echo::Unchanged;
    }
    if (lastSent_ < 0)
        return Echo::Unchanged;
    const int w = word & kTenBits;
    if (w == lastSent_) {
        mismatch_ = false;
        disagrees_ = false;
        resends_ = 0;
        if (!fault_) {
            wrongEchoes_.reset();
            return Echo::Unchanged;
        }
        if (matchSinceMs_ < 0)
            matchSinceMs_ = now;
        freshMatch_ = freshMatch_ || !wrongEchoes_.test(size_t(w));
        if (!freshMatch_ || now - matchSinceMs_ < kEchoSettleMs)
            return Echo::Unchanged;
        fault_ = false;
        wrongEchoes_.reset();
        matchSinceMs_ = -1;
        freshMatch_ = false;
        return Echo::Matches;
    }
    mismatch_ = true;
    // the word went out again and the board still does not hold it (one
    // differing echo alone may be an answer miscounted on a poor line)
    disagrees_ = disagrees_ || resends_ > 0;
    wrongEchoes_.set(size_t(w));
    matchSinceMs_ = -1;
    freshMatch_ = false;
    // With kEchoResends at 3 the fourth differing echo begins the fault: one after the first send,
    // one after each resend.
    if (resends_ < kEchoResends || fault_)
        return Echo::Unchanged;
    fault_ = true;
    return Echo::Fault;
}

void IOOutputRule::abandoned()
{
    late_ = std::min(kMaxLate, late_ + statusAwaited_);
    statusAwaited_ = 0;
    // The cap may have cut late_, so stale_ must not exceed it or newer echoes would be skipped.
    stale_ = std::min(stale_, late_);
}

bool IOOutputRule::shouldSend(int word, qint64 now)
{
    if ((word & kTenBits) != lastSent_)
        return true;
    if (!mismatch_)
        return false;
    if (resends_ < kEchoResends)
        return true;
    return now - lastSentMs_ >= kEchoRetryMs;
}

void IOOutputRule::sent(int word, qint64 now)
{
    const int w = word & kTenBits;
    if (w == lastSent_ && mismatch_)
        ++resends_;
    else if (w != lastSent_)
        resends_ = 0;
    lastSent_ = w;
    lastSentMs_ = now;
    mismatch_ = false;
    stale_ = late_ + statusAwaited_;
}
