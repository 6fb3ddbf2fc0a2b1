// The camera views' grid, the zoom and pan buttons and the return to the overview.
#include "inspection/view/CammerWidget.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/support/EventWait.h"
#include "ui/controls/ColorButton.h"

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
