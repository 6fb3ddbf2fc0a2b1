// The notice that asks the operator to judge the mould ("Clamping is locked
// until the mould is judged ... Judge Mould"), on the inspection cycle with the
// IO thread's turns run here, one per 5 ms of an injected clock, against the
// board simulator on a pseudo-terminal: a poor line neither puts the notice off
// nor takes it back, and the tap judges the mould on the operator's word, only
// while the offer holds.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <string>

#include "IOBoardSim.h"
#include "inspection/cycle/OpeningWatch.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/cycle/CycleTestSupport.h"

namespace {

constexpr int kTurnMs = IOThread::kPollMs;
constexpr int kClamp = 1 << 0;
constexpr int kMouldOpen = 1 << 0;

std::string openBoard(IOBoardSim& sim)
{
    EXPECT_TRUE(sim.open());
    return sim.path();
}

// The cycle and its IO thread on the board: the board's inputs as the test sets
// them, its answers missing while the line is silent (a poor line: 100 ms
// answered, then 150 ms not, over and over).
class LinkedCycle
{
public:
    LinkedCycle() : rig(1, 0, QString::fromStdString(openBoard(sim)))
    {
        rig.para().shakeEraseTime = 0;
        rig.replan();
        rig.cam(0).arrival = [this] { return rig.clock.monotonic(); };   // a new picture at every pull
        link = new IOThread();   // never started: its turns run here; the port deletes it
        rig.port->AttachLink(link);
        link->stampLiveness();
    }

    void start(bool startUpHold)
    {
        if (startUpHold)
            rig.port->HoldClampForStartUp();
        rig.cycle->StartDetect();
        rig.cycle->Run();
        run(500);
    }

    // One turn of the IO thread and the board, and the cycle's timers, for ms.
    void run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += kTurnMs)
            turn();
    }
    void turn()
    {
        const qint64 now = rig.clock.monotonic();
        const bool silent = poorSince >= 0 && (now - poorSince) % 250 >= 100;
        sim.setInputs(inputs);
        sim.setSilent(silent);
        link->pollOnce(silent ? 0 : 1);
        link->deliver();   // what the turn said, as the relay passes it on
        sim.serviceOnce(1);
        QCoreApplication::processEvents();   // the link's signals reach the port
        rig.advance(kTurnMs);
    }
    // The mould opens (its input high for highMs), and the turns run on for ms in all.
    void opening(qint64 highMs, qint64 ms)
    {
        inputs = kMouldOpen;
        run(highMs);
        inputs = 0;
        run(ms - highMs);
    }
    void poorLine(bool on) { poorSince = on ? rig.clock.monotonic() : -1; }
    bool clampFreeAtBoard() const { return !(sim.outputWord() & kClamp); }
    int counted() const { return rig.statistics.size(); }
    int inspected() { return int(rig.cam(0).inspected.size()); }
    static QString text(int row) { return gaLanStr[row][gLan]; }

    IOBoardSim sim;
    CycleRig rig;
    IOThread* link = nullptr;
    int inputs = 0;
    qint64 poorSince = -1;
};

} // namespace

