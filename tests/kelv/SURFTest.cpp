#include "platform/kelv/SURF.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tools/fixtures/Scenes.h"

namespace {

constexpr int kSide = 200;

const cv::Mat& Picture()
{
    static const cv::Mat picture = scenes::PartPicture(cv::Size(1040, 740), 33);
    return picture;
}

// Similarity regions are drawn where the part shows detail: the windows of the
// picture whose every quarter has texture.
std::vector<cv::Rect> Regions()
{
    std::vector<cv::Rect> rects;
    for (int y = 20; y + kSide + 20 <= Picture().rows; y += 60)
        for (int x = 20; x + kSide + 20 <= Picture().cols; x += 60) {
            const cv::Rect r(x, y, kSide, kSide);
            double worst = 1e9;
            for (int q = 0; q < 4; ++q) {
                cv::Scalar mean, dev;
                cv::meanStdDev(Picture()(r)(cv::Rect((q % 2) * 100, (q / 2) * 100, 100, 100)), mean, dev);
                worst = std::min(worst, dev[0]);
            }
            if (worst > 12)
                rects.push_back(r);
        }
    return rects;
}

SURF Trained(const cv::Mat& templ, int minScore = 80)
{
    SURF s;
    EXPECT_TRUE(s.Create(templ.cols, templ.rows, cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255))));
    cv::Mat copy = templ.clone();
    EXPECT_TRUE(s.AddTemp(copy, 1, 50, minScore));
    EXPECT_TRUE(s.Train(0, 0, 0, 0));
    return s;
}

// The quarter of the region with the most detail.
cv::Rect BusiestQuarter(const cv::Mat& region)
{
    cv::Rect best;
    double most = -1;
    for (int q = 0; q < 4; ++q) {
        const cv::Rect r((q % 2) * 100, (q / 2) * 100, 100, 100);
        cv::Scalar mean, dev;
        cv::meanStdDev(region(r), mean, dev);
        if (dev[0] > most) {
            most = dev[0];
            best = r;
        }
    }
    return best;
}

enum class Change { Identical, Noise, Shift, HalfPixel, Brighter, Darker, FeatureMissing, FeatureAdded, BlockAdded };

struct ScoreCase
{
    const char* name;
    Change change;
    bool above;  // true: score >= limit; false: score < limit
    double limit;
};

class SURFScores : public ::testing::TestWithParam<ScoreCase>
{
};

