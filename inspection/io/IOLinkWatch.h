#pragma once
// Whether the IO board answers, and when the next poll may go out.
//
// Pacing: the board takes the frames in the order they were written, and answers
// a poll once it has read it: an answered poll means the board has taken every
// frame written before that poll. So little is kept in flight that a word
// written now (the clamp lock at an edge) is the next frame the board takes
// after at most one poll, however slowly it reads:
// - at most kMaxPollsInFlight polls are unanswered. A poll goes out once all
//   the answers of the one before have come in (one status answer, or the eight
//   temperature answers), or once that one is given up: it may have been lost.
//   The older of two in flight is written off as lost once the newer one has
//   waited as long again (twice as long for a board in doubt: little to read
//   on its return);
// - how long a poll is awaited depends on the board. One that gives the
//   answers it is asked for (it may read slowly) is awaited longer than the
//   board ever took for as many frames (the poll and the words written just
//   before it, each answer counted from the later of its first frame and the
//   answer before, kServiceAnswers of them kept), and no less than
//   kAnswerWaitTurns turns; its answers pay off the polls in the order they went
//   out. One that loses polls (fewer than kLossyPercent of the answers asked
//   for by the last polls answered or written off came) is awaited
//   kAnswerWaitTurns turns, and an answer that comes while a given-up poll and
//   a newer one wait is the newer one's. So is it where the answer before, paid
//   to an older poll, may have been this given-up one's;
// - what may wait in the board's line is read out before the next poll: no
//   poll goes until the polls in flight are answered or written off and the
//   board has been quiet as long as it takes for a poll and a word. So after a
//   silence in which polls were written off, when a board taken to lose polls
//   is found to give what it is asked for, and every kReadOutAnswers answers of
//   a board taken to lose polls: answers to polls written off then tell one
//   that reads slowly;
// - a lost board's polls are written off, and it gets one poll every
//   kLostRepollTurns turns, so a board that returns finds no pile of polls to read.
//
// Doubt: once kDoubtAfterGivenUp periods of kAnswerWaitTurns turns in a row
// passed without a valid answer while a poll was awaited, nothing is known of
// the inputs any more (about 100 ms on a board that stops answering, counted in
// the thread's own turns, so a thread that was held up does not doubt a board
// whose answers wait in the line). The caller holds the clamp from then on; the
// operator is told only at the loss.
//
// Loss: the board is lost when no valid answer came for more than kLostAfterMs
// and at least kLostAfterPolls such periods passed since (both: a thread that
// was held up, or a clock that jumps, is not a lost board). The polls in flight
// are then written off. The first valid answer ends the doubt and brings the
// board back. Plain class; the caller passes the time.

#include <QtGlobal>

class IOLinkWatch
{
public:
    static constexpr qint64 kLostAfterMs = 1000;
    static constexpr int kLostAfterPolls = 5;
    static constexpr int kAnswerWaitTurns = 10;
    static constexpr int kDoubtAfterGivenUp = 2;
    static constexpr int kMaxPollsInFlight = 2;
    static constexpr int kLostRepollTurns = 40;
    // The answers asked for (by the polls answered or written off) and given
    // count half once kLossWindow * 2 are asked for; a board that gives fewer
    // than kLossyPercent of them loses polls (told once kLossTold answer times
    // are known and as many answers asked for).
    static constexpr int kLossWindow = 16;
    static constexpr int kLossTold = 12;
    static constexpr int kLossyPercent = 70;
    // A board taken to lose polls has what may wait in its line read out every
    // kReadOutAnswers answers: answers to polls written off tell one that reads slowly.
    static constexpr int kReadOutAnswers = 64;

    enum class Event { None, Doubt, Lost, Back };

    // Starts watching at now as if the board had just answered (the link starts,
    // or polling resumes after a pause): nothing is awaited.
    void restart(qint64 now);
    // A valid answer arrived at now. Back when the board was in doubt or lost.
    Event answered(qint64 now);
    // Counts one turn; true when a poll may go out in it. abandoned: a poll goes
    // out while one is still awaited (its answers may still come, first).
    bool mayPoll(bool* abandoned = nullptr);
    // A poll went out that the board answers with `answers` frames.
    void polled(int answers);
    // A word went out (the board takes it before the next poll).
    void wrote();
    // The frames not yet on the line were dropped (a flush): the polls in flight
    // are written off.
    void dropped();
    // At the end of a turn: Doubt when the board's answers have just gone
    // missing, Lost when the board has just become lost.
    Event check(qint64 now);
    bool lost() const { return lost_; }
    // Answers went missing (a lost board is in doubt too).
    bool doubtful() const { return doubt_; }
    // Periods of kAnswerWaitTurns turns without a valid answer, polls awaited.
    int unansweredPolls() const { return unanswered_; }
    // Polls sent and not answered yet.
    int pollsInFlight() const { return inFlight_; }
    // The board loses polls (fewer answers came than were asked for).
    bool losesPolls() const { return lossy_; }

private:
    static constexpr int kServiceAnswers = 16;
    struct Service
    {
        int turns = 0;
        int frames = 0;   // 0: none measured
    };
    struct Poll
    {
        int answers = 0;        // its answers still to come
        int asked = 0;          // its answers in all
        bool givenUp = false;   // awaited longer than the board takes
        int firstTurn = 0;      // when its first frame went (a word before it, or itself)
        int frames = 1;         // it and the words written just before it
        int maybeSince = -1;    // the answer that paid off the one before may have been its own
    };

    // The longest the board took for `frames` frames (as many frames measured,
    // or the longest per frame of any); 0 none measured.
    int longestTurns(int frames) const;
    // Turns a poll is awaited, alone, before it is given up.
    int answerWaitTurns(const Poll& p) const;
    // Turns the newer of two polls in flight is awaited before the older one
    // is written off.
    int writeOffTurns() const;
    void writeOff();
    void countAnswers(int asked, int given);

    qint64 lastAnswerMs_ = 0;
    int unanswered_ = 0;       // waiting periods since the last valid answer
    Poll polls_[kMaxPollsInFlight];   // in flight, oldest first
    int inFlight_ = 0;
    int turnsWaited_ = 0;      // turns since the later of the last poll and the last answer
    int sinceAnswer_ = 0;      // turns awaiting an answer since the last one
    int givenUp_ = 0;          // waiting periods since the last valid answer
    Service service_[kServiceAnswers];   // the board's last answer times
    int serviceNext_ = 0;
    int turn_ = 0;             // turns counted so far
    int lastAnswerTurn_ = 0;
    int wordsAhead_ = 0;       // words written since the last poll
    int firstWordTurn_ = 0;
    int asked_ = 0;            // answers asked for, and given, lately
    int given_ = 0;
    int writtenOffInDoubt_ = 0;
    int measured_ = 0;         // answer times measured (from kLossTold on, losses are told)
    int sinceReadOut_ = 0;     // answers since what may wait was last read out
    int unasked_ = 0;          // answers while reading out with no poll in flight
    bool lossy_ = false;
    bool readingOut_ = false;
    bool probing_ = false;     // (read out to tell whether it loses polls)
    bool doubt_ = false;
    bool lost_ = false;
};
