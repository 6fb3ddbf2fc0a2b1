// Speed of the region masks and the colour conversions, each printed as a ratio
// to one cv::absdiff pass over the same pixels measured in the same run.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "inspection/shapes/Circle.h"
#include "inspection/shapes/ClustomRect.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/shapes/RePolygon.h"

namespace {

// Median time of one call in microseconds.
double MedianUs(const std::function<void()>& work, int runs)
{
    work();  // warm caches and allocations
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double AbsdiffUs(int rows, int cols, int type, int runs)
{
    cv::Mat a(rows, cols, type), b(rows, cols, type), d;
    cv::randu(a, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::randu(b, cv::Scalar::all(0), cv::Scalar::all(256));
    return MedianUs([&] { cv::absdiff(a, b, d); }, runs);
}

// Outline of n points spanning the box [0, side] on both axes.
std::vector<QPoint> Outline(int n, int side, bool wild, std::mt19937& rng)
{
    std::vector<QPoint> pts;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        if (wild) {
            pts.emplace_back(int(unit(rng) * side), int(unit(rng) * side));
            continue;
        }
        const double a = 2.0 * M_PI * i / n;
        const double r = 0.5 * (0.75 + 0.2 * std::sin(37.0 * a) + 0.05 * unit(rng));
        pts.emplace_back(int(side * (0.5 + r * std::cos(a))), int(side * (0.5 + r * std::sin(a))));
    }
    // Stretch to the full box.
    int x0 = side, x1 = 0, y0 = side, y1 = 0;
    for (const QPoint& p : pts) {
        x0 = std::min(x0, p.x()); x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()); y1 = std::max(y1, p.y());
    }
    for (QPoint& p : pts)
        p = QPoint((p.x() - x0) * side / std::max(1, x1 - x0), (p.y() - y0) * side / std::max(1, y1 - y0));
    return pts;
}

void PolygonMask(const char* name, bool wild, std::mt19937& rng)
{
    const std::vector<QPoint> pts = Outline(8000, 1000, wild, rng);
    RePolygon poly(int(pts.size()), pts.data());
    poly.setShowA(1.0f, 1.0f);
    poly.setImageRect();
    cv::Mat mask;
    const double maskUs = MedianUs([&] { mask = poly.UpdateMask(); }, 15);
    const double baseUs = AbsdiffUs(mask.rows, mask.cols, CV_8UC1, 50);
    std::printf("polygon mask, 8000-point %s outline, %d x %d box: %.0f us, %.1f x absdiff (%.0f us)\n", name,
                mask.cols, mask.rows, maskUs, maskUs / baseUs, baseUs);
}

void Conversion(const char* name, int inType, const std::function<void()>& work)
{
    const double us = MedianUs(work, 30);
    const double baseUs = AbsdiffUs(1080, 1920, inType, 30);
    std::printf("%-9s 1920 x 1080: %7.0f us, %5.2f x absdiff over the %d-byte input (%.0f us)\n", name, us,
                us / baseUs, CV_ELEM_SIZE(inType), baseUs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::mt19937 rng(1);

    PolygonMask("wavy", false, rng);
    PolygonMask("random-vertex", true, rng);

    const int w = 1920, h = 1080;
    cv::Mat rgba(h, w, CV_8UC4), rgb(h, w, CV_8UC3), grey(h, w, CV_8UC1);
    cv::randu(rgba, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::randu(rgb, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::randu(grey, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat outGrey(h, w, CV_8UC1), outRgba(h, w, CV_8UC4);
    const int* rgbaWords = reinterpret_cast<const int*>(rgba.data);

    Conversion("RGBA2Gray", CV_8UC4, [&] { RGBA2Gray(outGrey.data, rgbaWords, w, h); });
    Conversion("RGBA2Hue", CV_8UC4, [&] { RGBA2Hue(outGrey.data, rgbaWords, w, h); });
    Conversion("Gray2RGBA", CV_8UC1, [&] { Gray2RGBA(grey.data, reinterpret_cast<int*>(outRgba.data), w, h); });
    Conversion("RGB2RGBA", CV_8UC3, [&] { RGB2RGBA(outRgba.data, rgb.data, w, h); });

    // Memory of the shapes of one region block (8 steps x 50 regions, every region
    // owning all three shapes) with 60-point polygons.
    std::vector<QPoint> pts = Outline(60, 500, false, rng);
    const size_t block = 400 * (sizeof(ClustomRect) + sizeof(Circle) + sizeof(RePolygon) + pts.size() * 2 * sizeof(QPoint));
    std::printf("shapes of one region block with 60-point polygons: %.0f KB (fixed 8096-point arrays: %.0f MB)\n",
                block / 1024.0, 400.0 * 2 * 8096 * sizeof(QPoint) / (1024.0 * 1024.0));
    return 0;
}
