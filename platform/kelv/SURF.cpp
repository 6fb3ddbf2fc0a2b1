#include "platform/kelv/SURF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/kelv/MapCommon.h"

namespace {

using kelv::kMaxSide;
using kelv::ZeroMap;

constexpr int kDefaultShift = 3;
constexpr int kDefaultGain = 25;
constexpr int kDefaultFloor = 20;
constexpr double kSteepness = 4.0;

cv::Mat Smooth(const cv::Mat& image, int radius)
{
    if (radius <= 0)
        return image.clone();
    cv::Mat out;
    cv::GaussianBlur(image, out, cv::Size(2 * radius + 1, 2 * radius + 1), 0, 0, cv::BORDER_REPLICATE);
    return out;
}

// Sums over the compared pixels p of the domain (every rowStep-th row) of the
// image sampled at p + (dx, dy).
struct Sums
{
    double it = 0; // image x template
    double i = 0;  // image
    double ii = 0; // image squared
};

Sums Accumulate(const cv::Mat& image, const cv::Mat& maskedTemplate, const cv::Mat& mask01,
                const cv::Rect& domain, int dx, int dy, int rowStep)
{
    Sums s;
    for (int y = domain.y; y < domain.y + domain.height; y += rowStep) {
        const uchar* t = maskedTemplate.ptr<uchar>(y) + domain.x;
        const uchar* m = mask01.ptr<uchar>(y) + domain.x;
        const uchar* v = image.ptr<uchar>(y + dy) + domain.x + dx;
        // 255 * 255 * 32768 fits an unsigned 32-bit sum: one row never overflows.
        uint32_t it = 0, i = 0, ii = 0;
        for (int x = 0; x < domain.width; ++x) {
            const uint32_t pv = v[x];
            it += t[x] * pv;
            const uint32_t mv = m[x] * pv;
            i += mv;
            ii += mv * pv;
        }
        s.it += it;
        s.i += i;
        s.ii += ii;
    }
    return s;
}

// Splits [begin, end) into parts equal pieces; returns the piece starts and end.
std::vector<int> Cuts(int begin, int end, int parts)
{
    std::vector<int> cuts(parts + 1);
    for (int i = 0; i <= parts; ++i)
        cuts[i] = begin + int((long long)(end - begin) * i / parts);
    return cuts;
}

// Sums as Accumulate, split over a tiles x tiles grid of the domain (row-major).
std::vector<Sums> AccumulateTiles(const cv::Mat& image, const cv::Mat& maskedTemplate, const cv::Mat& mask01,
                                  const cv::Rect& domain, int dx, int dy, int tiles, int rowStep)
{
    const std::vector<int> xs = Cuts(domain.x, domain.x + domain.width, tiles);
    const std::vector<int> ys = Cuts(domain.y, domain.y + domain.height, tiles);
    std::vector<Sums> out(size_t(tiles) * tiles);
    for (int ty = 0; ty < tiles; ++ty) {
        // Rows are taken on the domain's grid of every rowStep-th row.
        const int first = domain.y + (ys[ty] - domain.y + rowStep - 1) / rowStep * rowStep;
        for (int tx = 0; tx < tiles; ++tx)
            out[size_t(ty) * tiles + tx] = Accumulate(
                image, maskedTemplate, mask01, cv::Rect(xs[tx], first, xs[tx + 1] - xs[tx], ys[ty + 1] - first), dx,
                dy, rowStep);
    }
    return out;
}

} // namespace

struct SURF::Model
{
    struct Stats
    {
        double n = 0;
        double t = 0;  // sum of template values
        double tt = 0; // sum of squared template values

