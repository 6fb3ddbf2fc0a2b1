// Camera views at the panel's 1920 x 1080, written to the build's screenshot
// folder for people to look at: the overview with regions and verdicts, a zoomed
// view, the alarm view, template editing with the panel of four region functions,
// a polygon being drawn, an NG record and a recent NG frame; in the four
// languages. Each picture is checked for texts an operator could not read, for
// Chinese left on the English pages and for black where the picture belongs.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/lang/UiTextTable.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/Startup.h"
#include "tests/inspection/view/CammerWidgetFixture.h"
#include "tests/support/screen/ScreenCheck.h"

namespace {

// Renders camera views over a synthetic scene, saves each screen as a picture and checks the
// result. BuildViews makes two views and fills them through Scene; Fail adds an NG result; Fit,
// Edit or the test itself then sets the view size and the shared window state before Save renders.
// Window fields and globals such as gSource, gLan and viewState select what a view paints, and
// they carry over from one picture to the next, so a test has to set or reset what the next
// picture depends on.
class ViewScreenshot : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Has to come before BuildViews, since the buttons take their texts when the views are
        // made.
        LoadUiTextTable();
        loadSkinPictures();
        // Taken before numCamera is overwritten below, so that TearDown can put the earlier values
        // back.
        saved = {numCamera, gLan, gisTempAlarm};
        numCamera = 2;
        gpWPara->isShowROI = 1;
        gpWPara->minArea = 100;
        gpWPara->filterSize = 3;
        gpWPara->funcEnable[kFuncDefect] = 1;
        gpWPara->funcEnable[kFuncSpot] = 1;
        gpWPara->isSimilarity = 1;
        gpWPara->isTempAlarm = 1;
        gpWPara->isEjectorPulseNG = 1;
        BuildViews();
        gAllNum[0] = 128;
        gFailNum[0] = 3;
        gAllNum[1] = 128;
        gFailNum[1] = 5;
    }
    void TearDown() override
    {
        // The pages are bare pointers to the views and the editor. They are cleared before those
        // objects are destroyed, so the window is not left holding dangling pointers.
        for (QWidget*& page : win->pages)
            page = nullptr;
        // Null in the tests that make no editor, where delete does nothing.
        delete editor;
        numCamera = saved.num;
        gLan = saved.lan;
        gisTempAlarm = saved.tempAlarm;
        gAllNum[0] = gAllNum[1] = gFailNum[0] = gFailNum[1] = 0;
        ViewFixture::TearDown();
    }

    // The unchecked cast holds for pages 0 and 1, which BuildViews fills with ProbeViews. Page 8
    // can hold the editor and must not be read through this.
    ProbeView* View(int c) { return static_cast<ProbeView*>(win->pages[c]); }

    // Both camera views, made in the current language (their buttons take its texts when made).
    void BuildViews()
    {
        for (int c = 0; c < 2; ++c) {
            // On a rebuild the previous view is only hidden; the page slot then moves on to the
            // new one.
            if (win->pages[c])
                win->pages[c]->hide();
            ProbeView* v = MakeView(c);
            win->pages[c] = v;
            Scene(v, c);
        }
    }

    // A moulded part on a grey plate and five regions of step 0.
    static void Scene(ProbeView* v, int c)
    {
        const int w = v->imgWidth, h = v->imgHeight;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The background slopes from 70 to 125 on a 640 x 480 frame: (639 + 479) / 20 adds
                // 55. The shapes below overwrite it, and every value stays within a byte.
                int g = 70 + (x + y) / 20;
                if (x > 60 && x < 210 && y > 80 && y < 230)
                    g = 190;
                // The disc is 215 for camera 0 and 175 for camera 1, which tells the two pictures
                // apart. On a 640 x 480 frame it lies under the circle region: 1500 / 3 is 500 and
                // 350 / 2.25 is about 155.
                if (std::hypot(x - 500, y - 155) < 45)
                    g = 215 - c * 40;
                if (x > 110 && x < 260 && y > 290 && y < 420)
                    g = 160;
                v->pShowFrame[size_t(y * w + x)] = uchar(g);
            }
        CammerSingleton& b = *v->pLiveBlock;
        b.roiCount[0] = 5;
        const auto rect = [&b](int r, QRect box, int func) {
            b.shapeType[0][r] = kShapeRect;
            b.rect[0][r].showRect = box;
            b.funcType[0][r] = func;
        };
        rect(0, QRect(QPoint(180, 240), QPoint(630, 690)), kFuncDefect);
        b.sensitivity[0][0] = 45;
        b.area[0][0] = 100;
        b.minWH[0][0] = 3;
        rect(1, QRect(QPoint(750, 240), QPoint(1200, 690)), kFuncSpot);
        b.sensitivity[0][1] = 80;
        b.area[0][1] = 500;
        b.minWH[0][1] = 50 << 8;
        b.shapeType[0][2] = kShapeCircle;
        b.circle[0][2].centerX = 1500;
        b.circle[0][2].centerY = 350;
        b.circle[0][2].radius = 170;
        b.circle[0][2].innerRadius = 60;
        b.circle[0][2].UpdateRect();
        b.funcType[0][2] = kFuncTemperature;
        // With the area value below, this gives the limit text "20--65". The upper limit is the
        // low byte of area, so 65 leaves the high byte at 0.
        b.sensitivity[0][2] = 20;
        b.area[0][2] = 65;
        b.minWH[0][2] = 95;
        const QPoint poly[] = {{300, 800}, {800, 760}, {860, 1000}, {340, 1020}};
        b.shapeType[0][3] = kShapePolygon;
        b.polygon[0][3].SetPoints(4, poly);
        b.funcType[0][3] = kFuncSimilarity;
        b.sensitivity[0][3] = 80;
        rect(4, QRect(QPoint(1300, 700), QPoint(1800, 1000)), kFuncPosition);
        b.sensitivity[0][4] = b.area[0][4] = b.minWH[0][4] = 10;
        // Runs once all shapes are set, because it derives each region's image data from its
        // display shape. The copy to pEditBlock further down comes later still, so that live and
        // edit blocks start with the same built regions.
        for (int r = 0; r < 5; ++r) {
            b.BuildRegion(0, r, {v->fullScaleX, v->fullScaleY, v->roiMask});
            v->roiOK[0][r] = true;
        }
        // Each value belongs to the region of the same index. The temperature region's 2345 is in
        // hundredths and reads 23.45; the others are shown as plain numbers.
        const int values[] = {35, 12, 2345, 91, 0};
        for (int r = 0; r < 5; ++r)
            v->roiValue[0][r] = values[r];
        *v->pEditBlock = b;
        v->BackMask();
        v->templateCount[0] = 2;
    }

    // Camera 1 failed in its spot region: a few failed pixels and their NG box.
    void Fail(ProbeView* v)
    {
        // The camera verdict and the region verdict are both cleared, since an outline turns red
        // only where both failed.
        v->cameraOK = false;
        v->roiOK[0][1] = false;
        v->roiValue[0][1] = 1730;
        const QRect box = v->pLiveBlock->ImageRect(0, 1);
        const QRect spot(box.left() + 40, box.top() + 50, 30, 24);
        // Leaves out one pixel in every five along a row, so the marks look speckled: 24 of 30 per
        // row, 576 of 720 in all. The same pixels are darkened in the frame. Repeating Fail on a
        // view writes the same values again.
        for (int y = spot.top(); y <= spot.bottom(); ++y)
            for (int x = spot.left(); x <= spot.right(); ++x)
                if ((x * 7 + y * 3) % 5 != 0) {
                    v->pFailMask[size_t(y * v->imgWidth + x)] = 255;
                    v->pShowFrame[size_t(y * v->imgWidth + x)] = 30;
                }
        v->ngBox[0][1][0][0] = 1;
        // The right and bottom ends are exclusive. QRect::right() is the last column inside, so
        // adding 1 gives left + 30 for this box.
        const int ng[4] = {spot.left(), spot.top(), spot.right() + 1, spot.bottom() + 1};
        std::memcpy(v->ngBox[0][1][1], ng, sizeof(ng));
    }

    // The scale setters run after setGeometry, so that they work with the new size. Resize views
    // here through Fit rather than by setGeometry alone.
    static void Fit(ProbeView* v, QRect geometry)
    {
        v->setGeometry(geometry);
        v->setWinSW();
        v->setWinSH();
        v->setShowSW();
        v->setShowSH();
    }

    void Save(const QString& name, const std::vector<ProbeView*>& views)
    {
        QImage shot(1920, 1080, QImage::Format_RGB32);
        shot.fill(Qt::black);
        // Each view is drawn at its own place on one canvas, so the two halves of the overview
        // join into a single screen. Areas without a view stay black.
        for (ProbeView* v : views) {
            QPainter p(&shot);
            v->render(&p, v->geometry().topLeft());
        }
        // The language is part of the name, which keeps the four passes from overwriting each
        // other's pictures.
        const QString file = QString("view-%1_%2").arg(name, ScreenCheck::lanName(gLan));
        EXPECT_FALSE(ScreenCheck::save(shot, file).isEmpty()) << file.toStdString();
        for (ProbeView* v : views) {
            const QStringList faults = ScreenCheck::unreadable(v);
            EXPECT_TRUE(faults.isEmpty()) << file.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
            // The check for Chinese characters applies to the English pages alone.
            if (gLan == 1) {
                const QStringList han = ScreenCheck::withHan(ScreenCheck::textsDrawn(v));
                EXPECT_TRUE(han.isEmpty()) << file.toStdString() << ": " << han.join(", ").toStdString();
            }
            // the camera's picture, not black, fills the middle of the view
            const QRect middle = v->geometry().adjusted(v->width() / 4, v->height() / 4, -v->width() / 4,
                                                        -v->height() / 4);
            // The view's geometry is also its place on the canvas. For the right half of the
            // overview the middle is x 1200 to 1679 and y 270 to 809. A view that failed to paint
            // its picture would leave this area black.
            EXPECT_LT(ScreenCheck::blackShare(shot, middle), 0.5) << file.toStdString();
        }
    }

    // Template editing of camera 0 with region r selected.
    void Edit(int r)
    {
        ProbeView* v = View(0);
        Fit(v, QRect(0, 0, 1920, 1080));
        gSource = 0;
        win->viewState = 3;
        win->viewCamera = 0;
        win->editStep = 0;
        gTempTime = "2026-12-14 16:40:12";
        // Drops the earlier selection first; otherwise the previous shape could keep its selected
        // flag beside the new one.
        v->DeselectROI();
        v->moveMode = 0;
        // A negative r leaves nothing selected, and then every region is outlined.
        if (r >= 0) {
            v->selRoi = r;
            // The selection is kept twice, as selRoi in the view and as a flag in the shape, and
            // both must agree. Each kind of shape has its own array, so the stored type decides
            // which flag to set.
            switch (v->pEditBlock->shapeType[0][r]) {
            case kShapeRect: v->pEditBlock->rect[0][r].SetSelected(true); break;
            case kShapeCircle: v->pEditBlock->circle[0][r].SetSelected(true); break;
            default: v->pEditBlock->polygon[0][r].SetSelected(true); break;
            }
        }
        // Comes last, so that the panel is brought up to date for the region just selected.
        v->ShowHideROIPara();
    }

    struct
    {
        int num, lan;
        bool tempAlarm;
    } saved{};
    DrawROIWidget* editor = nullptr;
};

