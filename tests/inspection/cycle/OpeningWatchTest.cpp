// What the monitor knows of the mould's opening, and what a clamp hold that
// only a judged OK ends does about it: judge the opening the mould stands on
// (once, and an opening judged before without counting it again), wait for the
// next edge when the release went out and nothing could hide an opening, or
// tell the operator when nothing tells. And the note the end leaves for the
// next start.

#include <gtest/gtest.h>

#include <functional>

#include "inspection/cycle/OpeningWatch.h"

namespace {

using Action = OpeningWatch::Action;
using Mould = OpeningWatch::Mould;

constexpr qint64 kHold = 10000;   // when the hold began
constexpr qint64 kPassMs = 100;

OpeningWatch::Situation held(qint64 now = kHold + 100)
{
    OpeningWatch::Situation s;
    s.holdSinceMs = kHold;
    s.nowMs = now;
    s.detecting = true;
    s.boardWaits = true;
    return s;
}

// A note's time in one boot of the panel, its wall clock and boot clock running
// together (the boot began at kBootBegan on the wall clock).
constexpr qint64 kBootBegan = 1'699'999'000'000;
constexpr const char* kBoot = "2f1c7a9e-0d4b-4e6a-9c3b-5a8e1f2d7c60";
OpeningWatch::NoteTime at(qint64 wallMs) { return {wallMs, kBoot, wallMs - kBootBegan}; }

// A cycle took the opening of input 0 (its first rise), both steps judged.
void judgedOpening(OpeningWatch& w)
{
    w.taken(0, 1, 1100);
    w.judged(0);
    w.judged(1);
}

struct Case
{
    const char* name;
    std::function<void(OpeningWatch&)> before;   // what happened before the hold began
    std::function<void(OpeningWatch::Situation&)> now;
    Action action;
};

} // namespace