        // Sums of the masked template over region into all, and over the rows
        // of region an even distance below evenFrom into even.
        static void Add(const cv::Mat& masked, const cv::Mat& mask01, const cv::Rect& region, int evenFrom,
                        Stats& all, Stats& even)
        {
            for (int y = region.y; y < region.y + region.height; ++y) {
                const uchar* tv = masked.ptr<uchar>(y);
                const uchar* mv = mask01.ptr<uchar>(y);
                Stats row;
                for (int x = region.x; x < region.x + region.width; ++x) {
                    row.n += mv[x];
                    row.t += tv[x];
                    row.tt += double(tv[x]) * tv[x];
                }
                all.n += row.n;
                all.t += row.t;
                all.tt += row.tt;
                if ((y - evenFrom) % 2 == 0) {
                    even.n += row.n;
                    even.t += row.t;
                    even.tt += row.tt;
                }
            }
        }
    };
    struct Template
    {
        cv::Mat raw;      // as added, until Train has smoothed it
        int smooth = 1;
        int mapLevel = 50;
        int minScore = 0;
        cv::Mat masked;   // smoothed (Train), 0 outside the mask
        Stats full;       // over the whole domain
        Stats even;       // over every second row of the domain
        std::vector<Stats> tiles;     // per tile of the domain
        std::vector<Stats> tilesEven; // per tile, every second row of the domain
    };

    int width = 0;
    int height = 0;
    cv::Mat mask01; // 1 = compared
    std::vector<Template> templates;
    bool trained = false;
    int shift = kDefaultShift;
    double gainMax = 1.0 + kDefaultGain / 100.0;
    double floor2 = kDefaultFloor * kDefaultFloor;
    cv::Rect domain;
    int tiles = 1; // the domain is judged in tiles x tiles parts as well

    double Gain(const Stats& st, const Sums& s) const
    {
        const double a = st.tt > 0 ? s.it / st.tt : 1.0;
        return std::clamp(a, 1.0 / gainMax, gainMax);
    }

    double Nmse(const Stats& st, const Sums& s, double a) const
    {
        const double resid = std::max(0.0, (s.ii - 2 * a * s.it + a * a * st.tt) / st.n);
        const double mean = st.t / st.n;
        const double var = std::max(0.0, st.tt / st.n - mean * mean);
        return resid / (var + floor2);
    }

    static double ToScore(double nmse)
    {
        return 100.0 * std::max(0.0, 1.0 - kSteepness * nmse);
    }

    struct Evaluation
    {
        double select = 0; // robust score that picks the shift
        double score = 0;  // the reported score
        double gain = 1;
    };

    // Compares the template with the image at shift (dx, dy), on every
    // rowStep-th row (1 or 2). The gain is the median of the tiles' own gains,
    // so that a changed part of the region does not bend it for the rest. The
    // shift is chosen on the mean of the best three quarters of the tiles, so
    // that a changed part does not pull the shift either; the score is the
    // worse of the whole domain and its worst tile.
    Evaluation Evaluate(const Template& t, const cv::Mat& image, int dx, int dy, int rowStep) const
    {
        const Stats& whole = rowStep == 1 ? t.full : t.even;
        Evaluation e;
        if (whole.n <= 0)
            return e;
        if (tiles == 1) {
            const Sums s = Accumulate(image, t.masked, mask01, domain, dx, dy, rowStep);
            e.gain = Gain(whole, s);
            e.score = e.select = ToScore(Nmse(whole, s, e.gain));
            return e;
        }
        const std::vector<Stats>& tileStats = rowStep == 1 ? t.tiles : t.tilesEven;
        const std::vector<Sums> parts = AccumulateTiles(image, t.masked, mask01, domain, dx, dy, tiles, rowStep);
        Sums total;
        std::vector<double> gains;
        for (size_t i = 0; i < parts.size(); ++i) {
            total.it += parts[i].it;
            total.i += parts[i].i;
            total.ii += parts[i].ii;
            if (tileStats[i].n > 0 && tileStats[i].tt > 0)
                gains.push_back(Gain(tileStats[i], parts[i]));
        }
        e.gain = Gain(whole, total);
        if (!gains.empty()) {
            std::nth_element(gains.begin(), gains.begin() + gains.size() / 2, gains.end());
            e.gain = gains[gains.size() / 2];
        }
        double worst = Nmse(whole, total, e.gain);
        std::vector<double> errors;
        for (size_t i = 0; i < parts.size(); ++i)
            if (tileStats[i].n > 0)
                errors.push_back(Nmse(tileStats[i], parts[i], e.gain));
        if (errors.empty()) {
            e.score = e.select = ToScore(worst);
            return e;
        }
        std::sort(errors.begin(), errors.end());
        worst = std::max(worst, errors.back());
        const size_t kept = (errors.size() * 3 + 3) / 4;
        double sum = 0;
        for (size_t i = 0; i < kept; ++i)
            sum += errors[i];
        e.select = ToScore(sum / kept);
        e.score = ToScore(worst);
        return e;
    }
};

