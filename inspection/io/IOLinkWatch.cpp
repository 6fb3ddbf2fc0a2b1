#include "inspection/io/IOLinkWatch.h"

#include <algorithm>

void IOLinkWatch::restart(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    inFlight_ = 0;
    polls_[0] = polls_[1] = Poll();
    turnsWaited_ = 0;
    sinceAnswer_ = 0;
    givenUp_ = 0;
    writtenOffInDoubt_ = 0;
    sinceReadOut_ = 0;
    unasked_ = 0;
    readingOut_ = false;
    probing_ = false;
}

void IOLinkWatch::countAnswers(int asked, int given)
{
    if (measured_ < kLossTold)
        return;   // (what the board takes not known yet: a poll written off may have been its answer's)
    asked_ += asked;
    given_ += given;
    if (asked_ >= 2 * kLossWindow) {
        asked_ /= 2;
        given_ /= 2;
    }
    if (asked_ < kLossTold)
        return;   // (too few to tell)
    const bool lossy = given_ * 100 < asked_ * kLossyPercent;
    if (lossy_ && !lossy)
        readingOut_ = true;   // answers given to the wrong poll may have left a pile
    lossy_ = lossy;
}

IOLinkWatch::Event IOLinkWatch::answered(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    sinceAnswer_ = 0;
    givenUp_ = 0;
    if (readingOut_ && inFlight_ == 0)
        ++unasked_;   // an answer to a poll written off: it waited in the line
    if (inFlight_ > 0) {
        // The newer one's when the older one was given up unanswered and either
        // the board loses polls, or the answer before may have been the older one's.
        const bool olderLost = inFlight_ > 1 && polls_[0].givenUp && polls_[0].answers == polls_[0].asked
            && (lossy_ || polls_[0].maybeSince >= 0);
        if (olderLost) {
            countAnswers(polls_[0].asked, 0);
            polls_[0] = polls_[1];
            polls_[1] = Poll();
            --inFlight_;
        }
        Poll& p = polls_[0];
        if (--p.answers <= 0) {
            // the board serves the polls in order: this one took it since the later
            // of its first frame and the answer before (not the silence of a board
            // in doubt, nor while what may wait in its line is read out)
            if (!doubt_ && !readingOut_) {
                service_[serviceNext_] = Service{turn_ - std::max(p.firstTurn, lastAnswerTurn_), p.frames};
                serviceNext_ = (serviceNext_ + 1) % kServiceAnswers;
                ++measured_;
            }
            countAnswers(p.asked, p.asked);
            // a given-up one paid off while a newer one waits: the answer may have been the newer one's
            const bool mayBeTheNewers = p.givenUp && inFlight_ > 1;
            polls_[0] = polls_[1];
            polls_[1] = Poll();
            --inFlight_;
            if (mayBeTheNewers)
                polls_[0].maybeSince = turn_;
        }
    }
    if (lossy_ && !readingOut_ && ++sinceReadOut_ >= kReadOutAnswers) {
        // Does it lose the polls, or read them so slowly that they wait in its
        // line? What waits is read out: answers to polls written off tell.
        readingOut_ = true;
        probing_ = true;
        unasked_ = 0;
    }
    turnsWaited_ = 0;
    lastAnswerTurn_ = turn_;
    if (!doubt_)
        return Event::None;
    doubt_ = false;
    lost_ = false;
    if (writtenOffInDoubt_ > 0)
        readingOut_ = true;
    writtenOffInDoubt_ = 0;
    return Event::Back;
}

int IOLinkWatch::longestTurns(int frames) const
{
    int same = 0, perFrame = 0;
    for (const Service& s : service_) {
        if (s.frames <= 0)
            continue;
        if (std::min(s.frames, 4) == std::min(frames, 4))
            same = std::max(same, s.turns);
        perFrame = std::max(perFrame, (s.turns + s.frames - 1) / s.frames);
    }
    return same > 0 ? same : perFrame * frames;
}

int IOLinkWatch::answerWaitTurns(const Poll& p) const
{
    if (lossy_)
        return kAnswerWaitTurns;
    return std::max(kAnswerWaitTurns, longestTurns(p.frames) + kAnswerWaitTurns / 2);
}

int IOLinkWatch::writeOffTurns() const
{
    if (lossy_)
        return kAnswerWaitTurns;
    int frames = 0;
    for (int i = 0; i < inFlight_; ++i)
        frames += polls_[i].frames;
    return std::max(kAnswerWaitTurns, longestTurns(frames) + kAnswerWaitTurns / 2);
}

void IOLinkWatch::writeOff()
{
    countAnswers(polls_[0].asked, polls_[0].asked - polls_[0].answers);
    if (doubt_)
        ++writtenOffInDoubt_;   // (it may wait in the line of a board that fell silent)
    polls_[0] = polls_[1];
    polls_[1] = Poll();
    --inFlight_;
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
    if (readingOut_ && inFlight_ == 0) {
        // The board quiet as long as it takes for a poll and a word: nothing more
        // waits (to tell whether it loses polls, no less than a doubt: what it
        // took is not known well where answers went to the newer poll).
        const int quiet = std::max(probing_ ? kDoubtAfterGivenUp * kAnswerWaitTurns : kAnswerWaitTurns / 2,
                                   longestTurns(2) + kAnswerWaitTurns / 2);
        if (turn_ - lastAnswerTurn_ <= quiet)
            return false;
        readingOut_ = false;
        sinceReadOut_ = 0;
        if (unasked_ > 0 && lossy_ && probing_) {
            // polls written off were answered after all: the board reads slowly
            lossy_ = false;
            asked_ = given_ = 0;
        }
        unasked_ = 0;
        probing_ = false;
    }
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
        polls_[0] = polls_[1] = Poll();
    } else if (readingOut_) {
        // no poll goes beside those in flight; they are written off as ever
        if (turnsWaited_ >= (doubt_ ? 2 : 1) * writeOffTurns()) {
            while (inFlight_ > 0)
                writeOff();
            turnsWaited_ = 0;
        }
        return false;
    } else if (inFlight_ == 1) {
        if (turnsWaited_ < answerWaitTurns(polls_[0]) && !polls_[0].givenUp)
            return false;
        polls_[0].givenUp = true;
    } else {
        // as many in flight as may be: the older one is written off as lost once
        // the newer one has waited as long (twice as long for a board in doubt:
        // little to read on its return)
        if (turnsWaited_ < (doubt_ ? 2 : 1) * writeOffTurns())
            return false;
        writeOff();
        polls_[0].givenUp = true;
    }
    if (abandoned)
        *abandoned = true;
    return true;
}

void IOLinkWatch::polled(int answers)
{
    if (inFlight_ >= kMaxPollsInFlight)
        return;   // (never: mayPoll made room)
    Poll p;
    p.answers = p.asked = answers;
    p.firstTurn = wordsAhead_ > 0 ? firstWordTurn_ : turn_;
    p.frames = wordsAhead_ + 1;
    polls_[inFlight_++] = p;
    wordsAhead_ = 0;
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
