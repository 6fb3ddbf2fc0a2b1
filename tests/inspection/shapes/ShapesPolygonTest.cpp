/*
 * Exercises RePolygon, a closed outline that keeps its points twice, in display and in image
 * coordinates. Apart from the copy and size tests, the outlines come from MakePolygon, which
 * leaves the image points and both bounding rectangles ready for hit tests, masks, drawing and the
 * stored text. Contains and UpdateMask are also compared with OpenCV's pointPolygonTest on random
 * outlines from fixed seeds. In both comparisons a point on an edge or a vertex counts as outside.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "inspection/shapes/RePolygon.h"
#include "tests/inspection/shapes/ShapesScreen.h"

namespace {

// The factors have to be set before setImageRect, because that call divides the display points by
// them. With factors of 2 the display point (10, 20) becomes the image point (5, 10).
RePolygon MakePolygon(const std::vector<QPoint>& pts, float sx = 1.0f, float sy = 1.0f)
{
    RePolygon poly(int(pts.size()), pts.data());
    poly.setShowA(sx, sy);
    poly.setImageRect();
    return poly;
}

// The slow reference: OpenCV's point-in-polygon test at every pixel of the box.
cv::Mat ReferenceMask(const std::vector<cv::Point>& contour, const QRect& box)
{
    // The box has inclusive corners, hence the + 1: 0 to 7 is 8 rows. The box of a single point at
    // y = 50 runs from 50 to 49, which gives 0 rows and an empty mask, the same answer UpdateMask
    // has to give.
    const int rows = box.bottom() - box.top() + 1;
    const int cols = box.right() - box.left() + 1;
    if (rows <= 0 || cols <= 0)
        return cv::Mat();
    cv::Mat mask(rows, cols, CV_8UC1, cv::Scalar(0));
    // Without distance measuring the OpenCV test returns 1 inside, 0 on the outline and -1
    // outside, so "> 0" keeps the strict interior. Mask indices count from the top left corner of
    // the box, which is why its left and top are added back.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (cv::pointPolygonTest(contour, cv::Point2f(float(box.left() + j), float(box.top() + i)), false) > 0)
                mask.at<uchar>(i, j) = 255;
    return mask;
}

} // namespace

TEST(ShapesPolygon, PointsAreCopiedAndLimited)
{
    const RePolygon empty;
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_FALSE(empty.IsSelected());

    const QPoint pts[3] = {{10, 20}, {110, 20}, {60, 120}};
    RePolygon poly(3, pts);
    ASSERT_EQ(poly.Count(), 3);
    EXPECT_EQ(poly.ShowPoints()[2], QPoint(60, 120));
    EXPECT_EQ(poly.ImagePoints()[2], QPoint(0, 0));  // until setImageRect

    // The vector is longer than the limit, so a request for kMaxPoints + 1 points names memory
    // that really exists. The surplus point is dropped and the count stops at the limit.
    std::vector<QPoint> many(RePolygon::kMaxPoints + 5, QPoint(7, 8));
    EXPECT_EQ(RePolygon(RePolygon::kMaxPoints, many.data()).Count(), RePolygon::kMaxPoints);
    EXPECT_EQ(RePolygon(RePolygon::kMaxPoints + 1, many.data()).Count(), RePolygon::kMaxPoints);
    // A negative count and a null pointer both give a polygon without points.
    EXPECT_EQ(RePolygon(-1, many.data()).Count(), 0);
    EXPECT_EQ(RePolygon(3, nullptr).Count(), 0);

    // Copies are deep.
    RePolygon copy = poly;
    copy.ShowPoints()[0] = QPoint(1, 1);
    EXPECT_EQ(poly.ShowPoints()[0], QPoint(10, 20));
    EXPECT_TRUE(copy != poly);
}

TEST(ShapesPolygon, RegionBlockOfTypicalShapesStaysSmall)
{
    // 8 steps x 50 regions of polygons with 40 points each, held twice per camera.
    EXPECT_LE(sizeof(RePolygon), 96u);
    std::vector<QPoint> outline;
    for (int i = 0; i < 40; ++i)
        outline.emplace_back(100 + i * 5, i % 2 ? 100 : 300);
    // Each outline point is counted twice, once for the display and once for the image. With 8
    // byte QPoints that is at most 96 + 40 * 2 * 8 = 736 bytes, and 800 polygons take 588800
    // bytes, below the limit of 1048576.
    const size_t perPolygon = sizeof(RePolygon) + outline.size() * 2 * sizeof(QPoint);
    EXPECT_LT(2 * 400 * perPolygon, size_t(1) << 20);
}

TEST(ShapesPolygon, BoundingRectangles)
{
    RePolygon poly = MakePolygon({{10, 20}, {110, 20}, {60, 120}});
    // The right and bottom corners are one less than the largest coordinates: x runs from 10 to
    // 110 and the box from 10 to 109. The display box has the same right and bottom but starts 20
    // pixels further left and up, at 10 - 20 = -10 and 20 - 20 = 0.
    EXPECT_EQ(poly.imageRect, Corners(10, 20, 109, 119));
    EXPECT_EQ(poly.showRect, Corners(-10, 0, 109, 119));

    poly = MakePolygon({{10, 20}, {110, 20}, {60, 120}}, 2.0f, 2.0f);
    EXPECT_EQ(poly.ImagePoints()[0], QPoint(5, 10));
    EXPECT_EQ(poly.imageRect, Corners(5, 10, 54, 59));
    // The scale factors change the image rectangle alone; the display box is the same as at scale
    // 1.
    EXPECT_EQ(poly.showRect, Corners(-10, 0, 109, 119));

    // Ties round to even: 5 / 2 = 2.5 -> 2, 7 / 2 = 3.5 -> 4.
    poly = MakePolygon({{5, 7}, {50, 7}, {50, 70}}, 2.0f, 2.0f);
    EXPECT_EQ(poly.ImagePoints()[0], QPoint(2, 4));

    // One point: empty image rectangle and mask.
    poly = MakePolygon({{40, 50}});
    EXPECT_EQ(poly.imageRect, Corners(40, 50, 39, 49));
    EXPECT_EQ(poly.showRect, Corners(20, 30, 39, 49));
    EXPECT_TRUE(poly.UpdateMask().empty());
}

// A vertex is hit when both coordinate distances are below 20: (281, 119) is 19 away from (300,
// 100) on each axis and hits, while (280, 100) is 20 away and misses.
TEST(ShapesPolygon, VertexHandles)
{
    RePolygon poly = MakePolygon({{100, 100}, {300, 100}, {110, 110}, {300, 300}});
    // Starts at a value that is no handle, so the -1 below proves that a miss also writes the
    // output.
    int handle = 99;
    EXPECT_FALSE(poly.PtInCtrl(QPoint(100, 100), &handle));  // not selected
    EXPECT_EQ(handle, -1);
    poly.SetSelected(true);
    struct Case { QPoint p; int handle; };
    const Case cases[] = {
        {{105, 105}, 0},  // near vertices 0 and 2: the first in index order wins
        {{125, 125}, 2}, {{281, 119}, 1}, {{280, 100}, -1}, {{300, 319}, 3}, {{200, 200}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(poly.PtInCtrl(c.p, &handle), c.handle >= 0) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(handle, c.handle) << c.p.x() << "," << c.p.y();
    }
}

TEST(ShapesPolygon, ContainsByBoxWhenNarrowElseByOutline)
{
    // x span 59: display box right - left = 78, tested by the box (grown left and up).
    RePolygon narrow = MakePolygon({{100, 100}, {159, 100}, {159, 300}, {100, 300}});
    ASSERT_EQ(narrow.showRect.right() - narrow.showRect.left(), 78);
    // This point lies outside the outline but inside the grown box, which reaches from (80, 80) to
    // (158, 299). The same box ends before x = 159, so the last point of this group misses.
    EXPECT_TRUE(narrow.Contains(QPoint(85, 85)));
    EXPECT_TRUE(narrow.Contains(QPoint(100, 200)));
    EXPECT_FALSE(narrow.Contains(QPoint(159, 200)));

    // One pixel wider than the narrow case: the box now spans 80 to 159, a difference of 79, and
    // Contains switches to the strict outline test.
    RePolygon wide = MakePolygon({{100, 100}, {160, 100}, {160, 300}, {100, 300}});
    ASSERT_EQ(wide.showRect.right() - wide.showRect.left(), 79);
    EXPECT_FALSE(wide.Contains(QPoint(85, 85)));
    EXPECT_TRUE(wide.Contains(QPoint(130, 200)));
    EXPECT_FALSE(wide.Contains(QPoint(100, 200)));  // on the outline
    EXPECT_FALSE(wide.Contains(QPoint(160, 300)));  // a vertex
    EXPECT_FALSE(wide.Contains(QPoint(130, 300)));
    EXPECT_TRUE(wide.Contains(QPoint(159, 299)));
}

TEST(ShapesPolygon, ContainsMatchesReferenceOnRandomOutlines)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 300);
    for (int round = 0; round < 200; ++round) {
        std::vector<QPoint> pts;
        const int n = 3 + round % 12;
        // Snapping to multiples of 10 makes vertices share rows and columns and produces
        // horizontal and vertical edges, the hard cases for a crossing count.
        for (int i = 0; i < n; ++i)
            pts.emplace_back(coord(rng) / 10 * 10, coord(rng) / 10 * 10);  // many shared lines
        const RePolygon poly = MakePolygon(pts);
        // Narrow outlines are answered by their box and would disagree with the reference, so
        // small boxes are skipped.
        if (poly.showRect.right() - poly.showRect.left() < 79 || poly.showRect.bottom() - poly.showRect.top() < 79)
            continue;
        std::vector<cv::Point> contour;
        for (const QPoint& p : pts)
            contour.emplace_back(p.x(), p.y());
        for (int k = 0; k < 200; ++k) {
            // Multiples of 5 fall on the 10 pixel grid of the vertices often enough to test points
            // exactly on outlines and level with vertices.
            const QPoint p(coord(rng) / 5 * 5, coord(rng) / 5 * 5);
            const bool expected = cv::pointPolygonTest(contour, cv::Point2f(float(p.x()), float(p.y())), false) > 0;
            ASSERT_EQ(poly.Contains(p), expected) << "round " << round << " at " << p.x() << "," << p.y();
        }
    }
}

// A move is accepted while the vertex stays at least 3 pixels inside the screen: x from 3 to 1021
// and y from 3 to 765 on 1024 x 768. A move beyond that is refused as a whole, not cut back to the
// margin, so the vertex keeps its old place in both coordinate sets.
TEST(ShapesPolygon, ResizeMovesOneVertexInsideTheScreen)
{
    // Has to stay alive across the Resize calls, which depend on this display size; its destructor
    // restores the previous one.
    ScreenSize screen(1024, 768);
    struct Case { QPoint to; QPoint shown; QPoint image; };
    const QPoint kept(100, 200);
    const QPoint keptImage(50, 100);
    const Case cases[] = {
        {{3, 500}, {3, 500}, {2, 250}},          // 1.5 -> 2
        {{2, 500}, kept, keptImage},
        {{1021, 500}, {1021, 500}, {510, 250}},  // 510.5 -> 510
        {{1022, 500}, kept, keptImage},
        {{500, 2}, kept, keptImage},
        {{500, 765}, {500, 765}, {250, 382}},    // 382.5 -> 382
        {{500, 766}, kept, keptImage},
    };
    for (const Case& c : cases) {
        RePolygon poly = MakePolygon({{100, 200}, {300, 200}, {200, 400}}, 2.0f, 2.0f);
        const QRect box = poly.imageRect;
        // Resize gets a start and an end position and shifts the vertex by their difference. The
        // start (40, 40) is unrelated to the vertex, so the shift c.to - kept brings vertex 0
        // exactly to c.to.
        poly.Resize(0, QPoint(40, 40), QPoint(40, 40) + c.to - kept, 2.0f, 2.0f);
        EXPECT_EQ(poly.ShowPoints()[0], c.shown) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(poly.ImagePoints()[0], c.image) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(poly.imageRect, box);  // left to setImageRect
    }
    RePolygon poly = MakePolygon({{100, 200}, {300, 200}, {200, 400}});
    const RePolygon before = poly;
    // The triangle has handles 0 to 2; 3 and -1 name no vertex and change nothing.
    poly.Resize(3, QPoint(0, 0), QPoint(5, 5), 1.0f, 1.0f);
    poly.Resize(-1, QPoint(0, 0), QPoint(5, 5), 1.0f, 1.0f);
    EXPECT_TRUE(poly == before);
}

TEST(ShapesPolygon, TriangleMaskHoldsOnlyStrictInterior)
{
    // A pixel is set where x > 0, y > 0 and x + y < 8. Row 1 therefore holds x = 1 to 6, row 6
    // holds x = 1 alone, and row 7 is empty because (1, 7) lies on the slanted edge.
    const RePolygon poly = MakePolygon({{0, 0}, {8, 0}, {0, 8}});
    EXPECT_EQ(poly.imageRect, Corners(0, 0, 7, 7));
    const std::vector<std::string> expected = {
        "........",
        ".######.",
        ".#####..",
        ".####...",
        ".###....",
        ".##.....",
        ".#......",
        "........",
    };
    EXPECT_EQ(Rows(poly.UpdateMask()), expected);
}

TEST(ShapesPolygon, SelfCrossingMaskUsesEvenOdd)
{
    // A pentagram: the centre is covered twice and so is outside.
    const RePolygon star = MakePolygon({{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}});
    const cv::Mat mask = star.UpdateMask();
    // Mask positions are relative to the image rectangle. Its left is 2 and its top 0, so image
    // point (50, 50) is column 48 of row 50.
    const int cx = 50 - star.imageRect.left();
    const int cy = 50 - star.imageRect.top();
    EXPECT_EQ(mask.at<uchar>(cy, cx), 0);
    EXPECT_EQ(mask.at<uchar>(40 - star.imageRect.top(), 50 - star.imageRect.left()), 0);
    // This point is in the top arm of the star, which the outline covers once.
    EXPECT_EQ(mask.at<uchar>(20 - star.imageRect.top(), 50 - star.imageRect.left()), 255);
}

TEST(ShapesPolygon, FastMaskMatchesReferenceOnRandomPolygons)
{
    std::mt19937 rng(2024);
    struct Kind { int span, grid, maxPoints, offset, rounds; };
    const Kind kinds[] = {
        {12, 1, 6, 0, 60},       // tiny, full of shared vertices and collinear edges
        {40, 1, 10, 0, 60},
        {60, 4, 30, -1000, 60},  // snapped to a grid: many horizontal and vertical edges
        {80, 1, 60, 500, 60},    // long wild outlines
        {200, 1, 400, 0, 3},     // hundreds of crossings per row
    };
    int compared = 0;
    for (const Kind& kind : kinds) {
        std::uniform_int_distribution<int> coord(0, kind.span);
        for (int round = 0; round < kind.rounds; ++round) {
            // Counts start at 1, so outlines of one or two points occur too and have to agree with
            // the reference on an empty or blank mask.
            const int n = 1 + int(rng() % kind.maxPoints);
            std::vector<QPoint> pts;
            for (int i = 0; i < n; ++i)
                pts.emplace_back(kind.offset + coord(rng) / kind.grid * kind.grid,
                                 kind.offset / 2 + coord(rng) / kind.grid * kind.grid);
            // Scale 1 keeps image points equal to display points.
            const RePolygon poly = MakePolygon(pts);
            std::vector<cv::Point> contour;
            for (int i = 0; i < poly.Count(); ++i)
                contour.emplace_back(poly.ImagePoints()[i].x(), poly.ImagePoints()[i].y());
            const cv::Mat fast = poly.UpdateMask();
            const cv::Mat slow = ReferenceMask(contour, poly.imageRect);
            ASSERT_EQ(fast.empty(), slow.empty());
            if (slow.empty())
                continue;
            // Sizes are checked first because OpenCV cannot compare matrices of different sizes
            // element by element.
            ASSERT_EQ(fast.size(), slow.size());
            ASSERT_EQ(cv::countNonZero(fast != slow), 0) << "polygon of " << n << " points, kind span " << kind.span;
            ++compared;
        }
    }
    // Outlines with empty masks are skipped above. Of the 243 rounds more than 200 must really be
    // compared, so the test cannot pass by skipping.
    EXPECT_GT(compared, 200);

    // Scaled image points of a drawn outline.
    std::uniform_int_distribution<int> coord(3, 900);
    for (int round = 0; round < 10; ++round) {
        std::vector<QPoint> pts;
        for (int i = 0; i < 25; ++i)
            pts.emplace_back(coord(rng), coord(rng));
        // Different factors per axis force rounding of the image points, so the reference contour
        // is built from the rounded points and not from the display points.
        const RePolygon poly = MakePolygon(pts, 1.5f, 1.125f);
        std::vector<cv::Point> contour;
        for (int i = 0; i < poly.Count(); ++i)
            contour.emplace_back(poly.ImagePoints()[i].x(), poly.ImagePoints()[i].y());
        ASSERT_EQ(cv::countNonZero(poly.UpdateMask() != ReferenceMask(contour, poly.imageRect)), 0);
    }
}

TEST(ShapesPolygon, DrawClosedOutline)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(Qt::green);
    RePolygon poly = MakePolygon({{10, 10}, {90, 10}, {90, 90}});
    poly.SetSelected(true);
    poly.Draw(painter);
    // Draw changes the pen of the painter it is given and leaves it changed: 3 pixels wide, and
    // magenta for a selected polygon.
    EXPECT_EQ(painter.pen().width(), 3);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::magenta));
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::magenta));  // the closing edge
    // A point inside the triangle stays black, so the outline is not filled.
    EXPECT_EQ(image.pixelColor(70, 30), QColor(Qt::black));
}

TEST(ShapesPolygon, StoredGeometryAndEquality)
{
    const RePolygon poly = MakePolygon({{10, 20}, {110, 20}, {60, 120}});
    // The text is the point count followed by x and y of each point, with a space after every
    // number, also the last. CammerSingleton stores the same form in its region rows.
    EXPECT_EQ(poly.GeometryText(), QStringLiteral("3 10 20 110 20 60 120 "));
    EXPECT_EQ(RePolygon().GeometryText(), QStringLiteral("0 "));
    RePolygon copy = poly;
    EXPECT_TRUE(copy == poly);
    // The selection takes part in the comparison, although the geometry is the same.
    copy.SetSelected(true);
    EXPECT_TRUE(copy != poly);
}
