#pragma once
// The automatic defect region: where the base templates of two steps differ,
// the convex outline of the difference (after the small specks are opened away
// and the rest closed and widened) and a sensitivity from the difference inside
// its bounding box.

#include <QPoint>
#include <opencv2/core.hpp>
#include <vector>

class AutoRegion
{
public:
    struct Result
    {
        bool found = false;                // false: the pictures do not differ (nothing to add)
        std::vector<cv::Point> outline;    // polygon, image pixels
        int sensitivity = 45;
    };
    // a, b: 8-bit single-channel pictures of equal size.
    static Result Find(const cv::Mat& a, const cv::Mat& b);

    // The outline in display pixels (image x scaleX, y scaleY), kept 3 pixels
    // inside a screen of screenW x screenH, as the polygon editor keeps its points.
    static std::vector<QPoint> ToDisplay(const std::vector<cv::Point>& outline, float scaleX, float scaleY,
                                         int screenW, int screenH);

    // Sensitivity with no difference pixel in the box: the defect default.
    static constexpr int kDefaultSensitivity = 45;
};
