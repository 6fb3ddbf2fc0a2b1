#pragma once
// What the monitor knows of the mould's latest opening, so that a clamp hold
// that only a judged OK ends (the start-up's, a restart's, the board's link
// back, the cameras back, the teaching done) never waits for an edge that
// cannot come. A machine whose mould stands open and ejected waits for the
// release: its mould-open input low again (a pulse) or still high (a level).
// No new edge comes while the clamp is held, so when such a hold stands and
// nothing is on its way to a verdict:
// - the mould-open input stands high on a rise no cycle took: that opening is
//   taken (Take); on the rise a cycle took and judged (a level input: the
//   mould still stands open on it, its release held back or just given when
//   the hold came), it is judged again, not counted again (JudgeAgain);
// - the mould stands open on an opening the clamp has held since its edge (its
//   release withheld by the hold, or the program ended between the edge and the
//   release): that opening is judged on pictures from after the hold began,
//   once; an opening judged before is judged again without being counted again
//   (JudgeAgain);
// - the release went out and nothing since could hide a new opening: the mould
//   closes and its next opening brings an edge; only when none comes while the
//   mould stays closed as long as it does between openings (and a second), the
//   machine may not have closed at all (the hold came before it moved): the
//   operator is told (Tell). Not so once the mould is known closed: the
//   released opening's mould-open input fell while the board held the clamp
//   free (the input stands high while the mould stands open, or its pulse
//   outlasted the verdict), so the machine had all it needed to close before
//   the hold came; the hold waits for the next edge;
// - nothing tells (a start without a note of the end before it, a release and
//   then a silence of the board, of the program or a restart long enough for a
//   whole mould-open pulse, a board that was lost and may have lost the outputs
//   it was told): the operator is told, and judges the mould with one tap (Tell);
// - an opening judged again and again since kTellAfterMs, its release held back
//   each time (a poor line's doubts come faster than a verdict): it is judged
//   again still, and the operator is told meanwhile (tellsWhileJudgingAgain),
//   until its release goes out; a tap judges it again, not counted again.
// Only the mode's mould-open inputs start a cycle: an opening of any other input
// (a mode changed since) is as good as unknown, never taken.
//
// The stand: the hold's patience counts from when a hold that a judged OK ends
// first stood releasable with no opening taken since, not from the latest
// moment it became releasable (a poor line makes the board's link doubtful and
// back every few hundred milliseconds; each doubt keeps the hold, each return
// makes it releasable anew). Once the operator is told, the notice stands until
// an opening taken or the hold's end (a judged OK, detection stopped) ends the
// stand, through every doubt of the link: one notice per stand.
//
// A silence is the time the inputs went unseen: a mould-open pulse that is
// longer than it cannot have come and gone unseen. The pulses are measured as
// they come (the shortest of the last few); before the first, any silence may
// hide one.
//
// The program's end leaves a note of this for the next start (note/takeNote).
// Plain class; the caller passes the times (Clock::monotonicMs, and for the
// note the wall clock with the boot's own clock, NoteTime).

#include <QByteArray>
#include <QtGlobal>

class OpeningWatch
{
public:
    enum class Mould { Unknown, HeldOpen, Released };
    enum class Action { None, Take, JudgeAgain, Tell };

    // A hold may stand this long without a word before the operator is told.
    static constexpr qint64 kTellAfterMs = 2000;
    // After a release, a hold waits for the next edge as long as the mould stays
    // closed between openings (the shortest of the last few) and this, at most
    // kTellAtMostMs, before the operator is told.
    static constexpr qint64 kClosedAllowanceMs = 1000;
    static constexpr qint64 kTellAtMostMs = 10000;
    // A note older than this tells nothing: the machine may have been moved (its
    // mould closed by hand, the machine switched off) meanwhile. A restart of the
    // program stays within it (a restart of the panel begins another boot, whose
    // clock does not measure the note's age: such a note tells nothing).
    static constexpr qint64 kNoteValidMs = 60 * 1000;
    // A note's pulse or closed span longer than this is no machine's.
    static constexpr qint64 kNoteSpanMaxMs = 60 * 60 * 1000;
    // The pulses kept (the shortest of them counts), and the allowance for the
    // turns at the pulse's two ends.
    static constexpr int kPulsesKept = 8;
    static constexpr qint64 kPulseAllowanceMs = 20;

    // A new opening of input was taken into a cycle at nowMs (rise: its edge's
    // identity, the input's rise count; -1 when not known): the clamp holds it
    // open until its release.
    void taken(int input, qint64 rise, qint64 nowMs);
    // The opening the mould stands on was taken again to be judged anew at nowMs.
    void takenAgain(qint64 nowMs);
    // Step (0..7) of the opening was judged.
    void judged(int step);
    // The board was sent the clamp released at nowMs (the machine may close).
    void released(qint64 nowMs);
    // The mould-open input fell after standing high for highMs.
    void pulse(qint64 highMs);
    // The mould-open input fell on its rise-th rise, seen by the first pass that
    // knew the release was sent before it; clampFree: the board held the clamp
    // free (no hold, no lock of the IO thread's own) when the pass saw it. The
    // released opening's input down with the clamp free: the mould closes.
    void fell(int input, qint64 rise, bool clampFree);
    // The inputs went unseen for ms; boardMayHaveReset: the board was lost
    // meanwhile (it may have dropped the outputs it was told).
    void silence(qint64 ms, bool boardMayHaveReset);

