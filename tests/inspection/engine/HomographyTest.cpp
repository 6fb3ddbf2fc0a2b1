// Angle correction: the aligner (ImgHomoTrans), its template (CreateHomoShape)
// and the corrected frame of every pass (HomoTransShape).

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"
#include "inspection/engine/ImgHomoTrans.h"
#include "tools/fixtures/Scenes.h"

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

// The farthest apart that homographies a and b carry any of the points.
double Farthest(const cv::Mat& a, const cv::Mat& b, const std::vector<cv::Point2f>& points)
{
    std::vector<cv::Point2f> pa, pb;
    cv::perspectiveTransform(points, pa, a);
    cv::perspectiveTransform(points, pb, b);
    double worst = 0;
    for (size_t i = 0; i < points.size(); ++i)
        worst = std::max(worst, double(cv::norm(pa[i] - pb[i])));
    return worst;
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


// The template's features are computed once, at training, and kept: a frame
// aligned with them gets the homography of an aligner that computes them afresh
// for it, frame after frame.
TEST(HomographyAligner, KeptTemplateFeaturesGiveTheHomographyOfAFreshSearch)
{
    const cv::Point2f moves[][4] = {
        {{34, -19}, {-16, 21}, {19, 36}, {-32, -14}},
        {{25, 25}, {25, 25}, {25, 25}, {25, 25}},
    };
    ImgHomoTrans kept;
    cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4)).setTo(255);
    ASSERT_TRUE(kept.setTemplate(Template(), mask, 50));
    // The full search is itself not exact to the bit from run to run (its matcher
    // and RANSAC draw samples); both answers must place the inner picture alike.
    const auto apart = [](const cv::Mat& a, const cv::Mat& b) {
        return Farthest(a, b, {{100, 80}, {kW - 100, 80}, {kW - 100, kH - 80}, {100, kH - 80}});
    };
    for (const auto& m : moves) {
        cv::Mat truth;
        const cv::Mat frame = Tilted(m, &truth);
        const cv::Mat once = kept.FindHomography(frame, 0.4f);
        const cv::Mat again = kept.FindHomography(frame, 0.4f);
        ImgHomoTrans fresh;
        ASSERT_TRUE(fresh.setTemplate(Template(), mask, 50));
        const cv::Mat afresh = fresh.FindHomography(frame, 0.4f);
        ASSERT_FALSE(once.empty());
        ASSERT_FALSE(afresh.empty());
        EXPECT_LT(apart(once, again), 1.0) << m[0];
        EXPECT_LT(apart(once, afresh), 1.0) << m[0];
    }
}

// A frame is aligned on a reduced picture and refined on template patches at
// full size. The answer lies within half a pixel of the true pose at the
// picture's corners, and no farther from it than the full search's.
TEST(HomographyAligner, RefinedReducedSearchLandsOnTheTruePose)
{
    const cv::Point2f moves[][4] = {
        {{34, -19}, {-16, 21}, {19, 36}, {-32, -14}},
        {{25, 25}, {25, 25}, {25, 25}, {25, 25}},
        {{-12, 8}, {-9, 14}, {-15, 11}, {-10, 6}},
    };
    const auto fromTruth = [](const cv::Mat& h, const cv::Mat& truth) {
        return Farthest(h, truth, {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}});
    };
    ImgHomoTrans aligner;
    cv::Mat mask(kH, kW, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4)).setTo(255);
    ASSERT_TRUE(aligner.setTemplate(Template(), mask, 50));
    EXPECT_GE(aligner.anchors.size(), 8u);
    for (const auto& m : moves) {
        cv::Mat truth;
        const cv::Mat frame = Tilted(m, &truth);
        const cv::Mat refined = aligner.FindHomography(frame, 0.4f);
        const cv::Mat full = aligner.FullSearch(frame, 0.4f);
        ASSERT_FALSE(refined.empty()) << m[0];
        ASSERT_FALSE(full.empty()) << m[0];
        EXPECT_LT(fromTruth(refined, truth), 0.5) << m[0];
        EXPECT_LE(fromTruth(refined, truth), fromTruth(full, truth)) << m[0];
    }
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

// A clean frame of a turned camera at 1920 x 1080. Warped back onto the
// template, the corners of the picture hold nothing the camera saw; filled with
// black they made the regions there NG. They take the template's pixels, so
// every region along the edge stays OK.
TEST_F(Homography, CleanTurnedFullHdFrameIsOkAtThePicturesEdge)
{
    constexpr int W = 1920, H = 1080;
    const cv::Point origin(500, 500);
    cv::Mat canvas = scenes::Background(cv::Size(W + 1000, H + 1000), 5);
    scenes::DrawPart(canvas, cv::Point2f(960, 540) + cv::Point2f(origin), cv::Size(1300, 760), 8);
    // marks on the mould around the part give the alignment features at half a megapixel
    cv::RNG marks(12);
    for (int i = 0; i < 600; ++i) {
        const cv::Point c(marks.uniform(0, canvas.cols), marks.uniform(0, canvas.rows));
        // none in the picture's corners, where the regions judge the warp's edge
        const cv::Point p = c - origin;
        const bool corner = (p.x < 300 || p.x > W - 300) && (p.y < 300 || p.y > H - 300);
        if (corner)
            continue;
        cv::circle(canvas, c, marks.uniform(3, 9), cv::Scalar(220), cv::FILLED, cv::LINE_AA);
    }
    cv::RNG noise(3);
    const cv::Mat templ = scenes::Noisy(canvas(cv::Rect(origin, cv::Size(W, H))), 2.0, noise);
    const cv::Mat frame =
        scenes::Noisy(scenes::Pose(canvas, origin, cv::Size(W, H), cv::Point2d(960, 540), 3.0, {6.0, -4.0}), 2.0, noise);

    para.isAngleCorrect = 1;
    para.stepEnable[0] = 1;
    NewView(W, H, false, 1);
    view->SetTemplate(0, 0, templ);
    view->templateCount[0] = 1;
    // dark-area and defect regions in the four corners of the picture
    for (const cv::Point corner : {cv::Point(0, 0), cv::Point(W - 150, 0), cv::Point(0, H - 150), cv::Point(W - 150, H - 150)}) {
        view->AddRegion(0, 4, cv::Rect(corner, cv::Size(150, 150)), 0, 20, 50);
        view->AddRegion(0, 0, cv::Rect(corner, cv::Size(150, 150)), 0, 45, 0);
    }
    Make();
    view->SetFrame(frame);

    // the fixture's frame leaves the corners uncovered: a plain warp makes them black
    cv::Mat plain;
    ASSERT_TRUE(engine->homo[0].transImageHomo(frame, plain, 0.4f));
    EXPECT_EQ(plain.at<uchar>(0, 0), 0);
    EXPECT_EQ(plain.at<uchar>(H - 1, W - 1), 0);

    EXPECT_TRUE(engine->HomoTransShape(0));
    EXPECT_EQ(view->align.at<uchar>(0, 0), templ.at<uchar>(0, 0)) << "the template stands in beyond the frame";
    EXPECT_EQ(view->align.at<uchar>(H - 1, W - 1), templ.at<uchar>(H - 1, W - 1));
    engine->ShapeMatch(0);
    engine->Run(0);
    EXPECT_TRUE(Out().cameraOK);
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(Out().roiOK[0][r]) << "region " << r << " value " << Out().roiValue[0][r];
}
