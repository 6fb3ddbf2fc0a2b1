// Positioning: the model of a step (CreateShape) and the alignment of the
// corrected frame into the detection frame (ShapeMatch).

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"
#include "tools/fixtures/Scenes.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
const cv::Point kOrigin(300, 300);              // frame window in the canvas
const cv::Size kCanvas(kW + 600, kH + 600);
const cv::Point2f kPart(400, 300);              // part centre in the template frame
const cv::Size kPartSize(300, 180);

const scenes::Stage& TheScene()
{
    static const scenes::Stage scene =
        scenes::MakeStage(kCanvas, kOrigin, cv::Size(kW, kH), kPart, kPartSize, 21, 5, 1, 2.0);
    return scene;
}

// The frame of the part turned by angle about centre and shifted.
cv::Mat Moved(cv::Point2d shift, double angle, cv::Point2d centre)
{
    cv::RNG rng(uint64_t(shift.x * 31 + shift.y * 7 + angle * 101 + 1000));
    return scenes::Noisy(scenes::Pose(TheScene().canvas, kOrigin, cv::Size(kW, kH), centre, angle, shift), 2.0, rng);
}

// Mean absolute grey difference over the part.
double PartError(const cv::Mat& a, const cv::Mat& b)
{
    const cv::Rect part(int(kPart.x) - 130, int(kPart.y) - 70, 260, 140);
    cv::Mat d;
    cv::absdiff(a(part), b(part), d);
    return cv::mean(d)[0];
}

class Positioning : public RecongFixture
{
protected:
    void Prepare()
    {
        para.motionCorrect = 0;
        para.angle = 0;
        NewView(kW, kH);
        view->SetTemplate(0, 0, TheScene().templ);
        view->templateCount[0] = 1;
    }
};

} // namespace

TEST_F(Positioning, WithoutARegionTheModelIsTheLowerRightBlock)
{
    struct Case
    {
        int offset;
        cv::Rect search;
    } cases[] = {
        {8000, cv::Rect(0, 0, kW, kH)},
        {10, cv::Rect(150, 110, 490, 370)},
        {1, cv::Rect(159, 119, 481, 361)},
    };
    for (const Case& c : cases) {
        para.offset = c.offset;
        Prepare();
        Make();
        engine->CreateShape(0);
        EXPECT_TRUE(engine->shapeModel[0].IsValid());
        EXPECT_EQ(engine->shapeCenterX[0], 160 + 480 / 2);
        EXPECT_EQ(engine->shapeCenterY[0], 120 + 360 / 2);
        EXPECT_EQ(engine->searchRect[0], c.search) << c.offset;
    }
}

TEST_F(Positioning, TheFirstPositioningRegionIsUsed)
{
    para.offset = 20;
    Prepare();
    view->AddRegion(0, 0, cv::Rect(100, 100, 50, 50));
    view->AddRegion(0, 3, cv::Rect(250, 210, 300, 180), 60);
    view->AddRegion(0, 3, cv::Rect(10, 10, 100, 100), 5);
    Make();
    engine->CreateShape(0);
    EXPECT_TRUE(engine->shapeModel[0].IsValid());
    EXPECT_EQ(engine->shapeCenterX[0], 400);
    EXPECT_EQ(engine->shapeCenterY[0], 300);
    EXPECT_EQ(engine->searchRect[0], cv::Rect(230, 190, 340, 220));

    // An empty first rectangle falls back to the default block.
    view->Reg(0, 1).rect = cv::Rect(250, 210, 0, 180);
    engine->CreateShape(0);
    EXPECT_EQ(engine->shapeCenterX[0], 400);
    EXPECT_EQ(engine->searchRect[0], cv::Rect(140, 100, 500, 380));
}

struct PoseCase
{
    const char* name;
    int angleSetting;   // 0: shift only, 1..180: rotation range
    cv::Point2d shift;
    double turn;
};

class PositioningPoses : public Positioning, public ::testing::WithParamInterface<PoseCase>
{
};

TEST_P(PositioningPoses, BringsThePartBackToTheTemplate)
{
    const PoseCase& c = GetParam();
    Prepare();
    para.angle = c.angleSetting;
    view->AddRegion(0, 3, cv::Rect(230, 190, 340, 220), 50);
    Make();
    engine->CreateShape(0);
    ASSERT_TRUE(engine->shapeModel[0].IsValid());

    const cv::Mat frame = Moved(c.shift, c.turn, {400, 300});
    frame.copyTo(view->align);
    view->check.setTo(0);
    engine->ShapeMatch(0);
    const double before = PartError(frame, TheScene().templ);
    const double after = PartError(view->check, TheScene().templ);
    EXPECT_GT(before, 10.0);
    EXPECT_LT(after, 4.0) << "before " << before;
}

INSTANTIATE_TEST_SUITE_P(Engine, PositioningPoses,
                         ::testing::Values(PoseCase{"ShiftOnly", 0, {37, -22}, 0},
                                           PoseCase{"ShiftOnlyFar", 0, {-100, 60}, 0},
                                           PoseCase{"ShiftAndTurn", 90, {25, 18}, 12},
                                           PoseCase{"TurnOnly", 90, {0, 0}, -30}),
                         [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

TEST_F(Positioning, FrameIsCopiedWhenPositioningCannotRun)
{
    Prepare();
    Make();
    engine->CreateShape(0);
    ASSERT_TRUE(engine->shapeModel[0].IsValid());
    const cv::Mat moved = Moved({20, 10}, 0, {400, 300});

    // Part not in view.
    TheScene().empty(cv::Rect(kOrigin, cv::Size(kW, kH))).copyTo(view->align);
    view->check.setTo(1);
    engine->ShapeMatch(0);
    EXPECT_EQ(cv::norm(view->check, view->align, cv::NORM_INF), 0);

    // Positioning switched off: the earlier model is kept but not used.
    para.motionCorrect = -1;
    engine->CreateShape(0);
    EXPECT_TRUE(engine->shapeModel[0].IsValid());
    moved.copyTo(view->align);
    view->check.setTo(1);
    engine->ShapeMatch(0);
    EXPECT_EQ(cv::norm(view->check, view->align, cv::NORM_INF), 0);

    // A step without a model.
    para.motionCorrect = 0;
    view->check.setTo(1);
    engine->ShapeMatch(5);
    EXPECT_EQ(cv::norm(view->check, view->align, cv::NORM_INF), 0);
}
