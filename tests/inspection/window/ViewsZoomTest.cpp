// The camera views' grid, the zoom and pan buttons and the return to the overview;
// whatever opens over the single view covers the zoom buttons and takes the taps
// meant for it.
#include <QApplication>
#include <QTimer>

#include "app/params/WizardPara.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/Startup.h"
#include "inspection/window/editor/EditorRules.h"
#include "network/download/VersionDownloadDialog.h"
#include "settings/WizardParaWidget.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/network/ListingServer.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"

namespace {
class ViewsZoom : public MainScreenTest
{
protected:
    CammerWidget* view(int i) const { return static_cast<CammerWidget*>(w->pages[i]); }
    QList<ColorButton*> zoomSet() const
    {
        return {w->enlargeButton, w->originButton, w->reduceButton, w->moveUpButton,
                w->moveDownButton, w->moveLeftButton, w->moveRightButton};
    }
    int shownZoomButtons() const
    {
        int n = 0;
        for (ColorButton* b : zoomSet())
            n += b->isHidden() ? 0 : 1;
        return n;
    }
    // A press on the view shown alone, as the view records it.
    void pressAt(int x, int y)
    {
        w->pressX = x;
        w->pressY = y;
        w->probeX = x * view(w->viewCamera)->imgWidth / gShowW;
        w->probeY = y * view(w->viewCamera)->imgHeight / gShowH;
    }
};
}  // namespace

