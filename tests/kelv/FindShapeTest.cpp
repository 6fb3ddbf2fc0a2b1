#include "platform/kelv/FindShape.h"

#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tools/fixtures/Scenes.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
const cv::Point kOrigin(700, 1000); // where the frame window starts in the canvas
const cv::Size kCanvas(kW + 1400, kH + 2000);
const cv::Point2f kPartCentre(1150, 650); // in the template frame
const cv::Size kPartSize(760, 420);

const scenes::Stage& TheScene()
{
    static const scenes::Stage scene =
        scenes::MakeStage(kCanvas, kOrigin, cv::Size(kW, kH), kPartCentre, kPartSize, 7, 11, 3, 3.0);
    return scene;
}

// The positioning model as the engine builds it: a rectangle of the template,
// its mask, the rectangle's middle as reference point.
struct ModelSetup
{
    cv::Rect rect;
    int range;
    int leastMatch;
};

ModelSetup DefaultModel(int range)
{
    return {cv::Rect(kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4), range, 5};
}

ModelSetup PartModel(int range)
{
    return {cv::Rect(int(kPartCentre.x) - 420, int(kPartCentre.y) - 250, 840, 500), range, 5};
}

bool Build(FindShape& shape, const ModelSetup& s)
{
    const cv::Mat model = TheScene().templ(s.rect);
    const cv::Mat mask(s.rect.size(), CV_8UC1, cv::Scalar(255));
    return shape.CreateShape(model, 0.0, 0, s.range, s.rect.x + s.rect.width / 2, s.rect.y + s.rect.height / 2,
                             false, 255, mask, s.leastMatch, 0);
}

cv::Rect SearchWindow(const cv::Rect& r, int offset)
{
    return cv::Rect(r.x - offset, r.y - offset, r.width + 2 * offset, r.height + 2 * offset) & cv::Rect(0, 0, kW, kH);
}

struct PoseCase
{
    const char* name;
    bool partModel;
    int range;
    cv::Point2d shift; // of the part in the frame
    double turn;       // of the part about the model's reference point, degrees
    int offset;        // search margin around the model rectangle
};

class FindShapePoses : public ::testing::TestWithParam<PoseCase>
{
};

TEST_P(FindShapePoses, ReportsTheShiftAndTurnThatUndoTheMove)
{
    const PoseCase& c = GetParam();
    const ModelSetup setup = c.partModel ? PartModel(c.range) : DefaultModel(c.range);
    FindShape shape;
    ASSERT_TRUE(Build(shape, setup));
    ASSERT_TRUE(shape.IsValid());

    const cv::Point2d centre(setup.rect.x + setup.rect.width / 2, setup.rect.y + setup.rect.height / 2);
    cv::RNG rng(uint64_t(std::abs(c.shift.x * 1000 + c.shift.y + c.turn * 7)) + 1);
    const cv::Mat frame = scenes::Noisy(
        scenes::Pose(TheScene().canvas, kOrigin, cv::Size(kW, kH), centre, c.turn, c.shift), 3.0, rng);

    const cv::Rect window = SearchWindow(setup.rect, c.offset);
    cv::Mat search = frame(window).clone();
    int x = 0, y = 0;
    double score = 0, angle = 0;
    ASSERT_TRUE(shape.Find(search, 0, &x, &y, &score, &angle)) << "score " << score;
    EXPECT_NEAR(x - window.x, -c.shift.x, 1.0) << "score " << score;
    EXPECT_NEAR(y - window.y, -c.shift.y, 1.0) << "score " << score;
    EXPECT_NEAR(angle, -c.turn, 0.5) << "score " << score;
}

