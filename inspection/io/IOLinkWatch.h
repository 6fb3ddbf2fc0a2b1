#pragma once
// Whether the IO board answers, and when the next poll may go out.
//
// Pacing: the board takes the frames in the order they were written, and answers
// a poll once it has read it: an answered poll means the board has taken every
// frame written before that poll. So little is kept in flight that a word
// written now (the clamp lock at an edge) is the next frame the board takes
// after at most one poll, however slowly it reads:
// - a poll goes out once all the answers of the one before have come in (one
//   status answer, or the eight temperature answers);
// - a poll unanswered after kAnswerWaitTurns turns is given up: it may have
//   been lost on the line, so one more poll goes out, but the given-up one still
//   counts as in flight. No further poll goes out while kMaxPollsInFlight are
//   unanswered, until the newer one, too, has waited longer than the board takes
//   to read what is in flight (the frames in flight, words and polls, at the
//   longest time one frame took in the last kServiceAnswers answers, each
//   counted from the later of its first frame and the answer before; plus half
//   of kAnswerWaitTurns turns; twice that for a board in doubt): only then is
//   the older one written off as lost. The answers pay off the polls in the
//   order they went out; one that pays off a given-up poll lets the next poll
//   go at once;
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

private:
    // Turns the newer of two polls in flight is awaited before the older one
    // is written off: longer than the board takes.
    int serviceWaitTurns() const;

    static constexpr int kServiceAnswers = 16;
    struct Poll
    {
        int answers = 0;        // its answers still to come
        bool givenUp = false;   // awaited longer than the board takes
        int firstTurn = 0;      // when its first frame went (a word before it, or itself)
        int frames = 1;         // it and the words written just before it
    };

    qint64 lastAnswerMs_ = 0;
    int unanswered_ = 0;       // waiting periods since the last valid answer
    Poll polls_[kMaxPollsInFlight];   // in flight, oldest first
    int inFlight_ = 0;
    int turnsWaited_ = 0;      // turns since the later of the last poll and the last answer
    int sinceAnswer_ = 0;      // turns awaiting an answer since the last one
    int givenUp_ = 0;          // waiting periods since the last valid answer
    int service_[kServiceAnswers] = {};   // the board's last answer times, in turns
    int serviceNext_ = 0;
    int turn_ = 0;             // turns counted so far
    int lastAnswerTurn_ = 0;
    int wordsAhead_ = 0;       // words written since the last poll
    int firstWordTurn_ = 0;
    bool doubt_ = false;
    bool lost_ = false;
};
