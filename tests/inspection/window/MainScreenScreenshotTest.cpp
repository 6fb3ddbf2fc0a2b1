// The main screen at the panel's 1920 x 1080 in Chinese and English, written to
// <build>/screenshots/ for people to look at; nothing is compared.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "app/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/Startup.h"
#include "tests/inspection/window/MainScreenFixture.h"
#include "tests/inspection/window/Screenshots.h"
#include "ui/controls/ColorButton.h"

namespace {
const char* const kLanName[2] = {"zh", "en"};

class MainScreenShots : public MainScreenTest
{
protected:
    bool start(int lan, int cameras, QSize frame)
    {
        loadSkinPictures();
        storeLanguage(lan);
        if (!build(cameras, frame))
            return false;
        // a frame on every view, as the first inspection pass would take it
        for (int i = 0; i < numCamera; ++i) {
            if (FleetCamera* camera = FleetCamera::camera(i))
                camera->deliver();
            static_cast<CammerWidget*>(w->pages[i])->UpdateImage();
        }
        return true;
    }
    void save(const QString& name, int lan)
    {
        saveScreenshot(w, QString("%1_%2").arg(name, kLanName[lan]));
    }
};
}  // namespace

TEST_F(MainScreenShots, BarUnfoldedAndThePanelWithNGOutputsGroupAndLogin)
{
    for (int lan : {0, 1}) {
        SCOPED_TRACE(lan);
        ASSERT_TRUE(QDir().mkpath("paraGroup/mould-A"));
        ASSERT_TRUE(start(lan, 0, QSize()));
        ASSERT_EQ(gLan, lan);
        gpWPara->isShowSnapshot = 1;
        gpWPara->isTempWave = 1;
        gpWPara->isEjectorPulseNG = 1;
        gpWPara->isPswUsed = 1;
        gpWPara->paraGroupIndex = 1;   // "default", "mould-A"
        w->loginLevel = 1;
        w->cycleTime = 123;
        gpControlIO->dataIn = 0b0011;
        gpControlIO->IOSetOut(0, 1);
        gpControlIO->IOSetOut(5, 1);
        bar()->show();
        save("main-screen", lan);

        // logged out
        w->loginLevel = 0;
        gpWPara->paraGroupIndex = 0;
        save("main-screen-logged-out", lan);
        f.destroy();
        w = nullptr;
    }
}

TEST_F(MainScreenShots, OneCameraZoomedWithTheSetOpen)
{
    for (int lan : {0, 1}) {
        SCOPED_TRACE(lan);
        ASSERT_TRUE(start(lan, 1, QSize(1280, 1024)));
        w->pressX = 960;
        w->pressY = 540;
        w->MEnlargeScale();
        w->MEnlargeScale();
        w->MEnlargeScale();
        ASSERT_EQ(w->zoomButtons, 2);
        save("main-screen-zoom", lan);
        f.destroy();
        w = nullptr;
    }
}

TEST_F(MainScreenShots, OverviewOfSixCameras)
{
    for (int lan : {0, 1}) {
        SCOPED_TRACE(lan);
        ASSERT_TRUE(start(lan, 6, QSize(640, 480)));
        bar()->show();
        save("main-screen-overview6", lan);
        f.destroy();
        w = nullptr;
    }
}
