// The inspection pass and the step countdown driven through the timer wheel on
// an injected clock: which input arms which step, when each step fires, the
// debounce, pre-cut, pair selection, lost cameras, the no-input time-out, the
// manual trigger and the start and stop of detection.

#include <gtest/gtest.h>

#include <functional>

#include "tests/inspection/cycle/CycleTestSupport.h"

namespace {

constexpr int kIn0 = 1 << 0;   // mould open
constexpr int kIn1 = 1 << 1;   // safety door
constexpr int kIn2 = 1 << 2;   // ejector back
constexpr int kIn3 = 1 << 3;   // reserve

// One edge on the given inputs taken by a pass at the current time; the inputs
// drop again right after it.
void edge(CycleRig& rig, int inputs)
{
    rig.setInputs(inputs);
    rig.cycle->Run();
    rig.setInputs(0);
}

std::vector<int> inspected(CycleRig& rig, int camera = 0)
{
    return rig.cam(camera).inspected;
}

} // namespace

TEST(CycleRun, ProductDelayThenMouldDelayCountedOnTopOfIt)
{
    CycleRig rig;
    edge(rig, kIn0);
    EXPECT_FLOAT_EQ(rig.state.stepRemain[0], 1.0f);
    EXPECT_FLOAT_EQ(rig.state.stepRemain[1], 3.0f);   // 20 + 10 tenths
    EXPECT_EQ(rig.cycle->lastDelay(), 30);
    EXPECT_EQ(rig.state.displayPhase, 1);

    rig.advance(999);
    EXPECT_TRUE(inspected(rig).empty());
    rig.advance(1);   // 10th tick
    EXPECT_EQ(inspected(rig), std::vector<int>({0}));
    rig.advance(1999);
    EXPECT_EQ(inspected(rig), std::vector<int>({0}));
    rig.advance(1);   // 30th tick
    EXPECT_EQ(inspected(rig), std::vector<int>({0, 1}));
    EXPECT_EQ(rig.state.displayPhase, 2);
}

TEST(CycleRun, SemiAutomaticMouldStepWaitsForTheEjectorInput)
{
    CycleRig rig;
    rig.para().isSemiAuto = 1;
    rig.replan();
    edge(rig, kIn0);
    EXPECT_FALSE(rig.active(CycleTimer::Step, 1));
    rig.advance(1000);
    EXPECT_EQ(inspected(rig), std::vector<int>({0}));

    rig.advance(500);
    rig.setInputs(kIn2);
    rig.advance(100);   // the next pass takes the edge and arms with the mould's own delay
    rig.setInputs(0);
    EXPECT_FLOAT_EQ(rig.state.stepRemain[1], 2.0f);
    rig.advance(2000);
    EXPECT_EQ(inspected(rig), std::vector<int>({0, 1}));
}

TEST(CycleRun, ZeroDelayFiresInsideThePass)
{
    CycleRig rig;
    rig.para().trigInDelay[0] = 0;
    edge(rig, kIn0);
    EXPECT_EQ(inspected(rig), std::vector<int>({0}));
    EXPECT_FALSE(rig.active(CycleTimer::Step, 0));
    EXPECT_TRUE(rig.active(CycleTimer::Step, 1));
}

TEST(CycleRun, DebounceKeepsOnlyEdgesThatLast)
{
    struct Case
    {
        int heldMs;
        bool arms;
    };
    for (const Case c : {Case{300, false}, Case{600, true}}) {
        SCOPED_TRACE(c.heldMs);
        CycleRig rig;
        rig.para().shakeEraseTime = 5;   // 0.5 s
        rig.setInputs(kIn0);
        rig.cycle->Run();
        EXPECT_TRUE(rig.active(CycleTimer::Debounce, 0));
        EXPECT_FALSE(rig.state.inTrig[0]);
        rig.advance(c.heldMs);
        rig.setInputs(0);
        rig.advance(600 - c.heldMs);
        EXPECT_EQ(rig.active(CycleTimer::Step, 0), c.arms);
        if (c.arms)
            EXPECT_NEAR(rig.state.stepRemain[0], 0.9f, 1e-4);   // armed by the pass at 500, one tick since
    }
}