// The machine moulds on a sound line; then the line turns poor, and the next
// mould-open pulse comes and goes while the board's answers are missing. The
// link's hold keeps the mould open, and nothing tells the monitor it stands
// open: the operator is told within 2 s of the hold's stand, and the notice
// stands (one raise: one record line) through every doubt of the link until an
// opening ends it: the operator's tap, or the machine's next edge.
TEST(MouldWaits, APulseHiddenOnAPoorLineIsToldWithinTwoSecondsUntilAnOpeningEndsTheHold)
{
    for (const bool tap : {true, false}) {
        SCOPED_TRACE(tap ? "ended by the operator's tap" : "ended by the next edge");
        LinkedCycle c;
        c.start(false);
        c.opening(100, 4000);   // the pulse is measured; the cycle judges it OK and releases the clamp
        ASSERT_EQ(c.inspected(), 2);
        ASSERT_TRUE(c.clampFreeAtBoard());

        c.poorLine(true);
        c.run(620);   // into the third silence
        c.opening(60, 60);
        ASSERT_TRUE((c.rig.clock.monotonic() - c.poorSince) % 250 >= 100) << "the pulse ended unseen";
        const qint64 pulseEnded = c.rig.clock.monotonic();
        c.run(8000);
        ASSERT_FALSE(c.clampFreeAtBoard()) << "the link's hold keeps the mould open";
        ASSERT_FALSE(c.rig.mouldWaitsRaised.empty()) << "the operator was never told";
        const qint64 stand = c.rig.cycle->openingWatch().standSinceMs();
        ASSERT_GE(stand, c.poorSince);
        EXPECT_LE(c.rig.mouldWaitsRaised.front() - stand, OpeningWatch::kTellAfterMs + InspectionCycle::kPassMs)
            << "told later than 2 s after the hold's stand";
        EXPECT_LE(c.rig.mouldWaitsRaised.front() - pulseEnded, OpeningWatch::kTellAfterMs + InspectionCycle::kPassMs);
        EXPECT_TRUE(c.rig.mouldWaits) << "the notice was taken back while the hold stands";
        EXPECT_EQ(c.rig.mouldWaitsRaised.size(), 1u) << "one raise, one record line, per stand";
        EXPECT_EQ(c.inspected(), 2) << "nothing judged by itself";

        if (tap) {
            c.rig.cycle->JudgeStandingMould();
            c.run(300);
            EXPECT_FALSE(c.rig.mouldWaits) << "the opening taken on the tap ends the notice";
            EXPECT_TRUE(c.rig.records.contains(LinkedCycle::text(InspectionCycle::kOperatorsWordRow)
                                                   .arg(LinkedCycle::text(InspectionCycle::kJudgeMouldRow))))
                << c.rig.records.join("\n").toStdString();
        } else {
            // the next opening's edge comes while the board answers
            const qint64 phase = (c.rig.clock.monotonic() - c.poorSince) % 250;
            c.run(250 - phase);
            c.opening(60, 300);
            EXPECT_FALSE(c.rig.mouldWaits) << "the edge's opening ends the notice";
        }
        c.poorLine(false);
        c.run(5000);
        EXPECT_EQ(c.inspected(), 4) << "the opening judged once";
        EXPECT_EQ(c.counted(), 4);
        EXPECT_TRUE(c.clampFreeAtBoard()) << "its OK lets the machine go";
        EXPECT_EQ(c.rig.mouldWaitsRaised.size(), 1u) << "no notice after it";
    }
}