TEST_P(SURFScores, ScoreSeparatesNormalVariationFromChangedParts)
{
    const ScoreCase c = GetParam();
    cv::RNG rng(int(c.change) * 31 + 3);
    const cv::Mat templates = scenes::Noisy(Picture(), 3.0, rng);
    const std::vector<cv::Rect> regions = Regions();
    ASSERT_GE(regions.size(), 6u);
    for (const cv::Rect& r : regions) {
        SURF s = Trained(templates(r));
        cv::Mat region;
        switch (c.change) {
        case Change::Identical:
            region = templates(r).clone();
            break;
        case Change::Noise:
            region = scenes::Noisy(Picture()(r), 3.0, rng);
            break;
        case Change::Shift: {
            const cv::Point d(rng.uniform(0, 2) ? 2 : -2, rng.uniform(-2, 3));
            region = scenes::Noisy(Picture()(r + d), 3.0, rng);
            break;
        }
        case Change::HalfPixel: {
            const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -r.x + 0.5, 0, 1, -r.y - 0.5);
            cv::warpAffine(Picture(), region, m, r.size(), cv::INTER_LINEAR);
            region = scenes::Noisy(region, 3.0, rng);
            break;
        }
        case Change::Brighter:
        case Change::Darker: {
            cv::Mat lit;
            Picture()(r).convertTo(lit, CV_8U, c.change == Change::Brighter ? 1.1 : 0.9);
            region = scenes::Noisy(lit, 3.0, rng);
            break;
        }
        case Change::FeatureMissing: {
            region = Picture()(r).clone();
            const cv::Rect q = BusiestQuarter(region);
            cv::Mat flat;
            cv::medianBlur(region(q), flat, 5);
            cv::blur(flat, flat, cv::Size(61, 61), cv::Point(-1, -1), cv::BORDER_REFLECT);
            flat.copyTo(region(q));
            region = scenes::Noisy(region, 3.0, rng);
            break;
        }
        case Change::FeatureAdded: {
            region = Picture()(r).clone();
            const cv::Point centre(rng.uniform(56, 144), rng.uniform(56, 144));
            cv::circle(region, centre, 56, cv::Scalar(205), cv::FILLED, cv::LINE_AA); // a boss
            cv::circle(region, centre, 26, cv::Scalar(55), cv::FILLED, cv::LINE_AA);  // with its hole
            region = scenes::Noisy(region, 3.0, rng);
            break;
        }
        case Change::BlockAdded: {
            region = Picture()(r).clone();
            region(cv::Rect(rng.uniform(0, 100), rng.uniform(0, 100), 100, 100)).setTo(cv::Scalar(90));
            region = scenes::Noisy(region, 3.0, rng);
            break;
        }
        }
        cv::Mat map;
        const float score = s.Match(region, map);
        if (c.above)
            EXPECT_GE(score, c.limit) << "region " << r;
        else
            EXPECT_LT(score, c.limit) << "region " << r;
        EXPECT_LE(score, 100.0f);
        EXPECT_GE(score, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kelv, SURFScores,
    ::testing::Values(ScoreCase{"Identical", Change::Identical, true, 95},
                      ScoreCase{"SensorNoise", Change::Noise, true, 95},
                      ScoreCase{"ShiftedTwoPixels", Change::Shift, true, 80},
                      ScoreCase{"ShiftedHalfAPixel", Change::HalfPixel, true, 80},
                      ScoreCase{"TenPercentBrighter", Change::Brighter, true, 80},
                      ScoreCase{"TenPercentDarker", Change::Darker, true, 80},
                      ScoreCase{"FeatureMissing", Change::FeatureMissing, false, 50},
                      ScoreCase{"FeatureAdded", Change::FeatureAdded, false, 50},
                      ScoreCase{"BlockAdded", Change::BlockAdded, false, 50}),
    [](const ::testing::TestParamInfo<ScoreCase>& p) { return std::string(p.param.name); });

TEST(SURF, FlatRegionsScoreOnBrightnessAndAddedDetail)
{
    const cv::Mat flat(120, 120, CV_8UC1, cv::Scalar(140));
    SURF s = Trained(flat);
    cv::RNG rng(4);
    cv::Mat same = scenes::Noisy(flat, 3.0, rng), map;
    EXPECT_GE(s.Match(same, map), 80.0f);
    cv::Mat other(120, 120, CV_8UC1, cv::Scalar(60)); // the part is missing: the mould shows
    EXPECT_LT(s.Match(other, map), 50.0f);
    cv::Mat spot = flat.clone();
    cv::circle(spot, {60, 60}, 30, cv::Scalar(60), cv::FILLED);
    EXPECT_LT(s.Match(spot, map), 50.0f);
}

TEST(SURF, MapShowsWhereAFailingRegionChanged)
{
    const cv::Rect r = Regions().front();
    const cv::Mat templ = Picture()(r).clone();
    SURF s = Trained(templ, 80);
    cv::Mat changed = templ.clone();
    changed(cv::Rect(100, 100, 100, 100)).setTo(cv::Scalar(250));
    cv::Mat map(kSide, kSide, CV_8UC1, cv::Scalar(3));
    ASSERT_LT(s.Match(changed, map), 80.0f);
    const int marked = cv::countNonZero(map);
    EXPECT_GT(marked, 0);
    // Smoothing lets the change reach a pixel or two beyond its edge.
    EXPECT_EQ(cv::countNonZero(map(cv::Rect(97, 97, 103, 103))), marked);
    EXPECT_GT(cv::countNonZero(map(cv::Rect(100, 100, 100, 100))), 9000);
    EXPECT_EQ(cv::countNonZero(map == 255), marked);

    // A passing region leaves the map empty.
    cv::Mat same = templ.clone();
    ASSERT_GE(s.Match(same, map), 80.0f);
    EXPECT_EQ(cv::countNonZero(map), 0);
}

TEST(SURF, BestOfSeveralTemplatesCountsAndMaskLimitsTheComparison)
{
    const std::vector<cv::Rect> regions = Regions();
    const cv::Mat a = Picture()(regions.front()).clone();
    const cv::Mat b = Picture()(regions.back()).clone();
    SURF s;
    ASSERT_TRUE(s.Create(kSide, kSide, cv::Mat()));
    cv::Mat ca = a.clone(), cb = b.clone();
    ASSERT_TRUE(s.AddTemp(ca, 1, 50, 80));
    ASSERT_TRUE(s.AddTemp(cb, 1, 50, 80));
    ASSERT_TRUE(s.Train(0, 0, 0, 0));
    cv::Mat map, region = b.clone();
    EXPECT_GE(s.Match(region, map), 95.0f);

    // Only the left half is compared: the right half may change freely.
    cv::Mat mask(kSide, kSide, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 100, kSide)).setTo(255);
    SURF half;
    ASSERT_TRUE(half.Create(kSide, kSide, mask));
    ASSERT_TRUE(half.AddTemp(ca, 1, 50, 80));
    ASSERT_TRUE(half.Train(0, 0, 0, 0));
    cv::Mat changed = a.clone();
    changed(cv::Rect(110, 0, 90, kSide)).setTo(cv::Scalar(0));
    EXPECT_GE(half.Match(changed, map), 95.0f);
    changed(cv::Rect(0, 0, 100, 100)).setTo(cv::Scalar(0));
    EXPECT_LT(half.Match(changed, map), 50.0f);
}