TEST_F(ViewScreenshot, RunningOverviewZoomAndAlarm)
{
    for (int lan : {0, 1, 2, 3}) {
        gLan = lan;
        // the overview after an NG cycle: camera 2 failed
        gSource = -1;
        win->viewCamera = 2;
        win->viewState = 1;
        win->displayPhase = 2;
        Fit(View(0), QRect(0, 0, 960, 1080));
        Fit(View(1), QRect(960, 0, 960, 1080));
        // Its marks stay on the view and are used again by the alarm picture further down.
        Fail(View(1));
        Save("overview", {View(0), View(1)});

        // camera 1 alone, zoomed, while the machine runs (step timer counting)
        win->viewState = 0;
        win->viewCamera = 0;
        win->zoomScale = 1.6;
        win->zoomOffsetX = -300;
        win->zoomOffsetY = -150;
        win->displayPhase = 3;
        QTimer timer;
        // The interval of 100 seconds keeps the timer active without firing while the picture is
        // made. The time shown comes from stepRemain.
        timer.start(100000);
        win->stepTimer[0] = &timer;
        win->stepRemain[0] = 2.35f;
        Fit(View(0), QRect(0, 0, 1920, 1080));
        Save("zoomed", {View(0)});
        // The timer is local to this pass, so the window must let go of it before it is destroyed.
        win->stepTimer[0] = nullptr;
        // Zoom belongs to the shared window and would otherwise carry over into the alarm picture.
        win->zoomScale = 1.0;
        win->zoomOffsetX = win->zoomOffsetY = 0;

        // the alarm view on the live picture, failed pixels lit
        win->viewState = 2;
        win->viewCamera = 1;
        win->detectState = 3;
        gisTempAlarm = false;
        gSource = 1;
        // Failed pixels are painted red in this phase only; in phase 0 the plain frame shows.
        View(1)->blinkPhase = 1;
        Fit(View(1), QRect(0, 0, 1920, 1080));
        Save("alarm", {View(1)});
        win->detectState = 1;
    }
}