TEST(CycleRun, EdgesDuringACountdownOrWhileStoppedAreLost)
{
    CycleRig rig;
    edge(rig, kIn0);
    rig.advance(300);
    rig.pulseInputs(kIn0, 200);
    rig.advance(100);
    EXPECT_FALSE(rig.state.inTrig[0]);
    rig.advance(5000);
    EXPECT_EQ(inspected(rig), std::vector<int>({0, 1}));

    rig.cycle->StopDetect();
    rig.pulseInputs(kIn0, 200);
    rig.cycle->StartDetect();
    rig.advance(5000);
    EXPECT_EQ(inspected(rig), std::vector<int>({0, 1}));
}

TEST(CycleRun, PreCutLocksTheClampWhenHalfASecondRemains)
{
    CycleRig rig;
    rig.para().preCut = 5;
    edge(rig, kIn0);
    EXPECT_FALSE(rig.out(0));   // pre-cut: the cycle start leaves the clamp free
    rig.advance(2599);
    EXPECT_FALSE(rig.out(0));
    rig.advance(1);   // the tick that starts with 0.5 s left
    EXPECT_TRUE(rig.out(0));
}

TEST(CycleRun, LostCameraKeepsTheClampLockedAndSlowsThePass)
{
    CycleRig rig;
    rig.cycle->Run();
    rig.camerasOk = false;
    rig.advance(100);
    EXPECT_TRUE(rig.out(0));
    EXPECT_EQ(rig.warning, gaLanStr[39][1]);
    EXPECT_FALSE(rig.state.cameraOk);
    EXPECT_EQ(rig.interval(CycleTimer::Run), 500);
    EXPECT_EQ(rig.cycle->passesSinceStart(), 0);

    // an edge now is not taken by the short pass
    rig.setInputs(kIn0);
    rig.advance(500);
    EXPECT_FALSE(rig.active(CycleTimer::Step, 0));
    rig.setInputs(0);

    rig.camerasOk = true;
    rig.advance(500);
    EXPECT_TRUE(rig.state.cameraOk);
    EXPECT_TRUE(rig.warning.isEmpty());
    EXPECT_EQ(rig.interval(CycleTimer::Run), 100);
    // white balance again 50 passes after the camera came back
    rig.passes(48);
    EXPECT_EQ(rig.cam(0).whiteBalances, 0);
    rig.passes(1);
    EXPECT_EQ(rig.cam(0).whiteBalances, 1);
}

// Pair modes: which input selects which pair, and the steps that then fire.
TEST(CycleRun, PairModesSelectThePairByInput)
{
    struct Case
    {
        const char* name;
        int machineType;
        int station;
        int start;       // input that starts the cycle
        int select;      // input that then selects a pair (0: none)
        int pairSelect;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"two-colour, input 2 selects the first pair", 1, 2, kIn0, kIn2, 1, {0, 1}},
        {"two-colour, input 3 selects the second pair", 1, 2, kIn0, kIn3, 0, {0, 3}},
        {"turntable, input 0 runs the first pair", 2, 2, kIn0, 0, 1, {0, 1}},
        {"turntable, input 3 runs the second pair", 2, 2, kIn3, 0, 0, {2, 3}},
        {"turntable, right mould only: input 0 starts nothing", 2, 1, kIn0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig(1, c.machineType);
        rig.para().station = c.station;
        rig.replan();
        edge(rig, c.start);
        rig.advance(1100);
        if (c.select) {
            rig.pulseInputs(c.select, 100);
            EXPECT_EQ(rig.state.pairSelect, c.pairSelect);
        }
        rig.advance(5000);
        EXPECT_EQ(rig.state.pairSelect, c.pairSelect);
        EXPECT_EQ(inspected(rig), c.steps);
        EXPECT_EQ(rig.cam(0).unprepared, 0);   // the pair's step asked for before it is inspected
    }
}

