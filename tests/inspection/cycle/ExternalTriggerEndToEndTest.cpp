// The moulding machine triggers the camera: the board simulator raises the
// mould-open input and writes the camera's trigger line on each rise; the MVS
// stand-in, in trigger mode ("Use External Trigger"), takes one picture per
// opening and nothing in between. The main window, its IO thread and the real
// MVS driver run the cycles: each is inspected on its one picture, none judged
// as a lost camera.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "CameraCore/CameraDiscovery.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "platform/mvs/MvsSim.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"

namespace {

constexpr int kWaitMs = 5000;
constexpr int kClamp = 1, kEjector = 2;

class ExternalTriggerEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mvssim::Reset();
        CameraPrototypeFactories families = defaultCameraPrototypeFactories();
        families.analog = nullptr;   // the MVS family only
        cameraPrototypeFactories() = families;

        // the machine's mould-open signal: input 0 of the board, and the cameras' trigger line
        const QString line = dir.filePath("mould-open");
        ASSERT_TRUE(board.start([&](IOBoardSim& sim) { sim.setTriggerOut(line.toStdString()); }));

        camsim::DeviceSetup camera;
        camera.serial = "DA0000201";
        camera.width = 640;
        camera.height = 480;
        camera.extra.insert("manufacturer", "Hikvision");
        camera.extra.insert("trigger", line);
        mvssim::Sim().add(camera);

        ASSERT_TRUE(f.build());
        ASSERT_EQ(numCamera, 1);
        view = static_cast<CammerWidget*>(f.win()->pages[0]);
        ASSERT_TRUE(view->isOpen);
        setQuickSteps();
        gPicNumOK = 3;                 // OK verdicts are counted with their pictures
        // "Use External Trigger" ticked and confirmed: the camera waits for its line
        gpWPara->isExtTrigger = 1;
        view->CameraChangeTrig(true);
        ASSERT_EQ(mvssim::Enum("DA0000201", "TriggerMode"), 1u);

        gpControlIO->InitIOThread();
        ASSERT_TRUE(board.holdsPublished());
        QTest::qWait(500);   // frames still on their way from before the switch are taken
    }
    void TearDown() override
    {
        f.destroy();
        board.stop();
        mvssim::Reset();
    }

    QTemporaryDir dir;
    BoardRig board{kWaitMs};
    MainWindowFixture f;
    CammerWidget* view = nullptr;
};

} // namespace

TEST_F(ExternalTriggerEndToEnd, EveryTriggeredCycleIsInspectedOnItsPicture)
{
    RoVaRudazo* w = f.win();
    const int framesBefore = w->camFrameCount[0];
    const int judgedBefore = gAllNum[0];
    const int failedBefore = gFailNum[0];
    const std::vector<int> ok = {kClamp | kEjector, kClamp, 0};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(board.cycleSends(ok)) << "clamp and ejector freed by the product and mould verdicts";
        EXPECT_NE(w->viewState, 2) << "no alarm";
        EXPECT_EQ(w->lostHold, 0) << "not judged as a lost camera";
    }
    EXPECT_EQ(board.sim.triggersWritten(), 10);
    EXPECT_EQ(w->camFrameCount[0] - framesBefore, 10) << "one picture per opening, none in between";
    EXPECT_TRUE(board.judgedExactly([&] { return gAllNum[0] - judgedBefore; }, 20))
        << "product and mould judged in every cycle";
    EXPECT_EQ(gFailNum[0], failedBefore);
    EXPECT_FALSE(MainWindowFixture::warningShown()) << "no camera warning";
}
