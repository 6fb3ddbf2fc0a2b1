/*
 * Train derives two threshold planes from the template and Inspect compares images with them, so
 * Train must run first, on a template of the image's size and type.
 */
#include "EnvelopeBaseline.h"

#include <opencv2/imgproc.hpp>

void EnvelopeBaseline::Train(const cv::Mat& templ, int tolerance)
{
    const cv::Mat k5 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::erode(templ, below, k5);
    cv::dilate(templ, above, k5);
    // Saturates on 8-bit templates: minimum 12 with tolerance 20 gives 0, and no pixel there can
    // count as too dark.
    cv::subtract(below, cv::Scalar(tolerance), below);
    cv::add(above, cv::Scalar(tolerance), above);
}

int EnvelopeBaseline::Inspect(const cv::Mat& image, cv::Mat& map, cv::Mat& plane)
{
    plane.create(image.size(), CV_8UC1);
    plane.setTo(0);
    cv::compare(image, below, tmp, cv::CMP_LT);
    cv::compare(image, above, map, cv::CMP_GT);
    cv::bitwise_or(map, tmp, map);
    const cv::Mat k3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    // Away from the border, a streak 2 px wide vanishes, as no 3 x 3 square fits inside it.
    cv::morphologyEx(map, map, cv::MORPH_OPEN, k3);
    contours.clear();
    cv::findContours(map, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    boxes.clear();
    for (const auto& c : contours)
        boxes.push_back(cv::boundingRect(c));
    map.copyTo(plane);
    return int(contours.size());
}
