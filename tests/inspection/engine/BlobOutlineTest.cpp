// The engine's blob windows against OpenCV: outer contours as
// cv::findContours gives them with RETR_EXTERNAL and CHAIN_APPROX_NONE (the
// same contours, in the same order, with the same points; their areas and
// boxes as cv::contourArea and cv::boundingRect give them), the kernel test as
// an erosion, a blob filled as its contour drawn filled.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "inspection/engine/BlobOutline.h"

namespace {

// Checks the contours written to store from `at` on (store may hold
// contours of earlier windows).
void ExpectAsOpenCv(const cv::Mat& win, cv::Point shift, const std::string& what,
                    std::vector<std::vector<cv::Point>>& store, size_t at = 0)
{
    std::vector<std::vector<cv::Point>> theirs;
    BlobOutline outline;
    outline.Read(win);
    const size_t count = outline.OuterContours(store, at, shift);
    cv::findContours(win.clone(), theirs, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, shift);
    ASSERT_EQ(count, theirs.size()) << what;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<cv::Point>& mine = store[at + i];
        ASSERT_EQ(mine, theirs[i]) << what << ", contour " << i;
        ASSERT_EQ(ContourArea(mine), cv::contourArea(theirs[i])) << what << ", contour " << i;
        ASSERT_EQ(ContourBox(mine), cv::boundingRect(theirs[i])) << what << ", contour " << i;
    }
}

void ExpectAsOpenCv(const cv::Mat& win, cv::Point shift, const std::string& what)
{
    std::vector<std::vector<cv::Point>> store;
    ExpectAsOpenCv(win, shift, what, store);
}

// Random maps of every density: noise, grown noise, rings around holes with
// islands in them; every fifth a window of a larger map.
cv::Mat RandomMap(cv::RNG& rng, int i, int maxWidth)
{
    const int w = rng.uniform(1, maxWidth), h = rng.uniform(1, 30);
    cv::Mat noise(h, w, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 100);
    cv::Mat map = noise < rng.uniform(5, 95);
    if (i % 3 == 0)
        cv::dilate(map, map, cv::Mat());
    if (i % 4 == 1) {
        cv::Mat grown, inner;
        cv::dilate(map, grown, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
        cv::erode(grown, inner, cv::Mat());
        map = (grown - inner) | (noise < 4);
    }
    if (i % 5 == 0) {
        cv::Mat big(h + 6, w + 8, CV_8UC1, cv::Scalar(255));
        map.copyTo(big(cv::Rect(4, 3, w, h)));
        map = big(cv::Rect(4, 3, w, h));
    }
    return map;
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

// Random maps, with and without a shift, the contours written after those of
// earlier maps into the same store.
TEST(BlobOutline, RandomMapsAsOpenCv)
{
    cv::RNG rng(41);
    std::vector<std::vector<cv::Point>> store;
    for (int i = 0; i < 3000; ++i) {
        const cv::Mat map = RandomMap(rng, i, 40);
        const cv::Point shift(rng.uniform(0, 50), rng.uniform(0, 50));
        ASSERT_NO_FATAL_FAILURE(ExpectAsOpenCv(map, shift, "random map " + std::to_string(i), store, size_t(i % 4)));
    }
    // Wider than a word of bits.
    for (int i = 0; i < 300; ++i)
        ASSERT_NO_FATAL_FAILURE(ExpectAsOpenCv(RandomMap(rng, i, 150), cv::Point(), "wide random map " + std::to_string(i)));
}

// Whether an elliptic kernel fits into the blobs: where eroding the window
// (zeros around it) leaves a pixel. Windows over 62 pixels wide cannot tell.
TEST(BlobOutline, KernelFitsAsErosion)
{
    cv::RNG rng(42);
    for (int i = 0; i < 3000; ++i) {
        const cv::Mat map = RandomMap(rng, i, 70);
        const int size = 1 + i % 7;
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
        cv::Mat eroded;
        cv::erode(map, eroded, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
        BlobOutline outline;
        outline.Read(map);
        const int expected = map.cols > 62 && map.cols >= size && map.rows >= size ? -1 : cv::countNonZero(eroded) > 0;
        ASSERT_EQ(outline.KernelFits(kernel), expected) << "map " << i << ", kernel " << size;
    }
}

// A blob kept with what lies in its holes, then erased: as its outer contour
// drawn filled with zero; other blobs stay.
TEST(BlobOutline, ErasedBlobAsItsContourDrawnFilled)
{
    cv::Mat ring = Draw(16, 12, {{1, 1, 10, 10}, {13, 2, 2, 8}}, {{3, 3, 6, 6}});
    ring(cv::Rect(5, 5, 2, 2)).setTo(7);   // an island in the hole goes with the ring
    std::vector<cv::Mat> maps{ring};
    cv::RNG rng(43);
    for (int i = 0; i < 2000; ++i)
        maps.push_back(RandomMap(rng, i, 70));
    for (size_t m = 0; m < maps.size(); ++m) {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(maps[m].clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        for (size_t i = 0; i < contours.size(); ++i) {
            cv::Mat drawn = maps[m].clone(), erased = maps[m].clone();
            cv::drawContours(drawn, contours, int(i), cv::Scalar(0), cv::FILLED);
            BlobOutline outline;
            outline.Read(maps[m]);
            if (!outline.KeepFilled(contours[i].front())) {
                ASSERT_GT(maps[m].cols, 62) << "map " << m;
                continue;
            }
            outline.Erase(erased);
            ASSERT_EQ(cv::countNonZero(drawn != erased), 0) << "map " << m << ", contour " << i;
        }
    }
}

} // namespace