TEST(CycleRun, NoInputWarningAndItsOneTimeHide)
{
    CycleRig rig;
    rig.para().iTime = 5;
    edge(rig, kIn0);
    EXPECT_TRUE(rig.active(CycleTimer::InCheck));
    rig.advance(5000);
    EXPECT_TRUE(rig.out(0));
    EXPECT_EQ(rig.warning, gaLanStr[335][1]);
    EXPECT_EQ(rig.records, QStringList({gaLanStr[335][1]}));
    EXPECT_FALSE(rig.active(CycleTimer::InCheck));

    rig.pulseInputs(kIn0, 100);
    EXPECT_TRUE(rig.warning.isEmpty());
    EXPECT_FALSE(rig.active(CycleTimer::InCheck));   // that once, no new time-out
    rig.advance(4000);
    rig.pulseInputs(kIn0, 100);
    EXPECT_TRUE(rig.active(CycleTimer::InCheck));
}

TEST(CycleRun, ManualTrigger)
{
    CycleRig rig;
    rig.cycle->Run();

    // product detection off: a warning, nothing asked
    rig.para().isProdDetect = 0;
    rig.replan();
    rig.cycle->ManualTrig(0);
    EXPECT_EQ(rig.modalWarnings, QStringList({gaLanStr[145][1]}));
    EXPECT_EQ(rig.state.manualStep, gDNum);

    // ignored while the settings or the editor are shown
    rig.settingsShown = true;
    rig.cycle->ManualTrig(1);
    EXPECT_EQ(rig.state.manualStep, gDNum);
    rig.settingsShown = false;

    rig.cycle->ManualTrig(1);
    EXPECT_FALSE(rig.cam(0).handled[1]);
    rig.advance(100);
    EXPECT_EQ(inspected(rig), std::vector<int>({1}));
    EXPECT_TRUE(rig.state.manualFired);
    EXPECT_EQ(rig.state.manualStep, gDNum);
}

TEST(CycleRun, StartAndStopDetection)
{
    CycleRig rig;
    rig.para().isStopClamp = 1;
    rig.para().isCutEjectorClamp = 1;
    edge(rig, kIn0);
    rig.state.inTrig[2] = true;
    rig.cycle->StopDetect();
    EXPECT_EQ(rig.state.detectState, 3);
    EXPECT_EQ(rig.outputs(), 0b1);   // all reset, clamp locked
    EXPECT_FALSE(rig.active(CycleTimer::Step, 0));
    EXPECT_FALSE(rig.active(CycleTimer::Step, 1));
    EXPECT_FLOAT_EQ(rig.state.stepRemain[1], 0.0f);
    EXPECT_FALSE(rig.state.inTrig[2]);
    EXPECT_EQ(rig.state.pendingCams[0], 0);
    EXPECT_EQ(rig.startStopText, gaLanStr[136][1]);

    rig.state.viewState = 1;
    rig.state.reDetectLeft[1] = 3;
    rig.cam(0).ok = false;
    rig.cycle->StartDetect();
    EXPECT_EQ(rig.state.detectState, 1);
    EXPECT_EQ(rig.state.viewState, 0);
    EXPECT_EQ(rig.state.reDetectLeft[1], 0);
    EXPECT_TRUE(rig.cam(0).ok);
    EXPECT_EQ(rig.outputs(), 0b10);   // "Cut ejector when clamping"
    EXPECT_EQ(rig.startStopText, gaLanStr[127][1]);
}

TEST(CycleRun, PassDoesNotRunInsideItself)
{
    CycleRig rig;
    rig.cycle->Run();
    rig.state.viewState = 2;
    rig.state.inTrig[1] = true;   // the door: every pass presses the editor's re-detect
    int innerStarts = -1;
    rig.onEditorReCheck = [&] {
        // a modal question of the editor lets a queued pass through
        rig.stopTimer(CycleTimer::Run, 0);
        const int before = rig.cycle->timesRunStart();
        rig.cycle->Run();
        innerStarts = rig.cycle->timesRunStart() - before;
        EXPECT_TRUE(rig.active(CycleTimer::Run));   // rescheduled instead
    };
    rig.advance(100);
    EXPECT_EQ(innerStarts, 0);
    EXPECT_EQ(rig.editorReChecks, 1);
    EXPECT_EQ(rig.cycle->timesRunFinish(), rig.cycle->timesRunStart());
}

