#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "tools/fixtures/Scenes.h"
#include "platform/kelv/FineAlign.h"

namespace {

// A picture and the window of it that the camera's region shows.
struct Scene
{
    cv::Mat picture;
    cv::Rect window;
};

// A generated part filling most of a larger picture.
Scene GeneratedPart()
{
    return {scenes::PartPicture(cv::Size(1040, 740), 21), cv::Rect(328, 226, 384, 288)};
}

// A small moulding drawn by hand: a block with sharp edges (its whole step
// within a pixel), and a disc and a line with soft ones (drawn at 8 x,
// averaged down, blurred a little) on flat ground.
Scene Moulding()
{
    constexpr int kScale = 8;
    cv::Mat big(136 * kScale, 176 * kScale, CV_8UC1, cv::Scalar(60));
    const auto at = [](double x, double y) { return cv::Point(cvRound(x * kScale * 16), cvRound(y * kScale * 16)); };
    cv::circle(big, at(123, 48), 18 * kScale * 16, cv::Scalar(175), cv::FILLED, cv::LINE_AA, 4);
    cv::line(big, at(28, 108), at(148, 104), cv::Scalar(150), 4 * kScale, cv::LINE_AA, 4);
    cv::Mat picture;
    cv::resize(big, picture, cv::Size(176, 136), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(picture, picture, cv::Size(0, 0), 0.6);
    picture(cv::Rect(28, 28, 50, 50)).setTo(170);
    return {picture, cv::Rect(12, 12, 152, 112)};
}

struct Pose
{
    Scene (*scene)();
    cv::Point2d shift;
    double turn;       // degrees about the window's centre
    double tolerance;  // pixels at every corner
};

} // namespace

// A frame of a part turned by up to 0.3 degrees about its centre and shifted
// (up to a camera's shake): the motion is measured at every corner of the
// region to the pose's tolerance (a turn held back shows 0.7-1 px at the
// corners, a shift stopped a pixel short a whole pixel).
TEST(FineAlign, TurnedAndShiftedFrameIsMeasuredAtItsCorners)
{
    const Pose poses[] = {
        {GeneratedPart, {1.3, -0.8}, 0.3, 0.4},  {GeneratedPart, {-0.6, 1.7}, -0.3, 0.4},
        {GeneratedPart, {0.4, 0.2}, 0.2, 0.4},   {GeneratedPart, {-1.5, -1.1}, -0.15, 0.4},
        {Moulding, {2, 0}, 0, 0.1},              {Moulding, {3, 0}, 0, 0.1},
        {Moulding, {-3, 0}, 0, 0.1},             {Moulding, {0, -3}, 0, 0.1},
        {Moulding, {3, 2}, 0, 0.1},              {Moulding, {4, 0}, 0, 0.1},
        {Moulding, {-5, 0}, 0, 0.1},             {Moulding, {7, 0}, 0, 0.1},
        {Moulding, {0, 10}, 0, 0.1},
    };
    for (const Pose& pose : poses) {
        const Scene scene = pose.scene();
        const cv::Rect window = scene.window;
        const cv::Size size = window.size();
        cv::RNG rng(7);
        const cv::Mat reference = scenes::Noisy(scene.picture(window), 2.0, rng);
        FineAlign align;
        align.Train(reference, cv::Mat());
        ASSERT_TRUE(align.CanAlign());
        const cv::Point2f centre(window.x + (size.width - 1) / 2.0f, window.y + (size.height - 1) / 2.0f);
        cv::Matx23d m = cv::getRotationMatrix2D(centre, pose.turn, 1.0);
        m(0, 2) += pose.shift.x;
        m(1, 2) += pose.shift.y;
        cv::Mat moved;
        cv::warpAffine(scene.picture, moved, cv::Mat(m), scene.picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        // The frame's window is read in place: the alignment may look around it.
        const cv::Mat frame = scenes::Noisy(moved, 2.0, rng);
        const FineAlign::Motion motion = align.Estimate(frame(window), 3.0f, 0.08f, 10.0f);
        for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(size.width - 1, 0), cv::Point2d(0, size.height - 1),
                                    cv::Point2d(size.width - 1, size.height - 1)}) {
            const cv::Point2d q = p + cv::Point2d(window.tl());
            const cv::Point2d truth = m * cv::Vec3d(q.x, q.y, 1.0) - cv::Vec2d(q.x, q.y);
            const cv::Point2f d = motion.Displacement(float(p.x), float(p.y));
            EXPECT_LT(std::hypot(d.x - truth.x, d.y - truth.y), pose.tolerance)
                << "corner " << p << " shift " << pose.shift << " turn " << pose.turn << " measured " << d
                << " true " << truth;
        }
    }
}
