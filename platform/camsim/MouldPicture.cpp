#include "platform/camsim/MouldPicture.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace camsim {
namespace {

constexpr int kPartEvery = 10;

struct Cavity
{
    double x, y;
};
constexpr Cavity kCavities[4] = {{0.28, 0.30}, {0.72, 0.30}, {0.28, 0.70}, {0.72, 0.70}};

cv::Scalar shade(int grey, bool color, const cv::Scalar& tint)
{
    if (!color)
        return cv::Scalar(grey);
    return cv::Scalar(std::clamp(grey + int(tint[0]), 0, 255), std::clamp(grey + int(tint[1]), 0, 255),
                      std::clamp(grey + int(tint[2]), 0, 255));
}

// A filled rectangle with rounded corners.
void roundedBox(cv::Mat& img, cv::Rect r, int radius, const cv::Scalar& c)
{
    radius = std::max(1, std::min(radius, std::min(r.width, r.height) / 2));
    cv::rectangle(img, cv::Rect(r.x + radius, r.y, r.width - 2 * radius, r.height), c, cv::FILLED);
    cv::rectangle(img, cv::Rect(r.x, r.y + radius, r.width, r.height - 2 * radius), c, cv::FILLED);
    for (const cv::Point& p : {cv::Point(r.x + radius, r.y + radius), cv::Point(r.br().x - radius - 1, r.y + radius),
                               cv::Point(r.x + radius, r.br().y - radius - 1),
                               cv::Point(r.br().x - radius - 1, r.br().y - radius - 1)})
        cv::circle(img, p, radius, c, cv::FILLED, cv::LINE_AA);
}

}  // namespace

bool HasLeftOverPart(int n) { return n % kPartEvery == kPartEvery - 1; }

int LeftOverCavity(int n) { return HasLeftOverPart(n) ? (n / kPartEvery) % 4 : -1; }

MouldLayout LayoutOf(int width, int height)
{
    MouldLayout m;
    const double u = std::min(width, height) / 1080.0;
    const int cw = int(0.22 * width), ch = int(0.26 * height);
    for (int i = 0; i < 4; ++i) {
        const cv::Point centre(int(kCavities[i].x * width), int(kCavities[i].y * height));
        m.cavities[i] = cv::Rect(centre.x - cw / 2, centre.y - ch / 2, cw, ch);
    }
    m.sprue = cv::Point(int(0.5 * width), int(0.5 * height));
    m.sprueRadius = std::max(1, int(34 * u));
    return m;
}

cv::Mat MouldPicture(int width, int height, bool color, int n, unsigned seed)
{
    const int type = color ? CV_8UC3 : CV_8UC1;
    cv::Mat img(height, width, type);
    if (width <= 0 || height <= 0)
        return img;
    cv::RNG rng(uint64_t(seed) * 7919u + uint64_t(n) * 104729u + 1u);
    const double u = std::min(width, height) / 1080.0;   // one unit of the 1080-line picture
    const cv::Point jitter(rng.uniform(-2, 3), rng.uniform(-2, 3));
    auto at = [&](double x, double y) { return cv::Point(int(x * width) + jitter.x, int(y * height) + jitter.y); };
    auto len = [&](double v) { return std::max(1, int(v * u)); };

    const cv::Scalar steel(6, 2, -4);   // a cool steel tint
    // the plate: a light fall-off from the left, where the lamp is
    for (int x = 0; x < width; ++x) {
        const int g = 118 - int(24.0 * x / width);
        img.col(x).setTo(shade(g, color, steel));
    }
    // parting-line frame and guide pillars
    cv::rectangle(img, cv::Rect(at(0.04, 0.05), at(0.96, 0.95)), shade(72, color, steel), len(10));
    for (double px : {0.09, 0.91})
        for (double py : {0.12, 0.88}) {
            cv::circle(img, at(px, py), len(46), shade(48, color, steel), cv::FILLED, cv::LINE_AA);
            cv::circle(img, at(px, py), len(30), shade(176, color, steel), cv::FILLED, cv::LINE_AA);
            cv::circle(img, at(px, py), len(30), shade(90, color, steel), len(3), cv::LINE_AA);
        }

    // sprue in the middle, runners to the four cavities
    const cv::Point sprue = at(0.5, 0.5);
    for (const Cavity& c : kCavities)
        cv::line(img, sprue, at(c.x < 0.5 ? c.x + 0.11 : c.x - 0.11, c.y), shade(64, color, steel), len(16),
                 cv::LINE_AA);
    cv::circle(img, sprue, len(34), shade(40, color, steel), cv::FILLED, cv::LINE_AA);
    cv::circle(img, sprue, len(12), shade(150, color, steel), cv::FILLED, cv::LINE_AA);

    // cavities: a dark pocket with a bright polished rim and four ejector pins
    const int cw = int(0.22 * width), ch = int(0.26 * height);
    for (const Cavity& c : kCavities) {
        const cv::Point centre = at(c.x, c.y);
        const cv::Rect pocket(centre.x - cw / 2, centre.y - ch / 2, cw, ch);
        roundedBox(img, pocket + cv::Size(len(12), len(12)) - cv::Point(len(6), len(6)), len(40),
                   shade(168, color, steel));
        roundedBox(img, pocket, len(34), shade(56, color, steel));
        for (double ex : {-0.3, 0.3})
            for (double ey : {-0.3, 0.3}) {
                const cv::Point pin(centre.x + int(ex * cw), centre.y + int(ey * ch));
                cv::circle(img, pin, len(15), shade(30, color, steel), cv::FILLED, cv::LINE_AA);
                cv::circle(img, pin, len(11), shade(200, color, steel), cv::FILLED, cv::LINE_AA);
            }
    }

    // a part left in one cavity: bright plastic over most of the pocket
    if (LeftOverCavity(n) >= 0) {
        const Cavity& c = kCavities[LeftOverCavity(n)];
        const cv::Point centre = at(c.x, c.y);
        const cv::Rect part(centre.x - cw / 2 + len(14), centre.y - ch / 2 + len(10), cw - len(34), ch - len(26));
        const cv::Scalar plastic = color ? cv::Scalar(40, 150, 235) : cv::Scalar(228);
        roundedBox(img, part, len(28), plastic);
        cv::line(img, part.tl() + cv::Point(len(20), len(14)), cv::Point(part.br().x - len(20), part.y + len(14)),
                 color ? cv::Scalar(120, 210, 255) : cv::Scalar(250), len(5), cv::LINE_AA);
    }

    // light sensor noise
    cv::Mat noise(img.size(), color ? CV_16SC3 : CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat wide;
    img.convertTo(wide, noise.type());
    wide += noise;
    wide.convertTo(img, type);
    return img;
}

}  // namespace camsim
