#include "inspection/io/IOLinkWatch.h"

#include <algorithm>

void IOLinkWatch::restart(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    inFlight_ = 0;
    turnsWaited_ = 0;
    sinceAnswer_ = 0;
    givenUp_ = 0;
}

IOLinkWatch::Event IOLinkWatch::answered(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    sinceAnswer_ = 0;
    givenUp_ = 0;
    if (inFlight_ > 0 && --polls_[0].answers <= 0) {
        // the board serves the polls in order: this one took it since the later
        // of its sending and the answer before
        if (!doubt_) {   // (not the silence of a board in doubt)
            const int took = turn_ - std::max(polls_[0].firstTurn, lastAnswerTurn_);
            service_[serviceNext_] = (took + polls_[0].frames - 1) / polls_[0].frames;
            serviceNext_ = (serviceNext_ + 1) % kServiceAnswers;
        }
        const bool wasGivenUp = polls_[0].givenUp;
        polls_[0] = polls_[1];
        polls_[1] = Poll();
        --inFlight_;
        // An answer to a poll sent after one given up: the given-up one was most
        // likely lost on the line (it waited longer than the board takes), and
        // the answer the newer poll's. Whether it was is not known, so the newer
        // one still counts, but the next poll need not wait for it.
        if (wasGivenUp && inFlight_ > 0)
            polls_[0].givenUp = true;
    }
    turnsWaited_ = 0;
    lastAnswerTurn_ = turn_;
    if (!doubt_)
        return Event::None;
    doubt_ = false;
    lost_ = false;
    return Event::Back;
}

int IOLinkWatch::serviceWaitTurns() const
{
    const int perFrame = *std::max_element(service_, service_ + kServiceAnswers);
    int frames = 0;
    for (int i = 0; i < inFlight_; ++i)
        frames += polls_[i].frames;
    return std::max(kAnswerWaitTurns, perFrame * frames + kAnswerWaitTurns / 2);
}

void IOLinkWatch::wrote()
{
    if (wordsAhead_++ == 0)
        firstWordTurn_ = turn_;
}

bool IOLinkWatch::mayPoll(bool* abandoned)
{
    if (abandoned)
        *abandoned = false;
    ++turn_;
    if (inFlight_ == 0)
        return true;
    ++turnsWaited_;
    if (++sinceAnswer_ % kAnswerWaitTurns == 0) {
        ++givenUp_;
        ++unanswered_;
    }
    if (lost_) {
        if (turnsWaited_ < kLostRepollTurns)
            return false;
        // a lost board's polls are written off: it finds no pile when it returns
        inFlight_ = 0;
    } else if (inFlight_ == 1) {
        if (turnsWaited_ < kAnswerWaitTurns && !polls_[0].givenUp)
            return false;
        polls_[0].givenUp = true;
    } else {
        // as many in flight as may be: only once the newer one, too, waited
        // longer than the board takes is the older one written off as lost
        // (twice as long for a board in doubt: little to read on its return)
        if (turnsWaited_ < (doubt_ ? 2 : 1) * serviceWaitTurns())
            return false;
        polls_[0] = polls_[1];
        polls_[0].givenUp = true;
        polls_[1] = Poll();
        inFlight_ = 1;
    }
    if (abandoned)
        *abandoned = true;
    return true;
}

void IOLinkWatch::polled(int answers)
{
    if (inFlight_ >= kMaxPollsInFlight)
        return;   // (never: mayPoll made room)
    polls_[inFlight_] = Poll{answers, false, wordsAhead_ > 0 ? firstWordTurn_ : turn_, wordsAhead_ + 1};
    wordsAhead_ = 0;
    ++inFlight_;
    turnsWaited_ = 0;
}

void IOLinkWatch::dropped()
{
    inFlight_ = 0;
    polls_[0] = polls_[1] = Poll();
    turnsWaited_ = 0;
}

IOLinkWatch::Event IOLinkWatch::check(qint64 now)
{
    if (lost_)
        return Event::None;
    if (now - lastAnswerMs_ > kLostAfterMs && unanswered_ >= kLostAfterPolls) {
        doubt_ = true;
        lost_ = true;
        dropped();
        return Event::Lost;
    }
    if (doubt_ || givenUp_ < kDoubtAfterGivenUp)
        return Event::None;
    doubt_ = true;
    return Event::Doubt;
}
