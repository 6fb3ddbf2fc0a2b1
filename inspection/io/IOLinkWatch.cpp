#include "inspection/io/IOLinkWatch.h"

void IOLinkWatch::restart(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    awaited_ = 0;
    turnsWaited_ = 0;
    givenUp_ = 0;
}

IOLinkWatch::Event IOLinkWatch::answered(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    turnsWaited_ = 0;
    givenUp_ = 0;
    if (awaited_ > 0)
        --awaited_;
    if (!doubt_)
        return Event::None;
    doubt_ = false;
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
    ++givenUp_;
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

void IOLinkWatch::dropped()
{
    awaited_ = 0;
    turnsWaited_ = 0;
}

IOLinkWatch::Event IOLinkWatch::check(qint64 now)
{
    if (lost_)
        return Event::None;
    if (now - lastAnswerMs_ > kLostAfterMs && unanswered_ >= kLostAfterPolls) {
        doubt_ = true;
        lost_ = true;
        return Event::Lost;
    }
    if (doubt_ || givenUp_ < kDoubtAfterGivenUp)
        return Event::None;
    doubt_ = true;
    return Event::Doubt;
}
