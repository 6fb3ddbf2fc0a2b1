#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

#include "app/Globals.h"
#include "inspection/window/Startup.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"

// The main window at the panel's 1920 x 1080 on the simulated camera, written to
// the build's screenshot folder (main-window.png) for people to look at.
TEST(MainWindowScreenshot, FullScreenWithTwoSimulatedCameras)
{
    MainWindowFixture f;
    loadSkinPictures();
    ASSERT_TRUE(f.buildOnPanel());
    RoVaRudazo* w = f.win();
    EXPECT_EQ(gShowW, 1920);
    EXPECT_EQ(gShowH, 1080);
    ASSERT_EQ(numCamera, 2);
    // the overview: two views side by side, each half the screen wide and full height
    EXPECT_EQ(w->pages[0]->geometry(), QRect(0, 0, 960, 1080));
    EXPECT_EQ(w->pages[1]->geometry(), QRect(960, 0, 960, 1080));

    w->show();
    saveScreenshot(w, "main-window");
    w->hide();
    gShowW = 1920;
    gShowH = 1080;
}