// "Judge Mould" is offered only while a hold that a judgement ends stands and
// nothing tells that the mould is closed; its tap judges the mould as it stands
// on the operator's word (the record says so, an NG of it is told so), and a
// tap that comes when the offer no longer holds judges nothing.
TEST(MouldWaits, JudgeMouldIsOfferedOnlyWhileTheMouldMayStandOpenAndJudgesOnTheOperatorsWord)
{
    struct Row
    {
        const char* name;
        bool startUpHold;    // the cycle starts under the start-up's hold (the program's start)
        std::function<void(LinkedCycle&)> before;   // up to the hold
        qint64 waitMs;       // the hold stands so long before the tap
        bool offered;
        bool ng;             // the verdict of the mould step after the tap
        int countedOnTap;    // step results counted by the tap's judgement
        int judgedOnTap;     // steps judged
    };
    // the hold stands so long: the patience of a mould unknown, of one released
    constexpr qint64 kTellMs = OpeningWatch::kTellAfterMs + 2 * InspectionCycle::kPassMs;
    constexpr qint64 kTellAtMostMs = OpeningWatch::kTellAtMostMs + 2 * InspectionCycle::kPassMs;
    const Row rows[] = {
        {"the start knows nothing of the mould: offered, its opening counted", true, [](LinkedCycle&) {}, kTellMs,
         true, false, 2, 2},
        {"the same, the mould NG", true, [](LinkedCycle&) {}, kTellMs, true, true, 2, 2},
        {"released, and the hold came before the machine moved: the opening judged before, judged again", false,
         [](LinkedCycle& c) {
             c.opening(100, 4000);
             ASSERT_TRUE(c.clampFreeAtBoard());
             c.rig.port->HoldUntilJudged();
         },
         kTellAtMostMs, true, false, 0, 2},
        {"released, its mould-open signal down with the clamp free (a level signal): the mould closed, not offered",
         false,
         [](LinkedCycle& c) {
             c.inputs = kMouldOpen;   // the signal stands while the mould stands open
             c.run(4000);
             ASSERT_TRUE(c.clampFreeAtBoard());
             c.inputs = 0;            // the mould closes
             c.run(300);
             c.rig.port->HoldUntilJudged();
         },
         kTellAtMostMs, false, false, 0, 0},
        {"a tap left from an offer that ended: the edge's opening judged, and a hold on the released mould", true,
         [](LinkedCycle& c) {
             c.run(2000);
             ASSERT_TRUE(c.rig.mouldWaits);
             c.opening(100, 4000);   // the machine opens: its edge ends the offer, its OK the hold
             ASSERT_TRUE(c.clampFreeAtBoard());
             ASSERT_FALSE(c.rig.mouldWaits);
             c.rig.port->HoldUntilJudged();
         },
         500, false, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LinkedCycle c;
        c.start(r.startUpHold);
        r.before(c);
        const int inspected = c.inspected();
        const int counted = c.counted();
        const size_t raised = c.rig.mouldWaitsRaised.size();
        c.run(r.waitMs);
        EXPECT_EQ(c.rig.mouldWaits, r.offered);
        if (!r.offered)
            EXPECT_EQ(c.rig.mouldWaitsRaised.size(), raised) << "offered on a mould known closed";
        EXPECT_EQ(c.inspected(), inspected) << "nothing judged by itself";

        c.rig.cam(0).verdicts = {true, !r.ng};
        c.rig.cycle->JudgeStandingMould();   // the operator's tap (in the box, or left from a box that went)
        c.run(4000);
        EXPECT_EQ(c.inspected() - inspected, r.judgedOnTap);
        EXPECT_EQ(c.counted() - counted, r.countedOnTap) << "an opening judged again is not counted again";
        EXPECT_FALSE(c.rig.mouldWaits);
        const QString tapped = LinkedCycle::text(InspectionCycle::kOperatorsWordRow)
                                   .arg(LinkedCycle::text(InspectionCycle::kJudgeMouldRow));
        EXPECT_EQ(c.rig.records.contains(tapped), r.offered) << c.rig.records.join("\n").toStdString();
        if (r.ng) {
            EXPECT_EQ(c.rig.state.viewState, 2) << "the alarm stands";
            EXPECT_TRUE(c.rig.records.contains(
                StepVerdict::AlarmRecordText(1, 1, gLan, InspectionCycle::kOperatorsWordAlarmRow)))
                << c.rig.records.join("\n").toStdString();
            EXPECT_FALSE(c.rig.records.contains(StepVerdict::AlarmRecordText(1, 1, gLan)))
                << "told as an alarm of its own";
            EXPECT_EQ(c.rig.operatorsWordNgs,
                      QStringList{LinkedCycle::text(InspectionCycle::kOperatorsWordNgRow)
                                      .arg(LinkedCycle::text(InspectionCycle::kJudgeMouldRow))});
        } else {
            EXPECT_TRUE(c.rig.operatorsWordNgs.isEmpty());
            EXPECT_EQ(c.clampFreeAtBoard(), r.offered) << "the tap's OK lets the machine go";
        }
    }
}
