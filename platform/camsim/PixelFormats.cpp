#include "platform/camsim/PixelFormats.h"

#include <opencv2/imgproc.hpp>

namespace camsim {
namespace {
cv::Mat asBgr(const cv::Mat& picture)
{
    if (picture.channels() == 3)
        return picture;
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}
std::vector<unsigned char> bytesOf(const cv::Mat& m)
{
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    return std::vector<unsigned char>(c.datastart, c.dataend);
}
}  // namespace

std::vector<unsigned char> ToMono8(const cv::Mat& picture)
{
    if (picture.channels() == 1)
        return bytesOf(picture);
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    return bytesOf(grey);
}

std::vector<unsigned char> ToRgb24(const cv::Mat& picture)
{
    cv::Mat rgb;
    cv::cvtColor(asBgr(picture), rgb, cv::COLOR_BGR2RGB);
    return bytesOf(rgb);
}

std::vector<unsigned char> ToBayerRG8(const cv::Mat& picture)
{
    const cv::Mat bgr = asBgr(picture);
    std::vector<unsigned char> out(size_t(bgr.rows) * bgr.cols);
    for (int y = 0; y < bgr.rows; ++y) {
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        unsigned char* o = out.data() + size_t(y) * bgr.cols;
        for (int x = 0; x < bgr.cols; ++x) {
            const bool evenRow = (y % 2) == 0, evenCol = (x % 2) == 0;
            const int channel = evenRow ? (evenCol ? 2 : 1) : (evenCol ? 1 : 0);   // R G / G B
            o[x] = row[x][channel];
        }
    }
    return out;
}

void BayerRG8ToRgb24(const unsigned char* src, int width, int height, unsigned char* dst)
{
    for (int y = 0; y < height; ++y) {
        const int y0 = y & ~1, y1 = std::min(y0 + 1, height - 1);
        for (int x = 0; x < width; ++x) {
            const int x0 = x & ~1, x1 = std::min(x0 + 1, width - 1);
            unsigned char* p = dst + (size_t(y) * width + x) * 3;
            p[0] = src[size_t(y0) * width + x0];
            p[1] = src[size_t(y0) * width + x1];
            p[2] = src[size_t(y1) * width + x1];
        }
    }
}

std::vector<unsigned char> ToYV12(const cv::Mat& picture)
{
    // The camera's YUV is what the monitor's YV12 conversion reads back:
    //   r = y + 1.370705 v', g = y - 0.698001 u' - 0.703125 v', b = y + 1.732446 u'
    // (u', v' = chroma - 128), solved for y, u', v'.
    const cv::Mat bgr = asBgr(picture);
    const int w = bgr.cols & ~1, h = bgr.rows & ~1;
    std::vector<unsigned char> out(size_t(w) * h * 3 / 2);
    unsigned char* Y = out.data();
    unsigned char* V = Y + size_t(w) * h;
    unsigned char* U = V + size_t(w / 2) * (h / 2);
    auto clamp = [](double v) { return (unsigned char)std::min(255.0, std::max(0.0, v + 0.5)); };
    const double kv = 0.703125 / 1.370705, ku = 0.698001 / 1.732446;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            double su = 0, sv = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const cv::Vec3b p = bgr.at<cv::Vec3b>(y + dy, x + dx);
                    const double b = p[0], g = p[1], r = p[2];
                    const double luma = (g + ku * b + kv * r) / (1.0 + ku + kv);
                    Y[size_t(y + dy) * w + x + dx] = clamp(luma);
                    su += (b - luma) / 1.732446;
                    sv += (r - luma) / 1.370705;
                }
            U[size_t(y / 2) * (w / 2) + x / 2] = clamp(128.0 + su / 4);
            V[size_t(y / 2) * (w / 2) + x / 2] = clamp(128.0 + sv / 4);
        }
    return out;
}

}  // namespace camsim
