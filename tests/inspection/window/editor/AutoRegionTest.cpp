// The automatic defect region on generated pictures.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "inspection/window/editor/AutoRegion.h"

namespace {
cv::Mat Scene()
{
    cv::Mat m(1024, 1280, CV_8UC1, cv::Scalar(60));
    cv::rectangle(m, cv::Rect(100, 100, 300, 200), cv::Scalar(120), cv::FILLED);
    return m;
}
}  // namespace

TEST(AutoRegion, IdenticalPicturesAndSpecksGiveNothing)
{
    const cv::Mat a = Scene();
    EXPECT_FALSE(AutoRegion::Find(a, a.clone()).found);
    cv::Mat b = a.clone();
    cv::rectangle(b, cv::Rect(700, 700, 2, 2), cv::Scalar(255), cv::FILLED);
    EXPECT_FALSE(AutoRegion::Find(a, b).found);
    // mismatched pictures are refused
    EXPECT_FALSE(AutoRegion::Find(a, cv::Mat(10, 10, CV_8UC1)).found);
}

TEST(AutoRegion, APartShapedDifferenceGivesOnePolygonAroundIt)
{
    const cv::Mat a = Scene();
    cv::Mat b = a.clone();
    const cv::Rect part(600, 500, 160, 120);
    cv::rectangle(b, part, cv::Scalar(200), cv::FILLED);
    const AutoRegion::Result r = AutoRegion::Find(a, b);
    ASSERT_TRUE(r.found);
    ASSERT_GE(r.outline.size(), 3u);
    const cv::Rect box = cv::boundingRect(r.outline);
    // the widened outline holds the part with a margin, and not much more
    EXPECT_EQ(box & part, part);
    EXPECT_LT(box.width, part.width + 80);
    EXPECT_LT(box.height, part.height + 80);
    // every part pixel differs by 140, the box is about half part
    EXPECT_GT(r.sensitivity, 0);
    EXPECT_LT(r.sensitivity, 140);
}

TEST(AutoRegion, DisplayPointsFollowTheScreenScaleAndStayInside)
{
    const std::vector<cv::Point> outline = {{0, 0}, {1279, 0}, {640, 1023}};
    const float sx = 1920.0f / 1280, sy = 1080.0f / 1024;
    const std::vector<QPoint> points = AutoRegion::ToDisplay(outline, sx, sy, 1920, 1080);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], QPoint(3, 3));
    EXPECT_EQ(points[1], QPoint(1917, 3));
    EXPECT_EQ(points[2], QPoint(960, 1077));
}
