// A clamp hold that only a judged OK ends, placed while the mould stands open
// (the mould-open input high, its edge already taken and judged): no edge can
// come while the clamp is held, so the pass judges the opening again itself, on
// pictures from after the hold began, with the steps' usual delays, without
// counting it again. On the timer wheel.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/inspection/cycle/CycleTestSupport.h"

namespace {

constexpr int kIn0 = 1 << 0;   // mould open
constexpr int kIn3 = 1 << 3;   // reserve: the second mould of a turntable
constexpr int kClamp = 1 << 0;

struct Case
{
    const char* name;
    int machineType;
    int station;
    int open;                    // the input that opened the mould and stands high
    std::function<void(CycleRig&)> beforeHold;
    std::vector<int> steps;      // the steps judged after the hold began
    bool clampFreeAtEnd;
};

} // namespace

TEST(StandingOpening, AHoldPlacedWhileTheMouldStandsOpenEndsWithItsOpeningJudged)
{
    const Case cases[] = {
        {"standard machine, input 0", 0, 0, kIn0, {}, {0, 1}, true},
        {"turntable, second mould, input 3", 2, 2, kIn3, {}, {2, 3}, true},
        {"the mould closed before the hold: nothing to judge", 0, 0, kIn0,
         [](CycleRig& rig) {
             rig.setInputs(0);
             rig.passes(2);
         },
         {}, false},
        {"detection stopped", 0, 0, kIn0, [](CycleRig& rig) { rig.cycle->StopDetect(); }, {}, false},
        {"an alarm stands: its second opening was judged NG", 0, 0, kIn0,
         [](CycleRig& rig) {
             rig.cam(0).verdicts = {true, false};
             rig.setInputs(0);
             rig.passes(2);
             rig.setInputs(kIn0);
             rig.advance(4000);
             EXPECT_EQ(rig.state.viewState, 2);
         },
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CycleRig rig(1, c.machineType);
        rig.para().station = c.station;
        rig.para().shakeEraseTime = 0;
        rig.replan();
        ScriptedCamera& cam = rig.cam(0);
        cam.arrival = [&rig] { return rig.clock.monotonic(); };   // a new picture at every pull
        rig.cycle->StartDetect();
        rig.cycle->Run();
        rig.passes(3);

        // the mould opens; its cycle is judged and frees the clamp, the input stays high
        rig.setInputs(c.open);
        rig.advance(4000);
        ASSERT_EQ(cam.inspected.size(), 2u);
        ASSERT_EQ(rig.outputs() & kClamp, 0);
        if (c.beforeHold)
            c.beforeHold(rig);

        const size_t before = cam.inspected.size();
        const int counted = rig.statistics.size();
        const qint64 held = rig.clock.monotonic();
        rig.port->HoldClampForStartUp();
        rig.advance(6000);

        const std::vector<int> after(cam.inspected.begin() + long(before), cam.inspected.end());
        EXPECT_EQ(after, c.steps);
        for (size_t i = before; i < cam.judgedArrivals.size(); ++i)
            EXPECT_GT(cam.judgedArrivals[i], held) << "a picture from before the hold judged";
        if (!c.steps.empty() && cam.judgedArrivals.size() > before) {
            // the product step's delay counts from the pass that took the opening
            EXPECT_GE(cam.judgedArrivals[before] - held, rig.para().trigInDelay[0] * 100 - InspectionCycle::kPassMs);
        }
        EXPECT_EQ(rig.statistics.size(), counted) << "the opening judged again is not counted again";
        EXPECT_EQ((rig.outputs() & kClamp) == 0, c.clampFreeAtEnd);
        EXPECT_EQ(rig.port->ClampHeld(), !c.clampFreeAtEnd);
    }
}
