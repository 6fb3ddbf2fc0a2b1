// The step mask kept as the tiles that hold an ignored pixel: every window,
// the whole mask and the masked histogram are those of the full mask it took.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "inspection/engine/StepMask.h"

namespace {

constexpr int kW = 300;   // not a whole number of tiles either way
constexpr int kH = 170;

// Full masks: nothing ignored, an ignore area across tile borders, a single
// pixel at a tile's corner, the last (partial) tiles, and scattered points.
std::vector<std::pair<const char*, cv::Mat>> Masks()
{
    std::vector<std::pair<const char*, cv::Mat>> masks;
    const cv::Mat open(kH, kW, CV_8UC1, cv::Scalar(255));
    masks.emplace_back("open", open.clone());
    cv::Mat area = open.clone();
    cv::circle(area, cv::Point(64, 64), 30, cv::Scalar(0), cv::FILLED);
    masks.emplace_back("area across tiles", area);
    cv::Mat corner = open.clone();
    corner.at<uchar>(63, 127) = 0;
    masks.emplace_back("one pixel", corner);
    cv::Mat edge = open.clone();
    edge(cv::Rect(kW - 5, kH - 3, 5, 3)).setTo(0);
    masks.emplace_back("last tiles", edge);
    cv::Mat points = open.clone();
    cv::RNG rng(5);
    for (int i = 0; i < 40; ++i)
        points.at<uchar>(rng.uniform(0, kH), rng.uniform(0, kW)) = 0;
    masks.emplace_back("points", points);
    return masks;
}

TEST(StepMask, WindowsWholeAndHistogramAreThoseOfTheFullMask)
{
    cv::RNG rng(11);
    cv::Mat picture(kH, kW, CV_8UC1);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    for (const auto& [name, full] : Masks()) {
        SCOPED_TRACE(name);
        StepMask mask;
        mask.Assign(full);
        ASSERT_FALSE(mask.empty());
        EXPECT_EQ(mask.size(), full.size());
        EXPECT_EQ(cv::norm(mask.Whole(), full, cv::NORM_INF), 0);
        const bool open = cv::countNonZero(full) == full.total();
        EXPECT_EQ(mask.Bytes() == 0, open);
        EXPECT_LE(mask.Bytes(), full.total());

        std::vector<cv::Rect> rects = {{0, 0, kW, kH}, {60, 60, 10, 10}, {127, 63, 1, 1}, {200, 100, 100, 70},
                                       {128, 0, 64, 64}};
        for (int i = 0; i < 60; ++i) {
            const int x = rng.uniform(0, kW), y = rng.uniform(0, kH);
            rects.emplace_back(x, y, rng.uniform(1, kW - x + 1), rng.uniform(1, kH - y + 1));
        }
        cv::Mat scratch;
        for (const cv::Rect& r : rects) {
            const cv::Mat w = mask.Window(r, scratch);
            ASSERT_EQ(w.size(), r.size());
            EXPECT_EQ(cv::norm(w, full(r), cv::NORM_INF), 0) << r;
            if (cv::countNonZero(full(r)) == r.area() && open)
                EXPECT_NE(w.data, scratch.data) << "an open window is the shared open mask's";
        }

        long hist[256];
        const long n = mask.Histogram(picture, hist);
        long want[256] = {};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (full.at<uchar>(y, x))
                    ++want[picture.at<uchar>(y, x)];
        EXPECT_EQ(n, cv::countNonZero(full));
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(hist[v], want[v]) << v;
    }
}

TEST(StepMask, OpenMasksAreSharedAndAnEmptyMaskHoldsNothing)
{
    StepMask a, b;
    a.Assign(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255)));
    b.Assign(StepMask::Open(kW, kH));
    EXPECT_EQ(a.Whole().data, b.Whole().data);
    EXPECT_EQ(a.Whole().data, StepMask::Open(kW, kH).data);
    cv::Mat scratch;
    EXPECT_EQ(a.Window(cv::Rect(10, 10, 5, 5), scratch).data, StepMask::Open(kW, kH).ptr(10) + 10);

    StepMask none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.Whole().empty());
    a.Assign(cv::Mat());
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.Bytes(), 0u);
    // A picture of another size is counted whole, as without a mask.
    const cv::Mat picture(10, 10, CV_8UC1, cv::Scalar(7));
    long hist[256];
    EXPECT_EQ(none.Histogram(picture, hist), 100);
    EXPECT_EQ(hist[7], 100);
}

} // namespace
