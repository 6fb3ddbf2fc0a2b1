/*
 * Exercises ClustomRect, a rectangular region with a display rectangle that the user drags and an
 * image rectangle derived from it. Handles, hit tests, resizing and drawing work on the display
 * rectangle alone. Masks need setShowA and then setImageRect first, since the mask takes its size
 * from the image rectangle. Expected rectangles are written as inclusive corners, so 100 to 499 is
 * 400 pixels wide.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "inspection/shapes/ClustomRect.h"
#include "tests/inspection/shapes/ShapesScreen.h"

namespace {

// Fills in the display rectangle and the selection but not the image rectangle; tests that need a
// mask set the factors and call setImageRect themselves.
ClustomRect MakeRect(const QRect& shown, bool selected = true)
{
    ClustomRect rect;
    rect.showRect = shown;
    rect.SetSelected(selected);
    return rect;
}

} // namespace

TEST(ShapesRect, DefaultIsNullAndUnselected)
{
    const ClustomRect rect;
    EXPECT_EQ(rect.showRect, Corners(0, 0, -1, -1));
    EXPECT_EQ(rect.imageRect, Corners(0, 0, -1, -1));
    EXPECT_FALSE(rect.IsSelected());
    EXPECT_TRUE(rect.UpdateMask().empty());
}

TEST(ShapesRect, Handles)
{
    // 400 x 200: edge tolerances 100 -> 50 and 50.
    struct Case { QPoint p; int handle; };
    // Handles run row by row: 0 to 2 along the top, 3 left, 4 right, 5 to 7 along the bottom.
    // Corners react to distances below 20, so (81, 81) hits and (80, 80) does not. Edges react
    // below 50, inside and outside, but only along the side itself: (60, 200) is 40 left of the
    // edge and hits, (60, 99) is above the rectangle and misses.
    const Case wide[] = {
        {{100, 100}, 0}, {{499, 100}, 2}, {{100, 299}, 5}, {{499, 299}, 7},
        {{81, 81}, 0},   {{80, 80}, -1},  {{518, 318}, 7},  {{519, 319}, -1},
        {{149, 200}, 3}, {{150, 200}, -1}, {{451, 200}, 4},  {{60, 200}, 3},
        {{300, 149}, 1}, {{300, 150}, -1}, {{300, 250}, 6},  {{300, 340}, 6},
        {{60, 99}, -1},  {{300, 349}, -1},
    };
    ClustomRect rect = MakeRect(Corners(100, 100, 499, 299));
    for (const Case& c : wide) {
        int handle = 99;
        EXPECT_EQ(rect.PtInCtrl(c.p, &handle), c.handle >= 0) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(handle, c.handle) << c.p.x() << "," << c.p.y();
    }

    // Width 8: 8 / 4 = 2 is raised to 3.
    const Case narrow[] = {{{102, 200}, 3}, {{103, 200}, -1}, {{105, 200}, 4}, {{104, 200}, -1}};
    rect = MakeRect(Corners(100, 100, 107, 299));
    for (const Case& c : narrow) {
        int handle = 99;
        rect.PtInCtrl(c.p, &handle);
        EXPECT_EQ(handle, c.handle) << c.p.x();
    }

    // Unselected: never a handle, not even on a corner.
    rect.SetSelected(false);
    int handle = 99;
    EXPECT_FALSE(rect.PtInCtrl(QPoint(100, 100), &handle));
    EXPECT_EQ(handle, -1);
}

TEST(ShapesRect, ContainsGrownBy20)
{
    // Left unselected because Contains does not depend on the selection. The margin applies to all
    // four sides and includes its last pixel: 499 + 20 = 519 is in, 520 is out.
    const ClustomRect rect = MakeRect(Corners(100, 100, 499, 299), false);
    struct Case { QPoint p; bool in; };
    const Case cases[] = {
        {{519, 200}, true}, {{520, 200}, false}, {{80, 80}, true},   {{79, 200}, false},
        {{300, 319}, true}, {{300, 320}, false}, {{300, 200}, true}, {{300, 79}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rect.Contains(c.p), c.in) << c.p.x() << "," << c.p.y();
}

TEST(ShapesRect, ResizeMovesTheNamedSides)
{
    struct Case { int handle; QRect out; };
    // The drag is (5, -7). Corner handles move two sides and edge handles one: handle 0 turns left
    // 100 into 105 and top 100 into 93. The numbers 8 and -1 name no handle and move nothing.
    const Case cases[] = {
        {0, Corners(105, 93, 200, 200)}, {1, Corners(100, 93, 200, 200)}, {2, Corners(100, 93, 205, 200)},
        {3, Corners(105, 100, 200, 200)}, {4, Corners(100, 100, 205, 200)}, {5, Corners(105, 100, 200, 193)},
        {6, Corners(100, 100, 200, 193)}, {7, Corners(100, 100, 205, 193)}, {8, Corners(100, 100, 200, 200)},
        {-1, Corners(100, 100, 200, 200)},
    };
    for (const Case& c : cases) {
        ClustomRect rect = MakeRect(Corners(100, 100, 200, 200));
        rect.Resize(c.handle, QPoint(50, 50), QPoint(55, 43));
        EXPECT_EQ(rect.showRect, c.out) << c.handle;
    }
    // Past the opposite edge the rectangle stays inverted.
    ClustomRect rect = MakeRect(Corners(100, 100, 200, 200));
    // The drag of 160 puts the left side at 260, beyond the right side at 200, and the sides are
    // not swapped.
    rect.Resize(3, QPoint(100, 150), QPoint(260, 150));
    EXPECT_EQ(rect.showRect, Corners(260, 100, 200, 200));
}

TEST(ShapesRect, ImageRectangleRoundsHalfToEven)
{
    ClustomRect rect = MakeRect(Corners(125, 127, 129, 133));  // 5 x 7
    rect.setShowA(2.0f, 2.0f);
    rect.setImageRect();
    // 62.5 -> 62, 63.5 -> 64, width 2.5 -> 2, height 3.5 -> 4.
    EXPECT_EQ(rect.imageRect, Corners(62, 64, 63, 67));
    const cv::Mat mask = rect.UpdateMask();
    EXPECT_EQ(mask.rows, 4);
    EXPECT_EQ(mask.cols, 2);
    EXPECT_EQ(mask.type(), CV_8UC1);
    // All 2 x 4 pixels are set, since a rectangle fills its whole mask.
    EXPECT_EQ(cv::countNonZero(mask == 255), 8);

    // Full-screen factors of a 1920 x 1080 screen over a 1280 x 960 frame.
    rect = MakeRect(Corners(300, 90, 1499, 989));
    rect.setShowA(1920.0f / 1280.0f, 1080.0f / 960.0f);
    rect.setImageRect();
    EXPECT_EQ(rect.imageRect, Corners(200, 80, 999, 879));
    EXPECT_EQ(rect.UpdateMask().size(), cv::Size(800, 800));

    // Inverted corners give an empty mask.
    rect = MakeRect(Corners(200, 100, 100, 200));
    rect.setShowA(1.0f, 1.0f);
    rect.setImageRect();
    EXPECT_TRUE(rect.UpdateMask().empty());
}

TEST(ShapesRect, DrawUsesAWidePenMagentaWhenSelected)
{
    QImage image(100, 100, QImage::Format_RGB32);
    for (bool selected : {false, true}) {
        // Cleared for each pass, so the second drawing cannot be confused with the first.
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setPen(Qt::green);
        const ClustomRect rect = MakeRect(Corners(20, 20, 79, 79), selected);
        rect.Draw(painter);
        EXPECT_EQ(painter.pen().width(), 3);
        // An unselected rectangle keeps the colour the caller's pen already had; selection
        // replaces it with magenta.
        const QColor expected = selected ? QColor(Qt::magenta) : QColor(Qt::green);
        EXPECT_EQ(painter.pen().color(), expected);
        painter.end();
        EXPECT_EQ(image.pixelColor(20, 50), expected);
        EXPECT_EQ(image.pixelColor(21, 50), expected);  // 3 pixels wide
        EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::black));
    }
}

TEST(ShapesRect, StoredGeometryAndEquality)
{
    ClustomRect rect = MakeRect(Corners(50, 50, 100, 100), false);
    // After a leading 0 come the display corners as left, top, right and bottom, here without a
    // trailing space.
    EXPECT_EQ(rect.GeometryText(), QStringLiteral("0 50 50 100 100"));

    ClustomRect copy = rect;
    EXPECT_TRUE(copy == rect);
    copy.SetSelected(true);
    EXPECT_TRUE(copy != rect);
    copy = rect;
    // The scale factors take part in the comparison, even before setImageRect has used them.
    copy.setShowA(1.5f, 1.0f);
    EXPECT_TRUE(copy != rect);
}
