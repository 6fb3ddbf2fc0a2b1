// Angle correction: the aligner (ImgHomoTrans), its template (CreateHomoShape)
// and the corrected frame of every pass (HomoTransShape).

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"
#include "inspection/engine/ImgHomoTrans.h"
#include "tests/kelv/Scenes.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
const cv::Point kOrigin(300, 300);
const cv::Size kCanvas(kW + 600, kH + 600);

const cv::Mat& Canvas()
{
    static const cv::Mat canvas = [] {
        cv::Mat c = scenes::Background(kCanvas, 9);
        scenes::DrawPart(c, cv::Point2f(400, 300) + cv::Point2f(kOrigin), cv::Size(320, 200), 3);
        return c;
    }();
    return canvas;
}

cv::Mat Template()
{
    cv::RNG rng(4);
    return scenes::Noisy(Canvas()(cv::Rect(kOrigin, cv::Size(kW, kH))), 2.0, rng);
}

// The camera's view of the canvas under a small perspective change: the
// template frame's corners move by the given offsets.
cv::Mat Tilted(const cv::Point2f (&moves)[4], cv::Mat* toTemplate)
{
    const cv::Point2f corners[4] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    cv::Point2f moved[4];
    for (int i = 0; i < 4; ++i)
        moved[i] = corners[i] + moves[i];
    const cv::Mat h = cv::getPerspectiveTransform(corners, moved);
    *toTemplate = h.inv();
    // The whole canvas is warped so that no border of the window shows.
    cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, kOrigin.x, 0, 1, kOrigin.y, 0, 0, 1);
    cv::Mat frame;
    cv::warpPerspective(Canvas(), frame, h * shift.inv(), cv::Size(kW, kH), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::RNG rng(8);
    return scenes::Noisy(frame, 2.0, rng);
}

double InnerError(const cv::Mat& a, const cv::Mat& b)
{
    const cv::Rect inner(100, 80, kW - 200, kH - 160);
    cv::Mat d;
    cv::absdiff(a(inner), b(inner), d);
    return cv::mean(d)[0];
}

class Homography : public RecongFixture
{
protected:
    void Prepare()
    {
        para.isAngleCorrect = 1;
        NewView(kW, kH);
        view->SetTemplate(0, 0, Template());
        view->templateCount[0] = 1;
    }
};

} // namespace

TEST(HomographyAligner, ScaleKeepsFeatureImagesNearHalfAMegapixel)
{
    struct Case
    {
        cv::Size size;
        float scale;
    } cases[] = {{{1280, 1024}, 0.6176f}, {{640, 480}, 1.0f}, {{700, 714}, 1.0f}};
    for (const Case& c : cases) {
        ImgHomoTrans h;
        h.setTemplate(cv::Mat(c.size, CV_8UC1, cv::Scalar(0)), cv::Mat(), 300);
        EXPECT_NEAR(h.scale, c.scale, 1e-4) << c.size;
        EXPECT_EQ(h.features.size(), 2u);
    }
    ImgHomoTrans h;
    EXPECT_FALSE(h.setTemplate(cv::Mat(), cv::Mat(), 0));
    EXPECT_EQ(h.scale, 1.0f);
}

TEST(HomographyAligner, MaskOfTheWrongKindKeepsTheEarlierTemplate)
{
    ImgHomoTrans h;
    const cv::Mat t = Template();
    EXPECT_TRUE(h.setTemplate(t, cv::Mat(), 50));
    const size_t features = h.features[1].keypoints.size();
    ASSERT_GT(features, 50u);
    EXPECT_FALSE(h.setTemplate(t, cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)), 0));
    EXPECT_FALSE(h.setTemplate(t, cv::Mat(t.size(), CV_16UC1, cv::Scalar(255)), 0));
    EXPECT_EQ(h.features[1].keypoints.size(), features);
    // A mask restricts the template's features to where it is set.
    cv::Mat half(t.size(), CV_8UC1, cv::Scalar(0));
    half(cv::Rect(0, 0, kW / 2, kH)).setTo(255);
    EXPECT_TRUE(h.setTemplate(t, half, 1));
    EXPECT_LT(h.features[1].keypoints.size(), features);
    for (const cv::KeyPoint& k : h.features[1].keypoints)
        EXPECT_LT(k.pt.x, kW / 2 + 1);
}

