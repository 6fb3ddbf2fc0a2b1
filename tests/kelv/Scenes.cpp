#include "Scenes.h"

#include <opencv2/imgproc.hpp>

namespace scenes {

namespace {

// Smooth random field of about +-amplitude with features of about cell pixels.
cv::Mat Field(cv::Size size, int cell, double amplitude, cv::RNG& rng)
{
    cv::Mat small(std::max(2, size.height / cell + 2), std::max(2, size.width / cell + 2), CV_32F);
    rng.fill(small, cv::RNG::UNIFORM, -amplitude, amplitude);
    cv::Mat big;
    cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
    return big;
}

cv::Mat Grain(cv::Size size, double sigma, cv::RNG& rng)
{
    cv::Mat g(size, CV_32F);
    rng.fill(g, cv::RNG::NORMAL, 0, sigma);
    cv::GaussianBlur(g, g, cv::Size(0, 0), 1.2);
    return g;
}

} // namespace

cv::Mat Background(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat f = Field(size, 400, 12.0, rng) + Grain(size, 6.0, rng) + 60.0;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

void DrawPart(cv::Mat& picture, cv::Point2f centre, cv::Size bodySize, uint64_t seed)
{
    // Everything is drawn in a window around the body only.
    const int margin = 8;
    const cv::Rect box = cv::Rect(cvFloor(centre.x - bodySize.width / 2.0) - margin,
                                  cvFloor(centre.y - bodySize.height / 2.0) - margin,
                                  bodySize.width + 2 * margin + 1, bodySize.height + 2 * margin + 1)
                         & cv::Rect(0, 0, picture.cols, picture.rows);
    if (box.empty())
        return;
    cv::Mat window = picture(box);
    cv::RNG rng(seed);
    const int sh = 4; // drawing with 4 bits of sub-pixel precision
    auto P = [&](double x, double y) { return cv::Point(cvRound((x - box.x) * 16), cvRound((y - box.y) * 16)); };
    const double bw = bodySize.width, bh = bodySize.height;
    const double x0 = centre.x - bw / 2, y0 = centre.y - bh / 2;

    // Body: a rounded rectangle with a chamfered corner.
    cv::Mat layer(box.size(), CV_8UC1, cv::Scalar(0));
    const double rad = std::min(bw, bh) * 0.12;
    std::vector<cv::Point> outline;
    for (int i = 0; i <= 8; ++i) { // corners as arcs
        const double a = CV_PI + i * CV_PI / 16;
        outline.push_back(P(x0 + rad + rad * std::cos(a), y0 + rad + rad * std::sin(a)));
    }
    outline.push_back(P(x0 + bw - 2.5 * rad, y0));
    outline.push_back(P(x0 + bw, y0 + 2.5 * rad)); // chamfer: the part has no symmetry
    for (int i = 0; i <= 8; ++i) {
        const double a = i * CV_PI / 16;
        outline.push_back(P(x0 + bw - rad + rad * std::cos(a), y0 + bh - rad + rad * std::sin(a)));
    }
    for (int i = 0; i <= 8; ++i) {
        const double a = CV_PI / 2 + i * CV_PI / 16;
        outline.push_back(P(x0 + rad + rad * std::cos(a), y0 + bh - rad + rad * std::sin(a)));
    }
    cv::fillPoly(layer, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(255), cv::LINE_AA, sh);

    cv::Mat part(box.size(), CV_32F, cv::Scalar(150));
    part += Field(box.size(), 300, 8.0, rng);
    // Ribs, bosses, holes and marks.
    cv::Mat detail(box.size(), CV_32F, cv::Scalar(0));
    for (int i = 0; i < 4; ++i) {
        const double y = y0 + bh * (0.2 + 0.2 * i) + rng.uniform(-8.0, 8.0);
        cv::line(detail, P(x0 + bw * 0.08, y), P(x0 + bw * rng.uniform(0.3, 0.5), y), cv::Scalar(30),
                 rng.uniform(6, 11), cv::LINE_AA, sh);
    }
    for (int i = 0; i < 5; ++i) {
        const cv::Point c = P(x0 + bw * rng.uniform(0.55, 0.9), y0 + bh * rng.uniform(0.2, 0.8));
        const int r = rng.uniform(18, 34);
        cv::circle(detail, c, r * 16, cv::Scalar(50), cv::FILLED, cv::LINE_AA, sh);
        cv::circle(detail, c, (r / 2) * 16, cv::Scalar(-95), cv::FILLED, cv::LINE_AA, sh); // hole in the boss
    }
    for (int i = 0; i < 6; ++i) {
        const double cx = x0 + bw * rng.uniform(0.1, 0.5), cy = y0 + bh * rng.uniform(0.15, 0.85);
        cv::rectangle(detail, P(cx, cy), P(cx + rng.uniform(20.0, 60.0), cy + rng.uniform(8.0, 20.0)),
                      cv::Scalar(-40), cv::FILLED, cv::LINE_AA, sh);
    }
    cv::circle(detail, P(x0 + bw * 0.3, y0 + bh * 0.5), 40 * 16, cv::Scalar(-100), cv::FILLED, cv::LINE_AA, sh);
    part += detail + Grain(box.size(), 5.0, rng);

    cv::Mat alpha, base;
    layer.convertTo(alpha, CV_32F, 1.0 / 255);
    window.convertTo(base, CV_32F);
    cv::Mat mixed = base.mul(1.0 - alpha) + part.mul(alpha);
    mixed.convertTo(window, CV_8U);
}

cv::Mat PartPicture(cv::Size size, uint64_t seed)
{
    cv::Mat picture = Background(size, seed);
    DrawPart(picture, cv::Point2f(size.width / 2.0f, size.height / 2.0f),
             cv::Size(size.width * 4 / 5, size.height * 7 / 10), seed + 1);
    return picture;
}

cv::Mat Noisy(const cv::Mat& picture, double sigma, cv::RNG& rng)
{
    cv::Mat noise(picture.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::Mat f;
    picture.convertTo(f, CV_32F);
    f += noise;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

cv::Mat Pose(const cv::Mat& canvas, cv::Point origin, cv::Size frameSize, cv::Point2d centre, double angle,
             cv::Point2d shift)
{
    cv::Mat a = cv::getRotationMatrix2D(cv::Point2f(float(centre.x + origin.x), float(centre.y + origin.y)), angle, 1.0);
    a.at<double>(0, 2) += shift.x - origin.x;
    a.at<double>(1, 2) += shift.y - origin.y;
    cv::Mat out;
    cv::warpAffine(canvas, out, a, frameSize, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(60));
    return out;
}

Stage MakeStage(cv::Size canvasSize, cv::Point origin, cv::Size frameSize, cv::Point2f partCentre,
                cv::Size partSize, uint64_t backgroundSeed, uint64_t partSeed, uint64_t noiseSeed, double sigma)
{
    Stage s;
    s.empty = Background(canvasSize, backgroundSeed);
    s.canvas = s.empty.clone();
    DrawPart(s.canvas, partCentre + cv::Point2f(origin), partSize, partSeed);
    cv::RNG rng(noiseSeed);
    s.templ = Noisy(s.canvas(cv::Rect(origin, frameSize)), sigma, rng);
    return s;
}

} // namespace scenes
