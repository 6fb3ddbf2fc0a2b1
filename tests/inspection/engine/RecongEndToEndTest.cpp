// A whole inspection pass on generated frames: the part of the template seen
// moved by up to 100 pixels and turned by a few degrees, with and without
// planted defects; angle correction and positioning on.

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"
#include "tools/fixtures/Scenes.h"

namespace {

constexpr int kW = 800;
constexpr int kH = 600;
const cv::Point kOrigin(400, 400);
const cv::Size kCanvas(kW + 800, kH + 800);
const cv::Point2f kPart(400, 300);   // part centre in the template frame
const cv::Size kPartSize(440, 280);  // x 180 .. 620, y 160 .. 440

enum Region
{
    kPositionRegion,
    kDefectA,
    kSpotRegion,
    kWhiteRegion,
    kSimilarRegion,
    kBlackRegion,
    kDefectB,
    kRegions
};

// 120 x 110 cells on the part, three by two.
cv::Rect Cell(int i)
{
    return cv::Rect(215 + (i % 3) * 130, 185 + (i / 3) * 120, 120, 110);
}

const cv::Mat& Canvas()
{
    static const cv::Mat canvas = [] {
        cv::Mat c = scenes::Background(kCanvas, 77);
        scenes::DrawPart(c, kPart + cv::Point2f(kOrigin), kPartSize, 19);
        return c;
    }();
    return canvas;
}

cv::Mat Shot(const cv::Mat& canvas, cv::Point2d shift, double turn, uint64_t seed)
{
    cv::RNG rng(seed);
    return scenes::Noisy(scenes::Pose(canvas, kOrigin, cv::Size(kW, kH), kPart, turn, shift), 2.0, rng);
}

// A defect drawn on the part (template-frame coordinates) inside region r.
cv::Mat WithDefect(int r)
{
    cv::Mat c = Canvas().clone();
    const cv::Rect cell = Cell(r - 1);
    const cv::Point at = cv::Point(cell.x + cell.width / 2 + 17, cell.y + cell.height / 2 - 13) + kOrigin;
    switch (r) {
    case kDefectA:
        cv::circle(c, at, 6, cv::Scalar(245), cv::FILLED);
        break;
    case kDefectB:
        cv::circle(c, at, 6, cv::Scalar(15), cv::FILLED);
        break;
    case kSpotRegion:
    case kBlackRegion:
        cv::circle(c, at, 6, cv::Scalar(5), cv::FILLED);
        break;
    case kWhiteRegion:
        cv::circle(c, at, 6, cv::Scalar(252), cv::FILLED);
        break;
    case kSimilarRegion:
        cv::rectangle(c, cv::Rect(at.x - 25, at.y - 20, 50, 45), cv::Scalar(235), cv::FILLED);
        break;
    }
    return c;
}

struct Pose
{
    cv::Point2d shift;
    double turn;
};

const Pose kPoses[] = {
    {{0, 0}, 0}, {{100, 0}, 0}, {{-60, 80}, 2}, {{40, -100}, -3}, {{-100, -50}, 1.5}, {{70, 60}, -2.5}, {{0, 100}, 3},
};

class RecongEndToEnd : public RecongFixture
{
protected:
    void SetUp() override
    {
        RecongFixture::SetUp();
        para.stepEnable[1] = 1;
        para.motionCorrect = 0;
        para.angle = 10;
        para.offset = 8000;
        para.isAngleCorrect = 1;
        para.filterSize = 3;
        para.minArea = 20;
        para.minSpot = 3;

        NewView(kW, kH);
        view->SetTemplate(1, 0, Shot(Canvas(), {0, 0}, 0, 1));
        view->SetTemplate(1, 1, Shot(Canvas(), {0, 0}, 0, 2));
        view->templateCount[1] = 2;
        view->AddRegion(1, 3, cv::Rect(170, 150, 460, 300), 50);
        view->AddRegion(1, 0, Cell(0), 0, 45, 0);
        view->AddRegion(1, 1, Cell(1), 0 | (25 << 8), 0, 10);
        view->AddRegion(1, 5, Cell(2), 0, 235, 10);
        view->AddRegion(1, 6, Cell(3), 0, 60, 0);
        view->AddRegion(1, 4, Cell(4), 0, 20, 10);
        view->AddRegion(1, 0, Cell(5), 0, 45, 0);
        Make();   // trains step 1
    }

    // One pass; the regions that failed.
    std::vector<int> Inspect(const cv::Mat& frame)
    {
        frame.copyTo(view->grab);
        EXPECT_TRUE(engine->HomoTransShape(1));
        engine->ShapeMatch(1);
        engine->Run(1);
        std::vector<int> failed;
        for (int r = 0; r < kRegions; ++r)
            if (!Out().roiOK[1][r])
                failed.push_back(r);
        EXPECT_EQ(Out().cameraOK, failed.empty());
        return failed;
    }
};

} // namespace

TEST_F(RecongEndToEnd, CleanPartsPassAndEveryDefectFailsItsRegion)
{
    ASSERT_TRUE(engine->shapeModel[1].IsValid());
    for (int r = kDefectA; r < kRegions; ++r)
        ASSERT_TRUE(r == kSpotRegion || r == kWhiteRegion || r == kBlackRegion || engine->grayMatch[1][r].IsValid()
                    || engine->surf[1][r].IsValid())
            << r;

    uint64_t seed = 100;
    for (const Pose& p : kPoses) {
        const std::vector<int> clean = Inspect(Shot(Canvas(), p.shift, p.turn, seed++));
        EXPECT_TRUE(clean.empty()) << "clean frame " << p.shift << " " << p.turn << ": region " << clean.front()
                                   << " value " << Out().roiValue[1][clean.front()];
    }
    int i = 0;
    for (int r = kDefectA; r < kRegions; ++r) {
        for (int k = 0; k < 2; ++k, ++i) {
            const Pose& p = kPoses[size_t(i) % (sizeof(kPoses) / sizeof(kPoses[0]))];
            const std::vector<int> failed = Inspect(Shot(WithDefect(r), p.shift, p.turn, seed++));
            EXPECT_EQ(failed, std::vector<int>{r}) << "defect in region " << r << " at " << p.shift << " " << p.turn;
        }
    }
}
