// A camera that is lost or stops delivering during a moulding cycle, on the
// timer wheel: what the board is sent (every published output word) from the
// moment the camera goes until a step judged on a fresh frame of it says OK.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/inspection/cycle/CycleTestSupport.h"

namespace {

constexpr int kIn0 = 1 << 0;   // mould open
constexpr int kClamp = 1 << 0;

// Marks in the list of published words, set by a case's script.
struct Marks
{
    size_t lost = SIZE_MAX;      // words from here on are sent while the camera is gone
    size_t judgedOk = SIZE_MAX;  // the step that judges a fresh frame of it starts here
};

struct Case
{
    const char* name;
    std::function<void(CycleRig&, Marks&)> script;
    int inspections;        // frames the engine judged
    bool clampFreeAtEnd;    // the last word sent releases the clamp
    bool cameraWarning;     // the camera warning (row 39) was shown during the case
};

// "Re-detected", and the passes of the next 300 ms.
void reDetect(CycleRig& rig)
{
    rig.reDetect();
    rig.advance(300);
}

} // namespace

TEST(CameraLoss, ClampStaysLockedUntilAFreshFrameIsJudgedOk)
{
    const Case cases[] = {
        {"OK cycle, the camera streams",
         [](CycleRig& rig, Marks&) {
             rig.pulseInputs(kIn0, 300);
             rig.advance(3000);
         },
         2, true, false},
        {"NG mould, the camera streams",
         [](CycleRig& rig, Marks&) {
             rig.cam(0).verdicts = {true, false};
             rig.pulseInputs(kIn0, 300);
             rig.advance(3000);
             EXPECT_EQ(rig.state.viewState, 2);
         },
         2, false, false},
        {"camera lost 0.8 s after the trigger, back 20 s later",
         [](CycleRig& rig, Marks& m) {
             rig.para().trigInDelay[0] = 5;    // the product is judged before the loss
             rig.pulseInputs(kIn0, 300);
             rig.advance(600);
             m.lost = rig.outputWords.size();
             rig.cam(0).isConnected = false;   // the view noticed: connected flag 0
             rig.advance(2300);                // the mould step fires at 2.5 s
             EXPECT_EQ(rig.state.currentStep, 1);
             EXPECT_EQ(rig.state.viewState, 2) << "the blind mould step is an alarm";
             EXPECT_FALSE(rig.cam(0).ok);
             rig.advance(20000);
             rig.cam(0).isConnected = true;
             rig.advance(2000);
             EXPECT_TRUE(rig.out(0)) << "back, but not yet judged";
             m.judgedOk = rig.outputWords.size();
             reDetect(rig);
             EXPECT_EQ(rig.state.viewState, 1);
         },
         2, true, true},
        {"frozen camera: alive, no new frame",
         [](CycleRig& rig, Marks& m) {
             rig.cam(0).newFrames = false;
             m.lost = rig.outputWords.size();
             rig.pulseInputs(kIn0, 300);
             rig.advance(3000);
             EXPECT_FALSE(rig.cam(0).ok) << "no verdict on the old frame";
             EXPECT_EQ(rig.state.viewState, 2);
             EXPECT_TRUE(rig.cam(0).inspected.empty());
             rig.cam(0).newFrames = true;
             rig.advance(500);
             m.judgedOk = rig.outputWords.size();
             reDetect(rig);           // the product, then the mould at once with its delay
             rig.advance(2500);
         },
         2, true, true},
        {"trigger during a loss starts nothing when the camera returns",
         [](CycleRig& rig, Marks& m) {
             m.lost = rig.outputWords.size();
             rig.cam(0).isConnected = false;
             rig.advance(600);
             rig.pulseInputs(kIn0, 400);       // the machine opens the mould meanwhile
             rig.advance(19000);
             rig.cam(0).isConnected = true;
             rig.advance(2000);
             EXPECT_FALSE(rig.active(CycleTimer::Step, 0)) << "no cycle on the camera's return";
             EXPECT_TRUE(rig.cam(0).inspected.empty());
             EXPECT_TRUE(rig.out(0));
             m.judgedOk = rig.outputWords.size();
             rig.pulseInputs(kIn0, 300);       // the next edge starts the cycle
             rig.advance(3000);
         },
         2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        rig.cycle->StartDetect();
        rig.cycle->Run();
        Marks marks;
        c.script(rig, marks);
        const bool warned = rig.warningsShown.contains(gaLanStr[39][1]);

        EXPECT_EQ(int(rig.cam(0).inspected.size()), c.inspections);
        ASSERT_FALSE(rig.outputWords.empty());
        EXPECT_EQ((rig.outputWords.back() & kClamp) == 0, c.clampFreeAtEnd);
        if (marks.lost != SIZE_MAX) {
            const size_t end = std::min(marks.judgedOk, rig.outputWords.size());
            for (size_t i = marks.lost; i < end; ++i)
                EXPECT_TRUE(rig.outputWords[i] & kClamp) << "word " << i << " released the clamp: "
                                                          << rig.outputWords[i];
            EXPECT_EQ(rig.state.lostHold, 0) << "the hold ended with the fresh OK";
        }
        EXPECT_EQ(warned, c.cameraWarning);
    }
}

// The camera warning of a stale frame stays up until the camera is judged again.
TEST(CameraLoss, StaleFrameShowsTheCameraWarningUntilAFreshOk)
{
    CycleRig rig;
    rig.cycle->Run();
    rig.cam(0).newFrames = false;
    rig.pulseInputs(kIn0, 300);
    // the product step fired on no new frame and waited for one in vain
    rig.advance(1200 + InspectionCycle::kFreshFrameWaitMs);
    EXPECT_EQ(rig.warning, gaLanStr[39][1]);
    EXPECT_TRUE(rig.port->ClampHeld());
    rig.cam(0).newFrames = true;
    rig.advance(300);
    reDetect(rig);
    EXPECT_FALSE(rig.port->ClampHeld());
    EXPECT_TRUE(rig.warning.isEmpty());
}

// Stopping detection hands the machine back: a camera that is back no longer
// holds the clamp; "Stop clamping when stopping detection" decides as before.
TEST(CameraLoss, StoppingDetectionEndsTheHoldOfACameraThatIsBack)
{
    CycleRig rig;
    rig.cycle->Run();
    rig.cam(0).isConnected = false;
    rig.advance(100);
    EXPECT_TRUE(rig.port->ClampHeld());
    rig.cycle->StopDetect();
    EXPECT_TRUE(rig.out(0)) << "still lost: held";
    rig.cam(0).isConnected = true;
    rig.advance(600);
    rig.cycle->StopDetect();
    EXPECT_FALSE(rig.port->ClampHeld());
    EXPECT_FALSE(rig.out(0));
}