INSTANTIATE_TEST_SUITE_P(
    Kelv, FindShapePoses,
    ::testing::Values(
        PoseCase{"Unmoved", false, 0, {0, 0}, 0, 8000},
        PoseCase{"ShiftedOnly", false, 0, {137, -58}, 0, 8000},
        PoseCase{"ShiftedUpLeft", false, 0, {-200, -200}, 0, 8000},
        PoseCase{"ShiftedPartlyOut", false, 0, {200, 150}, 0, 8000},
        PoseCase{"ShiftedDown", false, 0, {-3, 199}, 0, 8000},
        PoseCase{"SmallWindow", false, 0, {-41, 23}, 0, 60},
        PoseCase{"Turn10", false, 10, {0, 0}, 10, 8000},
        PoseCase{"TurnBack", false, 10, {-150, 80}, -7.3, 8000},
        PoseCase{"TurnAndShiftOut", false, 10, {200, -120}, 4.6, 8000},
        PoseCase{"TurnEdgeOfRange", false, 10, {-60, -190}, -10, 8000},
        PoseCase{"Turn90", true, 90, {0, 0}, 90, 8000},
        PoseCase{"TurnMinus63", true, 90, {-200, 30}, -63.5, 8000},
        PoseCase{"Turn31", true, 90, {120, -80}, 31.2, 8000},
        PoseCase{"TurnMinus88InWindow", true, 90, {180, 0}, -88, 400},
        PoseCase{"HalfTurn", true, 180, {-50, 40}, 175, 8000},
        PoseCase{"HalfTurnOtherWay", true, 180, {10, 10}, -179.5, 8000}),
    [](const ::testing::TestParamInfo<PoseCase>& p) { return std::string(p.param.name); });

TEST(FindShape, FrameWithoutThePartIsNotFound)
{
    for (const ModelSetup& setup : {DefaultModel(0), DefaultModel(10), PartModel(90)}) {
        FindShape shape;
        ASSERT_TRUE(Build(shape, setup));
        cv::RNG rng(5);
        cv::Mat frame = scenes::Noisy(TheScene().empty(cv::Rect(kOrigin, cv::Size(kW, kH))), 3.0, rng);
        int x = 12345, y = 12345;
        double score = -1, angle = 12345;
        EXPECT_FALSE(shape.Find(frame, 0, &x, &y, &score, &angle)) << "range " << setup.range;
        EXPECT_LT(score, 30.0);
        EXPECT_EQ(x, 12345);
        EXPECT_EQ(angle, 12345);
    }
}