TEST_F(ViewsZoom, OverviewGridForTwoThreeSixAndEightCameras)
{
    struct Case
    {
        int cameras;
        QList<QRect> views;
    };
    const Case cases[] = {
        {2, {{0, 0, 960, 1080}, {960, 0, 960, 1080}}},
        {3, {{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}}},
        {6, {{0, 0, 641, 540}, {641, 0, 641, 540}, {1282, 0, 641, 540}, {0, 540, 641, 540}, {641, 540, 641, 540},
             {1282, 540, 641, 540}}},
        {8, {{0, 0, 480, 540}, {480, 0, 480, 540}, {960, 0, 480, 540}, {1440, 0, 480, 540}, {0, 540, 480, 540},
             {480, 540, 480, 540}, {960, 540, 480, 540}, {1440, 540, 480, 540}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameras);
        f.destroy();
        w = nullptr;
        ASSERT_TRUE(build(c.cameras, QSize(640, 480)));
        ASSERT_EQ(numCamera, c.cameras);
        EXPECT_EQ(w->viewCamera, c.cameras);
        EXPECT_EQ(w->zoomButtons, 0);
        EXPECT_EQ(shownZoomButtons(), 0);
        for (int i = 0; i < c.cameras; ++i) {
            EXPECT_EQ(view(i)->geometry(), c.views[i]) << i;
            EXPECT_TRUE(view(i)->isVisible());
            EXPECT_FLOAT_EQ(view(i)->showScaleX, c.views[i].width() / 640.0f);
            EXPECT_FLOAT_EQ(view(i)->winScaleY, c.views[i].height() / 1080.0f);
        }
    }
}

TEST_F(ViewsZoom, EnlargeOpensTheSetFirstThenZoomsAroundThePress)
{
    // A camera whose frame differs from the screen: the picture must not slide
    // away from the finger.
    ASSERT_TRUE(build(1, QSize(1280, 1024)));
    ASSERT_EQ(numCamera, 1);
    EXPECT_EQ(w->viewCamera, 0);
    EXPECT_EQ(view(0)->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(w->zoomButtons, 1);
    EXPECT_EQ(shownZoomButtons(), 1);
    EXPECT_FALSE(w->enlargeButton->isHidden());

    pressAt(1500, 800);
    w->enlargeButton->click();
    EXPECT_EQ(w->zoomButtons, 2) << "the first press only opens the set";
    EXPECT_EQ(shownZoomButtons(), 7);
    EXPECT_DOUBLE_EQ(w->zoomScale, 1.0);
    EXPECT_TRUE(w->zoomTimer->isActive());
    EXPECT_EQ(w->zoomTimer->interval(), 30000);

    for (int press = 0; press < 3; ++press) {
        const double beforeX = (w->pressX - w->zoomOffsetX) / w->zoomScale;
        const double beforeY = (w->pressY - w->zoomOffsetY) / w->zoomScale;
        w->enlargeButton->click();
        EXPECT_NEAR((w->pressX - w->zoomOffsetX) / w->zoomScale, beforeX, 1e-3) << press;
        EXPECT_NEAR((w->pressY - w->zoomOffsetY) / w->zoomScale, beforeY, 1e-3) << press;
        // the picture point under the finger, as the view maps the press back
        EXPECT_NEAR((w->pressX - w->zoomOffsetX) * 1280 / (1920 * w->zoomScale), 1000, 0.5);
    }
    EXPECT_NEAR(w->zoomScale, 1.728, 1e-9);

    // pan by one scaled step; back to 1.0 with the origin button
    const double x = w->zoomOffsetX;
    w->moveRightButton->click();
    EXPECT_DOUBLE_EQ(w->zoomOffsetX, x + w->zoomScale);
    w->moveUpButton->click();
    w->originButton->click();
    EXPECT_DOUBLE_EQ(w->zoomScale, 1.0);
    EXPECT_EQ(w->zoomOffsetX, 0);
    EXPECT_EQ(w->zoomOffsetY, 0);

    // at 1.0 a pan moves nothing
    w->moveLeftButton->click();
    w->moveDownButton->click();
    EXPECT_EQ(w->zoomOffsetX, 0);
    EXPECT_EQ(w->zoomOffsetY, 0);

    // out from 1.3 (below 1.1 after one step): back to 1.0, offsets 0
    w->zoomScale = 1.3;
    w->zoomOffsetX = -120;
    w->reduceButton->click();
    EXPECT_DOUBLE_EQ(w->zoomScale, 1.0);
    EXPECT_EQ(w->zoomOffsetX, 0);

    // 30 s without a zoom press: the set folds back, the magnification stays
    w->enlargeButton->click();
    ASSERT_DOUBLE_EQ(w->zoomScale, 1.2);
    w->zoomTimer->start(1);
    ASSERT_TRUE(testsupport::waitUntil([this] { return w->zoomButtons == 1; }));
    EXPECT_FALSE(w->zoomTimer->isActive());
    EXPECT_EQ(shownZoomButtons(), 1);
    EXPECT_DOUBLE_EQ(w->zoomScale, 1.2);

    // Multi-screen with one camera: zoom gone, the view where it was
    w->SlotReturn();
    EXPECT_EQ(w->viewCamera, 0);
    EXPECT_DOUBLE_EQ(w->zoomScale, 1.0);
    EXPECT_EQ(view(0)->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(w->zoomButtons, 1);
}

TEST_F(ViewsZoom, ZoomCapsAtThirtyTwoAndMultiScreenReturnsToTheOverview)
{
    ASSERT_TRUE(build(3, QSize(640, 480)));
    w->viewCamera = 1;
    w->ChangeCammer();
    EXPECT_TRUE(view(1)->isVisible());
    EXPECT_FALSE(view(0)->isVisible());
    EXPECT_EQ(view(1)->geometry(), QRect(0, 0, 1920, 1080));
    pressAt(100, 100);
    w->MEnlargeScale();
    for (int i = 0; i < 40; ++i)
        w->MEnlargeScale();
    EXPECT_DOUBLE_EQ(w->zoomScale, 32.0);

    // no return while the settings or the editor are open
    for (int page : {8, 9}) {
        w->pages[page]->show();
        w->SlotReturn();
        EXPECT_EQ(w->viewCamera, 1) << page;
        w->pages[page]->hide();
    }
    w->SlotReturn();
    EXPECT_EQ(w->viewCamera, 3);
    EXPECT_DOUBLE_EQ(w->zoomScale, 1.0);
    EXPECT_EQ(w->zoomButtons, 0);
    EXPECT_EQ(view(1)->geometry(), QRect(960, 0, 960, 540));
}

TEST_F(ViewsZoom, HelpAlarmPicturesAndDrawingHint)
{
    ASSERT_TRUE(build());
    w->SlotHelp();
    EXPECT_TRUE(w->pages[12]->isVisible());
    w->pages[12]->hide();

    // alarm pictures: not while an alarm stands, else the editor on the recorded NG pictures
    w->viewState = 2;
    w->SlotShowAlarmImgae();
    EXPECT_EQ(w->viewState, 2);
    w->viewState = 0;
    w->pages[11]->show();
    w->SlotShowAlarmImgae();
    EXPECT_EQ(w->viewState, 3);
    EXPECT_TRUE(w->pages[11]->isHidden());
    // the editor opens on the recorded NG pictures, and that source shows the IO panel again
    EXPECT_TRUE(w->pages[8]->isVisible());

    gDrawHint = 1;
    w->drawHintTimer->start(1);
    ASSERT_TRUE(testsupport::waitUntil([] { return gDrawHint == 0; }));
    EXPECT_FALSE(w->drawHintTimer->isActive());
}

namespace {
// What opens over the single view, by the operator's taps.
class ZoomUnderPages : public ViewsZoom
{
protected:
    WizardParaWidget* settings() const { return static_cast<WizardParaWidget*>(w->pages[RoVaRudazo::kPageSettings]); }
    DrawROIWidget* editor() const { return static_cast<DrawROIWidget*>(w->pages[RoVaRudazo::kPageEditor]); }
    void showBar()
    {
        if (!bar()->isVisible())
            testsupport::tapAt(w, QPoint(400, 700));
    }
    // Nothing of the zoom buttons shows while `page` stands (a page of the window
    // or a window of its own): each is put away or wholly under the page. Where
    // the page lies over the spot of a zoom button, a tap there is the page's
    // and leaves the zoom as it was.
    void expectPutAway(QWidget* page, const QString& what)
    {
        ASSERT_TRUE(page && page->isVisible()) << what.toStdString();
        const QRect onPage(page->mapToGlobal(QPoint(0, 0)), page->size());
        for (const QRect& spot : spots) {
            const QPoint centre = spot.center();
            QWidget* top = testsupport::widgetAt(w, centre);
            for (ColorButton* b : zoomSet())
                EXPECT_FALSE(testsupport::inside(top, b))
                    << what.toStdString() << ": a zoom button shows at " << centre.x() << "," << centre.y();
            const QRect common = spot & onPage;
            if (common.isEmpty())
                continue;
            const int buttons = w->zoomButtons;
            const double scale = w->zoomScale;
            testsupport::tapAt(page->window(), common.center());
            EXPECT_EQ(w->zoomButtons, buttons) << what.toStdString() << ": the tap reached the zoom";
            EXPECT_EQ(w->zoomScale, scale) << what.toStdString();
        }
    }
    QList<QRect> spots;   // where the zoom buttons stand on the screen
};
}  // namespace

// The single view's zoom buttons are put away while the settings dialog (and the
// pages opened from it, the version page among them) stands over the views, and
// come back as they were when it closes; in the region editor they stay beside
// its panel, on whichever side the panel stands, and zoom the picture drawn on.
TEST_F(ZoomUnderPages, WhatOpensOverTheSingleViewPutsTheZoomButtonsAway)
{
    netpages::ListingServer server;
    server.setListing("/rorazir/", {"press/"});
    server.setListing("/rorazir/press/", {"V17/"});
    server.setListing("/rorazir/press/V17/", {"V17_p1.tar.gz"});
    qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());
    loadSkinPictures();
    ASSERT_TRUE(build(2, QSize(640, 480)));
    gpWPara->isPswUsed = 0;
    // the operator picks camera 1 on the overview and opens the whole zoom set
    testsupport::tap(w, view(0));
    ASSERT_EQ(w->viewCamera, 0);
    ASSERT_TRUE(w->enlargeButton->isVisible());
    testsupport::tap(w, w->enlargeButton);
    ASSERT_EQ(w->zoomButtons, 2);
    for (ColorButton* b : zoomSet())
        spots << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());

    // the settings dialog, over the left column of the set
    showBar();
    testsupport::tap(w, bar()->systemParaButton);
    ASSERT_TRUE(settings()->isVisible());
    ASSERT_TRUE(spots.first().intersects(QRect(settings()->mapToGlobal(QPoint(0, 0)), settings()->size())));
    expectPutAway(settings(), "settings");
    // its camera page brings the other camera behind it, and its simple display
    testsupport::tap(w, settings()->button(settings::kToCamera));
    testsupport::tap(w, settings()->button(settings::kSwitchCamera));
    ASSERT_EQ(w->viewCamera, 1);
    EXPECT_EQ(w->zoomButtons, 1);
    expectPutAway(settings(), "settings, the camera behind it switched");
    testsupport::tap(w, settings()->button(settings::kShowMode));
    expectPutAway(settings(), "settings in simple display");
    EXPECT_FALSE(ScreenCheck::save(w->grab().toImage(), "zoom-put-away-settings-simple").isEmpty());
    testsupport::tap(w, settings()->button(settings::kShowMode));

    // the version page, opened on the Advanced page
    w->loginLevel = 2;
    testsupport::tap(w, settings()->button(settings::kToAdvanced));
    bool looked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* page = qobject_cast<VersionDownloadDialog*>(w->pages[18]);
        if (!page || !page->isVisible() || looked)
            return;
        looked = true;
        expectPutAway(page, "version page");
        testsupport::tap(page->window(), page->exitButtonWidget());
    });
    look.start(20);
    testsupport::tap(w, settings()->button(settings::kVersionLibrary));
    EXPECT_TRUE(looked);
    look.stop();

    // the settings closed: the single view's "+" is back
    testsupport::tap(w, settings()->button(settings::kConfirm));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !settings()->isVisible(); }));
    EXPECT_EQ(w->zoomButtons, 1);
    EXPECT_TRUE(testsupport::inside(testsupport::widgetAt(w, spots.first().center()), w->enlargeButton));

    // the region editor: "+" beside its panel, on the right and on the left, and a tap on it is the zoom's
    showBar();
    testsupport::tap(w, bar()->adjustAreaButton);
    ASSERT_TRUE(editor()->isVisible());
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "panel on the right" : "panel on the left");
        EXPECT_FALSE(editor()->geometry().intersects(w->enlargeButton->geometry()));
        EXPECT_TRUE(testsupport::inside(testsupport::widgetAt(w, spots.first().center()), w->enlargeButton));
        testsupport::tap(w, editor()->controls[EditorRules::kSwitchSide]);
    }
    testsupport::tap(w, w->enlargeButton);
    EXPECT_EQ(w->zoomButtons, 2);
    qunsetenv("MOLDMONITOR_UPDATE_URL");
}