    struct Situation
    {
        qint64 holdSinceMs = -1;   // the hold a judged OK ends, -1 none
        bool holdInDoubt = false;
        qint64 nowMs = 0;
        int openingInputs = 1 << 0;
        bool detecting = false;    // detection runs and no alarm stands
        bool busy = false;         // an edge, a step or a verdict is on its way
        int highInput = -1;        // a mould-open input standing high, -1 none
        qint64 highRise = -1;      // its last rise (the rise count)
        bool highRiseUnseen = false;   // its rise was the input found high at the link's start
        bool boardWaits = false;   // a board is on the line (a machine can wait on it)
    };
    // What the pass does about the hold now (and the stand followed: called by
    // every pass). Take and JudgeAgain name input(), or the input standing high;
    // never an input outside openingInputs. Tell: the operator is asked to judge
    // the mould (from the first Tell of a stand to its end).
    Action decide(const Situation& s);
    // The opening held open has been judged again since kTellAfterMs and its
    // release never went out: the operator is told while it is judged again.
    bool tellsWhileJudgingAgain() const { return toldAgain_; }
    // When the stand began (the patience counts from it), -1 none.
    qint64 standSinceMs() const { return standSinceMs_; }
    // The mould, judged on the operator's word as it stands open, stands on the
    // opening taken last, judged before (released, and nothing since could hide
    // another): judged again rather than counted again.
    // So is one held open since it was taken (the clamp held it: the mould could
    // not close).
    bool standsOnJudgedOpening() const { return (mould_ == Mould::Released || mould_ == Mould::HeldOpen) && taken_; }
    // Whether a rise of a mould-open input (unseen: found high at the link's
    // start) is the opening the mould stands held on, judged already: it is
    // judged again rather than counted as a new opening.
    bool standsJudged(qint64 rise, bool unseen) const;

    Mould mould() const { return mould_; }
    // The input of the opening the mould stands on (HeldOpen), or of the last one.
    int input() const { return input_; }
    int judgedSteps() const { return judged_; }
    // The shortest pulse of the last few, -1 before the first; the same of the
    // times from a release to the next opening taken.
    qint64 shortestPulseMs() const { return pulses_.shortest(); }
    qint64 shortestClosedMs() const { return closed_.shortest(); }

    // When a note is written or read: the wall clock, and the panel's boot (its
    // id) with the milliseconds since it began, a clock nobody sets back.
    struct NoteTime
    {
        qint64 wallMs = 0;
        QByteArray boot;     // empty: not known
        qint64 bootMs = -1;  // -1: not known
    };
    // The note the program's end leaves: the mould as known now (held: the board
    // holds an edge no pass has taken yet, so the mould stands held open), the
    // pulses, and when it ended (both clocks; the boot's lines come after the
    // older note's, which a reader that knows only those passes over).
    QByteArray note(bool edgeHeld, const NoteTime& ended) const;
    // The start after it: the note, taken at `now`, believed only where it holds
    // together for the detection mode now set (openingInputs: its mould-open
    // inputs as bits; steps: its steps) and is as fresh as a restart: every line
    // there once, a mould word, an input that opens the mould, judged bits of its
    // steps (none unless held and taken), spans of no machine's length, written
    // within kNoteValidMs by both clocks in the boot running now. Any other
    // leaves the mould unknown (false): a note of another boot, or one without
    // its boot (of an older program), whose age no clock that cannot be set back
    // measures; one whose wall time lies ahead. The time since the end is a
    // silence (the board was served by nobody).
    bool takeNote(const QByteArray& text, const NoteTime& now, int openingInputs, int steps);

private:
    // The action of the situation alone (the stand followed already).
    Action act(const Situation& s) const;
    void endStand();

    // The last few of a span, the shortest counting.
    class Spans
    {
    public:
        void add(qint64 ms);
        qint64 shortest() const;

    private:
        qint64 spans_[kPulsesKept] = {};
        int count_ = 0;
        int next_ = 0;
    };

    Mould mould_ = Mould::Unknown;
    int input_ = 0;
    bool taken_ = false;         // the opening held open was taken into a cycle (its count is in)
    int judged_ = 0;             // step bits judged in the opening held open
    qint64 riseTaken_ = -1;      // the rise of the opening taken last
    bool riseFromNote_ = false;  // the opening held open came from a note (its rise is of another run)
    qint64 takenMs_ = -1;        // when an opening was last taken (or taken again)
    qint64 againSinceMs_ = -1;   // when the opening held open was first taken again, no release since
    bool toldAgain_ = false;     // told while the opening is judged again
    qint64 releasedMs_ = -1;     // when the last release was sent (Released)
    bool closing_ = false;       // (Released) its input fell with the clamp free: the mould closed
    qint64 standSinceMs_ = -1;   // the stand's beginning, -1 none
    bool told_ = false;          // the operator was told in this stand
    Spans pulses_;
    Spans closed_;
};
