#include "inspection/window/editor/AutoRegion.h"

#include <QtGlobal>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "inspection/shapes/RePolygon.h"

AutoRegion::Result AutoRegion::Find(const cv::Mat& a, const cv::Mat& b)
{
    Result out;
    if (a.empty() || a.size() != b.size() || a.type() != CV_8UC1 || b.type() != CV_8UC1)
        return out;
    cv::Mat d;
    cv::absdiff(a, b, d);
    cv::Mat t;
    cv::threshold(d, t, 50, 255, cv::THRESH_TRUNC);

    const cv::Mat small = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    const cv::Mat e30 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(30, 30));
    const cv::Mat e50 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(50, 50));
    cv::morphologyEx(t, t, cv::MORPH_OPEN, small);
    cv::morphologyEx(t, t, cv::MORPH_CLOSE, e30);
    cv::morphologyEx(t, t, cv::MORPH_OPEN, e30);
    cv::dilate(t, t, e50);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(t, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty())
        return out;
    std::vector<cv::Point> all;
    for (const auto& c : contours)
        all.insert(all.end(), c.begin(), c.end());
    std::vector<cv::Point> hull;
    cv::convexHull(all, hull, false, true);
    std::vector<cv::Point> outline;
    cv::approxPolyDP(hull, outline, 10.0, true);
    if (outline.size() > size_t(RePolygon::kMaxPoints))
        outline.resize(size_t(RePolygon::kMaxPoints));
    if (outline.empty())
        return out;

    const cv::Rect box = cv::boundingRect(outline) & cv::Rect(0, 0, d.cols, d.rows);
    const cv::Mat inside = d(box);
    const int n = cv::countNonZero(inside);
    if (n > 0) {
        const int m = int(std::floor(cv::mean(inside)[0]));
        const long long whole = (long long)m * box.width * box.height / n;
        out.sensitivity = int(double(whole) * 0.2);
    } else {
        out.sensitivity = kDefaultSensitivity;
    }
    out.outline = std::move(outline);
    out.found = true;
    return out;
}

std::vector<QPoint> AutoRegion::ToDisplay(const std::vector<cv::Point>& outline, float scaleX, float scaleY,
                                          int screenW, int screenH)
{
    std::vector<QPoint> points;
    points.reserve(outline.size());
    for (const cv::Point& p : outline) {
        const int x = qBound(3, int(std::lround(p.x * double(scaleX))), qMax(3, screenW - 3));
        const int y = qBound(3, int(std::lround(p.y * double(scaleY))), qMax(3, screenH - 3));
        points.emplace_back(x, y);
    }
    return points;
}
