#pragma once
// The reference the vision layer is measured against: a plain 5 x 5 min/max
// envelope of the template with a fixed grey tolerance, and a 3 x 3 opening of
// the map. Inspect runs it the way the detection engine runs a defect region
// (the result plane cleared, the map made, its outer contours and their boxes
// taken, the map copied into the result plane), so that the two times compare
// the maps alone.

#include <opencv2/core.hpp>
#include <vector>

class EnvelopeBaseline
{
public:
    // The two threshold planes: envelope widened by tolerance grey levels.
    void Train(const cv::Mat& templ, int tolerance);
    // map := 255 where image leaves the band, opened; plane (image's size)
    // := map. Returns the number of blobs.
    int Inspect(const cv::Mat& image, cv::Mat& map, cv::Mat& plane);

private:
    cv::Mat below, above, tmp;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Rect> boxes;
};
