// The outer contours of the engine's blob windows against cv::findContours
// with RETR_EXTERNAL and CHAIN_APPROX_NONE: the same contours, in the same
// order, with the same points.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "inspection/engine/BlobOutline.h"

namespace {

void ExpectAsOpenCv(const cv::Mat& win, cv::Point shift, const std::string& what)
{
    std::vector<std::vector<cv::Point>> mine, theirs;
    OuterContours(win, mine, shift);
    cv::findContours(win.clone(), theirs, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, shift);
    ASSERT_EQ(mine.size(), theirs.size()) << what;
    for (size_t i = 0; i < mine.size(); ++i)
        ASSERT_EQ(mine[i], theirs[i]) << what << ", contour " << i;
}

cv::Mat Draw(int w, int h, const std::vector<cv::Rect>& on, const std::vector<cv::Rect>& off = {})
{
    cv::Mat m(h, w, CV_8UC1, cv::Scalar(0));
    for (const cv::Rect& r : on)
        m(r).setTo(255);
    for (const cv::Rect& r : off)
        m(r).setTo(0);
    return m;
}

TEST(BlobOutline, ShapesAsOpenCv)
{
    struct Case
    {
        const char* what;
        cv::Mat win;
    };
    cv::Mat ring = Draw(12, 12, {{1, 1, 10, 10}}, {{3, 3, 6, 6}});
    ring(cv::Rect(5, 5, 2, 2)).setTo(7);   // a blob in the hole: not an outer contour
    cv::Mat thin = Draw(9, 9, {{1, 1, 7, 7}}, {{2, 2, 5, 5}});
    thin.at<uchar>(4, 4) = 1;   // a one-pixel wall around a one-pixel island
    const Case cases[] = {
        {"empty", Draw(8, 6, {})},
        {"lone pixel", Draw(5, 5, {{2, 2, 1, 1}})},
        {"full window", Draw(6, 4, {{0, 0, 6, 4}})},
        {"touching the window's edges", Draw(7, 7, {{0, 0, 3, 7}, {5, 2, 2, 5}})},
        {"diagonal neighbours", Draw(6, 6, {{1, 1, 1, 1}, {2, 2, 1, 1}, {3, 1, 1, 1}, {4, 4, 2, 1}})},
        {"one-pixel line", Draw(20, 3, {{1, 1, 18, 1}})},
        {"ring with an island", ring},
        {"one-pixel walls", thin},
        {"comb", Draw(11, 8, {{0, 0, 11, 1}, {0, 0, 1, 8}, {4, 0, 1, 8}, {8, 0, 1, 6}})},
    };
    for (const Case& c : cases)
        ExpectAsOpenCv(c.win, cv::Point(3, -2), c.what);
}

// Random maps of every density, and windows of a larger map (the engine's
// case), with and without a shift.
TEST(BlobOutline, RandomMapsAsOpenCv)
{
    cv::RNG rng(41);
    for (int i = 0; i < 3000; ++i) {
        const int w = rng.uniform(1, 40), h = rng.uniform(1, 30);
        cv::Mat noise(h, w, CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 100);
        cv::Mat map = noise < rng.uniform(5, 95);
        if (i % 3 == 0)
            cv::dilate(map, map, cv::Mat());
        if (i % 5 == 0) {
            cv::Mat big(h + 6, w + 8, CV_8UC1, cv::Scalar(255));
            map.copyTo(big(cv::Rect(4, 3, w, h)));
            map = big(cv::Rect(4, 3, w, h));
        }
        const cv::Point shift(rng.uniform(0, 50), rng.uniform(0, 50));
        ExpectAsOpenCv(map, shift, "random map " + std::to_string(i));
    }
}

} // namespace