TEST(FindShape, LeastMatchDecidesWhetherAPartlyVisiblePartCounts)
{
    // Shifted so far that only a part of the part stays in view.
    cv::RNG rng(9);
    const cv::Mat frame = scenes::Noisy(
        scenes::Pose(TheScene().canvas, kOrigin, cv::Size(kW, kH), {1200, 675}, 0, {500, 300}), 3.0, rng);
    FindShape shape;
    ASSERT_TRUE(Build(shape, DefaultModel(0)));
    cv::Mat search = frame.clone();
    double score = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(shape.Find(search, 0, &x, &y, &score, nullptr)) << score;
    EXPECT_NEAR(x, -500, 1);
    EXPECT_NEAR(y, -300, 1);
    EXPECT_LT(score, 80.0);
    EXPECT_FALSE(shape.Find(search, 90, &x, &y, &score, nullptr)); // stricter for this call only
    EXPECT_TRUE(shape.Find(search, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST(FindShape, PolarityMattersUnlessIgnored)
{
    // The same part lit from the other side: every edge is inverted.
    const ModelSetup setup = PartModel(0);
    cv::RNG rng(12);
    const cv::Mat frame = scenes::Noisy(
        scenes::Pose(TheScene().canvas, kOrigin, cv::Size(kW, kH), {1150, 650}, 0, {-25, 31}), 3.0, rng);
    cv::Mat inverted = 255 - frame;
    for (bool ignore : {false, true}) {
        FindShape shape;
        ASSERT_TRUE(shape.CreateShape(TheScene().templ(setup.rect), 0.0, 0, 0, 1150, 650, ignore, 255, cv::Mat(), 50,
                                      0));
        int x = 0, y = 0;
        EXPECT_EQ(shape.Find(inverted, 0, &x, &y, nullptr, nullptr), ignore);
        if (ignore) {
            EXPECT_NEAR(x, 25, 1);
            EXPECT_NEAR(y, -31, 1);
        }
    }
}

TEST(FindShape, UnusableInputIsRefusedWithoutThrowing)
{
    FindShape shape;
    EXPECT_FALSE(shape.IsValid());
    cv::Mat frame(100, 100, CV_8UC1, cv::Scalar(0));
    int x = 0, y = 0;
    double d = 0, r = 0;
    EXPECT_FALSE(shape.Find(frame, 0, &x, &y, &d, &r)); // untrained

    const cv::Mat flat(200, 300, CV_8UC1, cv::Scalar(90));
    EXPECT_FALSE(shape.CreateShape(flat, 0.0, 0, 0, 150, 100, false, 255, cv::Mat(), 5, 0)); // no edges
    EXPECT_FALSE(shape.CreateShape(cv::Mat(), 0.0, 0, 0, 0, 0, false, 255, cv::Mat(), 5, 0));
    EXPECT_FALSE(shape.CreateShape(cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), 0.0, 0, 0, 0, 0, false, 255, cv::Mat(), 5, 0));
    const cv::Mat model = TheScene().templ(cv::Rect(700, 400, 400, 300));
    EXPECT_FALSE(shape.CreateShape(model, 0.0, 0, 0, 0, 0, false, 255, cv::Mat(10, 10, CV_8UC1), 5, 0)); // mask size
    cv::Mat colour;
    cv::cvtColor(model, colour, cv::COLOR_GRAY2BGR);
    EXPECT_FALSE(shape.CreateShape(colour, 0.0, 0, 0, 0, 0, false, 255, cv::Mat(), 5, 0));
    EXPECT_FALSE(shape.IsValid());

    // A mask that selects nothing leaves nothing to find.
    EXPECT_FALSE(shape.CreateShape(model, 0.0, 0, 0, 0, 0, false, 255, cv::Mat(model.size(), CV_8UC1, cv::Scalar(0)), 5, 0));

    ASSERT_TRUE(shape.CreateShape(model, 0.0, 0, 0, 900, 550, false, 255, cv::Mat(), 5, 0));
    EXPECT_TRUE(shape.IsValid());
    cv::Mat tiny(2, 2, CV_8UC1, cv::Scalar(0));
    EXPECT_FALSE(shape.Find(tiny, 0, &x, &y, &d, &r));
    cv::Mat empty;
    EXPECT_FALSE(shape.Find(empty, 0, &x, &y, &d, &r));
    cv::Mat colourFrame(300, 300, CV_8UC3, cv::Scalar(0, 0, 0));
    EXPECT_FALSE(shape.Find(colourFrame, 0, &x, &y, &d, &r));
    // A search picture smaller than the model still works on what it shows.
    cv::Mat part = TheScene().templ(cv::Rect(750, 420, 300, 200)).clone();
    EXPECT_NO_THROW(shape.Find(part, 0, &x, &y, &d, &r));

    shape.Clear();
    EXPECT_FALSE(shape.IsValid());
    EXPECT_LE(sizeof(FindShape), sizeof(void*));
}

TEST(FindShape, MaskedOutPartsOfTheModelDoNotCount)
{
    // The model rectangle holds the part and, beside it, a mark that moves on
    // its own; with the mark masked out the part alone decides the position.
    cv::Mat templ = TheScene().templ.clone();
    const cv::Rect rect(600, 350, 1200, 620);
    cv::Mat mask(rect.size(), CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(1000, 0, 200, 620)).setTo(0); // the strip x 1600 ... 1800 of the frame
    cv::rectangle(templ, cv::Rect(1640, 500, 120, 260), cv::Scalar(230), cv::FILLED);
    FindShape shape;
    ASSERT_TRUE(shape.CreateShape(templ(rect), 0.0, 0, 0, rect.x + rect.width / 2, rect.y + rect.height / 2, false,
                                  255, mask, 50, 0));
    cv::RNG rng(2);
    cv::Mat frame = scenes::Noisy(
        scenes::Pose(TheScene().canvas, kOrigin, cv::Size(kW, kH), {1200, 660}, 0, {-35, 12}), 3.0, rng);
    cv::rectangle(frame, cv::Rect(1540, 640, 120, 260), cv::Scalar(230), cv::FILLED); // the mark elsewhere
    int x = 0, y = 0;
    ASSERT_TRUE(shape.Find(frame, 0, &x, &y, nullptr, nullptr));
    EXPECT_NEAR(x, 35, 1);
    EXPECT_NEAR(y, -12, 1);
}

} // namespace