SURF::SURF() = default;
SURF::~SURF() = default;
SURF::SURF(SURF&& other) noexcept = default;
SURF& SURF::operator=(SURF&& other) noexcept = default;

bool SURF::IsValid() const
{
    return model && model->trained;
}

void SURF::Clear()
{
    model.reset();
}

bool SURF::Create(int width, int height, const cv::Mat& mask)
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
        if (mask.empty())
            m->mask01 = cv::Mat(height, width, CV_8UC1, cv::Scalar(1));
        else
            m->mask01 = (mask != 0) / 255;
        model = std::move(m);
        return true;
    } catch (...) {
        model.reset();
        return false;
    }
}

bool SURF::AddTemp(const cv::Mat& image, int smooth, int mapLevel, int minScore)
{
    if (!model || image.type() != CV_8UC1 || image.cols != model->width || image.rows != model->height)
        return false;
    try {
        Model::Template t;
        t.raw = image.clone();
        t.smooth = std::clamp(smooth, 0, 5);
        t.mapLevel = std::clamp(mapLevel, 0, 255);
        t.minScore = minScore;
        model->templates.push_back(std::move(t));
        model->trained = false;
        return true;
    } catch (...) {
        return false;
    }
}

bool SURF::Train(int shiftRange, int gainRange, int contrastFloor, int /*reserved*/)
{
    if (!model)
        return false;
    Model& m = *model;
    m.trained = false;
    if (m.templates.empty())
        return false;
    try {
        const int shift = shiftRange > 0 ? std::min(shiftRange, 16) : kDefaultShift;
        m.shift = std::min(shift, std::min(m.width, m.height) / 4);
        m.gainMax = 1.0 + (gainRange > 0 ? std::min(gainRange, 400) : kDefaultGain) / 100.0;
        const int floorLevel = contrastFloor > 0 ? std::min(contrastFloor, 255) : kDefaultFloor;
        m.floor2 = double(floorLevel) * floorLevel;
        m.domain = cv::Rect(m.shift, m.shift, m.width - 2 * m.shift, m.height - 2 * m.shift);
        if (cv::countNonZero(m.mask01(m.domain)) == 0)
            return false;
        const int side = std::min(m.domain.width, m.domain.height);
        m.tiles = side >= 64 ? 4 : side >= 16 ? 2 : 1;
        const std::vector<int> xs = Cuts(m.domain.x, m.domain.x + m.domain.width, m.tiles);
        const std::vector<int> ys = Cuts(m.domain.y, m.domain.y + m.domain.height, m.tiles);

        for (Model::Template& t : m.templates) {
            // Smoothed once: it depends only on the picture, its radius and the mask.
            if (t.masked.empty()) {
                t.masked = Smooth(t.raw, t.smooth).mul(m.mask01);
                t.raw.release();
            }
            Model::Stats full, even;
            Model::Stats::Add(t.masked, m.mask01, m.domain, m.domain.y, full, even);
            t.full = full;
            t.even = even;
            // A tile is judged on its own only when the mask covers a quarter of it.
            t.tiles.assign(size_t(m.tiles) * m.tiles, Model::Stats());
            t.tilesEven = t.tiles;
            for (int ty = 0; ty < m.tiles; ++ty)
                for (int tx = 0; tx < m.tiles; ++tx) {
                    Model::Stats st, ev;
                    Model::Stats::Add(t.masked, m.mask01,
                                      cv::Rect(xs[tx], ys[ty], xs[tx + 1] - xs[tx], ys[ty + 1] - ys[ty]),
                                      m.domain.y, st, ev);
                    const double area = double(xs[tx + 1] - xs[tx]) * (ys[ty + 1] - ys[ty]);
                    if (st.n * 4 >= area && ev.n > 0) {
                        t.tiles[size_t(ty) * m.tiles + tx] = st;
                        t.tilesEven[size_t(ty) * m.tiles + tx] = ev;
                    }
                }
        }
        m.trained = true;
        return true;
    } catch (...) {
        m.trained = false;
        return false;
    }
}