TEST(SURF, UnusableCallsScoreZeroQuietly)
{
    SURF s;
    EXPECT_FALSE(s.IsValid());
    EXPECT_LE(sizeof(SURF), sizeof(void*));
    cv::Mat img(40, 40, CV_8UC1, cv::Scalar(100));
    cv::Mat map(40, 40, CV_8UC1, cv::Scalar(9));
    EXPECT_EQ(s.Match(img, map), 0.0f);
    EXPECT_EQ(cv::countNonZero(map), 0);
    EXPECT_FALSE(s.AddTemp(img, 1, 50, 80));
    EXPECT_FALSE(s.Train(0, 0, 0, 0));

    EXPECT_FALSE(s.Create(-5, 40, cv::Mat()));
    EXPECT_FALSE(s.Create(40, 40, cv::Mat(40, 41, CV_8UC1)));
    ASSERT_TRUE(s.Create(40, 40, cv::Mat(40, 40, CV_8UC1, cv::Scalar(0)))); // nothing to compare
    ASSERT_TRUE(s.AddTemp(img, 1, 50, 80));
    EXPECT_FALSE(s.Train(0, 0, 0, 0));
    EXPECT_FALSE(s.IsValid());

    ASSERT_TRUE(s.Create(40, 40, cv::Mat()));
    EXPECT_FALSE(s.Train(0, 0, 0, 0)); // no template
    EXPECT_FALSE(s.AddTemp(cv::Mat(39, 40, CV_8UC1, cv::Scalar(0)), 1, 50, 80));
    ASSERT_TRUE(s.AddTemp(img, 1, 50, 80));
    ASSERT_TRUE(s.Train(0, 0, 0, 0));
    EXPECT_TRUE(s.IsValid());
    cv::Mat wrong(30, 40, CV_8UC1, cv::Scalar(100));
    EXPECT_EQ(s.Match(wrong, map), 0.0f);
    EXPECT_EQ(map.size(), wrong.size());
    EXPECT_EQ(cv::countNonZero(map), 0);
    cv::Mat colour(40, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    EXPECT_EQ(s.Match(colour, map), 0.0f);
    EXPECT_GE(s.Match(img, map), 95.0f);

    // Tiny regions still work.
    SURF tiny;
    ASSERT_TRUE(tiny.Create(3, 2, cv::Mat()));
    cv::Mat t(2, 3, CV_8UC1, cv::Scalar(50));
    ASSERT_TRUE(tiny.AddTemp(t, 1, 50, 80));
    ASSERT_TRUE(tiny.Train(0, 0, 0, 0));
    EXPECT_GE(tiny.Match(t, map), 95.0f);

    s.Clear();
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.Match(img, map), 0.0f);
}

} // namespace
