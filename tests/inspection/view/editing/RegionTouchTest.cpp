// Touch sequences on the template, run through the editing rules with display
// points: drawing new regions, moving and reshaping them, selecting by touch.

#include <QPolygon>
#include <QString>
#include <string>

#include "tests/inspection/view/editing/EditingFixture.h"

namespace {

// One finger event: press, move or release at (x, y).
struct Touch
{
    char kind;   // 'P', 'M', 'R'
    int x = 0;
    int y = 0;
};

class RegionTouchTest : public EditingFixture
{
protected:
    void Run(const std::vector<Touch>& touches)
    {
        for (const Touch& t : touches) {
            RegionTouch touch(context);
            if (t.kind == 'P')
                touch.Press(QPoint(t.x, t.y));
            else if (t.kind == 'M')
                touch.Move(QPoint(t.x, t.y));
            else
                touch.Release();
        }
    }
    // Display box of region r: the box of a rectangle or circle, the bounds of a polygon's vertices.
    QRect Box(int r) const
    {
        if (block->shapeType[0][r] != kShapePolygon)
            return context.DisplayBox(r);
        const RePolygon& shape = block->polygon[0][r];
        return QPolygon(QVector<QPoint>(shape.ShowPoints(), shape.ShowPoints() + shape.Count())).boundingRect();
    }
    // Taps (press and release) at each point.
    static std::vector<Touch> Taps(std::vector<QPoint> points)
    {
        std::vector<Touch> out;
        for (QPoint p : points) {
            out.push_back({'P', p.x(), p.y()});
            out.push_back({'R'});
        }
        return out;
    }
};

struct DrawCase
{
    const char* name;
    int tool;
    bool hand;
    std::vector<Touch> touches;
    int regions;         // regions of the step afterwards
    QRect box;           // display box of the new region (when one was added)
    int toolAfter;       // drawTool afterwards
    int pointsAfter;     // drawPointCount afterwards
};

TEST_F(RegionTouchTest, DrawingNewRegions)
{
    std::vector<Touch> sixHand{{'P', 100, 100}}, fiveHand{{'P', 100, 100}};
    for (int i = 0; i < 6; ++i)
        sixHand.push_back({'M', 100 + 20 * i, 100 + (i % 2) * 40});
    for (int i = 0; i < 5; ++i)
        fiveHand.push_back({'M', 100 + 20 * i, 100 + (i % 2) * 40});
    sixHand.push_back({'R'});
    fiveHand.push_back({'R'});
    std::vector<Touch> nine = Taps({{100, 100}, {300, 100}, {300, 300}, {109, 91}});
    std::vector<Touch> ten = Taps({{100, 100}, {300, 100}, {300, 300}, {110, 100}});
    std::vector<Touch> twoThenClose = Taps({{100, 100}, {300, 100}, {105, 105}});

    const DrawCase cases[] = {
        // a rectangle 10 pixels wide (right - left = 9) is dropped, 11 pixels kept
        {"rect 10 wide", kShapeRect, false, {{'P', 100, 100}, {'M', 105, 150}, {'M', 109, 150}, {'R'}}, 0, {}, 0, 0},
        {"rect 11 wide", kShapeRect, false, {{'P', 100, 100}, {'M', 105, 150}, {'M', 110, 150}, {'R'}}, 1,
         QRect(QPoint(100, 100), QPoint(110, 150)), 0, 0},
        // released after a single move beyond the screen: clamped 3 pixels inside
        {"rect single move", kShapeRect, false, {{'P', 1800, 1000}, {'M', 1950, 1100}, {'R'}}, 1,
         QRect(QPoint(1800, 1000), QPoint(1917, 1077)), 0, 0},
        {"rect dragged off", kShapeRect, false, {{'P', 1800, 1000}, {'M', 1850, 1050}, {'M', 1950, 1100}, {'R'}}, 1,
         QRect(QPoint(1800, 1000), QPoint(1917, 1077)), 0, 0},
        {"rect pressed only", kShapeRect, false, {{'P', 100, 100}, {'R'}}, 0, {}, 0, 0},
        {"circle", kShapeCircle, false, {{'P', 100, 100}, {'M', 150, 150}, {'M', 200, 220}, {'R'}}, 1,
         QRect(QPoint(100, 100), QPoint(199, 199)), 0, 0},
        {"circle 10 wide", kShapeCircle, false, {{'P', 100, 100}, {'M', 110, 110}, {'M', 110, 110}, {'R'}}, 0, {}, 0, 0},
        // the polygon closes 9 pixels from its first point; 10 pixels away adds a point
        {"polygon closed at 9", kShapePolygon, false, nine, 1, QRect(QPoint(100, 100), QPoint(300, 300)), 0, 0},
        {"polygon point at 10", kShapePolygon, false, ten, 0, {}, kShapePolygon, 4},
        {"polygon of 2 stays open", kShapePolygon, false, twoThenClose, 0, {}, kShapePolygon, 2},
        {"freehand 6 points", kShapePolygon, true, sixHand, 1, QRect(QPoint(100, 100), QPoint(200, 140)), 0, 0},
        {"freehand 5 points", kShapePolygon, true, fiveHand, 0, {}, 0, 0},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        drawTool = c.tool;
        drawHand = c.hand;
        Run(c.touches);
        ASSERT_EQ(Count(), c.regions);
        EXPECT_EQ(drawTool, c.toolAfter);
        EXPECT_EQ(state->drawPointCount, c.pointsAfter);
        EXPECT_TRUE(warnings.empty());
        if (c.regions == 1) {
            EXPECT_EQ(Box(0), c.box);
            EXPECT_EQ(state->selRoi, 0);
            EXPECT_TRUE(context.IsMarked(0));
            // the new region carries a mask and an image box of its own
            EXPECT_FALSE(masks[0][0].empty());
            EXPECT_FALSE(context.ImageBox(0).isEmpty());
        }
    }
}

TEST_F(RegionTouchTest, NewRegionsTakeTheirParameters)
{
    // the first region of a step: the first function on offer with its defaults
    para.isBlackArea = 1;
    drawTool = kShapeRect;
    roiValue[0][0] = 77;
    block->outNo[0] = 3;
    Run({{'P', 100, 100}, {'M', 200, 200}, {'M', 300, 300}, {'R'}});
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(block->funcType[0][0], kFuncBlack);
    EXPECT_EQ(block->sensitivity[0][0], 50);
    EXPECT_EQ(block->area[0][0], 100);
    EXPECT_EQ(block->minWH[0][0], 0);
    EXPECT_EQ(roiValue[0][0], 0);
    EXPECT_EQ(block->outNo[0], 0);

    // later regions copy the one before
    block->sensitivity[0][0] = 17;
    block->area[0][0] = 444;
    drawTool = kShapeCircle;
    Run({{'P', 400, 400}, {'M', 450, 450}, {'M', 500, 500}, {'R'}});
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(block->funcType[0][1], kFuncBlack);
    EXPECT_EQ(block->sensitivity[0][1], 17);
    EXPECT_EQ(block->area[0][1], 444);
    // the previous selection is unmarked, the new region selected
    EXPECT_FALSE(context.IsMarked(0));
    EXPECT_EQ(state->selRoi, 1);

    // temperature only on a thermal camera; without any switch, defect
    WizardPara plain;
    plain.isTempAlarm = 1;
    EXPECT_EQ(RegionPanelRules::FirstNewFunc(&plain, false), kFuncDefect);
    EXPECT_EQ(RegionPanelRules::FirstNewFunc(&plain, true), kFuncTemperature);
}

TEST_F(RegionTouchTest, LimitsWarnWithTheirRows)
{
    // 50 regions: a new rectangle is refused with row 36, the tool stays armed
    for (int i = 0; i < kMaxRegion; ++i)
        AddRect(QRect(10 + 30 * (i % 50), 10 + 20 * (i / 50), 20, 15));
    drawTool = kShapeRect;
    Run({{'P', 500, 500}, {'M', 550, 550}, {'M', 600, 600}, {'R'}});
    EXPECT_EQ(Count(), kMaxRegion);
    EXPECT_EQ(warnings, std::vector<int>{36});
    EXPECT_EQ(drawTool, kShapeRect);

    // a full polygon is refused the same way when it is closed
    warnings.clear();
    drawTool = kShapePolygon;
    Run(Taps({{500, 500}, {700, 500}, {700, 700}, {502, 502}}));
    EXPECT_EQ(Count(), kMaxRegion);
    EXPECT_EQ(warnings, std::vector<int>{36});

    // 8096 points reached by taps: row 35, the count drops to 8095 and the point is not added
    block->roiCount[0] = 0;
    warnings.clear();
    *state = RegionEditState();
    drawTool = kShapePolygon;
    state->drawPointCount = RePolygon::kMaxPoints;
    Run(Taps({{900, 900}}));
    EXPECT_EQ(warnings, std::vector<int>{35});
    EXPECT_EQ(state->drawPointCount, RePolygon::kMaxPoints - 1);
}

struct DragCase
{
    const char* name;
    std::vector<Touch> touches;   // after the press that selects the region at (400, 400)
    QRect box;                    // display box afterwards
};

TEST_F(RegionTouchTest, DraggingARectangle)
{
    const QRect start(QPoint(300, 300), QPoint(500, 500));
    const DragCase cases[] = {
        // less than 3 image pixels (x 3, y 2.25 display pixels each) in both directions: no move
        {"dead zone", {{'M', 408, 406}, {'R'}}, start},
        {"3 image pixels in x", {{'M', 409, 400}, {'R'}}, start.translated(9, 0)},
        {"3 image pixels in y", {{'M', 400, 407}, {'R'}}, start.translated(0, 7)},
        // against the edge: the size is kept, 3 pixels from the edge
        {"right edge", {{'M', 2400, 400}, {'R'}}, QRect(QPoint(1917 - 200, 300), QPoint(1917, 500))},
        {"top edge", {{'M', 400, -500}, {'R'}}, QRect(QPoint(300, 3), QPoint(500, 203))},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        AddRect(start);
        Run({{'P', 400, 400}});
        ASSERT_EQ(state->selRoi, 0);
        ASSERT_EQ(state->drawState, 2);
        Run(c.touches);
        EXPECT_EQ(block->rect[0][0].showRect, c.box);
        EXPECT_EQ(state->drawState, 0);
        // released: image box from the display box
        EXPECT_EQ(block->rect[0][0].imageRect.left(), int(float(c.box.left()) / context.fullScaleX));
    }
}

TEST_F(RegionTouchTest, DraggingAPolygonIsRefusedAtTheEdge)
{
    const std::vector<QPoint> pts{{300, 300}, {500, 300}, {400, 500}};
    const struct
    {
        const char* name;
        QPoint to;
        QPoint firstAfter;
    } cases[] = {
        {"inside", {450, 420}, {350, 320}},
        {"dead zone", {408, 406}, {300, 300}},
        {"off the right edge", {1900, 400}, {300, 300}},
        {"off the top", {400, 100}, {300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        AddPolygon(pts);
        Run({{'P', 400, 400}, {'M', c.to.x(), c.to.y()}, {'R'}});
        EXPECT_EQ(block->polygon[0][0].ShowPoints()[0], c.firstAfter);
    }

    // a vertex drag: the vertex follows, but not to 2 pixels from the edge
    Reset();
    AddPolygon(pts);
    Run({{'P', 400, 400}, {'R'}});                       // select
    Run({{'P', 505, 305}, {'M', 525, 325}, {'R'}});      // handle of vertex 1
    EXPECT_EQ(block->polygon[0][0].ShowPoints()[1], QPoint(520, 320));
    Run({{'P', 520, 320}, {'M', 1918, 320}, {'R'}});
    EXPECT_EQ(block->polygon[0][0].ShowPoints()[1], QPoint(520, 320));
}

TEST_F(RegionTouchTest, HandlesResizeTheSelectedShape)
{
    AddRect(QRect(QPoint(300, 300), QPoint(500, 500)));
    Run({{'P', 400, 400}, {'R'}});
    // the bottom-right corner handle, dragged past the screen edge: clipped edge by edge
    Run({{'P', 499, 499}});
    EXPECT_EQ(state->drawState, 3);
    EXPECT_EQ(state->ctrlIndex, 7);
    Run({{'M', 2500, 600}, {'R'}});
    EXPECT_EQ(block->rect[0][0].showRect, QRect(QPoint(300, 300), QPoint(1917, 601)));

    // a circle's outer ring: the radius follows the finger
    Reset();
    AddCircle({800, 500}, 100, 20);
    Run({{'P', 800, 500}, {'R'}});
    Run({{'P', 900, 500}, {'M', 950, 500}, {'R'}});
    EXPECT_EQ(block->circle[0][0].radius, 150);
    EXPECT_EQ(block->circle[0][0].centerX, 800);
}

TEST_F(RegionTouchTest, SelectionFollowsTheFinger)
{
    AddRect(QRect(QPoint(100, 100), QPoint(300, 300)));
    AddRect(QRect(QPoint(800, 100), QPoint(1000, 300)));
    Run({{'P', 200, 200}, {'R'}});
    EXPECT_EQ(state->selRoi, 0);
    EXPECT_EQ(state->touchPoint, QPoint(200, 200));
    // a press outside drops the selection and remembers it
    Run({{'P', 600, 700}, {'R'}});
    EXPECT_EQ(state->selRoi, -1);
    EXPECT_EQ(state->lastSelRoi, 0);
    EXPECT_FALSE(context.IsMarked(0));
    // the next press selects what is under the finger
    Run({{'P', 900, 200}, {'R'}});
    EXPECT_EQ(state->selRoi, 1);
    EXPECT_TRUE(context.IsMarked(1));

    // hovering: the cursor tells what is under the finger
    EXPECT_EQ(RegionTouch(context).Move({999, 299}).cursor, int(Qt::SizeFDiagCursor));
    EXPECT_EQ(RegionTouch(context).Move({200, 200}).cursor, int(Qt::SizeAllCursor));
    const RegionTouch::Result nothing = RegionTouch(context).Move({600, 700});
    EXPECT_EQ(nothing.cursor, int(Qt::ArrowCursor));
    EXPECT_TRUE(nothing.pan);

    // DeselectROI ends drawing and drops the selection
    drawTool = kShapePolygon;
    state->drawPointCount = 2;
    context.Deselect();
    EXPECT_EQ(drawTool, 0);
    EXPECT_EQ(state->drawPointCount, 0);
    EXPECT_EQ(state->selRoi, -1);
    EXPECT_FALSE(context.IsMarked(1));
}

TEST_F(RegionTouchTest, ACopyPressPlacesTheCopy)
{
    AddRect(QRect(QPoint(100, 100), QPoint(300, 300)));
    copyArea = true;
    const RegionTouch::Result r = RegionTouch(context).Press({800, 800});
    EXPECT_TRUE(r.copy);
    EXPECT_FALSE(copyArea);
    EXPECT_EQ(Count(), 1);   // the view runs the copy command with the point
}

}  // namespace
