#pragma once
// Whether the IO board answers, and when the next poll may go out.
//
// Pacing: the board takes the frames in the order they were written and answers
// a poll once it has read it, so an answer means the board has taken the oldest
// poll still awaited and every frame before it. So little is kept in flight that
// a word written now (the clamp lock at an edge) is the next frame the board
// takes after at most one poll, however slowly it reads:
// - at most kMaxPollsInFlight polls are awaited. The next goes once the last is
//   answered (one status answer, or the eight temperature answers); one more
//   may go beside it once it is given up (it may have been lost on the line):
//   after longer than the board took lately for as many frames (the poll and
//   the words written just before it) and no less than kAnswerWaitTurns turns,
//   or after kAnswerWaitTurns turns at a board that loses polls;
// - an answer that comes while a given-up poll and a newer one wait is the
//   older one's unless the board has had as long for the newer one as it took
//   lately (the fewest turns a frame), or loses polls: then the older was lost.
//   Where the board gives what it is asked for, what may still wait in its line
//   is then read out before the next poll;
// - two polls awaited that go unanswered as long as the board took lately for
//   both are written off, and what the board may still have to read is read out
//   before the next poll;
// - reading out: no poll until the polls awaited are answered or written off and
//   the line has been quiet as long as the board took for a frame lately (and
//   for any poll written off that was answered meanwhile), kMostWaitTurns at
//   most, 2 * kAnswerWaitTurns at a board that loses polls;
// - a board loses polls when fewer than kGivenPercent of the polls sent lately
//   were answered (counted at each answer: the polls since the answer before, no
//   more than the last two, so a silent board's polls tell nothing of the line;
//   halved once kAskedWindow are counted, told once kAskedToTell are). One taken
//   to lose polls has what may wait in its line read out every kReadOutAnswers
//   answers, and again whenever it is found to give what it is asked for;
//   answers to polls written off while reading out (three of them) tell one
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
    static constexpr int kMostWaitTurns = 60;
    // The polls sent and answered lately (see above).
    static constexpr int kAskedWindow = 32;
    static constexpr int kAskedToTell = 8;
    static constexpr int kGivenPercent = 80;
    static constexpr int kReadOutAnswers = 128;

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
    // Polls sent and not known to be taken yet.
    int pollsInFlight() const { return inFlight_; }
    // The board loses polls (fewer answers came than polls were sent).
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
        bool givenUp = false;   // awaited as long as it may be
        int firstTurn = 0;      // when its first frame went (a word before it, or itself)
        int frames = 1;         // it and the words written just before it
    };

    // The longest the board took lately for `frames` frames (as many frames
    // measured, or the longest per frame of any); 0 none measured.
    int longestTurns(int frames) const;
    // Turns a board that may read slowly is awaited for `frames` frames.
    int slowWaitTurns(int frames) const;
    // The board could have answered a poll `turns` turns after its first frame
    // went (it took no fewer a frame lately).
    bool couldAnswer(int turns) const;
    // The oldest poll awaited is answered (measured: its time is the board's).
    void pay(bool measured);
    // What may wait in the board's line is read out before the next poll: no
    // poll until the line has been quiet a while (no less than quietTurns).
    void readOut(int quietTurns = 0);
    void measure(int turns, int frames);
    void writeOff();
    void count(int asked, int given);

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
    int askedSince_[2] = {};   // the last two polls since the last answer (1 each)
    int asked_ = 0;            // polls sent, and answers given, lately
    int given_ = 0;
    bool lossy_ = false;
    bool readingOut_ = false;
    int sinceReadOut_ = 0;     // answers since what may wait was last read out
    int readOutSince_ = 0;     // the turn reading out began
    int readOutQuiet_ = 0;     // turns the line is to be quiet, at the least
    int unasked_ = 0;          // answers while reading out with no poll in flight
    bool silentReadOut_ = false;   // read out after two polls went unanswered
    Poll writtenOff_[2];       // the last polls written off, older first (their answers may still come)
    bool doubt_ = false;
    bool lost_ = false;
};
