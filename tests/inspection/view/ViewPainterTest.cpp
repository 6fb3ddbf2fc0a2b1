// The painting of a camera view on rendered pictures: pixel overlays, outlines,
// zoom, and the texts of the header and the labels.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <memory>

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/ViewPainter.h"
#include "inspection/view/editing/RegionEditState.h"

namespace {

// A 320 x 240 grey frame (left half 40, right half 200) on a 1920 x 1080 screen,
// painted into a 960 x 540 view (half the screen, like one view of the overview).
class ViewPainterTest : public ::testing::Test
{
protected:
    static constexpr int kW = 320, kH = 240, kViewW = 960, kViewH = 540;

    void SetUp() override
    {
        LoadUiTextTable();
        saved = {gShowW, gShowH, gLan};
        gShowW = 1920;
        gShowH = 1080;
        gLan = 1;
        frame.assign(size_t(kW * kH), 40);
        for (int y = 0; y < kH; ++y)
            std::memset(frame.data() + y * kW + kW / 2, 200, kW / 2);
        rgb.assign(size_t(kW * kH) * 4, 0);
        image = QImage(rgb.data(), kW, kH, kW * 4, QImage::Format_RGB32);
        fail.assign(size_t(kW * kH), 0);
        ignore.assign(size_t(kW * kH), 0);

        in.cameraIndex = 0;
        in.numCamera = 2;
        in.viewCamera = 2;   // the overview
        in.imgWidth = kW;
        in.imgHeight = kH;
        in.frameSize = kW * kH;
        in.showFrame = frame.data();
        in.showRGB = rgb.data();
        in.showImage = &image;
        in.showScaleX = float(kViewW) / kW;
        in.showScaleY = float(kViewH) / kH;
        in.fullScaleX = 1920.0f / kW;
        in.fullScaleY = 1080.0f / kH;
        in.winScaleX = float(kViewW) / 1920.0f;
        in.winScaleY = float(kViewH) / 1080.0f;
        in.liveBlock = block.get();
        in.editBlock = block.get();
        in.edit = state.get();
        in.roiOK = roiOK;
        in.roiValue = roiValue;
        in.failMask = fail.data();
        in.ignore[0] = ignore.data();
        in.ignoreCleared = cleared;
        in.templateCount = templateCount;
        in.recentNGCount = recentNG;
        in.source = -1;
        in.dNum = 2;
        in.lan = 1;
        for (auto& row : roiOK)
            for (bool& ok : row)
                ok = true;
    }
    void TearDown() override
    {
        gShowW = saved.w;
        gShowH = saved.h;
        gLan = saved.lan;
    }

    // A rectangle region of step 0 in display coordinates.
    int AddRect(QRect box, int func = kFuncDefect)
    {
        const int n = block->roiCount[0]++;
        block->shapeType[0][n] = kShapeRect;
        block->funcType[0][n] = func;
        block->rect[0][n].showRect = box;
        block->BuildRegion(0, n, {in.fullScaleX, in.fullScaleY, nullptr});
        return n;
    }

    QImage Paint()
    {
        QImage out(kViewW, kViewH, QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        ViewPainter::Paint(p, kViewW, kViewH, in);
        return out;
    }
    // Some pixel within `radius` of `at` has colour `c` (pen edges fall on either side).
    static bool Near(const QImage& shot, QPoint at, QColor c, int radius = 2)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (QColor(shot.pixel(at + QPoint(dx, dy))) == c)
                    return true;
        return false;
    }
    // The view pixel of image pixel (x, y), in the middle of the stretched pixel.
    static QPoint ViewOf(int x, int y) { return QPoint(x * kViewW / kW + 1, y * kViewH / kH + 1); }

