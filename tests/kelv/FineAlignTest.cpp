#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "tools/fixtures/Scenes.h"
#include "platform/kelv/FineAlign.h"

// A frame of a part turned by up to 0.3 degrees about its centre and
// shifted: the motion is measured to 0.4 px at every corner (a turn
// held back shows 0.7-1 px at the corners).
TEST(FineAlign, TurnedAndShiftedFrameIsMeasuredAtItsCorners)
{
    // A window of 384 x 288 into a larger picture of a part.
    const cv::Mat part = scenes::PartPicture(cv::Size(1040, 740), 21);
    const cv::Rect window(328, 226, 384, 288);
    const cv::Size size = window.size();
    cv::RNG rng(7);
    const cv::Mat reference = scenes::Noisy(part(window), 2.0, rng);
    FineAlign align;
    align.Train(reference, cv::Mat());
    ASSERT_TRUE(align.CanAlign());
    const cv::Point2f centre(window.x + (size.width - 1) / 2.0f, window.y + (size.height - 1) / 2.0f);
    const std::pair<cv::Point2d, double> poses[] = {
        {{1.3, -0.8}, 0.3}, {{-0.6, 1.7}, -0.3}, {{0.4, 0.2}, 0.2}, {{-1.5, -1.1}, -0.15}};
    for (const auto& [shift, turn] : poses) {
        cv::Matx23d m = cv::getRotationMatrix2D(centre, turn, 1.0);
        m(0, 2) += shift.x;
        m(1, 2) += shift.y;
        cv::Mat moved;
        cv::warpAffine(part, moved, cv::Mat(m), part.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        const FineAlign::Motion motion =
            align.Estimate(scenes::Noisy(moved(window), 2.0, rng), 3.0f, 0.08f, 10.0f);
        for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(size.width - 1, 0), cv::Point2d(0, size.height - 1),
                                    cv::Point2d(size.width - 1, size.height - 1)}) {
            const cv::Point2d q = p + cv::Point2d(window.tl());
            const cv::Point2d truth = m * cv::Vec3d(q.x, q.y, 1.0) - cv::Vec2d(q.x, q.y);
            const cv::Point2f d = motion.Displacement(float(p.x), float(p.y));
            EXPECT_LT(std::hypot(d.x - truth.x, d.y - truth.y), 0.4)
                << "corner " << p << " shift " << shift << " turn " << turn << " measured " << d << " true " << truth;
        }
    }
}