TEST(HomographyAligner, FewerThanFourPairsGiveNoHomography)
{
    const cv::Mat truth = (cv::Mat_<double>(3, 3) << 1.01, 0.02, 5, -0.01, 0.99, -3, 1e-5, 2e-5, 1);
    std::vector<cv::Point2f> from = {{10, 10}, {600, 20}, {590, 450}, {30, 470}, {300, 240}, {100, 300}};
    std::vector<cv::Point2f> to;
    cv::perspectiveTransform(from, to, truth);
    for (size_t n : {0u, 1u, 3u}) {
        EXPECT_TRUE(ImgHomoTrans::HomographyFromPairs({from.begin(), from.begin() + long(n)},
                                                      {to.begin(), to.begin() + long(n)})
                        .empty())
            << n;
    }
    const cv::Mat h = ImgHomoTrans::HomographyFromPairs(from, to);
    ASSERT_FALSE(h.empty());
    EXPECT_LT(cv::norm(h / h.at<double>(2, 2), truth, cv::NORM_INF), 1e-3);
}

TEST_F(Homography, WarpsTheFrameOntoTheTemplate)
{
    Prepare();
    Make();
    engine->CreateHomoShape(0);
    const cv::Point2f moves[4] = {{34, -19}, {-16, 21}, {19, 36}, {-32, -14}};
    cv::Mat truth;
    const cv::Mat frame = Tilted(moves, &truth);
    view->SetFrame(frame);
    view->align.setTo(0);
    EXPECT_TRUE(engine->HomoTransShape(0));
    const double before = InnerError(frame, Template());
    const double after = InnerError(view->align, Template());
    EXPECT_GT(before, 3 * after) << "after " << after;
    EXPECT_LT(after, 4.0) << "before " << before;
    EXPECT_EQ(cv::norm(view->grab, frame, cv::NORM_INF), 0); // the raw frame is not touched
}

TEST_F(Homography, FramePassesUnchangedWhenAlignmentCannotRun)
{
    const cv::Point2f moves[4] = {{10, 0}, {10, 0}, {10, 0}, {10, 0}};
    cv::Mat truth;
    const cv::Mat frame = Tilted(moves, &truth);

    // Template never set (the step was not trained).
    Prepare();
    Make();
    view->SetFrame(frame);
    view->align.setTo(3);
    EXPECT_TRUE(engine->HomoTransShape(0));
    EXPECT_EQ(cv::norm(view->align, frame, cv::NORM_INF), 0);

    // A frame with nothing to match.
    engine->CreateHomoShape(0);
    view->grab.setTo(77);
    view->align.setTo(3);
    EXPECT_TRUE(engine->HomoTransShape(0));
    EXPECT_EQ(cv::norm(view->align, view->grab, cv::NORM_INF), 0);

    // Angle correction off: a byte copy; the template is not rebuilt.
    para.isAngleCorrect = 0;
    frame.copyTo(view->grab);
    view->align.setTo(3);
    EXPECT_TRUE(engine->HomoTransShape(0));
    EXPECT_EQ(cv::norm(view->align, frame, cv::NORM_INF), 0);
    const size_t features = engine->homo[1].features[1].keypoints.size();
    engine->CreateHomoShape(1);
    EXPECT_EQ(engine->homo[1].features[1].keypoints.size(), features);
}

TEST_F(Homography, TemplateMaskComesFromTheAngleCorrectionRegions)
{
    struct Case
    {
        const char* name;
        std::vector<cv::Rect> regions;
        std::vector<cv::Rect> set;   // where the mask must be 255 (and nowhere else)
    } cases[] = {
        {"NoRegionUsesTheLowerRightBlock", {}, {cv::Rect(160, 120, 480, 360)}},
        {"OneRegion", {cv::Rect(50, 60, 100, 80)}, {cv::Rect(50, 60, 100, 80)}},
        {"TwoRegionsTogether", {cv::Rect(50, 60, 100, 80), cv::Rect(400, 300, 120, 90)},
         {cv::Rect(50, 60, 100, 80), cv::Rect(400, 300, 120, 90)}},
    };
    for (const Case& c : cases) {
        Prepare();
        view->AddRegion(0, 0, cv::Rect(0, 0, 40, 40));
        for (const cv::Rect& r : c.regions)
            view->AddRegion(0, 10, r);
        Make();
        engine->CreateHomoShape(0);
        const cv::Mat& m = engine->homo[0].mask;  // scale 1 at this size
        ASSERT_EQ(m.size(), cv::Size(kW, kH)) << c.name;
        int expected = 0;
        for (const cv::Rect& r : c.set) {
            EXPECT_EQ(cv::countNonZero(m(r)), r.area()) << c.name;
            expected += r.area();
        }
        EXPECT_EQ(cv::countNonZero(m), expected) << c.name;
        for (const cv::KeyPoint& k : engine->homo[0].features[1].keypoints) {
            bool inside = false;
            for (const cv::Rect& r : c.set)
                inside = inside || cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2).contains(k.pt);
            EXPECT_TRUE(inside) << c.name << " " << k.pt;
        }
    }
}
