// Which picture a step may judge when a camera does not deliver at the pass
// rate, on the timer wheel: a camera triggered by the mould-open signal (one
// picture per cycle, arriving with the edge, during the debounce or after the
// step was armed), a slow free-running camera, re-detections of a triggered
// camera's picture, and frozen cameras.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

namespace {

// A camera running at 30 pictures a second whose pictures arrive at phase +
// k * 33 ms (any whole k): a pull takes the newest one that arrived by now,
// when it is newer than the last one taken.
struct FreeRunning
{
    qint64 phase = 0;
    bool stops = false;
    qint64 lastMs = 0;   // when it stops: no picture after this
    qint64 taken = std::numeric_limits<qint64>::min();

    qint64 newest(qint64 now) const
    {
        const qint64 end = stops ? std::min(now, lastMs) : now;
        const qint64 d = end - phase;
        const qint64 k = d >= 0 ? d / 33 : -((-d + 32) / 33);
        return phase + k * 33;
    }
    bool pull(qint64 now)
    {
        const qint64 n = newest(now);
        if (n <= taken)
            return false;
        taken = n;
        return true;
    }
};

struct EdgeCase
{
    const char* name;
    bool extTrigger;
    int procDelay, mouldDelay;   // tenths
    qint64 before;               // the newest picture at the edge arrived this long before it
    qint64 stopsAt;              // no picture arrives after this time from the edge on; 0: never stops
    std::vector<qint64> judged;  // when the judged pictures arrived, from the edge
    bool lost;
};

} // namespace

// The pass that takes the edge runs 2 ms after it, and the camera's newest
// picture then arrived before the edge. A step judges a picture that arrived
// after the edge: at its firing it waits for the camera's next one.
TEST(FreshFrame, AStepJudgesAPictureFromAfterItsEdge)
{
    const EdgeCase cases[] = {
        {"delays 0, the newest picture 5 ms older than the edge", false, 0, 0, 5, 0, {28, 28}, false},
        {"delays 0, the newest picture 30 ms older than the edge", false, 0, 0, 30, 0, {3, 3}, false},
        {"delays 0.1 s and 0.2 s, the pass after the firing would pull the next", false, 1, 2, 5, 0, {94, 193}, false},
        {"delays 0, the camera stops 100 ms before the edge", false, 0, 0, 5, -100, {}, true},
        {"external trigger: its picture arrives before the board reports the edge", true, 0, 0, 1, 0, {-1, -1}, false},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig;
        rig.para().isExtTrigger = c.extTrigger ? 1 : 0;
        rig.para().shakeEraseTime = 0;
        rig.para().trigInDelay[0] = c.procDelay;
        rig.para().trigInDelay[1] = c.mouldDelay;
        ScriptedCamera& cam = rig.cam(0);
        auto camera = std::make_shared<FreeRunning>();
        cam.frames = [camera, &rig] { return camera->pull(rig.clock.monotonic()); };
        cam.arrival = [camera, &rig] { return camera->newest(rig.clock.monotonic()); };
        if (c.extTrigger)
            cam.frames = [] { return false; };   // a triggered camera: no picture without the machine's signal
        rig.cycle->StartDetect();
        rig.cycle->Run();
        rig.advance(1000);   // running since start-up

        // the edge comes 2 ms before the next pass
        const qint64 pass = rig.deadline(CycleTimer::Run);
        ASSERT_GT(pass, rig.clock.monotonic() + 2);
        const qint64 edge = pass - 2;
        camera->phase = edge - c.before;
        camera->taken = std::numeric_limits<qint64>::min();
        camera->stops = c.stopsAt != 0;
        camera->lastMs = edge + c.stopsAt;
        rig.advance(edge - rig.clock.monotonic());
        if (c.extTrigger)   // the machine's signal took a picture, before the IO thread read the edge
            cam.frames = [taken = std::make_shared<bool>(false)] { return !std::exchange(*taken, true); };
        rig.setInputs(kIn0);
        rig.advance(300);
        rig.setInputs(0);
        rig.advance(3000);

        std::vector<qint64> judged;
        for (qint64 a : cam.judgedArrivals)
            judged.push_back(a - edge);
        EXPECT_EQ(judged, c.judged);
        EXPECT_EQ(rig.state.lostHold != 0, c.lost);
        EXPECT_EQ(rig.state.viewState, c.lost ? 2 : 0);
    }
}
