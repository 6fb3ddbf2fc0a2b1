/*
 * Checks the circle shape from its screen geometry to its image mask, including handles, hit
 * tests, drawing and stored text. Centre and radii are the starting values; UpdateRect derives the
 * screen rectangle from them, and UpdateAll goes the other way. For a mask the order matters:
 * setShowA gives the screen-to-image scale, setImageRect converts the geometry with it, and
 * UpdateMask then builds the mask from the result. Tests that change a radius directly must repeat
 * the steps that depend on it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "inspection/shapes/Circle.h"
#include "tests/inspection/shapes/ShapesScreen.h"

namespace {

// The fields are set directly, so UpdateRect has to follow: it derives showRect and limits the
// inner radius to 0..radius.
Circle MakeCircle(int cx, int cy, int r, int inner = 0, bool selected = true)
{
    Circle c;
    c.centerX = cx;
    c.centerY = cy;
    c.radius = r;
    c.innerRadius = inner;
    c.UpdateRect();
    c.SetSelected(selected);
    return c;
}

} // namespace

TEST(ShapesCircle, DefaultIsEmpty)
{
    const Circle c;
    EXPECT_EQ(c.showRect, Corners(0, 0, -1, -1));
    EXPECT_EQ(c.imageRect, Corners(0, 0, -1, -1));
    EXPECT_EQ(c.radius, 0);
    EXPECT_EQ(c.innerRadius, 0);
    EXPECT_FALSE(c.IsSelected());
    EXPECT_TRUE(c.UpdateMask().empty());
}

TEST(ShapesCircle, RectangleFromCentreAndBack)
{
    Circle c = MakeCircle(200, 150, 50, 60);
    // The box is 2 * radius wide, from centre - radius to centre + radius - 1: 150 to 249 for
    // centre 200 and radius 50.
    EXPECT_EQ(c.showRect, Corners(150, 100, 249, 199));
    EXPECT_EQ(c.innerRadius, 50);  // limited to the outer radius
    c.innerRadius = -5;
    c.UpdateRect();
    EXPECT_EQ(c.innerRadius, 0);

    // 101 x 60: radius 30 at the top-left corner.
    c.showRect = Corners(10, 20, 110, 79);
    // Half the shorter side becomes the radius: 60 / 2 = 30. The centre is then left + 30 and top
    // + 30, and the box shrinks to a 60 x 60 square.
    c.UpdateAll();
    EXPECT_EQ(c.radius, 30);
    EXPECT_EQ(c.centerX, 40);
    EXPECT_EQ(c.centerY, 50);
    EXPECT_EQ(c.showRect, Corners(10, 20, 69, 79));
}

TEST(ShapesCircle, RimHandles)
{
    struct Case { QPoint p; int handle; };
    // With y growing downwards, handles 0, 1, 2 lie along the bottom from left to right, 3 and 4
    // at the left and right, and 5, 6, 7 along the top. A point hits if its distance from the
    // centre is 80 to 120.
    const Case cases[] = {
        {{200, 300}, 3}, {{400, 300}, 4}, {{300, 400}, 1}, {{300, 200}, 6},
        {{229, 371}, 0}, {{229, 229}, 5}, {{371, 371}, 2}, {{371, 229}, 7},
        {{380, 300}, 4}, {{379, 300}, -1},  // (R - 20)^2 included
        {{420, 300}, 4}, {{421, 300}, -1},  // (R + 20)^2 included
        {{319, 395}, 1}, {{320, 395}, 2},   // 20 from the vertical axis is no longer on it
        {{300, 300}, -1},
    };
    Circle c = MakeCircle(300, 300, 100);
    for (const Case& k : cases) {
        // 99 is no valid result, so a miss must actively store -1.
        int handle = 99;
        EXPECT_EQ(c.PtInCtrl(k.p, &handle), k.handle >= 0) << k.p.x() << "," << k.p.y();
        EXPECT_EQ(handle, k.handle) << k.p.x() << "," << k.p.y();
    }
    // An unselected circle offers no handles, even at a point that hit before.
    c.SetSelected(false);
    int handle = 99;
    EXPECT_FALSE(c.PtInCtrl(QPoint(200, 300), &handle));
    EXPECT_EQ(handle, -1);

    // Radius 10: the band starts at (10 - 20)^2 = 100, so nearer points miss; the
    // whole small rim lies within 20 of the vertical axis.
    c = MakeCircle(300, 300, 10);
    EXPECT_FALSE(c.PtInCtrl(QPoint(291, 300), &handle));
    EXPECT_TRUE(c.PtInCtrl(QPoint(290, 300), &handle));
    // This point is straight left of the centre, which gives handle 3 on a large circle. Here x is
    // only 10 off the vertical axis, and that axis is decided first, so the answer is 6.
    EXPECT_EQ(handle, 6);
}

TEST(ShapesCircle, ContainsGrownBy20)
{
    const Circle c = MakeCircle(300, 300, 100, 0, false);  // box 200..399
    // The grown box runs from 180 to 419. This corner is about 170 from the centre, far outside
    // the rim, so the box decides and not the disc.
    EXPECT_TRUE(c.Contains(QPoint(180, 180)));
    EXPECT_FALSE(c.Contains(QPoint(179, 300)));
    EXPECT_TRUE(c.Contains(QPoint(419, 419)));
    EXPECT_FALSE(c.Contains(QPoint(300, 420)));
}

TEST(ShapesCircle, ResizeSetsRadiusAndLimitsTheRing)
{
    Circle c = MakeCircle(300, 300, 80, 60);
    // The new radius is the distance from the centre to the last point: 30 across and 40 down give
    // 50. The inner radius 60 is then cut to 50.
    c.Resize(5, QPoint(0, 0), QPoint(330, 340));
    EXPECT_EQ(c.radius, 50);
    EXPECT_EQ(c.innerRadius, 50);
    EXPECT_EQ(c.showRect, Corners(250, 250, 349, 349));
    c.setShowA(1.0f, 1.0f);
    c.setImageRect();
    const cv::Mat mask = c.UpdateMask();
    EXPECT_EQ(mask.size(), cv::Size(100, 100));
    // Equal radii leave a ring without pixels, yet the mask keeps its full size.
    EXPECT_EQ(cv::countNonZero(mask), 0);

    c.Resize(0, QPoint(0, 0), QPoint(310, 310));  // sqrt(200) = 14.14
    EXPECT_EQ(c.radius, 14);
}

TEST(ShapesCircle, ImageGeometry)
{
    Circle c = MakeCircle(301, 161, 50, 10);
    // Screen values are divided by the scale of each axis. The radius 50 becomes 25 and 31.25, and
    // their mean 28.125 is rounded to 28.
    c.setShowA(2.0f, 1.6f);
    c.setImageRect();
    EXPECT_EQ(c.imageCenterX, 150);  // 150.5 truncated
    EXPECT_EQ(c.imageCenterY, 100);  // 100.625 truncated
    EXPECT_EQ(c.imageRadius, 28);    // (25 + 31.25) / 2 rounded
    EXPECT_EQ(c.imageInnerRadius, 6);  // 5.625
    EXPECT_EQ(c.imageRect, Corners(122, 72, 177, 127));
    EXPECT_EQ(c.UpdateMask().size(), cv::Size(56, 56));

    // Radii round half to even.
    c = MakeCircle(100, 100, 5, 7);
    // Set after MakeCircle, which has already cut the inner radius 7 down to 5. 7 / 2 = 3.5 goes
    // up to 4, but 5 / 2 = 2.5 goes down to 2.
    c.radius = 7;
    c.innerRadius = 5;
    c.setShowA(2.0f, 2.0f);
    c.setImageRect();
    EXPECT_EQ(c.imageRadius, 4);       // 3.5
    EXPECT_EQ(c.imageInnerRadius, 2);  // 2.5
}

TEST(ShapesCircle, MaskOuterOpenInnerClosed)
{
    Circle c = MakeCircle(3, 3, 3);
    c.setShowA(1.0f, 1.0f);
    c.setImageRect();
    // A pixel belongs to the disc if its distance from (3, 3) is below 3. Row 0 and column 0 are
    // at least 3 away and stay empty, so the picture isn't symmetric.
    const std::vector<std::string> disc = {
        "......",
        ".#####",
        ".#####",
        ".#####",
        ".#####",
        ".#####",
    };
    EXPECT_EQ(Rows(c.UpdateMask()), disc);

    c.innerRadius = 2;
    c.setImageRect();
    // Pixels exactly at the inner radius still belong to the ring: row 1, column 3 is 2 away and
    // set, while row 2, column 3 is 1 away and clear.
    const std::vector<std::string> ring = {
        "......",
        ".#####",
        ".#...#",
        ".#...#",
        ".#...#",
        ".#####",
    };
    EXPECT_EQ(Rows(c.UpdateMask()), ring);

    // Image outer radius 0: empty mask.
    c = MakeCircle(100, 100, 1);
    c.setShowA(4.0f, 4.0f);
    c.setImageRect();
    EXPECT_EQ(c.imageRadius, 0);
    EXPECT_TRUE(c.UpdateMask().empty());
}

TEST(ShapesCircle, FarTooLargeMaskIsRefused)
{
    // A stored radius far beyond the screen must not take the machine's memory.
    Circle c = MakeCircle(500, 500, 65535);
    // Scale 0.5 doubles the radius to 131070. The mask would be 262140 pixels square, over 68
    // thousand million bytes at one byte each.
    c.setShowA(0.5f, 0.5f);
    c.setImageRect();
    EXPECT_TRUE(c.UpdateMask().empty());
}

TEST(ShapesCircle, DrawOuterThenInnerInYellow)
{
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(Qt::green);
    const Circle c = MakeCircle(60, 60, 50, 20, true);
    c.Draw(painter);
    // Draw leaves its last pen, the one for the inner circle, set in the painter; the green pen is
    // not restored.
    EXPECT_EQ(painter.pen().width(), 3);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::yellow));
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 60), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(40, 60), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(60, 60), QColor(Qt::black));

    // A full disc (inner radius 0) draws no inner circle at all.
    image.fill(Qt::black);
    QPainter disc(&image);
    MakeCircle(60, 60, 50, 0, false).Draw(disc);
    disc.end();
    // The rim is 50 away from the centre, so a coloured pixel in this small square could only come
    // from an inner circle.
    for (int y = 50; y < 70; ++y)
        for (int x = 50; x < 70; ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}

TEST(ShapesCircle, StoredGeometryAndEquality)
{
    const Circle c = MakeCircle(400, 300, 100, 20, false);
    // The last number packs both radii, inner * 65536 + outer: 20 * 65536 + 100 = 1310820.
    EXPECT_EQ(c.GeometryText(), QStringLiteral("0 400 300 %1").arg(20 * 65536 + 100));
    Circle copy = c;
    EXPECT_TRUE(copy == c);
    // Only the inner radius differs and UpdateRect isn't called, so the comparison must look at
    // that field itself.
    copy.innerRadius = 21;
    EXPECT_TRUE(copy != c);
}
