// Judgement of the regions of one step (Run), the panel preview (RunTest) and
// the grey band.

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"

namespace {

constexpr int kW = 200;
constexpr int kH = 150;

// Background 20 with three 5 x 5 blocks of grey 120, 5 and 210.
cv::Mat BlockFrame()
{
    cv::Mat f(kH, kW, CV_8UC1, cv::Scalar(20));
    f(cv::Rect(30, 30, 5, 5)).setTo(120);
    f(cv::Rect(45, 30, 5, 5)).setTo(5);
    f(cv::Rect(60, 30, 5, 5)).setTo(210);
    return f;
}

const cv::Rect kBlockRegion(20, 20, 60, 40);

// A textured picture (grey 40 .. 150) that the matchers can be trained on.
cv::Mat Texture(uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat small(kH / 10 + 2, kW / 10 + 2, CV_32F);
    rng.fill(small, cv::RNG::UNIFORM, 40, 150);
    cv::Mat big;
    cv::resize(small, big, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
    cv::Mat out;
    big.convertTo(out, CV_8U);
    return out;
}

// The band built the way the engine's rule states it: AND of two inverted thresholds.
cv::Mat ReferenceBand(const cv::Mat& src, int low, int high)
{
    cv::Mat inv = 255 - src;
    cv::Mat a, b, out;
    cv::threshold(inv, a, 255 - low, 255, cv::THRESH_BINARY_INV);
    cv::threshold(src, b, high, 255, cv::THRESH_BINARY_INV);
    cv::bitwise_and(a, b, out);
    return out;
}

class RecongRun : public RecongFixture
{
protected:
    // One step-1 view of BlockFrame with the step trained (empty ignore bitmap).
    void Prepare()
    {
        NewView(kW, kH);
        view->SetFrame(BlockFrame());
        view->SetTemplate(1, 0, BlockFrame());
        view->templateCount[1] = 1;
    }
    void Train() { engine->VarTrain(1); }
    int Boxes(int s, int r) { return Out().ngBox[s][r][0][0]; }
    std::vector<int> Box(int s, int r, int i)
    {
        const int* b = Out().ngBox[s][r][i];
        return {b[0], b[1], b[2], b[3]};
    }
};

} // namespace

TEST_F(RecongRun, ThresholdFuncIsTheBandOfTheTwoInvertedThresholds)
{
    NewView(16, 16);
    Make();
    cv::Mat ramp(16, 16, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        ramp.at<uchar>(i / 16, i % 16) = uchar(i);
    const int bands[][2] = {{50, 200}, {0, 255}, {0, 0}, {255, 255}, {100, 100}, {200, 50}, {0, 40}, {230, 255}};
    for (const auto& b : bands) {
        cv::Mat dst;
        engine->ThresholdFUNC(ramp, dst, b[0], b[1]);
        ASSERT_EQ(dst.type(), CV_8UC1);
        EXPECT_EQ(cv::norm(dst, ReferenceBand(ramp, b[0], b[1]), cv::NORM_INF), 0) << b[0] << ".." << b[1];
        EXPECT_EQ(cv::countNonZero(dst), std::max(0, b[1] - b[0] + 1)) << b[0] << ".." << b[1];
    }
    // Written in place into a window of a larger map.
    cv::Mat big(32, 32, CV_8UC1, cv::Scalar(7));
    cv::Mat win = big(cv::Rect(8, 8, 16, 16));
    engine->ThresholdFUNC(ramp, win, 0, 127);
    EXPECT_EQ(win.data, big.ptr(8) + 8);
    EXPECT_EQ(cv::countNonZero(win), 128);
    EXPECT_EQ(big.at<uchar>(0, 0), 7);
}

TEST_F(RecongRun, StepWithoutJudgedRegionsIsOkAndSendsNothing)
{
    Prepare();
    view->AddRegion(1, 2, cv::Rect(10, 10, 20, 20));  // ignore area
    view->AddRegion(1, 3, cv::Rect(40, 10, 20, 20));  // positioning
    view->AddRegion(1, 10, cv::Rect(70, 10, 20, 20)); // angle correction
    Make();
    Train();
    view->failMask.setTo(7);
    Out().cameraOK = false;
    for (int r = 0; r < 3; ++r) {
        Out().roiValue[1][r] = 99;
        Out().ngBox[1][r][0][0] = 5;
    }
    engine->Run(1);
    EXPECT_TRUE(Out().cameraOK);
    EXPECT_EQ(cv::countNonZero(view->failMask), 0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(Out().roiOK[1][r]);
        EXPECT_EQ(Out().roiValue[1][r], 0);
        EXPECT_EQ(Boxes(1, r), 0);
    }
    EXPECT_TRUE(capture.results.isEmpty());
    EXPECT_TRUE(capture.records.isEmpty());

    // No region at all.
    view->regions[1].clear();
    view->failMask.setTo(7);
    Out().cameraOK = false;
    engine->Run(1);
    EXPECT_TRUE(Out().cameraOK);
    EXPECT_EQ(cv::countNonZero(view->failMask), 0);
}

struct BandCase
{
    const char* name;
    int type;
    int minWH;
    int sensitivity;
    int area;
    int minArea;     // system setting for the defect-like types
    int value;       // expected
    int boxes;
    bool ng;
    int preMin;
    int preMax;
};

class RecongBand : public RecongRun, public ::testing::WithParamInterface<BandCase>
{
};

TEST_P(RecongBand, MeasuresJudgesAndRecords)
{
    const BandCase& c = GetParam();
    para.minArea = c.minArea;
    Prepare();
    view->camera = 3;
    view->AddRegion(1, c.type, kBlockRegion, c.minWH, c.sensitivity, c.area);
    Make();
    Train();
    engine->Run(1);

    EXPECT_EQ(Out().roiValue[1][0], c.value);
    EXPECT_EQ(Boxes(1, 0), c.boxes);
    EXPECT_EQ(Out().cameraOK, !c.ng);
    EXPECT_EQ(Out().roiOK[1][0], !c.ng);
    ASSERT_EQ(capture.results.size(), 1);
    const param_roi& rec = capture.results[0];
    EXPECT_EQ(rec.camera, 3);
    EXPECT_EQ(rec.detect, 1);
    EXPECT_EQ(rec.roiId, 0);
    EXPECT_EQ(rec.roiType, c.type);
    EXPECT_EQ(rec.value, c.value);
    EXPECT_EQ(rec.preMin, c.preMin);
    EXPECT_EQ(rec.preMax, c.preMax);
    EXPECT_EQ(rec.result, c.ng ? 0 : 1);
    // The cleaned map is what the result plane shows, inside the region only.
    EXPECT_EQ(cv::countNonZero(view->failMask) > 0, c.boxes > 0);
    EXPECT_EQ(cv::countNonZero(view->failMask(kBlockRegion)), cv::countNonZero(view->failMask));
}

// Background 20; blocks: 120 at (30, 30), 5 at (45, 30), 210 at (60, 30); a 5 x 5
// block has the contour area 16.
INSTANTIATE_TEST_SUITE_P(
    Engine, RecongBand,
    ::testing::Values(
        // spot: grey levels in either order, minimum and maximum area
        BandCase{"SpotBandEitherOrder", 1, 200 | (50 << 8), 10, 20, 0, 16, 1, false, 10, 20},
        BandCase{"SpotBandInOrder", 1, 50 | (200 << 8), 10, 20, 0, 16, 1, false, 10, 20},
        BandCase{"SpotBelowMinimumArea", 1, 200 | (50 << 8), 17, 20, 0, 16, 1, true, 17, 20},
        BandCase{"SpotAboveMaximumArea", 1, 30 | (255 << 8), 0, 31, 0, 32, 2, true, 0, 31},
        BandCase{"BlackArea", 4, 0, 10, 15, 0, 16, 1, true, 0, 15},
        BandCase{"BlackAreaEmptyBand", 4, 0, 4, 0, 0, 0, 0, false, 0, 0},
        BandCase{"WhiteAreaAtLimit", 5, 0, 200, 16, 0, 16, 1, false, 0, 16},
        BandCase{"WhiteAreaByteZeroOnly", 5, 0, 0x100 | 100, 31, 0, 32, 2, true, 0, 31},
        BandCase{"WhiteCount", 7, 1, 100, 1, 0, 2, 2, true, 0, 1},
        BandCase{"UnknownTypeIsAWhiteBandJudgedAsDefect", 12, 0, 200, 77, 15, 16, 1, true, 0, 77},
        BandCase{"NoDetection", 8, 0, 0, 5, 0, 0, 0, false, 0, 5}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST_F(RecongRun, BoxesAreInFramePixelsWithExclusiveCorners)
{
    Prepare();
    view->AddRegion(1, 5, kBlockRegion, 0, 100, 1000);
    Make();
    Train();
    engine->Run(1);
    ASSERT_EQ(Boxes(1, 0), 2);
    std::vector<std::vector<int>> boxes = {Box(1, 0, 1), Box(1, 0, 2)};
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes[0], (std::vector<int>{30, 30, 35, 35}));
    EXPECT_EQ(boxes[1], (std::vector<int>{60, 30, 65, 35}));
}

TEST_F(RecongRun, WhiteCountCapsAtNinetyNineBoxesButThePreviewCountsAll)
{
    cv::Mat frame(kH, kW, CV_8UC1, cv::Scalar(20));
    const cv::Rect region(10, 10, 92, 62);
    for (int i = 0; i < 150; ++i)
        frame(cv::Rect(12 + (i % 15) * 6, 12 + (i / 15) * 6, 3, 3)).setTo(255);
    for (int area : {98, 99}) {
        NewView(kW, kH);
        view->SetFrame(frame);
        view->SetTemplate(1, 0, frame);
        view->templateCount[1] = 1;
        view->AddRegion(1, 7, region, 1, 200, area);
        view->AddRegion(1, 7, region, 1, 200, area, true);
        Make();
        engine->VarTrain(1);
        engine->Run(1);
        EXPECT_EQ(Out().roiValue[1][0], 99);
        EXPECT_EQ(Boxes(1, 0), 99);
        EXPECT_EQ(Out().roiOK[1][0], area >= 99) << area;

        engine->RunTest(1, 0);
        EXPECT_EQ(Out().roiValue[1][0], 150);
        EXPECT_EQ(Boxes(1, 0), 0);
        EXPECT_EQ(Out().isTestShow, 1);
        EXPECT_EQ(view->repaints, 1);
    }
}

TEST_F(RecongRun, WhiteCountClosesWithItsOwnKernel)
{
    // Two pieces one pixel apart count as one blob after a 3 x 3 closing.
    cv::Mat frame(kH, kW, CV_8UC1, cv::Scalar(20));
    frame(cv::Rect(30, 30, 6, 6)).setTo(255);
    frame(cv::Rect(37, 30, 6, 6)).setTo(255);
    for (const auto& c : {std::pair<int, int>{1, 2}, {0, 2}, {3, 1}}) {
        NewView(kW, kH);
        view->SetFrame(frame);
        view->AddRegion(1, 7, kBlockRegion, c.first, 200, 10);
        Make();
        engine->VarTrain(1);
        engine->Run(1);
        EXPECT_EQ(Out().roiValue[1][0], c.second) << "kernel " << c.first;
    }
}

TEST_F(RecongRun, OpeningKernelOfZeroOrLessIsOnePixel)
{
    // A 2 x 2 blob survives a 1 x 1 opening but not a 3 x 3 one.
    cv::Mat frame(kH, kW, CV_8UC1, cv::Scalar(20));
    frame(cv::Rect(40, 40, 2, 2)).setTo(255);
    for (const auto& c : {std::pair<int, int>{0, 1}, {-3, 1}, {1, 1}, {3, 0}}) {
        para.minSpot = c.first;
        NewView(kW, kH);
        view->SetFrame(frame);
        view->AddRegion(1, 5, kBlockRegion, 0, 200, 1000);
        Make();
        engine->VarTrain(1);
        engine->Run(1);
        EXPECT_EQ(Boxes(1, 0), c.second) << "minSpot " << c.first;
    }
}

TEST_F(RecongRun, RunningResultStaysFailedAfterAnNgRegion)
{
    Prepare();
    view->AddRegion(1, 5, kBlockRegion, 0, 200, 0);  // NG: one white block
    view->AddRegion(1, 4, kBlockRegion, 0, 10, 0);   // NG: one dark block
    view->AddRegion(1, 5, kBlockRegion, 0, 250, 0);  // passes
    Make();
    Train();
    engine->Run(1);
    ASSERT_EQ(capture.results.size(), 3);
    EXPECT_EQ(capture.results[0].result, 0);
    EXPECT_EQ(capture.results[1].result, 0);
    EXPECT_EQ(capture.results[2].result, 0);
    EXPECT_FALSE(Out().roiOK[1][0]);
    EXPECT_FALSE(Out().roiOK[1][1]);
    EXPECT_TRUE(Out().roiOK[1][2]);
    EXPECT_FALSE(Out().cameraOK);

    // The running verdict of a pass that starts well.
    view->regions[1][0].area = 100;
    view->regions[1][1].area = 100;
    capture.results.clear();
    engine->Run(1);
    ASSERT_EQ(capture.results.size(), 3);
    for (const param_roi& r : capture.results)
        EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(Out().cameraOK);
}

struct ErrorCase
{
    const char* name;
    cv::Rect rect;
    cv::Size mask;     // size of the region mask; empty = no mask
    bool trainStep;
    int code;          // 0: judged (clipped)
};

class RecongRegionErrors : public RecongRun, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(RecongRegionErrors, EndTheRegionWithARecordAndGoOn)
{
    const ErrorCase& c = GetParam();
    cv::Mat frame(kH, kW, CV_8UC1, cv::Scalar(20));
    frame(cv::Rect(195, 145, 5, 5)).setTo(255); // a blob in the lower right corner
    frame(cv::Rect(30, 30, 5, 5)).setTo(255);
    NewView(kW, kH);
    view->camera = 0;
    view->SetFrame(frame);
    view->AddRegion(1, 5, c.rect, 0, 200, 0);
    view->Reg(1, 0).mask = c.mask.empty() ? cv::Mat() : cv::Mat(c.mask, CV_8UC1, cv::Scalar(255));
    view->AddRegion(1, 5, kBlockRegion, 0, 200, 100); // a good region after it
    Make();
    if (c.trainStep)
        engine->VarTrain(1);
    Out().roiOK[1][0] = false;
    Out().roiValue[1][0] = 1234;
    Out().ngBox[1][0][0][0] = 7;

    ASSERT_NO_THROW(engine->Run(1));
    EXPECT_FALSE(Out().cameraOK);
    if (c.code != 0) {
        ASSERT_EQ(capture.records.size(), c.trainStep ? 1 : 2);
        EXPECT_EQ(capture.records[0], QString("REG RUN ERROR = 0, 1, %1").arg(c.code));
        EXPECT_TRUE(Out().roiOK[1][0]); // set at the start of the pass, then left alone
        EXPECT_EQ(Out().roiValue[1][0], 1234);
        EXPECT_EQ(Out().ngBox[1][0][0][0], 7);
        if (c.trainStep) {
            // The next region was judged as usual.
            ASSERT_EQ(capture.results.size(), 1);
            EXPECT_EQ(capture.results[0].roiId, 1);
            EXPECT_EQ(capture.results[0].value, 16);
            EXPECT_EQ(capture.results[0].result, 0); // the step already failed
            EXPECT_TRUE(Out().roiOK[1][1]);
        }
    } else {
        // Judged on the part inside the frame: one 5 x 5 blob, area 16 > 0.
        EXPECT_TRUE(capture.records.isEmpty());
        EXPECT_EQ(Out().roiValue[1][0], 16);
        ASSERT_EQ(Boxes(1, 0), 1);
        EXPECT_EQ(Box(1, 0, 1), (std::vector<int>{195, 145, 200, 150}));
        EXPECT_FALSE(Out().roiOK[1][0]);
        ASSERT_EQ(capture.results.size(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RecongRegionErrors,
    ::testing::Values(ErrorCase{"RegionMaskEmpty", cv::Rect(10, 10, 20, 20), {}, true, -1},
                      ErrorCase{"StepNeverTrained", cv::Rect(10, 10, 20, 20), {20, 20}, false, -2},
                      ErrorCase{"RectangleEmpty", cv::Rect(10, 10, 0, 20), {20, 20}, true, -3},
                      ErrorCase{"MaskDoesNotFitRectangle", cv::Rect(10, 10, 20, 20), {10, 10}, true, -4},
                      ErrorCase{"RectangleOutsideTheFrame", cv::Rect(500, 10, 20, 20), {20, 20}, true, -3},
                      ErrorCase{"RectangleAboveTheFrame", cv::Rect(10, -40, 20, 20), {20, 20}, true, -3},
                      ErrorCase{"RectangleReachingOutIsClipped", cv::Rect(185, 135, 30, 30), {30, 30}, true, 0}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(RecongRun, DefectRegionsFollowTheMatcherAndTheSettings)
{
    const cv::Mat templ = Texture(5);
    const cv::Rect region(40, 30, 80, 60);
    cv::Mat defect = templ.clone();
    defect(cv::Rect(70, 50, 8, 8)).setTo(250);

    struct Case
    {
        const char* name;
        bool withDefect;
        int showAll, ngImage, filterSize, minArea, minWH, area;
        bool ng;
    } cases[] = {
        {"Clean", false, 0, 0, 1, 0, 0, 0, false},
        {"Defect", true, 0, 0, 1, 20, 0, 0, true},
        {"DefectBelowMinArea", true, 0, 0, 1, 100, 0, 0, false},
        {"OwnLimitWhenAllParamsShown", true, 1, 0, 1, 1000, 1, 20, true},
        {"OwnKernelWhenAllParamsShown", true, 1, 0, 1, 0, 11, 0, false},
        {"SystemKernel", true, 0, 0, 11, 0, 1, 0, false},
        {"NgImageWithoutDefect", false, 0, 1, 1, 1, 0, 0, true},
        {"NgImageWithoutDefectZeroLimit", false, 0, 1, 1, 0, 0, 0, false},
        {"NgImageWithDefect", true, 0, 1, 1, 20, 0, 0, false},
    };
    for (const Case& c : cases) {
        para.isShowAllParam = c.showAll;
        para.isNgImage = c.ngImage;
        para.filterSize = c.filterSize;
        para.minArea = c.minArea;
        NewView(kW, kH);
        view->SetTemplate(1, 0, templ);
        view->templateCount[1] = 1;
        view->SetFrame(c.withDefect ? defect : templ);
        view->AddRegion(1, 0, region, c.minWH, 45, c.area);
        Make();
        engine->VarTrain(1);
        ASSERT_TRUE(engine->grayMatch[1][0].IsValid()) << c.name;
        engine->Run(1);
        EXPECT_EQ(Out().roiOK[1][0], !c.ng) << c.name;
        ASSERT_EQ(capture.results.size(), 1);
        EXPECT_EQ(capture.results[0].preMax, c.area) << c.name;
        if (c.withDefect && c.filterSize == 1 && !(c.showAll && c.minWH > 1)) {
            EXPECT_EQ(Out().roiValue[1][0], 49) << c.name; // the 8 x 8 block
            ASSERT_EQ(Boxes(1, 0), 1);
            EXPECT_EQ(Box(1, 0, 1), (std::vector<int>{70, 50, 78, 58}));
        } else if (!c.withDefect) {
            EXPECT_EQ(Out().roiValue[1][0], 0) << c.name;
        }
    }
}

TEST_F(RecongRun, UntrainedDefectRegionFindsNothing)
{
    NewView(kW, kH);
    cv::Mat frame = Texture(5);
    view->SetFrame(frame);
    view->AddRegion(1, 0, cv::Rect(40, 30, 80, 60), 0, 45, 0);
    Make();
    engine->VarTrain(1); // no template in any slot
    EXPECT_FALSE(engine->grayMatch[1][0].IsValid());
    engine->Run(1);
    EXPECT_EQ(Out().roiValue[1][0], 0);
    EXPECT_TRUE(Out().cameraOK);
}

TEST_F(RecongRun, SimilarityScoreIsTheValue)
{
    const cv::Mat templ = Texture(8);
    const cv::Rect region(40, 30, 80, 60);
    cv::Mat changed = templ.clone();
    changed(cv::Rect(40, 30, 40, 60)).setTo(200);
    struct Case
    {
        const char* name;
        const cv::Mat* frame;
        bool trained;
        int sensitivity;
        bool ng;
    } cases[] = {
        {"Same", &templ, true, 80, false},
        {"Changed", &changed, true, 80, true},
        {"UntrainedScoresZero", &templ, false, 1, true},
        {"UntrainedWithZeroMinimum", &templ, false, 0, false},
    };
    for (const Case& c : cases) {
        NewView(kW, kH);
        view->SetTemplate(1, 0, templ);
        view->templateCount[1] = 1;
        view->SetFrame(*c.frame);
        view->AddRegion(1, 6, c.trained ? region : cv::Rect(), 0, c.sensitivity, 0);
        Make();
        engine->VarTrain(1);
        view->Reg(1, 0).rect = region;
        view->Reg(1, 0).mask = cv::Mat(region.size(), CV_8UC1, cv::Scalar(255));
        engine->Run(1);
        ASSERT_EQ(capture.results.size(), 1) << c.name;
        const param_roi& rec = capture.results[0];
        EXPECT_EQ(rec.preMin, c.sensitivity);
        EXPECT_EQ(rec.preMax, -1);
        EXPECT_EQ(rec.value, Out().roiValue[1][0]);
        EXPECT_EQ(Out().roiOK[1][0], !c.ng) << c.name << " score " << rec.value;
        if (!c.trained)
            EXPECT_EQ(rec.value, 0);
        else if (c.frame == &templ)
            EXPECT_GE(rec.value, 90);
    }
}

// The panel's preview of a similarity region scores it on the template shown:
// a template the matcher knows scores high, also for a region drawn since the
// training; a changed picture scores low.
TEST_F(RecongRun, PreviewScoresASimilarityRegionOnTheTemplateShown)
{
    const cv::Mat templ = Texture(8);
    const cv::Rect region(40, 30, 80, 60);
    cv::Mat changed = templ.clone();
    changed(cv::Rect(40, 30, 40, 60)).setTo(200);
    struct Case
    {
        const char* name;
        bool trained;   // the region was there when the step was trained
        int shown;      // template slot shown: 0 the trained picture, 1 the changed one
        bool high;
    } cases[] = {
        {"TrainedOnItsOwnTemplate", true, 0, true},
        {"DrawnSinceTheTraining", false, 0, true},
        {"ChangedPicture", true, 1, false},
    };
    for (const Case& c : cases) {
        NewView(kW, kH);
        view->SetTemplate(1, 0, templ);
        view->SetTemplate(1, 1, changed);
        view->templateCount[1] = 1;
        view->templateShown = c.shown;
        if (c.trained)
            view->AddRegion(1, 6, region, 0, 80, 0);
        view->AddRegion(1, 6, region, 0, 80, 0, true);
        Make();
        engine->VarTrain(1);
        Out().roiValue[1][0] = -1;
        engine->RunTest(1, 0);
        EXPECT_EQ(Out().isTestShow, 1) << c.name;
        if (c.high)
            EXPECT_GE(Out().roiValue[1][0], 90) << c.name;
        else
            EXPECT_LT(Out().roiValue[1][0], 50) << c.name;
    }
}

TEST_F(RecongRun, BrightnessMatchingScalesTheFrameToTheTemplate)
{
    // Frames that differ from the template by a factor of 2 or 4 exactly.
    cv::Mat base;
    Texture(3).convertTo(base, CV_8U, 0.25);
    const cv::Mat templ = base * 4;
    const cv::Mat half = base * 2;
    const auto measure = [&](const cv::Mat& frame, bool match, bool trained) {
        para.isMatchBright = match ? 1 : 0;
        NewView(kW, kH);
        view->SetTemplate(1, 0, templ);
        view->templateCount[1] = 1;
        view->SetFrame(frame);
        view->AddRegion(1, 5, cv::Rect(0, 0, kW, kH), 0, 120, 100000);
        if (trained)
            view->AddRegion(1, 0, cv::Rect(10, 10, 20, 20), 0, 45, 100000);
        Make();
        engine->VarTrain(1);
        engine->Run(1);
        return Out().roiValue[1][0];
    };
    const int reference = measure(templ, false, true);
    ASSERT_GT(reference, 1000);
    EXPECT_EQ(measure(base, true, true), reference);
    EXPECT_EQ(measure(half, true, true), reference);
    EXPECT_EQ(measure(templ, true, true), reference);
    EXPECT_EQ(measure(half, false, true), 0);
    // A step that never trained a template is judged as the frame comes.
    EXPECT_EQ(measure(half, true, false), 0);
    EXPECT_EQ(measure(templ, true, false), reference);
}

TEST_F(RecongRun, BrightnessMatchingLeavesAnUnchangedBrighterPartClean)
{
    // The same part 30 % brighter: beyond what the defect region absorbs by
    // itself; "Match template brightness" brings it back. A dark foreign
    // object on it stays found and moves nothing else.
    cv::Mat templ;
    Texture(4).convertTo(templ, CV_8U, 0.7, 20);
    cv::Mat brighter;
    templ.convertTo(brighter, CV_8U, 1.3);
    cv::Mat soiled = brighter.clone();
    soiled(cv::Rect(60, 40, 40, 30)).setTo(5);
    const auto run = [&](const cv::Mat& frame, bool match) {
        para.isMatchBright = match ? 1 : 0;
        NewView(kW, kH);
        view->SetTemplate(1, 0, templ);
        view->templateCount[1] = 1;
        view->SetFrame(frame);
        view->AddRegion(1, 0, cv::Rect(0, 0, kW, kH), 0, 45, 100000);
        Make();
        engine->VarTrain(1);
        engine->Run(1);
        return cv::Mat(view->failMask.clone());
    };
    EXPECT_GT(cv::countNonZero(run(brighter, false)), 0);
    EXPECT_EQ(cv::countNonZero(run(brighter, true)), 0);
    const cv::Mat found = run(soiled, true);
    EXPECT_GT(cv::countNonZero(found(cv::Rect(60, 40, 40, 30))), 0);
    EXPECT_EQ(cv::countNonZero(found) - cv::countNonZero(found(cv::Rect(56, 36, 48, 38))), 0);
}

TEST_F(RecongRun, PreviewMeasuresTheEditingCopyOnTheTemplateShown)
{
    Prepare();
    view->SetTemplate(1, 2, BlockFrame());
    view->templ[1][2](cv::Rect(45, 30, 5, 5)).setTo(230); // the dark block turns white
    view->templateShown = 2;
    view->AddRegion(1, 5, kBlockRegion, 0, 200, 0);                  // live block: not used
    view->AddRegion(1, 5, kBlockRegion, 0, 200, 0, true);
    view->AddRegion(1, 0, kBlockRegion, 0, 200, 0, true);            // defect: no preview
    view->AddRegion(1, 9, kBlockRegion, 0, 200, 0, true);            // temperature: nothing measured
    Make();
    Train();
    view->failMask.setTo(9);
    engine->RunTest(1, 0);
    EXPECT_EQ(Out().roiValue[1][0], 32);
    EXPECT_EQ(cv::countNonZero(view->failMask), 50);
    EXPECT_EQ(Out().isTestShow, 1);
    EXPECT_TRUE(capture.results.isEmpty());

    Out().isTestShow = 0;
    Out().roiValue[1][1] = 5;
    engine->RunTest(1, 1);
    EXPECT_EQ(Out().roiValue[1][1], 0);
    EXPECT_EQ(Out().isTestShow, 0); // repaint only
    EXPECT_EQ(cv::countNonZero(view->failMask), 0);

    engine->RunTest(1, 2);
    EXPECT_EQ(Out().isTestShow, 1);
    EXPECT_EQ(Out().roiValue[1][2], 0);

    const int before = view->repaints;
    engine->RunTest(1, 3);  // not a region of the editing copy
    engine->RunTest(1, -1);
    engine->RunTest(1, 50);
    EXPECT_EQ(view->repaints, before + 3);
}

struct TempCase
{
    const char* name;
    int reading;       // hundredths of a degree
    int minWH;         // byte 1: compensation
    int sensitivity;   // low alarm
    int area;          // byte 0: high alarm
    bool thermal;
    int value;
    bool ng;
};

class RecongTemperature : public RecongRun, public ::testing::WithParamInterface<TempCase>
{
};

TEST_P(RecongTemperature, JudgesTheCompensatedReading)
{
    const TempCase& c = GetParam();
    Prepare();
    view->camera = 2;
    view->thermal = c.thermal;
    view->simulate = false;
    view->AddRegion(1, 5, kBlockRegion, 0, 250, 0);
    view->AddRegion(1, 5, kBlockRegion, 0, 250, 0);
    view->AddRegion(1, 9, kBlockRegion, c.minWH, c.sensitivity, c.area);
    view->temperatures[{1, 2}] = c.reading;
    Make();
    Train();
    Out().ngBox[1][2][0][0] = 3;
    engine->Run(1);

    EXPECT_EQ(Out().roiValue[1][2], c.value);
    EXPECT_EQ(Out().roiOK[1][2], !c.ng);
    EXPECT_EQ(Out().ngBox[1][2][0][0], 3); // the box list is left as it was
    ASSERT_EQ(capture.results.size(), 3);
    const param_roi& rec = capture.results[2];
    EXPECT_EQ(rec.roiType, 9);
    EXPECT_EQ(rec.value, c.value);
    EXPECT_EQ(rec.preMin, c.sensitivity);
    EXPECT_EQ(rec.preMax, c.area);
    if (c.thermal) {
        ASSERT_EQ(capture.points.size(), 1);
        EXPECT_EQ(capture.points[0].camera, 2);
        EXPECT_EQ(capture.points[0].key, "D1_T2");
        EXPECT_DOUBLE_EQ(capture.points[0].point.y(), c.value / 100.0);
        ASSERT_EQ(capture.rows.size(), 1);
        EXPECT_EQ(capture.rows[0].camera, 2);
        EXPECT_EQ(capture.rows[0].step, 1);
        EXPECT_EQ(capture.rows[0].regions, QVector<int>{2});
        EXPECT_EQ(capture.rows[0].times, QVector<long>{long(capture.points[0].point.x())});
        EXPECT_EQ(capture.rows[0].degrees, QVector<double>{c.value / 100.0});
    } else {
        EXPECT_TRUE(capture.points.isEmpty());
        EXPECT_TRUE(capture.rows.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RecongTemperature,
    ::testing::Values(TempCase{"CompensatedBelowLowAlarm", 2345, 0xFE << 8, 22, 80, true, 2145, true},
                      TempCase{"CompensatedWithinLimits", 2345, 0xFE << 8, 21, 80, true, 2145, false},
                      TempCase{"PositiveCompensation", 2345, (100 << 8) | 95, 0, 123, true, 12345, false},
                      TempCase{"HighLimitIsByteZero", 8150, 0, 0, 0x1E50, true, 8150, true},
                      TempCase{"AtHighLimit", 8099, 0, 0, 0x1E50, true, 8099, false},
                      TempCase{"NegativeReadingTruncatesTowardZero", -150, 0, -1, 10, true, -150, false},
                      TempCase{"NotAThermalCamera", 2345, 0, 0, 80, false, 2345, false}),
    [](const ::testing::TestParamInfo<TempCase>& info) { return std::string(info.param.name); });

TEST(RecongTemperatureByte, SignedDecoding)
{
    const int table[][2] = {{0, 0}, {100, 100}, {101, -155}, {0xFE, -2}, {0xFF, -1}, {0x19C, -100}};
    for (const auto& t : table)
        EXPECT_EQ(CammerRecong::SignedTemperatureByte(t[0]), t[1]) << t[0];
}
