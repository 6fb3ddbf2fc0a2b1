// The main screen at the panel's 1920 x 1080 in the four languages, written to
// the build's screenshot folder for people to look at and checked for texts an
// operator could not read.
#include <QDir>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/Startup.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "ui/controls/ColorButton.h"
#include "ui/style/KitFont.h"

namespace {

// A grey picture that tells the cameras apart and shows the cells' edges: a
// gradient, a grid, a border and the camera's number.
std::vector<unsigned char> cameraPicture(int camera, int width, int height)
{
    QImage img(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar(50 + 110 * (x + y) / (width + height));
    }
    QPainter p(&img);
    p.setPen(QPen(QColor(200, 200, 200), 1));
    for (int x = width / 8; x < width; x += width / 8)
        p.drawLine(x, 0, x, height - 1);
    for (int y = height / 8; y < height; y += height / 8)
        p.drawLine(0, y, width - 1, y);
    p.setPen(QPen(Qt::white, 6));
    p.drawRect(3, 3, width - 7, height - 7);
    p.setFont(KitFont("wqy-microhei", height / 5));
    p.drawText(img.rect(), Qt::AlignCenter, QString("CAM %1").arg(camera + 1));
    p.end();
    std::vector<unsigned char> bytes;
    bytes.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        bytes.insert(bytes.end(), img.constScanLine(y), img.constScanLine(y) + width);
    return bytes;
}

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
                camera->Deliver(cameraPicture(i, frame.width(), frame.height()));
            static_cast<CammerWidget*>(w->pages[i])->UpdateImage();
        }
        return true;
    }
    // The window goes before the next language's is built.
    void close()
    {
        f.destroy();
        w = nullptr;
    }
    void save(const QString& name, int lan)
    {
        saveScreenshot(w, QString("%1_%2").arg(name, ScreenCheck::lanName(lan)));
    }
};
}  // namespace

TEST_F(MainScreenShots, BarUnfoldedAndThePanelWithNGOutputsGroupAndLogin)
{
    for (int lan : {0, 1, 2, 3}) {
        SCOPED_TRACE(lan);
        ASSERT_TRUE(QDir().mkpath("paraGroup/mould-A"));
        ASSERT_TRUE(start(lan, 2, QSize(1280, 1024)));
        ASSERT_EQ(gLan, lan);
        gpWPara->isShowSnapshot = 1;
        gpWPara->isTempWave = 1;
        gpWPara->isEjectorPulseNG = 1;
        gpWPara->isPswUsed = 1;
        gpWPara->paraGroupIndex = 1;   // "default", "mould-A"
        w->loginLevel = 1;
        w->cycleTime = 123;
        // the state as one moment shows it: no inspection pass takes the inputs anew
        w->runTimer->stop();
        w->inCheckTimer->stop();
        gDataIn = 0b0011;
        gpControlIO->dataIn = 0b0011;
        gpControlIO->IOSetOut(0, 1);
        gpControlIO->IOSetOut(5, 1);
        bar()->show();
        save("main-screen", lan);

        // logged out
        w->loginLevel = 0;
        gpWPara->paraGroupIndex = 0;
        save("main-screen-logged-out", lan);
        gDataIn = 0;
        close();
    }
}

TEST_F(MainScreenShots, OneCameraZoomedWithTheSetOpen)
{
    for (int lan : {0, 1, 2, 3}) {
        SCOPED_TRACE(lan);
        ASSERT_TRUE(start(lan, 1, QSize(1280, 1024)));
        w->pressX = 960;
        w->pressY = 540;
        w->MEnlargeScale();
        w->MEnlargeScale();
        w->MEnlargeScale();
        ASSERT_EQ(w->zoomButtons, 2);
        save("main-screen-zoom", lan);
        close();
    }
}

TEST_F(MainScreenShots, OverviewOfSixCameras)
{
    for (int lan : {0, 1, 2, 3}) {
        SCOPED_TRACE(lan);
        ASSERT_TRUE(start(lan, 6, QSize(640, 480)));
        bar()->show();
        save("main-screen-overview6", lan);
        close();
    }
}
