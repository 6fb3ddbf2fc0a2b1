// Which picture a step may judge when a camera does not deliver at the pass
// rate, on the timer wheel: a camera triggered by the mould-open signal (one
// picture per cycle, arriving with the edge, during the debounce or after the
// step was armed), a slow free-running camera, re-detections of a triggered
// camera's picture, and frozen cameras.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/inspection/cycle/CycleTestSupport.h"

namespace {

constexpr int kIn0 = 1 << 0;   // mould open
constexpr int kClamp = 1 << 0;

// The pictures of the scripted camera: `queued` ones wait to be pulled (one per
// pass, as a triggered camera hands them out), and a free-running camera adds
// one every `period` pulls (0: none of its own).
struct Pictures
{
    int queued = 0;
    int period = 0;
    int pulls = 0;

    bool next()
    {
        ++pulls;
        if (queued > 0) {
            --queued;
            return true;
        }
        return period > 0 && pulls % period == 0;
    }
};

// One moulding cycle of `ms`: input 0 rises at the next pass and stays high for
// the debounce and two passes more. A triggered camera's picture arrives
// `picturePass` passes after the edge's pass (0: in it); -1: none comes.
void cycle(CycleRig& rig, Pictures& pictures, int picturePass, int ms = 6000)
{
    const int high = rig.para().shakeEraseTime + 3;
    rig.setInputs(kIn0);
    for (int pass = 0; pass * InspectionCycle::kPassMs < ms; ++pass) {
        if (pass == picturePass)
            pictures.queued = 1;
        if (pass == high)
            rig.setInputs(0);
        rig.advance(InspectionCycle::kPassMs);
    }
}

struct Case
{
    const char* name;
    bool extTrigger;
    int shake;                  // "Shake erase time", tenths
    int procDelay, mouldDelay;  // tenths
    std::function<void(CycleRig&, Pictures&)> script;
    int inspections;            // pictures the engine judged
    bool lost;                  // judged as a lost camera: warning shown, clamp held by the loss
    bool clampFreeAtEnd;
    int viewStateAtEnd;
};

} // namespace

TEST(FreshFrame, TriggeredAndSlowCamerasAreJudgedFrozenOnesAreLost)
{
    const Case cases[] = {
        {"external trigger, picture in the edge's pass", true, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             for (int i = 0; i < 3; ++i)
                 cycle(rig, p, 0);
         },
         6, false, true, 0},
        {"external trigger, picture in the edge's pass, debounce 0.1 s", true, 1, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             for (int i = 0; i < 3; ++i)
                 cycle(rig, p, 0);
         },
         6, false, true, 0},
        {"external trigger, picture during a 0.3 s debounce", true, 3, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             for (int i = 0; i < 3; ++i)
                 cycle(rig, p, 2);
         },
         6, false, true, 0},
        {"external trigger, picture a pass before the board reports the edge", true, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             p.queued = 1;   // the picture the camera showed at start-up
             rig.advance(500);
             for (int i = 0; i < 3; ++i) {
                 p.queued = 1;
                 rig.advance(InspectionCycle::kPassMs);
                 cycle(rig, p, -1);
             }
         },
         6, false, true, 0},
        {"external trigger, picture after the delayed steps were armed", true, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             for (int i = 0; i < 3; ++i)
                 cycle(rig, p, 4);
         },
         6, false, true, 0},
        {"free-running camera at 2 pictures a second, step delays 0", false, 0, 0, 0,
         [](CycleRig& rig, Pictures& p) {
             p.period = 5;
             rig.advance(1000);   // streaming since start-up
             for (int i = 0; i < 5; ++i)   // cycles of 2.3 s meet the pictures at every phase
                 cycle(rig, p, -1, 2300);
             rig.advance(3000);
         },
         10, false, true, 0},
        {"external trigger, product NG, \"Re-detected\" on the trigger's picture", true, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             rig.cam(0).verdicts = {false, true};
             cycle(rig, p, 0, 1500);
             EXPECT_EQ(rig.state.viewState, 2) << "product alarm stands";
             rig.reDetect();   // no picture since: the trigger's picture is the newest
             rig.advance(5000);   // the mould step, armed at once with its own delay
         },
         3, false, true, 0},
        {"external trigger, \"Re-Mold\" 2: re-detections judge the trigger's picture", true, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             rig.para().reDetectTimes = 2;
             rig.cam(0).verdicts = {true, false, false, false};
             cycle(rig, p, 0);
         },
         4, false, false, 2},
        {"external trigger, frozen camera: no picture with the trigger", true, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) { cycle(rig, p, -1); },
         0, true, false, 2},
        {"free-running camera frozen since its previous verdict", false, 0, 10, 20,
         [](CycleRig& rig, Pictures& p) {
             // a picture every pass until the mould step was judged, none from then on
             ScriptedCamera& cam = rig.cam(0);
             cam.frames = [&cam] { return cam.inspected.size() < 2; };
             cycle(rig, p, -1);
             EXPECT_EQ(cam.inspected.size(), 2u);
             EXPECT_EQ(rig.state.lostHold, 0);
             cycle(rig, p, -1);
         },
         2, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        rig.para().isExtTrigger = c.extTrigger ? 1 : 0;
        rig.para().shakeEraseTime = c.shake;
        rig.para().trigInDelay[0] = c.procDelay;
        rig.para().trigInDelay[1] = c.mouldDelay;
        auto pictures = std::make_shared<Pictures>();
        rig.cam(0).frames = [pictures] { return pictures->next(); };
        rig.cycle->StartDetect();
        rig.cycle->Run();
        c.script(rig, *pictures);

        EXPECT_EQ(int(rig.cam(0).inspected.size()), c.inspections);
        EXPECT_EQ(rig.warningsShown.contains(gaLanStr[39][1]), c.lost);
        EXPECT_EQ(rig.state.lostHold != 0, c.lost);
        EXPECT_EQ(rig.port->ClampHeld(), c.lost);
        ASSERT_FALSE(rig.outputWords.empty());
        EXPECT_EQ((rig.outputWords.back() & kClamp) == 0, c.clampFreeAtEnd);
        EXPECT_EQ(rig.state.viewState, c.viewStateAtEnd);
    }
}