TEST(CycleRun, TenthsOfASecondWrapWithoutOverflow)
{
    const int32_t max = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(InspectionCycle::TenthsBetween(std::numeric_limits<int32_t>::min() + 4, max - 5), 10);
    EXPECT_EQ(InspectionCycle::TenthsBetween(100, 90), 10);

    // A cycle start just before the 32-bit word wraps, the next one second later.
    CycleRig rig;
    const qint64 tenths = (qint64(4) << 32) + max - 5;   // ... 2^31 - 6 modulo 2^32
    rig.clock.set(QDateTime::fromMSecsSinceEpoch(tenths * 100));
    rig.para().trigInDelay[0] = 0;
    rig.para().trigInDelay[1] = 0;
    edge(rig, kIn0);
    EXPECT_EQ(rig.state.lastTriggerTime, max - 5);
    rig.clock.set(QDateTime::fromMSecsSinceEpoch((tenths + 10) * 100));
    rig.advance(100);
    edge(rig, kIn0);
    EXPECT_EQ(rig.state.cycleTime, 11);
    EXPECT_LT(rig.state.lastTriggerTime, 0);
}

// The cycle time is the machine's: from one mould opening to the next while
// detection runs. A manual snapshot is no cycle, and the opening after a stop
// (an alarm stops too) only starts the count again.
TEST(CycleRun, CycleTimeIsTheMachineCycle)
{
    CycleRig rig;
    rig.para().trigInDelay[0] = 0;
    rig.para().trigInDelay[1] = 0;
    struct Step
    {
        const char* what;
        int afterMs;
        std::function<void()> act;
        int cycleTime;   // tenths of a second shown afterwards
    };
    const Step steps[] = {
        {"first opening after the start", 1000, [&] { edge(rig, kIn0); }, 0},
        {"a cycle of 10 s", 10000, [&] { edge(rig, kIn0); }, 100},
        {"a manual snapshot 4 s later", 4000, [&] { rig.cycle->ManualTrig(1); rig.cycle->Run(); }, 100},
        {"the next opening, 10 s after the last", 6000, [&] { edge(rig, kIn0); }, 100},
        {"stopped 2 s later", 2000, [&] { rig.cycle->StopDetect(); }, 100},
        {"started 2 min later", 120000, [&] { rig.cycle->StartDetect(); }, 100},
        {"first opening after the start", 3000, [&] { edge(rig, kIn0); }, 100},
        {"a cycle of 12 s", 12000, [&] { edge(rig, kIn0); }, 120},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        rig.advance(st.afterMs);
        st.act();
        EXPECT_EQ(rig.state.cycleTime, st.cycleTime);
    }
}

TEST(CycleRun, ResultDisplayEndsAndTheNextStepIsShown)
{
    struct Case
    {
        int prodDetect;
        std::vector<int> shown;   // currentStep after each TimerShow of a cycle
    };
    for (const Case& c : {Case{1, {1, 0}}, Case{0, {1}}}) {
        SCOPED_TRACE(c.prodDetect);
        CycleRig rig;
        rig.para().isProdDetect = c.prodDetect;
        rig.para().trigInDelay[1] = 40;   // the mould fires after the product's display ended
        rig.replan();
        rig.state.currentStep = c.prodDetect ? 0 : 1;
        edge(rig, kIn0);
        std::vector<int> shown;
        for (int i = 0; i < 100; ++i) {
            const bool showing = rig.active(CycleTimer::Show);
            rig.advance(100);
            if (showing && !rig.active(CycleTimer::Show)) {
                shown.push_back(rig.state.currentStep);
                EXPECT_EQ(rig.state.viewState, 0);
                EXPECT_EQ(rig.state.displayPhase, 3);
            }
        }
        EXPECT_EQ(shown, c.shown);
    }
}