    struct
    {
        int w, h, lan;
    } saved{};
    std::vector<unsigned char> frame, rgb, fail, ignore;
    QImage image;
    std::unique_ptr<CammerSingleton> block = std::make_unique<CammerSingleton>(0);
    std::unique_ptr<RegionEditState> state = std::make_unique<RegionEditState>();
    bool roiOK[kMaxStep][kMaxRegion] = {};
    int roiValue[kMaxStep][kMaxRegion] = {};
    std::vector<QRect> cleared[kMaxStep];
    int templateCount[kMaxStep] = {};
    int recentNG[kMaxStep] = {};
    ViewPaintInput in;
};

TEST_F(ViewPainterTest, FailedPixelsBlinkRedInTheAlarmView)
{
    AddRect(QRect(QPoint(300, 300), QPoint(600, 600)));   // image 50,66 .. 100,133
    fail[size_t(80 * kW + 60)] = 1;    // inside the region
    fail[size_t(200 * kW + 60)] = 1;   // outside every region: never shown
    roiOK[0][0] = false;
    in.cameraOK = false;
    in.viewState = 2;
    in.source = 1;
    in.blinkPhase = 1;
    QImage shot = Paint();
    EXPECT_EQ(QColor(shot.pixel(ViewOf(60, 80))), QColor(Qt::red));
    EXPECT_EQ(qGray(shot.pixel(ViewOf(60, 200))), 40);
    EXPECT_EQ(QColor(shot.pixel(ViewOf(61, 80))), QColor(40, 40, 40));
    // the other phase shows the frame
    in.blinkPhase = 0;
    shot = Paint();
    EXPECT_EQ(QColor(shot.pixel(ViewOf(60, 80))), QColor(40, 40, 40));
    // a region that passed is not marked
    roiOK[0][0] = true;
    in.blinkPhase = 1;
    shot = Paint();
    EXPECT_EQ(QColor(shot.pixel(ViewOf(60, 80))), QColor(40, 40, 40));
}

TEST_F(ViewPainterTest, IgnorePointsAreCyanOnTheTemplateUnlessCleared)
{
    AddRect(QRect(QPoint(300, 300), QPoint(600, 600)));
    ignore[size_t(80 * kW + 60)] = 255;
    ignore[size_t(100 * kW + 90)] = 255;
    in.source = 0;
    in.viewState = 3;
    QImage shot = Paint();
    EXPECT_EQ(QColor(shot.pixel(ViewOf(60, 80))), QColor(Qt::cyan));
    EXPECT_EQ(QColor(shot.pixel(ViewOf(90, 100))), QColor(Qt::cyan));
    // a deleted region's box shows as cleared while the edit lasts
    cleared[0].push_back(QRect(QPoint(55, 75), QPoint(70, 90)));
    shot = Paint();
    EXPECT_EQ(QColor(shot.pixel(ViewOf(60, 80))), QColor(40, 40, 40));
    EXPECT_EQ(QColor(shot.pixel(ViewOf(90, 100))), QColor(Qt::cyan));
    // not on the live picture
    in.source = 1;
    shot = Paint();
    EXPECT_EQ(QColor(shot.pixel(ViewOf(90, 100))), QColor(40, 40, 40));
}

TEST_F(ViewPainterTest, OnlyTheChosenCameraIsZoomed)
{
    in.zoomScale = 2.0;
    // image x 200 (right half) at view x 600; zoomed twice from 0 it shows image x 100 (left half)
    const QPoint at(600, 300);
    EXPECT_EQ(qGray(Paint().pixel(at)), 200);
    in.viewCamera = 0;
    EXPECT_EQ(qGray(Paint().pixel(at)), 40);
    in.viewCamera = 1;
    EXPECT_EQ(qGray(Paint().pixel(at)), 200);
    // a view not below numCamera paints nothing
    in.cameraIndex = 2;
    EXPECT_EQ(QColor(Paint().pixel(at)), QColor(Qt::black));
}

TEST_F(ViewPainterTest, OutlinesFollowTheViewStateAndTheSelection)
{
    AddRect(QRect(QPoint(300, 300), QPoint(600, 600)));
    AddRect(QRect(QPoint(1000, 300), QPoint(1300, 600)));
    AddRect(QRect(QPoint(300, 700), QPoint(600, 900)), kFuncPosition);
    const QPoint left0(150, 225), left1(500, 225), left2(150, 400);   // left edges, view pixels
    // running with "isShowROI": dark blue; no positioning region
    in.showROI = true;
    QImage shot = Paint();
    EXPECT_TRUE(Near(shot, left0, Qt::darkBlue));
    EXPECT_TRUE(Near(shot, left1, Qt::darkBlue));
    EXPECT_FALSE(Near(shot, left2, Qt::darkBlue));
    // without it: no region layer
    in.showROI = false;
    EXPECT_FALSE(Near(Paint(), left0, Qt::darkBlue));
    // NG shown: red where the camera and the region failed, green where the region passed
    in.viewState = 1;
    in.cameraOK = false;
    roiOK[0][1] = false;
    shot = Paint();
    EXPECT_TRUE(Near(shot, left0, Qt::green));
    EXPECT_TRUE(Near(shot, left1, Qt::red));
    // editing on the template with region 1 selected: only it is outlined (magenta);
    // the positioning region shows while editing
    in.viewState = 3;
    in.source = 0;
    state->selRoi = 1;
    block->rect[0][1].SetSelected(true);
    shot = Paint();
    EXPECT_TRUE(Near(shot, left1, Qt::magenta));
    EXPECT_FALSE(Near(shot, left0, Qt::green));
    state->selRoi = -1;
    block->rect[0][1].SetSelected(false);
    shot = Paint();
    EXPECT_TRUE(Near(shot, left2, Qt::green));
    // move mode 2 shows every region
    state->selRoi = 1;
    state->moveMode = 2;
    EXPECT_TRUE(Near(Paint(), left0, Qt::green));
}

TEST_F(ViewPainterTest, ThePolygonBeingDrawnAndItsClosingTarget)
{
    in.source = 0;
    in.viewState = 3;
    in.drawTool = kShapePolygon;
    state->drawState = 1;
    state->drawPoints[0] = QPoint(400, 400);
    state->drawPoints[1] = QPoint(1000, 400);
    state->drawPointCount = 2;
    const QImage shot = Paint();
    // drawn in view pixels: template editing shows the view full screen
    EXPECT_TRUE(Near(shot, QPoint(700, 400), Qt::green));
    EXPECT_TRUE(Near(shot, QPoint(395, 400), Qt::cyan));   // the target around the first point
}

TEST(ViewPainterTexts, LabelsValuesAndHeader)
{
    LoadUiTextTable();
    const int saved = gLan;
    gLan = 1;
    // eleven or more regions shorten every label
    EXPECT_EQ(ViewPainter::LabelText(0, 10, "100", "7"), "1: 100 / 7 ");
    EXPECT_EQ(ViewPainter::LabelText(10, 11, "100", "7"), "11: 7");
    // a temperature value in 1/100 degree
    EXPECT_EQ(ViewPainter::ValueText(kFuncTemperature, 2345), "23.45");
    EXPECT_EQ(ViewPainter::ValueText(kFuncDefect, 2345), "2345");
    // limit texts by function; the high temperature limit is the low byte of area
    EXPECT_EQ(ViewPainter::LimitText(kFuncDefect, 45, 300, false, 100), "100");
    EXPECT_EQ(ViewPainter::LimitText(kFuncDefect, 45, 300, true, 100), "300");
    EXPECT_EQ(ViewPainter::LimitText(kFuncSpot, 80, 500, false, 100), "80--500");
    EXPECT_EQ(ViewPainter::LimitText(kFuncSimilarity, 80, 500, false, 100), "80");
    EXPECT_EQ(ViewPainter::LimitText(kFuncTemperature, 20, (7 << 8) | 65, false, 100), "20--65");

    // countdown: the first running step timer only, above 0.02 s
    bool active[kMaxStep] = {false, true, true};
    float remain[kMaxStep] = {5.0f, 1.234f, 3.0f};
    EXPECT_EQ(ViewPainter::Countdown(active, remain, 3), "1.23");
    remain[1] = 0.02f;
    EXPECT_EQ(ViewPainter::Countdown(active, remain, 3), "");
    active[1] = false;
    EXPECT_EQ(ViewPainter::Countdown(active, remain, 3), "3");
    EXPECT_EQ(ViewPainter::Countdown(active, remain, 2), "");

    // the recent NG header counts at most 3
    ViewPaintInput in;
    int kept[kMaxStep] = {5};
    in.recentNGCount = kept;
    in.recentNGIndex = 1;
    in.lan = 1;
    EXPECT_EQ(ViewPainter::RecentNGText(in), "Lately Prod NG 2 / 3");

    // step names and the layer plan
    EXPECT_EQ(ViewPainter::StepName(1, 0), gaLanStr[264][1]);
    EXPECT_EQ(ViewPainter::StepName(2, 1), gaLanStr[374][1]);
    EXPECT_TRUE(ViewPainter::RegionLayerDrawn(2, 1, false));
    EXPECT_FALSE(ViewPainter::RegionLayerDrawn(2, -1, true));
    EXPECT_FALSE(ViewPainter::RegionLayerDrawn(3, 1, true));
    EXPECT_EQ(ViewPainter::StatusOf(3, 1, true, true).text, gaLanStr[311][1] + "   " + gaLanStr[570][1]);
    EXPECT_EQ(ViewPainter::StatusOf(1, 2, false, true).text, gaLanStr[528][1]);
    gLan = saved;
}

TEST(ViewPainterTexts, SizeBoxesOfADefectRegion)
{
    QRect f, a;
    // image box 100..140 x 50..70: centre 120, a quarter 10; scale 3 x 2.25
    ViewPainter::SizeBoxes(QRect(QPoint(100, 50), QPoint(140, 70)), 3.0f, 2.25f, 5, 10, &f, &a);
    EXPECT_EQ(f, QRect(QPoint(330 - 2, 135 - 2), QPoint(330 - 2 + 4, 135 - 2 + 4)));
    EXPECT_EQ(a, QRect(QPoint(390 - 5, 135 - 5), QPoint(390 - 5 + 9, 135 - 5 + 9)));
}

}  // namespace

