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
    readingOut_ = false;
    silentReadOut_ = false;
    unasked_ = 0;
    sinceReadOut_ = 0;
    writtenOff_[0] = writtenOff_[1] = Poll();
}

void IOLinkWatch::count(int asked, int given)
{
    asked_ += asked;
    given_ = std::min(asked_, given_ + given);   // (the eight answers of a temperature poll count as one)
    if (asked_ >= kAskedWindow) {
        asked_ /= 2;
        given_ /= 2;
    }
    if (asked_ < kAskedToTell)
        return;
    const bool lossy = given_ * 100 < asked_ * kGivenPercent;
    if (lossy_ && !lossy)
        readOut();   // answers given to the newer poll may have left a pile
    lossy_ = lossy;
}

void IOLinkWatch::measure(int turns, int frames)
{
    if (lost_ || (doubt_ && turns > 3 * kAnswerWaitTurns))
        return;   // (the silence of a board that stopped answering is no measure)
    service_[serviceNext_] = Service{std::max(1, turns), std::max(1, frames)};
    serviceNext_ = (serviceNext_ + 1) % kServiceAnswers;
}

void IOLinkWatch::pay(bool measured)
{
    Poll& p = polls_[0];
    if (--p.answers > 0)
        return;
    // it took this long since the later of its first frame and the answer before
    if (measured)
        measure(turn_ - std::max(p.firstTurn, lastAnswerTurn_), p.frames);
    polls_[0] = polls_[1];
    polls_[1] = Poll();
    --inFlight_;
}

