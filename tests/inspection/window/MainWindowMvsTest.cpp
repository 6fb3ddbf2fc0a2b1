// The main window on two simulated Hikvision MVS cameras (the MVS stand-in):
// their generated mould pictures on screen in Chinese and English, written to
// the build's screenshot folder, and a camera that goes away on its schedule.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "CameraCore/CameraDiscovery.h"
#include "app/Globals.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/Startup.h"
#include "platform/camsim/SimClock.h"
#include "platform/mvs/MvsSim.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/EventWait.h"
#include "ui/boxes/WarnBox.h"

namespace {

camsim::DeviceSetup mvsCamera(const char* serial, int64_t goneAfterMs = -1)
{
    camsim::DeviceSetup s;
    s.serial = serial;
    s.width = 1920;
    s.height = 1080;
    s.goneAfterMs = goneAfterMs;
    s.extra.insert("manufacturer", "Hikvision");
    return s;
}

// Mean brightness of a rectangle of a picture.
double brightness(const QImage& shot, const QRect& r)
{
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 8)
        for (int x = r.left(); x <= r.right(); x += 8, ++n)
            sum += qGray(shot.pixel(x, y));
    return n ? sum / n : 0;
}

class MainWindowMvs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camsim::SetClock([this] { return now.load(); });
        mvssim::Reset();
        // the vendor families only (no USB camera of this machine joins in)
        CameraPrototypeFactories families = defaultCameraPrototypeFactories();
        families.analog = nullptr;
        cameraPrototypeFactories() = families;
    }
    void TearDown() override
    {
        f.destroy();
        mvssim::Reset();
        camsim::SetClock(nullptr);
    }
    CammerWidget* view(int i) { return static_cast<CammerWidget*>(f.win()->pages[i]); }

    std::atomic<int64_t> now{100000};
    MainWindowFixture f;
};

TEST_F(MainWindowMvs, ScreenshotsOfTheSimulatedCameras)
{
    mvssim::Sim().add(mvsCamera("DA0000101"));
    mvssim::Sim().add(mvsCamera("DA0000102"));
    loadSkinPictures();
    ASSERT_TRUE(f.buildOnPanel());
    ASSERT_EQ(numCamera, 2);
    EXPECT_EQ(gisUseSimulateCamera, 0);
    EXPECT_STREQ(view(0)->sn, "DA0000101");
    EXPECT_EQ(view(0)->imgWidth, 1920);

    RoVaRudazo* w = f.win();
    w->show();
    // the inspection passes pull the mould pictures into both views
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage shot = w->grab().toImage();
            return brightness(shot, QRect(100, 200, 760, 700)) > 40 && brightness(shot, QRect(1060, 200, 760, 700)) > 40;
        },
        20000));

    for (int lan : {0, 1}) {
        gLan = lan;
        w->update();
        const QImage shot = w->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(1920, 1080));
        const QString file = QString("main-window-mvs_%1").arg(ScreenCheck::lanName(lan));
        EXPECT_FALSE(ScreenCheck::save(shot, file).isEmpty()) << file.toStdString();
        const QStringList faults = ScreenCheck::unreadable(w);
        EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
    }
    gLan = 0;
    w->hide();
    gShowW = 1920;
    gShowH = 1080;
}

TEST_F(MainWindowMvs, CameraGoneOnItsScheduleWarnsAndLocksTheClamp)
{
    mvssim::Sim().add(mvsCamera("DA0000101"));
    mvssim::Sim().add(mvsCamera("DA0000102", 60000));
    ASSERT_TRUE(f.build());
    ASSERT_EQ(numCamera, 2);
    gpControlIO->ReleaseStartAndLinkHolds();   // as after a cycle judged OK
    gpControlIO->IOSetOut(0, 0);
    gpControlIO->IOFlashOut();
    ASSERT_FALSE(gOutputs.read().word & 1);
    ASSERT_TRUE(f.win()->CameraCheck());

    now += 60000;   // the second camera's time has come
    // the view's once-a-second check finds it silent and no longer connected
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            view(1)->TimerFPS();
            return !view(1)->isConnected;
        },
        20000));
    EXPECT_TRUE(gOutputs.read().word & 1) << "the clamp is locked";
    EXPECT_TRUE(MainWindowFixture::warningShown());
    EXPECT_EQ(MainWindowFixture::warningText(), gaLanStr[39][gLan]);
    EXPECT_TRUE(view(0)->isConnected);
    EXPECT_FALSE(f.win()->CameraCheck());
}

}  // namespace