TEST_F(ViewScreenshot, TemplateEditingWithThePanel)
{
    for (int lan : {0, 1, 2, 3}) {
        gLan = lan;
        BuildViews();
        const struct
        {
            const char* name;
            int region;
        } panels[] = {{"edit-defect", 0}, {"edit-spot", 1}, {"edit-temperature", 2}, {"edit-similarity", 3}};
        for (const auto& p : panels) {
            Edit(p.region);
            Save(p.name, {View(0)});
        }
        // no selection: every region with its size boxes and labels
        Edit(-1);
        Save("edit-all", {View(0)});
        // a polygon being drawn
        win->drawMode = kShapePolygon;
        ProbeView* v = View(0);
        v->drawState = 1;
        // Display coordinates on the full 1920 x 1080 view. drawPointCount must match the number
        // of points copied.
        const QPoint pts[] = {{1000, 760}, {1250, 720}, {1400, 860}, {1300, 1000}};
        for (int i = 0; i < 4; ++i)
            v->drawPoints[i] = pts[i];
        v->drawPointCount = 4;
        Save("polygon", {v});
        v->DeselectROI();
        // The drawing tool is window state and outlives the rebuilt views, so it is reset before
        // the next language opens its panels.
        win->drawMode = 0;
    }
}

TEST_F(ViewScreenshot, RecordAndRecentNGPictures)
{
    // Only the view is rendered. The editor supplies the stored picture with its name and
    // position, and TearDown deletes it.
    editor = new DrawROIWidget(win.get());
    win->pages[8] = editor;
    ProbeView* v = View(1);
    Fit(v, QRect(0, 0, 1920, 1080));
    win->viewCamera = 1;
    win->viewState = 3;
    Fail(v);
    for (int lan : {0, 1, 2, 3}) {
        gLan = lan;
        // a stored NG picture under review
        QImage picture(640, 480, QImage::Format_RGB32);
        // Reads the frame with a fixed row length of 640, so the view has to be set up for 640 x
        // 480.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const int g = v->pShowFrame[size_t(y * 640 + x)];
                picture.setPixel(x, y, qRgb(g, g, g));
            }
        // The temporary painter ends with this statement, so painting is finished before the
        // picture is handed to the editor.
        QPainter(&picture).fillRect(QRect(300, 150, 30, 24), Qt::red);
        editor->recordImage = picture;
        editor->recordName = "2026-12-14_16.41.07.jpg";
        editor->recordCamera = 1;
        editor->recordCount = 12;
        // Counted from 0, so the caption reads "4 / 12".
        editor->recordIndex = 3;
        gSource = 4;
        Save("ng-record", {v});
        // a recent NG frame: five kept, "/ 3" shown
        gSource = 2;
        v->recentNGCount[0] = 5;
        // Also counted from 0: with the total capped at 3, the header reads "2 / 3".
        v->recentNGIndex = 1;
        Save("recent-ng", {v});
    }
}

}  // namespace
