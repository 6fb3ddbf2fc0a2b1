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

OpeningWatch::Situation held(qint64 now = kHold + 100)
{
    OpeningWatch::Situation s;
    s.holdSinceMs = kHold;
    s.nowMs = now;
    s.detecting = true;
    s.boardWaits = true;
    return s;
}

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
             w.takeNote(before.note(true, 1'700'000'000'000), 1'700'000'005'000);
         },
         [](auto&) {}, Action::Take},
        {"taken at the end, no step judged yet: its count is in, judged without a new one",
         [](OpeningWatch& w) {
             OpeningWatch before;
             before.taken(0, 1, 1100);
             w.takeNote(before.note(false, 1'700'000'000'000), 1'700'000'005'000);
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
        after.takeNote(before.note(r.edgeHeld, kEnd), kEnd + r.restartMs);
        EXPECT_EQ(after.mould(), r.after);
        EXPECT_EQ(after.judgedSteps(), r.judged);
        EXPECT_EQ(after.input(), 0);
    }

    for (const char* broken : {"", "mould held\n", "mould held\ninput 9\njudged 3\npulse 300\nended 1\n",
                               "garbage\xff\x00 with no lines"}) {
        SCOPED_TRACE(broken);
        OpeningWatch w;
        w.takeNote(QByteArray(broken), 2);
        EXPECT_EQ(w.mould(), Mould::Unknown);
    }
}

TEST(OpeningWatch, AnInputFoundHighAtTheStartIsTheNotedOpeningNotANewOne)
{
    constexpr qint64 kEnd = 1'700'000'000'000;
    OpeningWatch before;
    judgedOpening(before);
    OpeningWatch w;
    w.takeNote(before.note(false, kEnd), kEnd + 5000);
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
