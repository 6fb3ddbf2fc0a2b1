#include "platform/kelv/GrayMatch.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "platform/kelv/MapCommon.h"

using kelv::kMaxSide;
using kelv::ZeroMap;

struct GrayMatch::Model
{
    int width = 0;
    int height = 0;
    int radius = 1;
    cv::Mat mask;   // 255 = judged
    int count = 0;  // templates added
    cv::Mat envLo;  // darkest template value in the neighbourhood
    cv::Mat envHi;  // brightest template value in the neighbourhood
    cv::Mat pixMin; // darkest template value at the pixel itself
    cv::Mat pixMax; // brightest template value at the pixel itself
    bool trained = false;
    cv::Mat lower;  // defect when pixel < lower
    cv::Mat upper;  // defect when pixel > upper
};

GrayMatch::GrayMatch() = default;
GrayMatch::~GrayMatch() = default;
GrayMatch::GrayMatch(GrayMatch&& other) noexcept = default;
GrayMatch& GrayMatch::operator=(GrayMatch&& other) noexcept = default;

bool GrayMatch::IsValid() const
{
    return model && model->trained;
}

void GrayMatch::Clear()
{
    model.reset();
}

bool GrayMatch::Create(int width, int height, const cv::Mat& mask, int extraShift)
{
    model.reset();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    if (!mask.empty() && (mask.type() != CV_8UC1 || mask.cols != width || mask.rows != height))
        return false;
    try {
        auto m = std::make_unique<Model>();
        m->width = width;
        m->height = height;
        m->radius = 1 + std::clamp(extraShift, 0, 3);
        if (mask.empty())
            m->mask = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
        else
            cv::compare(mask, 0, m->mask, cv::CMP_NE);
        model = std::move(m);
        return true;
    } catch (...) {
        model.reset();
        return false;
    }
}

bool GrayMatch::AddTemp(const cv::Mat& image)
{
    if (!model || image.type() != CV_8UC1 || image.cols != model->width || image.rows != model->height)
        return false;
    try {
        Model& m = *model;
        const int k = 2 * m.radius + 1;
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
        cv::Mat lo, hi;
        cv::erode(image, lo, kernel);
        cv::dilate(image, hi, kernel);
        if (m.count == 0) {
            m.envLo = lo;
            m.envHi = hi;
            m.pixMin = image.clone();
            m.pixMax = image.clone();
        } else {
            cv::min(m.envLo, lo, m.envLo);
            cv::max(m.envHi, hi, m.envHi);
            cv::min(m.pixMin, image, m.pixMin);
            cv::max(m.pixMax, image, m.pixMax);
        }
        ++m.count;
        return true;
    } catch (...) {
        return false;
    }
}

bool GrayMatch::Train(int sensitivity, int amplify, int noise, int knee)
{
    if (!model)
        return false;
    Model& m = *model;
    if (m.count == 0) {
        m.trained = false;
        return false;
    }
    try {
        const double f = std::exp2((45.0 - std::clamp(sensitivity, 0, 255)) / 32.0);
        const double base = f * std::clamp(noise, 0, 2550) / 10.0;
        const double perLevel = base / std::max(knee, 1);
        const double spreadGain = std::clamp(amplify, 0, 4) * 0.5;

        // The band is turned into two threshold planes here, so that Match is
        // two comparisons per pixel.
        cv::Mat lower(m.height, m.width, CV_8UC1);
        cv::Mat upper(m.height, m.width, CV_8UC1);
        for (int y = 0; y < m.height; ++y) {
            const uchar* lo = m.envLo.ptr<uchar>(y);
            const uchar* hi = m.envHi.ptr<uchar>(y);
            const uchar* pmin = m.pixMin.ptr<uchar>(y);
            const uchar* pmax = m.pixMax.ptr<uchar>(y);
            const uchar* msk = m.mask.ptr<uchar>(y);
            uchar* lw = lower.ptr<uchar>(y);
            uchar* up = upper.ptr<uchar>(y);
            for (int x = 0; x < m.width; ++x) {
                if (!msk[x]) {
                    lw[x] = 0;   // nothing is below 0
                    up[x] = 255; // nothing is above 255
                    continue;
                }
                const double extra = spreadGain * (pmax[x] - pmin[x]);
                const double low = lo[x] - (base + perLevel * lo[x] + extra);
                const double high = hi[x] + (base + perLevel * hi[x] + extra);
                // pixel < low  <=>  pixel < ceil(low) for whole grey levels
                lw[x] = static_cast<uchar>(std::clamp(std::ceil(low), 0.0, 255.0));
                up[x] = static_cast<uchar>(std::clamp(std::floor(high), 0.0, 255.0));
            }
        }
        m.lower = lower;
        m.upper = upper;
        m.trained = true;
        return true;
    } catch (...) {
        m.trained = false;
        return false;
    }
}

bool GrayMatch::Match(const cv::Mat& image, cv::Mat& defects) const
{
    if (!IsValid() || image.type() != CV_8UC1 || image.cols != model->width
        || image.rows != model->height) {
        ZeroMap(image, defects);
        return false;
    }
    try {
        const Model& m = *model;
        if (defects.size() != image.size() || defects.type() != CV_8UC1)
            defects.create(image.size(), CV_8UC1);
        for (int y = 0; y < m.height; ++y) {
            const uchar* src = image.ptr<uchar>(y);
            const uchar* lw = m.lower.ptr<uchar>(y);
            const uchar* up = m.upper.ptr<uchar>(y);
            uchar* dst = defects.ptr<uchar>(y);
            for (int x = 0; x < m.width; ++x) {
                const uchar v = src[x];
                dst[x] = static_cast<uchar>(-static_cast<int>((v < lw[x]) | (v > up[x])));
            }
        }
        return true;
    } catch (...) {
        ZeroMap(image, defects);
        return false;
    }
}
