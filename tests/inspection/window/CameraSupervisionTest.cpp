#include <gtest/gtest.h>

#include "app/Globals.h"
#include "inspection/io/ControlPort.h"
#include "ui/boxes/WarnBox.h"
#include "tests/inspection/window/fixtures/MainWindowFleetCamera.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"

#include "inspection/view/CammerWidget.h"

namespace {
// Two fake cameras whose restart fails until a test lets it succeed.
class Supervision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FleetCamera::Plan plan;
        plan.found = 2;
        plan.restartAnswer = false;
        FleetCamera::install(plan);
        ASSERT_TRUE(f.build());
        ASSERT_EQ(numCamera, 2);
        ASSERT_EQ(gisUseSimulateCamera, 0);
        releaseClamp();
    }
    // As a cycle judged OK does: the start-up hold ends, the clamp is free.
    static void releaseClamp()
    {
        gpControlIO->ReleaseStartAndLinkHolds();
        gpControlIO->IOSetOut(0, 0);
        gpControlIO->IOFlashOut();
        ASSERT_FALSE(gOutputs.read().word & 1);
    }
    static bool clampLocked() { return gOutputs.read().word & 1; }
    CammerWidget* view(int i) { return static_cast<CammerWidget*>(f.win()->pages[i]); }
    static bool warningShown() { return MainWindowFixture::warningShown(); }

    MainWindowFixture f;
};
}  // namespace

TEST_F(Supervision, CameraThatStopsDeliveringLocksTheClampAndWarnsOnce)
{
    RoVaRudazo* w = f.win();
    EXPECT_TRUE(w->CameraCheck());

    FleetCamera::camera(1)->unplug();
    view(1)->TimerFPS();   // the view's one-second check finds no picture
    EXPECT_TRUE(clampLocked()) << "locked at once, before the next pass";
    EXPECT_TRUE(warningShown());
    EXPECT_EQ(MainWindowFixture::warningText(), gaLanStr[39][gLan]);
    EXPECT_TRUE(f.modalTexts().isEmpty()) << "the loss warning does not wait for the operator";
    EXPECT_FALSE(w->CameraCheck());
    EXPECT_TRUE(view(0)->isConnected);

    // the lost camera holds the clamp: no output word may release it meanwhile
    EXPECT_TRUE(gpControlIO->ClampHeld());
    gpControlIO->IOSetOut(0, 0);
    gpControlIO->IOFlashOut();
    EXPECT_TRUE(clampLocked());

    // the camera stays away: the view keeps retrying, the operator is not told again
    gpWarnBox->hide();
    view(1)->TimerFPS();
    view(1)->TimerFPS();
    EXPECT_FALSE(warningShown()) << "the loss is reported once";
    EXPECT_FALSE(w->CameraCheck());
    EXPECT_GE(FleetCamera::camera(1)->restarts, 3);

    // the camera answers again: everything is back, the warning goes; the clamp
    // stays held until a step judges a fresh frame of it OK
    FleetCamera::plan().restartAnswer = true;
    w->fpsTimer->stop();
    w->CameraRestart();
    EXPECT_TRUE(w->CameraCheck());
    EXPECT_FALSE(warningShown());
    EXPECT_TRUE(w->fpsTimer->isActive());
    EXPECT_EQ(w->fpsTimer->interval(), 1000);
    EXPECT_TRUE(clampLocked());
}

TEST_F(Supervision, LossWhileStoppedWarnsButLeavesTheOutputs)
{
    f.win()->detectState = 3;
    FleetCamera::camera(0)->unplug();
    view(0)->TimerFPS();
    EXPECT_FALSE(clampLocked());
    EXPECT_TRUE(warningShown());
    EXPECT_FALSE(f.win()->CameraCheck());
}

TEST_F(Supervision, RestartLeavesTheWarningWhileACameraIsStillAway)
{
    RoVaRudazo* w = f.win();
    FleetCamera::camera(0)->unplug();
    FleetCamera::camera(1)->unplug();
    view(0)->TimerFPS();
    view(1)->TimerFPS();
    w->fpsTimer->stop();
    w->CameraRestart();   // both still refuse
    EXPECT_FALSE(w->CameraCheck());
    EXPECT_TRUE(warningShown());
    EXPECT_FALSE(w->fpsTimer->isActive());
}

TEST_F(Supervision, SpeedIsAppliedToEveryCamera)
{
    const int before0 = FleetCamera::camera(0)->speedChanges;
    const int before1 = FleetCamera::camera(1)->speedChanges;
    EXPECT_GE(before0, 1) << "applied at the end of start-up";
    f.win()->CameraSetSpeed();
    EXPECT_EQ(FleetCamera::camera(0)->speedChanges, before0 + 1);
    EXPECT_EQ(FleetCamera::camera(1)->speedChanges, before1 + 1);
}

TEST(CameraSupervision, NoCameraViewCountsAsAllConnected)
{
    MainWindowFixture f;
    gisUseSimulateCamera = 0;
    RoVaRudazo w(nullptr, RoVaRudazo::StartUp::Bare);
    const int saved = numCamera;
    numCamera = 0;
    EXPECT_TRUE(w.CameraCheck());
    numCamera = saved;
}