IOLinkWatch::Event IOLinkWatch::answered(qint64 now)
{
    lastAnswerMs_ = now;
    unanswered_ = 0;
    sinceAnswer_ = 0;
    givenUp_ = 0;
    // Counted at each answer: the polls sent since the one before (no more than
    // the last two: the polls sent to a silent board tell nothing of what the
    // line loses), and this answer given.
    count(askedSince_[0] + askedSince_[1], 1);
    askedSince_[0] = askedSince_[1] = 0;
    if (inFlight_ == 0 && readingOut_ && ++unasked_ > 2 && lossy_) {
        // answers to polls written off: they waited in the line of a board that
        // reads slowly (what waits is still read out)
        lossy_ = false;
        asked_ = given_ = 0;
    }
    if (inFlight_ == 0) {
        // No poll awaited: this answers one written off, which the board had still
        // to read (the older first). It took that long; what may wait behind it
        // is awaited as long a frame.
        Poll& p = writtenOff_[writtenOff_[0].answers > 0 ? 0 : 1];
        if (p.answers > 0) {
            // (no longer than a board that stopped answering is measured)
            const int took = std::min(turn_ - std::max(p.firstTurn, lastAnswerTurn_),
                                      doubt_ ? 3 * kAnswerWaitTurns : kMostWaitTurns);
            measure(took, p.frames);
            if (readingOut_)
                readOutQuiet_ = std::max(readOutQuiet_, took + kAnswerWaitTurns / 2);
            --p.answers;
        }
    }
    if (lossy_ && !readingOut_ && ++sinceReadOut_ >= kReadOutAnswers)
        readOut();   // (answers given to the newer poll may have left a pile)
    bool credited = false;   // taken for the newer of two: its time tells only the least the board takes
    if (inFlight_ > 1 && polls_[0].givenUp && polls_[0].answers == polls_[0].asked
        && couldAnswer(turn_ - std::max(polls_[1].firstTurn, lastAnswerTurn_))) {
        // The older one given up was lost: the board has had as long for the
        // newer one as it took lately (sooner, the answer is the older one's).
        // Where the board gives what it is asked for, it may have been the older
        // one's all the same: what waits is read out, the line quiet as long as
        // the newer one's frames take at the older one's pace (no longer than a
        // board that stopped answering is measured).
        const int olderTook = std::min(turn_ - std::max(polls_[0].firstTurn, lastAnswerTurn_),
                                       doubt_ ? 3 * kAnswerWaitTurns : kMostWaitTurns);
        const int quiet = olderTook * std::max(1, polls_[1].frames / polls_[0].frames) + kAnswerWaitTurns / 2;
        writeOff();
        if (!lossy_)
            readOut(quiet);
        credited = true;
    }
    if (inFlight_ > 0)
        pay(!credited);   // the oldest awaited is taken, whichever poll this answers
    turnsWaited_ = 0;
    lastAnswerTurn_ = turn_;
    if (!doubt_)
        return Event::None;
    doubt_ = false;
    lost_ = false;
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

bool IOLinkWatch::couldAnswer(int turns) const
{
    int least = -1;   // turns a frame, the fewest of any answer
    for (const Service& s : service_)
        if (s.frames > 0 && (least < 0 || s.turns < least * s.frames))
            least = s.turns / s.frames;
    return least >= 0 && turns >= least;
}

int IOLinkWatch::slowWaitTurns(int frames) const
{
    return std::clamp(longestTurns(frames) + kAnswerWaitTurns / 2, kAnswerWaitTurns, kMostWaitTurns);
}

void IOLinkWatch::writeOff()
{
    writtenOff_[0] = writtenOff_[1];
    writtenOff_[1] = polls_[0];
    polls_[0] = polls_[1];
    polls_[1] = Poll();
    --inFlight_;
}

void IOLinkWatch::readOut(int quietTurns)
{
    readingOut_ = true;
    readOutSince_ = turn_;
    readOutQuiet_ = quietTurns;
    unasked_ = 0;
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
    if (inFlight_ > 0) {
        ++turnsWaited_;
        if (++sinceAnswer_ % kAnswerWaitTurns == 0) {
            ++givenUp_;
            ++unanswered_;
        }
    }
    if (readingOut_) {
        // what may wait in the line is read out: no poll until all are answered
        // or written off and the line has been quiet as long as the board takes
        // a frame (a board that loses polls: as long as the usual waits)
        const int writeOffAfter = lossy_ ? kAnswerWaitTurns : 2 * slowWaitTurns(polls_[0].frames + polls_[1].frames);
        if (inFlight_ > 0 && turnsWaited_ >= writeOffAfter) {
            while (inFlight_ > 0)
                writeOff();
        }
        // (a board with more to read answers again within a frame's time)
        const int quiet = lossy_ ? std::clamp(readOutQuiet_, 2 * kAnswerWaitTurns, 3 * kAnswerWaitTurns)
                                 : std::min(kMostWaitTurns,
                                            std::max({readOutQuiet_, (silentReadOut_ && doubt_ ? 1 : 2) * kAnswerWaitTurns,
                                                      longestTurns(1) + kAnswerWaitTurns / 2}));
        if (inFlight_ > 0 || turn_ - std::max(lastAnswerTurn_, readOutSince_) <= quiet)
            return false;
        readingOut_ = false;
        sinceReadOut_ = 0;
        if (silentReadOut_ && abandoned)
            *abandoned = true;   // (it goes in place of polls that went unanswered)
        silentReadOut_ = false;
    }
    if (inFlight_ == 0)
        return true;
    if (lost_) {
        if (turnsWaited_ < kLostRepollTurns)
            return false;
        // a lost board's polls are written off: it finds no pile when it returns
        dropped();
    } else if (inFlight_ == 1) {
        const int wait = lossy_ ? kAnswerWaitTurns : slowWaitTurns(polls_[0].frames);
        if (turnsWaited_ < wait && !polls_[0].givenUp)
            return false;
        polls_[0].givenUp = true;
    } else {
        // As many in flight as may be, and the newer one has waited as long as
        // the board took lately for both: both are written off, and what it may
        // still have to read is read out before the next poll (whatever the
        // board: one that loses polls lost two in a row, one that reads slowly
        // may have them still in its line).
        const int wait = std::clamp(longestTurns(polls_[0].frames + polls_[1].frames) + kAnswerWaitTurns / 2,
                                    kAnswerWaitTurns, kMostWaitTurns);
        if (turnsWaited_ < wait)
            return false;
        writeOff();
        writeOff();
        readOut();
        silentReadOut_ = true;
        return false;
    }
    if (abandoned)
        *abandoned = true;
    return true;
}

void IOLinkWatch::polled(int answers)
{
    if (inFlight_ >= kMaxPollsInFlight)
        return;   // (never: mayPoll made room)
    askedSince_[0] = askedSince_[1];
    askedSince_[1] = 1;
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
    writtenOff_[0] = writtenOff_[1] = Poll();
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