float SURF::Match(cv::Mat& image, cv::Mat& map)
{
    if (!IsValid() || image.type() != CV_8UC1 || image.cols != model->width
        || image.rows != model->height) {
        ZeroMap(image, map);
        return 0.0f;
    }
    try {
        const Model& m = *model;
        const int r = m.shift;
        std::vector<std::pair<int, cv::Mat>> smoothed; // per smoothing radius in use

        double bestScore = -1;
        const Model::Template* bestTemplate = nullptr;
        const cv::Mat* bestImage = nullptr;
        int bestDx = 0, bestDy = 0;
        double bestGain = 1;

        for (const Model::Template& t : m.templates) {
            auto found = std::find_if(smoothed.begin(), smoothed.end(),
                                      [&](const auto& e) { return e.first == t.smooth; });
            if (found == smoothed.end()) {
                smoothed.emplace_back(t.smooth, Smooth(image, t.smooth));
                found = smoothed.end() - 1;
            }
            const cv::Mat& img = found->second;

            // Coarse: every shift on every second row of the domain.
            int cx = 0, cy = 0;
            double coarse = -1;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    const double s = m.Evaluate(t, img, dx, dy, 2).select;
                    if (s > coarse || (s == coarse && std::abs(dx) + std::abs(dy) < std::abs(cx) + std::abs(cy))) {
                        coarse = s;
                        cx = dx;
                        cy = dy;
                    }
                }
            }
            // Fine: the best coarse shift and its neighbours on every row.
            Model::Evaluation fine;
            fine.select = -1;
            int fx = cx, fy = cy;
            for (int dy = std::max(-r, cy - 1); dy <= std::min(r, cy + 1); ++dy) {
                for (int dx = std::max(-r, cx - 1); dx <= std::min(r, cx + 1); ++dx) {
                    const Model::Evaluation e = m.Evaluate(t, img, dx, dy, 1);
                    if (e.select > fine.select) {
                        fine = e;
                        fx = dx;
                        fy = dy;
                    }
                }
            }
            if (fine.score > bestScore) {
                bestScore = fine.score;
                bestTemplate = &t;
                bestImage = &img;
                bestDx = fx;
                bestDy = fy;
                bestGain = fine.gain;
            }
        }

        if (map.size() != image.size() || map.type() != CV_8UC1)
            map.create(image.size(), CV_8UC1);
        map.setTo(0);
        if (bestTemplate && bestScore < bestTemplate->minScore) {
            // Mark where the image differs from the best template at the best shift.
            const int x0 = std::max(0, -bestDx), x1 = std::min(m.width, m.width - bestDx);
            const int y0 = std::max(0, -bestDy), y1 = std::min(m.height, m.height - bestDy);
            const double level = bestTemplate->mapLevel;
            for (int y = y0; y < y1; ++y) {
                const uchar* tv = bestTemplate->masked.ptr<uchar>(y);   // read only inside the mask
                const uchar* mv = m.mask01.ptr<uchar>(y);
                const uchar* iv = bestImage->ptr<uchar>(y + bestDy) + bestDx;
                uchar* out = map.ptr<uchar>(y + bestDy) + bestDx;
                for (int x = x0; x < x1; ++x) {
                    if (mv[x] && std::abs(iv[x] - bestGain * tv[x]) > level)
                        out[x] = 255;
                }
            }
        }
        return static_cast<float>(std::max(0.0, bestScore));
    } catch (...) {
        ZeroMap(image, map);
        return 0.0f;
    }
}
