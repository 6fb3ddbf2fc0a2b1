#include "inspection/io/IOLinkWatch.h"

void IOLinkWatch::restart(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    awaited_ = 0;
    turnsWaited_ = 0;
}

IOLinkWatch::Event IOLinkWatch::answered(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    turnsWaited_ = 0;
    if (awaited_ > 0)
        --awaited_;
    if (!lost_)
        return Event::None;
    lost_ = false;
    return Event::Back;
}

bool IOLinkWatch::mayPoll(bool* abandoned)
{
    if (abandoned)
        *abandoned = false;
    if (awaited_ == 0)
        return true;
    if (++turnsWaited_ < kAnswerWaitTurns)
        return false;
    awaited_ = 0;
    if (abandoned)
        *abandoned = true;
    return true;
}

void IOLinkWatch::polled(int answers)
{
    awaited_ += answers;
    turnsWaited_ = 0;
    ++unanswered_;
}

IOLinkWatch::Event IOLinkWatch::check(qint64 now)
{
    if (lost_ || now - lastAnswerMs_ <= kLostAfterMs || unanswered_ < kLostAfterPolls)
        return Event::None;
    lost_ = true;
    return Event::Lost;
}