// A stored-picture folder without pictures reads "0 / 0" (no picture, no name);
// with pictures the caption counts from 1.
TEST_F(ViewPainterTest, RecordCaptionTellsAnEmptyFolder)
{
    struct Case
    {
        int count, index;
        QString name;
        QString position;   // "<shown> / <count>"
        bool named;
    };
    const Case cases[] = {
        {0, 0, "stale", "0 / 0", false},
        {3, 0, "2026-03-02_10.00.00", "1 / 3", true},
        {3, 2, "2026-03-02_10.00.00", "3 / 3", true},
    };
    in.source = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.toStdString());
        in.reviewCount = c.count;
        in.reviewIndex = c.index;
        in.reviewName = c.name;
        const QString caption = ViewPainter::ReviewCaption(in);
        EXPECT_TRUE(caption.contains(c.position)) << caption.toStdString();
        EXPECT_EQ(caption.contains(c.name), c.named) << caption.toStdString();
    }
}

// With the editor panel moved to the left, the captions start right of it.
TEST_F(ViewPainterTest, CaptionsKeepClearOfAPanelAtTheLeft)
{
    const auto firstLitColumn = [](const QImage& shot) {
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < 50; ++y)
                if (QColor(shot.pixel(x, y)) != QColor(Qt::black) && qGray(shot.pixel(x, y)) != 40)
                    return x;
        return -1;
    };
    frame.assign(frame.size(), 40);   // a plain picture: only the captions are lit
    in.source = 4;                    // a stored picture's caption
    in.reviewCount = 0;
    EXPECT_LT(firstLitColumn(Paint()), 20);
    in.headerLeft = 320;
    EXPECT_GE(firstLitColumn(Paint()), 320);
    in.source = -1;                   // the live picture's header
    in.headerLeft = 0;
    EXPECT_LT(firstLitColumn(Paint()), 20);
    in.headerLeft = 320;
    EXPECT_GE(firstLitColumn(Paint()), 320);
}

// The verdict word of the result shown: "OK" green, "NG" red, and a step that
// was not inspected (no region while the teaching is lost) neither: it says so,
// in orange, in the panel's language.
TEST_F(ViewPainterTest, AStepNotInspectedIsNeitherOkNorNg)
{
    struct Row
    {
        const char* name;
        bool cameraOk;
        bool uninspected;
        QColor shown;
        QColor absent;
    };
    const QColor orange(255, 165, 0);
    const Row rows[] = {
        {"OK", true, false, Qt::green, orange},
        {"NG", false, false, Qt::red, orange},
        {"not inspected", true, true, orange, Qt::green},
    };
    in.viewState = 1;
    const QRect word(0, 30, 300, 40);   // where the verdict word stands, view pixels (45 px type at y 85, scaled)
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        in.cameraOK = r.cameraOk;
        in.uninspected = r.uninspected;
        const QImage shot = Paint().copy(word);
        int shown = 0, absent = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c(shot.pixel(x, y));
                shown += c == r.shown;
                absent += c == r.absent;
            }
        EXPECT_GT(shown, 20) << "the word in its colour";
        EXPECT_EQ(absent, 0);
    }
}
