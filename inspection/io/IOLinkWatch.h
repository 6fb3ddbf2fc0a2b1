#pragma once
// Whether the IO board answers, and when the next poll may go out.
//
// Pacing: a poll is followed by the next one only once all its answers have
// come in (one status answer, or the eight temperature answers), or after
// kAnswerWaitTurns turns without any answer (polls the board missed are given
// up). The monitor never sends faster than the line carries the answers, so on a
// slow line no backlog of polls builds up at the board and the inputs are never
// read late. On a sound line the answers arrive within a turn and every turn
// polls.
//
// Doubt: once kDoubtAfterGivenUp polls in a row were given up with no valid
// answer between them, nothing is known of the inputs any more (about 100 ms on
// a board that stops answering, counted in the thread's own turns, so a thread
// that was held up does not doubt a board whose answers wait in the line). The
// caller holds the clamp from then on; the operator is told only at the loss.
//
// Loss: the board is lost when no valid answer came for more than kLostAfterMs
// and at least kLostAfterPolls polls went unanswered since (both: a thread that
// was held up, or a clock that jumps, is not a lost board). The first valid
// answer ends the doubt and brings the board back. Plain class; the caller
// passes the time.

#include <QtGlobal>

class IOLinkWatch
{
public:
    static constexpr qint64 kLostAfterMs = 1000;
    static constexpr int kLostAfterPolls = 5;
    static constexpr int kAnswerWaitTurns = 10;
    static constexpr int kDoubtAfterGivenUp = 2;

    enum class Event { None, Doubt, Lost, Back };

    // Starts watching at now as if the board had just answered (the link starts,
    // or polling resumes after a pause): nothing is awaited.
    void restart(qint64 now);
    // A valid answer arrived at now. Back when the board was in doubt or lost.
    Event answered(qint64 now);
    // Counts one turn; true when a poll may go out in it. abandoned: the answers
    // still awaited were given up in this turn.
    bool mayPoll(bool* abandoned = nullptr);
    // A poll went out that the board answers with `answers` frames.
    void polled(int answers);
    // The frames not yet on the line were dropped (a flush): their answers
    // are awaited no more.
    void dropped();
    // At the end of a turn: Doubt when the board's answers have just gone
    // missing, Lost when the board has just become lost.
    Event check(qint64 now);
    bool lost() const { return lost_; }
    // Answers went missing (a lost board is in doubt too).
    bool doubtful() const { return doubt_; }
    int unansweredPolls() const { return unanswered_; }

private:
    qint64 lastAnswerMs_ = 0;
    int unanswered_ = 0;       // polls since the last valid answer
    int awaited_ = 0;          // answers still to come for the polls sent
    int turnsWaited_ = 0;      // turns without an answer while some are awaited
    int givenUp_ = 0;          // polls given up since the last valid answer
    bool doubt_ = false;
    bool lost_ = false;
};