TEST(OpeningWatch, AHoldEndsWithTheOpeningTheMouldStandsOnOrTheOperatorTold)
{
    const Case cases[] = {
        {"nothing known: the operator is told once the hold stood a while", {},
         [](auto& s) { s.nowMs = kHold + OpeningWatch::kTellAfterMs; }, Action::Tell},
        {"nothing known, the hold just began: not yet", {}, [](auto&) {}, Action::None},
        {"nothing known and no board on the line: nobody waits", {},
         [](auto& s) {
             s.nowMs = kHold + OpeningWatch::kTellAfterMs;
             s.boardWaits = false;
         },
         Action::None},
        {"an opening held open, its release withheld: judged again", judgedOpening, [](auto&) {}, Action::JudgeAgain},
        {"an opening held open, taken and not judged yet (its verdict withheld?): judged without a new count",
         [](OpeningWatch& w) { w.taken(0, 1, 1100); }, [](auto&) {}, Action::JudgeAgain},
        {"released: the mould closes and its next opening brings an edge",
         [](OpeningWatch& w) {
             judgedOpening(w);
             w.released(1500);
         },
         [](auto& s) { s.nowMs = kHold + OpeningWatch::kTellAfterMs; }, Action::None},
        {"released, and no edge came for as long as the mould stays closed: it may never have closed",
         [](OpeningWatch& w) {
             // two cycles: the mould stayed closed 2.5 s between them
             judgedOpening(w);
             w.released(1500);
             w.taken(0, 2, 4000);
             w.judged(1);
             w.released(5000);
         },
         [](auto& s) { s.nowMs = kHold + 2500 + 1250 + OpeningWatch::kClosedAllowanceMs; }, Action::Tell},
        {"released, no edge yet, the mould not closed as long as it stays",
         [](OpeningWatch& w) {
             judgedOpening(w);
             w.released(1500);
             w.taken(0, 2, 4000);
             w.judged(1);
             w.released(5000);
         },
         [](auto& s) { s.nowMs = kHold + 2500; }, Action::None},
        {"released, nothing measured: told at the latest bound",
         [](OpeningWatch& w) {
             judgedOpening(w);
             w.released(1500);
         },
         [](auto& s) { s.nowMs = kHold + OpeningWatch::kTellAtMostMs; }, Action::Tell},
        {"an edge held at the end, no cycle took it: a new opening",
         [](OpeningWatch& w) {
             OpeningWatch before;
             before.released(1500);
             w.takeNote(before.note(true, at(1'700'000'000'000)), at(1'700'000'005'000), 1 << 0, 2);
         },
         [](auto&) {}, Action::Take},
        {"taken at the end, no step judged yet: its count is in, judged without a new one",
         [](OpeningWatch& w) {
             OpeningWatch before;
             before.taken(0, 1, 1100);
             w.takeNote(before.note(false, at(1'700'000'000'000)), at(1'700'000'005'000), 1 << 0, 2);
         },
         [](auto&) {}, Action::JudgeAgain},
        {"input high on a rise no cycle took: taken",
         [](OpeningWatch& w) {
             judgedOpening(w);
             w.released(1500);
         },
         [](auto& s) {
             s.highInput = 0;
             s.highRise = 9;
         },
         Action::Take},
        {"input high on the rise taken, released before the hold: it stands open held, judged again (not anew)",
         [](OpeningWatch& w) {
             judgedOpening(w);
             w.released(1500);
         },
         [](auto& s) {
             s.highInput = 0;
             s.highRise = 1;
         },
         Action::JudgeAgain},
        {"input high on the rise taken, its release withheld: judged again",
         judgedOpening,
         [](auto& s) {
             s.highInput = 0;
             s.highRise = 1;
         },
         Action::JudgeAgain},
        {"an opening taken since the hold began: its verdict ends the hold",
         [](OpeningWatch& w) { w.taken(0, 2, kHold + 20); }, [](auto&) {}, Action::None},
        {"something on its way to a verdict", judgedOpening, [](auto& s) { s.busy = true; }, Action::None},
        {"detection stopped or an alarm stands", judgedOpening, [](auto& s) { s.detecting = false; },
         Action::None},
        {"no hold", judgedOpening, [](auto& s) { s.holdSinceMs = -1; }, Action::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpeningWatch w;
        if (c.before)
            c.before(w);
        OpeningWatch::Situation s = held();
        c.now(s);
        EXPECT_EQ(w.decide(s), c.action);
    }
}

TEST(OpeningWatch, OnlyASilenceLongEnoughForAWholePulseMakesAReleasedMouldUnknown)
{
    struct Row
    {
        const char* name;
        bool released;
        qint64 pulse;      // the pulses measured; -1 none
        qint64 silence;
        bool boardLost;
        Mould after;
    };
    const Row rows[] = {
        {"a late answer, shorter than the pulses", true, 300, 150, false, Mould::Released},
        {"a silence as long as a pulse (allowing the turns)", true, 300, 285, false, Mould::Unknown},
        {"no pulse measured yet: a short one is assumed", true, -1, 80, false, Mould::Released},
        {"no pulse measured yet, a long silence", true, -1, 400, false, Mould::Unknown},
        {"held open: the board held the clamp all along", false, 300, 60000, false, Mould::HeldOpen},
        {"held open, the board lost (it may have dropped the lock)", false, 300, 1500, true, Mould::Unknown},
        {"released, the board lost", true, 300, 100, true, Mould::Unknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpeningWatch w;
        if (r.pulse > 0)
            for (int i = 0; i < 3; ++i)
                w.pulse(r.pulse + 100 * i);   // the shortest counts
        judgedOpening(w);
        if (r.released)
            w.released(1500);
        w.silence(r.silence, r.boardLost);
        EXPECT_EQ(w.mould(), r.after);
    }
}

TEST(OpeningWatch, TheEndsNoteTellsTheNextStartWhereTheMouldStands)
{
    constexpr qint64 kEnd = 1'700'000'000'000;
    struct Row
    {
        const char* name;
        std::function<void(OpeningWatch&)> before;
        bool edgeHeld;
        qint64 restartMs;
        Mould after;
        int judged;
    };
    const Row rows[] = {
        {"ended while an opening's release was withheld", judgedOpening, false, 8000, Mould::HeldOpen, 0b11},
        {"ended between an edge and its release", [](OpeningWatch& w) { w.taken(0, 1, 1100); }, false, 8000,
         Mould::HeldOpen, 0},
        {"ended with an edge the board held, no pass took it",
         [](OpeningWatch& w) {
             judgedOpening(w);
             w.released(1500);
         },
         true, 8000, Mould::HeldOpen, 0},
        {"ended just after a release: a restart longer than a pulse hides one",
         [](OpeningWatch& w) {
             w.pulse(300);
             judgedOpening(w);
             w.released(1500);
         },
         false, 8000, Mould::Unknown, 0},
        {"a note older than it may tell", judgedOpening, false, OpeningWatch::kNoteValidMs + 1, Mould::Unknown, 0},
        {"a note from the future (the clock was set back)", judgedOpening, false, -60000, Mould::Unknown, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpeningWatch before;
        r.before(before);
        OpeningWatch after;
        after.takeNote(before.note(r.edgeHeld, at(kEnd)), at(kEnd + r.restartMs), 1 << 0, 2);
        EXPECT_EQ(after.mould(), r.after);
        EXPECT_EQ(after.judgedSteps(), r.judged);
        EXPECT_EQ(after.input(), 0);
    }

    for (const char* broken : {"", "mould held\n", "mould held\ninput 9\njudged 3\npulse 300\nended 1\n",
                               "garbage\xff\x00 with no lines"}) {
        SCOPED_TRACE(broken);
        OpeningWatch w;
        w.takeNote(QByteArray(broken), at(2), 1 << 0, 2);
        EXPECT_EQ(w.mould(), Mould::Unknown);
    }
}

TEST(OpeningWatch, AnInputFoundHighAtTheStartIsTheNotedOpeningNotANewOne)
{
    constexpr qint64 kEnd = 1'700'000'000'000;
    OpeningWatch before;
    judgedOpening(before);
    OpeningWatch w;
    w.takeNote(before.note(false, at(kEnd)), at(kEnd + 5000), 1 << 0, 2);
    EXPECT_TRUE(w.standsJudged(42, true)) << "found high at the link's first answer";
    EXPECT_FALSE(w.standsJudged(42, false)) << "a rise seen happen is a new opening";

    OpeningWatch::Situation s = held();
    s.highInput = 0;
    s.highRise = 42;
    s.highRiseUnseen = true;
    EXPECT_EQ(w.decide(s), Action::JudgeAgain);

    w.takenAgain(kHold + 200);
    EXPECT_EQ(w.decide(s), Action::None) << "judged once for the hold";
}

// A poor line whose doubts come faster than a verdict: the opening held open is
// judged again at every return of the board, and each time a doubt holds its
// release back. It is judged again still, and once that has gone on for the
// patience the operator is told, through every doubt and return after, until
// its release goes out; the tap judges that opening again, without a new count.
TEST(OpeningWatch, AnOpeningJudgedAgainAndAgainWithoutAReleaseIsTold)
{
    OpeningWatch w;
    judgedOpening(w);
    OpeningWatch::Situation s = held();
    s.highInput = 0;
    s.highRise = 1;
    qint64 toldAt = -1;
    for (qint64 back = kHold; back < kHold + 6000; back += 1000) {
        // the board answers again: releasable from now on
        s.holdInDoubt = false;
        s.holdSinceMs = back;
        s.nowMs = back + kPassMs;
        s.busy = false;
        EXPECT_EQ(w.decide(s), Action::JudgeAgain) << "at " << s.nowMs - kHold << " ms";
        w.takenAgain(s.nowMs);
        if (toldAt < 0 && w.tellsWhileJudgingAgain())
            toldAt = s.nowMs;
        // its verdict on its way, and a doubt before it: its release held back
        s.busy = true;
        s.nowMs = back + 800;
        s.holdInDoubt = true;
        s.holdSinceMs = -1;
        w.decide(s);
        EXPECT_EQ(w.tellsWhileJudgingAgain(), toldAt >= 0) << "the notice went in the doubt at " << s.nowMs - kHold << " ms";
    }
    ASSERT_GE(toldAt, 0) << "judged again without end, never told";
    EXPECT_LE(toldAt - kHold, OpeningWatch::kTellAfterMs + 1000) << "told later than the patience and one return";
    EXPECT_TRUE(w.standsOnJudgedOpening()) << "the operator's tap would count the opening again";
    w.released(kHold + 6500);
    EXPECT_FALSE(w.tellsWhileJudgingAgain()) << "told on after the release went out";
}

// A poor line: the board's answers go missing and come back every 250 ms. Each
// doubt keeps the link's hold (not releasable meanwhile) and each return makes it
// releasable again from that moment. The hold's patience counts from when it
// first stood releasable, and once the operator is told, the notice stands for
// as long as the hold does: until an opening is taken or the hold ends.
TEST(OpeningWatch, APoorLineNeitherPutsOffNorTakesBackTheNotice)
{
    constexpr qint64 kStand = 20000;   // the board first answers again after the doubt that hid the pulse
    OpeningWatch w;   // nothing known: the pulse went by unseen
    OpeningWatch::Situation s = held(kStand);
    s.holdSinceMs = kStand;
    qint64 toldAt = -1;
    int takenBack = 0;
    for (qint64 now = kStand; now < kStand + 8000; now += kPassMs / 2) {
        const qint64 phase = (now - kStand) % 250;
        s.nowMs = now;
        s.holdInDoubt = phase >= 150;   // 150 ms answering, 100 ms in doubt
        // releasable from the board's latest return on
        s.holdSinceMs = s.holdInDoubt ? -1 : now - phase;
        const Action a = w.decide(s);
        EXPECT_NE(a, Action::Take);
        EXPECT_NE(a, Action::JudgeAgain);
        if (a == Action::Tell && toldAt < 0)
            toldAt = now;
        if (a != Action::Tell && toldAt >= 0)
            ++takenBack;
    }
    ASSERT_GE(toldAt, 0) << "never told";
    EXPECT_LE(toldAt - kStand, OpeningWatch::kTellAfterMs) << "told later than the patience from the hold's stand";
    EXPECT_EQ(takenBack, 0) << "the notice was taken back while the hold stood";

    // an opening taken ends the stand and the notice with it; the stand after it
    // counts its patience anew
    w.taken(0, 5, kStand + 8000);
    s.holdInDoubt = false;
    s.holdSinceMs = kStand + 7900;
    s.nowMs = kStand + 8100;
    EXPECT_EQ(w.decide(s), Action::None) << "the opening's verdict ends the hold";
    w.released(kStand + 9000);
    w.silence(1000, false);   // its release, then a silence that may hide the next pulse
    s.holdSinceMs = kStand + 9500;
    s.nowMs = kStand + 9600;
    EXPECT_EQ(w.decide(s), Action::None) << "a new stand: its own patience";
    s.nowMs = kStand + 9500 + OpeningWatch::kTellAfterMs;
    EXPECT_EQ(w.decide(s), Action::Tell);
    // the hold ends (a judged OK, or the operator stops detection): the notice goes
    s.holdSinceMs = -1;
    s.nowMs += 100;
    EXPECT_EQ(w.decide(s), Action::None);
    s.detecting = false;
    s.holdSinceMs = kStand + 9500;
    EXPECT_EQ(w.decide(s), Action::None);
}

// The note of the end is believed only where it holds together for the
// detection mode now set; any other leaves the mould unknown, and the operator
// is told once the start-up's hold stood kTellAfterMs. A pass never takes an
// opening of an input that starts no cycle.
TEST(OpeningWatch, ANoteThatDoesNotHoldTogetherLeavesTheMouldUnknownAndTheOperatorTold)
{
    constexpr qint64 kEnd = 1'700'000'000'000;
    constexpr int kStandard = 1 << 0;            // input 1 opens the mould
    constexpr int kTurntable = 1 << 0 | 1 << 3;  // inputs 1 and 4
    constexpr int kSecondMould = 1 << 3;         // a turntable that watches its second mould only
    const auto noteOf = [](const char* mould, int input, int taken, int judged, qint64 pulse, qint64 closed,
                           qint64 ended) {
        return QByteArray("mould ") + mould + "\ninput " + QByteArray::number(input) + "\ntaken "
            + QByteArray::number(taken) + "\njudged " + QByteArray::number(judged) + "\npulse "
            + QByteArray::number(pulse) + "\nclosed " + QByteArray::number(closed) + "\nended "
            + QByteArray::number(ended) + "\nboot " + kBoot + "\nuptime " + QByteArray::number(ended - kBootBegan)
            + "\n";
    };
    struct Row
    {
        const char* name;
        QByteArray note;
        int openingInputs;
        int steps;
        qint64 restartMs;
        bool believed;
    };
    const Row rows[] = {
        {"held on input 1", noteOf("held", 0, 1, 0b01, 300, 1500, kEnd), kStandard, 2, 8000, true},
        {"a turntable's second mould held", noteOf("held", 3, 1, 0b0100, 300, 1500, kEnd), kTurntable, 4, 8000,
         true},
        {"an edge held at the end, no pass took it", noteOf("held", 0, 0, 0, -1, -1, kEnd), kStandard, 2, 8000, true},
        {"input 6 opens no mould", noteOf("held", 5, 1, 0, 300, 1500, kEnd), kStandard, 2, 8000, false},
        {"the turntable's input 4 on a standard machine", noteOf("held", 3, 1, 0, 300, 1500, kEnd), kStandard, 2,
         8000, false},
        {"a standard machine's input 1 on a turntable watching its second mould",
         noteOf("held", 0, 1, 0, 300, 1500, kEnd), kSecondMould, 4, 8000, false},
        {"a turntable's steps 3 and 4 judged on a standard machine", noteOf("held", 0, 1, 0b1100, 300, 1500, kEnd),
         kStandard, 2, 8000, false},
        {"older than a restart takes", noteOf("held", 0, 1, 0, 300, 1500, kEnd), kStandard, 2,
         OpeningWatch::kNoteValidMs + 1000, false},
        {"two minutes old", noteOf("held", 0, 1, 0, 300, 1500, kEnd), kStandard, 2, 120000, false},
        {"from the future", noteOf("held", 0, 1, 0, 300, 1500, kEnd), kStandard, 2, -5000, false},
        {"a pulse of no length", noteOf("held", 0, 1, 0, 0, 1500, kEnd), kStandard, 2, 8000, false},
        {"a pulse of a day", noteOf("held", 0, 1, 0, 86'400'000, 1500, kEnd), kStandard, 2, 8000, false},
        {"a closed span below none", noteOf("held", 0, 1, 0, 300, -7, kEnd), kStandard, 2, 8000, false},
        {"taken neither 0 nor 1", noteOf("held", 0, 2, 0, 300, 1500, kEnd), kStandard, 2, 8000, false},
        {"steps judged in an opening no cycle took", noteOf("held", 0, 0, 0b11, 300, 1500, kEnd), kStandard, 2, 8000,
         false},
        {"released with steps judged", noteOf("released", 0, 0, 0b11, 300, 1500, kEnd), kStandard, 2, 100, false},
        {"a mould neither held, released nor unknown", noteOf("ajar", 0, 1, 0, 300, 1500, kEnd), kStandard, 2, 8000,
         false},
        {"a line missing", noteOf("held", 0, 1, 0, 300, 1500, kEnd).replace("closed 1500\n", ""), kStandard, 2, 8000,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpeningWatch w;
        EXPECT_EQ(w.takeNote(r.note, at(kEnd + r.restartMs), r.openingInputs, r.steps), r.believed);
        OpeningWatch::Situation s = held(kHold + 100);
        s.openingInputs = r.openingInputs;
        if (r.believed) {
            EXPECT_EQ(w.mould(), Mould::HeldOpen);
            EXPECT_NE(w.decide(s), Action::None) << "the held opening is judged";
            continue;
        }
        EXPECT_EQ(w.mould(), Mould::Unknown);
        EXPECT_EQ(w.decide(s), Action::None) << "nothing judged by itself";
        s.nowMs = kHold + OpeningWatch::kTellAfterMs;
        EXPECT_EQ(w.decide(s), Action::Tell) << "the operator told within the patience";
    }
}

// A note's age is the older of the wall clock's and the boot clock's: a wall
// clock set back (or on) since the end cannot make an old note young, and a
// note whose age no boot clock measures (another boot, an older program's note
// without its boot) tells nothing.
TEST(OpeningWatch, ANotesAgeIsMeasuredSoThatAClockSetBackCannotMakeItYoung)
{
    constexpr qint64 kEnd = 1'700'000'000'000;
    OpeningWatch before;
    judgedOpening(before);
    const OpeningWatch::NoteTime ended = at(kEnd);
    const QByteArray note = before.note(false, ended);
    QByteArray older = note;   // as an older program wrote it
    older.truncate(older.indexOf("boot "));
    struct Row
    {
        const char* name;
        QByteArray note;
        qint64 wallLaterMs;   // the wall clock at the start, from the end
        qint64 bootLaterMs;   // the boot clock
        const char* boot;
        bool believed;
    };
    const Row rows[] = {
        {"a restart 8 s later", note, 8000, 8000, kBoot, true},
        {"the clock set back two minutes, 150 s later", note, 30000, 150000, kBoot, false},
        {"the clock set back an hour, 8 s later", note, 8000 - 3'600'000, 8000, kBoot, false},
        {"the clock set on an hour, 8 s later", note, 8000 + 3'600'000, 8000, kBoot, false},
        {"another boot, 8 s later by its wall clock", note, 8000, 8000 - 600'000, "7d0e", false},
        {"a boot clock behind the note's", note, 8000, -5000, kBoot, false},
        {"an older program's note, 8 s later", older, 8000, 8000, kBoot, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpeningWatch w;
        EXPECT_EQ(w.takeNote(r.note, {kEnd + r.wallLaterMs, r.boot, ended.bootMs + r.bootLaterMs}, 1 << 0, 2),
                  r.believed);
        EXPECT_EQ(w.mould(), r.believed ? Mould::HeldOpen : Mould::Unknown);
    }
    EXPECT_TRUE(older.contains("ended ")) << "the older lines stand first, whole";
}

TEST(OpeningWatch, AHoldNeverJudgesAnInputThatStartsNoCycle)
{
    // an opening of input 4 taken on a turntable, and the mode set to a standard machine since
    OpeningWatch w;
    w.taken(3, 1, 1100);
    w.judged(2);
    OpeningWatch::Situation s = held();
    s.openingInputs = 1 << 0;
    EXPECT_EQ(w.decide(s), Action::None);
    s.highInput = 3;   // (a pass names only mould-open inputs; were it to name another)
    s.highRise = 7;
    EXPECT_EQ(w.decide(s), Action::None);
    s.nowMs = kHold + OpeningWatch::kTellAfterMs;
    EXPECT_EQ(w.decide(s), Action::Tell) << "the mould as good as unknown: the operator told";
}

// The monitor can tell that the mould closed: the board was sent the release,
// and the mould-open input of the opening released fell while the board held
// the clamp free (the input stands high as long as the mould stands open, or
// its pulse outlasted the verdict). A hold after that waits for the next edge
// and never asks the operator to judge a closed mould.
TEST(OpeningWatch, AMouldKnownClosedIsNeverOfferedToTheOperator)
{
    struct Row
    {
        const char* name;
        std::function<void(OpeningWatch&)> after;   // after the opening (input 1, rise 1) was judged and released
        bool offered;
    };
    const Row rows[] = {
        {"its signal fell after the release, the clamp free: closed", [](OpeningWatch& w) { w.fell(0, 1, true); },
         false},
        {"its signal fell while the clamp was held: it may stand open", [](OpeningWatch& w) { w.fell(0, 1, false); },
         true},
        {"the fall of another rise", [](OpeningWatch& w) { w.fell(0, 2, true); }, true},
        {"no fall seen since the release", [](OpeningWatch&) {}, true},
        {"closed, then a silence that may hide an opening",
         [](OpeningWatch& w) {
             w.fell(0, 1, true);
             w.silence(5000, false);
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpeningWatch w;
        judgedOpening(w);
        w.released(1500);
        r.after(w);
        OpeningWatch::Situation s = held(kHold + 60000);
        EXPECT_EQ(w.decide(s), r.offered ? Action::Tell : Action::None);
    }
}
