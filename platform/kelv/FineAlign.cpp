#include "platform/kelv/FineAlign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kParams = 10;           // six of the motion, gain, offset, gain drift in x and y
constexpr float kEdge = 6.0f;         // grey levels per pixel: an edge sample
constexpr float kFlat = 1.0f;         // below this (smoothed) a cell is flat ground
constexpr int kMaxSamples = 300;     // per level, edges and flat ground together
constexpr double kPrior = 4;         // flat samples' worth of pull of the lighting towards "unchanged"
constexpr int kSearch = 2;           // whole pixels of the start search
constexpr double kSearchGain = 0.5;  // a start away from none must halve the edges' difference
constexpr size_t kSearchSamples = 64;  // edge samples the start search reads at most

// Bilinear value of an 8-bit picture at (x, y), positions clamped inside.
inline float Sample(const cv::Mat& img, float x, float y)
{
    x = std::clamp(x, 0.0f, float(img.cols - 1) - 1e-3f);
    y = std::clamp(y, 0.0f, float(img.rows - 1) - 1e-3f);
    const int ix = int(x), iy = int(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const uchar* r0 = img.ptr<uchar>(iy) + ix;
    const uchar* r1 = img.ptr<uchar>(iy + 1 < img.rows ? iy + 1 : iy) + ix;
    const int dx = ix + 1 < img.cols ? 1 : 0;
    const float top = float(r0[0]) + fx * float(r0[dx] - r0[0]);
    const float bottom = float(r1[0]) + fx * float(r1[dx] - r1[0]);
    return top + fy * (bottom - top);
}

// The mean of the 2 x 2 pixels centred on (x, y), read bilinearly: per axis
// weights (1 - f) / 2, 1 / 2, f / 2 on three pixels; positions clamped inside.
inline float BoxSample(const cv::Mat& img, float x, float y)
{
    x = std::clamp(x - 0.5f, 0.0f, float(img.cols - 3) - 1e-3f);
    y = std::clamp(y - 0.5f, 0.0f, float(img.rows - 3) - 1e-3f);
    const int ix = int(x), iy = int(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const float wx0 = 0.5f * (1 - fx), wx2 = 0.5f * fx;
    const float wy0 = 0.5f * (1 - fy), wy2 = 0.5f * fy;
    float rows[3];
    for (int j = 0; j < 3; ++j) {
        const uchar* r = img.ptr<uchar>(iy + j) + ix;
        rows[j] = wx0 * float(r[0]) + 0.5f * float(r[1]) + wx2 * float(r[2]);
    }
    return wy0 * rows[0] + 0.5f * rows[1] + wy2 * rows[2];
}

// Tukey's cut-off for the residuals [from, to): 4.685 robust deviations,
// the deviation taken as 1.4826 median absolute residuals, at least 2 grey levels.
float RobustScale(const std::vector<float>& resid, size_t from, size_t to, std::vector<float>& a)
{
    if (to <= from)
        return 1;
    a.resize(to - from);
    for (size_t i = from; i < to; ++i)
        a[i - from] = std::abs(resid[i]);
    std::nth_element(a.begin(), a.begin() + long(a.size() / 2), a.end());
    return 4.685f * std::max(2.0f, 1.4826f * a[a.size() / 2]);
}

} // namespace

float FineAlign::Motion::Reach(int w, int h) const
{
    float reach = 0;
    for (const cv::Point2f& c : {cv::Point2f(0, 0), cv::Point2f(float(w - 1), 0), cv::Point2f(0, float(h - 1)),
                                 cv::Point2f(float(w - 1), float(h - 1))}) {
        const cv::Point2f d = Displacement(c.x, c.y);
        reach = std::max(reach, std::hypot(d.x, d.y));
    }
    return reach;
}

void FineAlign::Clear()
{
    for (Level& l : levels)
        l = Level();
    width = height = 0;
}

void FineAlign::Pick(const cv::Mat& picture, const cv::Mat& mask, int cell, int factor, Level& level)
{
    // Pixel x of this level covers pixels factor x .. factor x + factor - 1 of level 0.
    const float off = (factor - 1) / 2.0f;
    level = Level();
    cv::Mat gx, gy, smooth, sx, sy;
    cv::Sobel(picture, gx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(picture, gy, CV_32F, 0, 1, 3, 1.0 / 8);
    // Flat ground is judged on the picture smoothed, so that its noise does
    // not hide it.
    cv::GaussianBlur(picture, smooth, cv::Size(0, 0), 1.5);
    cv::Sobel(smooth, sx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(smooth, sy, CV_32F, 0, 1, 3, 1.0 / 8);
    {
        // Flat ground is flat around the sample as well: a pixel of
        // misalignment does not bring an edge onto it (its value would
        // measure the position, not the lighting).
        cv::Mat q = sx.mul(sx) + sy.mul(sy);
        cv::dilate(q, q, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        cv::sqrt(q, sx);
        sy = cv::Mat::zeros(sx.size(), CV_32F);
    }
    std::vector<cv::Point> flat, edges;
    const int border = 2;
    for (int y0 = border; y0 < picture.rows - border; y0 += cell)
        for (int x0 = border; x0 < picture.cols - border; x0 += cell) {
            const int y1 = std::min(y0 + cell, picture.rows - border);
            const int x1 = std::min(x0 + cell, picture.cols - border);
            float best = -1, calmest = 1e30f;
            cv::Point at, calm;
            bool anyIn = false;
            for (int y = y0; y < y1; ++y) {
                const float* rx = gx.ptr<float>(y);
                const float* ry = gy.ptr<float>(y);
                const float* qx = sx.ptr<float>(y);
                const float* qy = sy.ptr<float>(y);
                const uchar* m = mask.empty() ? nullptr : mask.ptr<uchar>(y);
                for (int x = x0; x < x1; ++x) {
                    if (m && !m[x])
                        continue;
                    anyIn = true;
                    const float g = rx[x] * rx[x] + ry[x] * ry[x];
                    if (g > best) {
                        best = g;
                        at = cv::Point(x, y);
                    }
                    const float q = qx[x] * qx[x] + qy[x] * qy[x];
                    if (q < calmest) {
                        calmest = q;
                        calm = cv::Point(x, y);
                    }
                }
            }
            if (!anyIn)
                continue;
            // A cell gives an edge sample at its steepest pixel and a flat
            // sample at its calmest one (inside a pad as well as on the ground).
            if (best >= kEdge * kEdge)
                edges.push_back(at);
            if (calmest < kFlat * kFlat)
                flat.push_back(calm);
        }
    // Keep flat ground to a quarter of the samples, spread over the grey
    // levels (the gain is measured between the dark and the bright ground).
    const size_t flatKeep = std::min(flat.size(), std::max<size_t>(16, edges.size() / 3));
    std::vector<std::vector<cv::Point>> byLevel(8);
    for (const cv::Point& p : flat)
        byLevel[size_t(smooth.at<uchar>(p) / 32)].push_back(p);
    std::vector<cv::Point> kept;
    for (size_t round = 0; kept.size() < flatKeep; ++round) {
        bool any = false;
        for (const std::vector<cv::Point>& bin : byLevel) {
            // Every bin is walked with its own even stride.
            const size_t share = std::max<size_t>(1, flatKeep / 8);
            const size_t step = std::max<size_t>(1, bin.size() / share);
            const size_t at = round * step;
            if (at < bin.size() && kept.size() < flatKeep) {
                kept.push_back(bin[at]);
                any = true;
            }
        }
        if (!any)
            break;
    }
    for (const cv::Point& p : kept) {
        level.x.push_back(float(p.x) * factor + off);
        level.y.push_back(float(p.y) * factor + off);
        level.ref.push_back(float(smooth.at<uchar>(p)));
        level.gx.push_back(0);
        level.gy.push_back(0);
    }
    level.flat = int(level.x.size());
    for (const cv::Point& p : edges) {
        level.x.push_back(float(p.x) * factor + off);
        level.y.push_back(float(p.y) * factor + off);
        level.ref.push_back(float(picture.at<uchar>(p)));
        level.gx.push_back(gx.at<float>(p) / factor);
        level.gy.push_back(gy.at<float>(p) / factor);
    }
    // Without enough edges the position is not measured (the motion stays
    // none); flat ground still measures the lighting.
    if (edges.size() < 8) {
        level.x.resize(size_t(level.flat));
        level.y.resize(size_t(level.flat));
        level.ref.resize(size_t(level.flat));
        level.gx.resize(size_t(level.flat));
        level.gy.resize(size_t(level.flat));
    }
}

bool FineAlign::Prepare(Level& L) const
{
    // Parameters: displacements (pixels) of the normalised affine motion,
    // u = (x - cx) / radius; gain - 1 in 1/128; offset.
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double radius = std::max(width, height) / 2.0;
    const size_t n = L.x.size();
    cv::Matx<double, kParams, kParams> H = cv::Matx<double, kParams, kParams>::zeros();
    L.jacobian.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double u = (L.x[i] - cx) / radius, v = (L.y[i] - cy) / radius;
        const double gx = L.gx[i], gy = L.gy[i];
        // Gain and offset are measured on flat ground only: on an edge the
        // residual is mostly the position's. The gain acts around the middle
        // grey of the flat ground, so that gain and offset are measured apart.
        const double photo = int(i) < L.flat ? 1.0 : 0.0;
        const double r = photo * (L.ref[i] - middle) / 64.0;
        const double j[kParams] = {gx * u, gx * v, gx, gy * u, gy * v, gy, -r, -photo, -r * u, -r * v};
        for (int a = 0; a < kParams; ++a) {
            L.jacobian[i][a] = float(j[a]);
            for (int b = a; b < kParams; ++b)
                H(a, b) += j[a] * j[b];
        }
    }
    // A small pull towards "no change" along directions the samples do not
    // measure (only parallel edges, a single grey level).
    // The turn and stretch of a region are small after positioning and are
    // poorly measured where the edges run in few directions: they are pulled
    // towards none as strongly as a shift of the same reach is measured.
    const double pullX = H(2, 2), pullY = H(5, 5);
    for (int a = 0; a < kParams; ++a) {
        for (int b = 0; b < a; ++b)
            H(a, b) = H(b, a);
        const double pull = 1e-3 * H(a, a) + (a < 6 ? 0.05 : 0.01) * double(n);
        // The lighting is drawn towards "unchanged" by as much as a few flat
        // samples weigh: a region with little flat ground keeps its lighting.
        L.prior[a] = a < 6 ? 0.0 : pull + kPrior;
        H(a, a) += pull + (a < 6 ? 0.0 : kPrior);
    }
    H(0, 0) += pullX;
    H(1, 1) += pullX;
    H(3, 3) += pullY;
    H(4, 4) += pullY;
    return cv::invert(H, L.inverse, cv::DECOMP_CHOLESKY) != 0;
}

void FineAlign::Train(const cv::Mat& reference, const cv::Mat& mask)
{
    Clear();
    if (reference.empty() || reference.type() != CV_8UC1 || reference.cols < 16 || reference.rows < 16)
        return;
    try {
        width = reference.cols;
        height = reference.rows;
        // One sample per cell; cells sized so that a level holds about kMaxSamples.
        const double area = double(width) * double(height);
        const int cell0 = std::max(4, int(std::ceil(std::sqrt(area / kMaxSamples))));
        Pick(reference, mask, cell0, 1, levels[0]);
        // The middle grey of the flat ground, around which the gain acts.
        middle = 128;
        if (levels[0].flat > 0) {
            double sum = 0;
            for (int i = 0; i < levels[0].flat; ++i)
                sum += levels[0].ref[size_t(i)];
            middle = float(sum / levels[0].flat);
        }
        // The coarse level: means of 2 x 2 pixels.
        cv::Mat small, smallMask;
        cv::resize(reference, small, cv::Size(width / 2, height / 2), 0, 0, cv::INTER_AREA);
        if (!mask.empty())
            cv::resize(mask, smallMask, small.size(), 0, 0, cv::INTER_NEAREST);
        Pick(small, smallMask, std::max(3, cell0 * 3 / 4), 2, levels[1]);
        if (levels[0].x.empty() || levels[1].x.empty() || !Prepare(levels[0]) || !Prepare(levels[1]))
            Clear();
    } catch (...) {
        Clear();
    }
}

FineAlign::Motion FineAlign::Estimate(const cv::Mat& image, float maxReach, float gainRange, float offsetRange) const
{
    Motion m;
    m.cx = (width - 1) / 2.0f;
    m.cy = (height - 1) / 2.0f;
    if (!CanAlign() || image.cols != width || image.rows != height || image.type() != CV_8UC1)
        return m;
    try {
        double p[kParams] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const double radius0 = std::max(width, height) / 2.0;
        // Whole-pixel start: Gauss-Newton steps reach about half a pixel on
        // a sharp edge, so the shift whose edge samples differ least from
        // the reference (up to a common offset) is found first. It replaces
        // none only when it clearly fits better (a pattern of parallel edges
        // fits several shifts nearly as well).
        int startX = 0, startY = 0;
        {
            // Edge samples of the fine level lie at whole pixels, at least
            // two pixels inside the picture: every candidate reads inside.
            const Level& L = levels[0];
            const size_t flat = size_t(L.flat), n = L.x.size();
            // Up to kSearchSamples of them, spread over the region, decide.
            const size_t edges = n - flat, stride = std::max<size_t>(1, edges / kSearchSamples);
            const int count = int(edges / stride);
            thread_local std::vector<int> at, ref;
            at.resize(size_t(count));
            ref.resize(size_t(count));
            const size_t step = image.step[0];
            for (int i = 0; i < count; ++i) {
                const size_t k = flat + size_t(i) * stride;
                at[size_t(i)] = int(L.y[k]) * int(step) + int(L.x[k]);
                ref[size_t(i)] = cvRound(L.ref[k]);
            }
            double best = 1e300, none = 1e300;
            for (int dy = -kSearch; dy <= kSearch && count >= 8; ++dy)
                for (int dx = -kSearch; dx <= kSearch; ++dx) {
                    const uchar* origin = image.data + dy * int(step) + dx;
                    int s1 = 0, s2 = 0;   // below 2^31: at most kSearchSamples * 255^2
                    for (int i = 0; i < count; ++i) {
                        const int r = int(origin[at[size_t(i)]]) - ref[size_t(i)];
                        s1 += r;
                        s2 += r * r;
                    }
                    const double cost = double(s2) - double(s1) * double(s1) / count;
                    if (dx == 0 && dy == 0)
                        none = cost;
                    if (cost < best) {
                        best = cost;
                        startX = dx;
                        startY = dy;
                    }
                }
            if (!(best < kSearchGain * none))
                startX = startY = 0;
            p[2] = startX;
            p[5] = startY;
        }
        const float cx = m.cx, cy = m.cy, inv = float(1.0 / radius0);
        std::vector<float> resid, scratch;
        float fineScale = 0;   // Tukey cut-off of the edges on the fine level
        for (int li = 1; li >= 0; --li) {
            const Level& L = levels[li];
            const size_t n = L.x.size(), flat = size_t(L.flat);
            resid.resize(n);
            // Two steps per level: the coarse level brings the motion within
            // the fine level's reach, the fine one refines it.
            const int iterations = 2;
            float cFlat = 0, cEdge = 0;
            for (int it = 0; it < iterations; ++it) {
                const float q[6] = {float(p[0]), float(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5])};
                for (size_t i = 0; i < n; ++i) {
                    const float u = (L.x[i] - cx) * inv, v = (L.y[i] - cy) * inv;
                    const float wx = L.x[i] + q[0] * u + q[1] * v + q[2];
                    const float wy = L.y[i] + q[3] * u + q[4] * v + q[5];
                    // The coarse level sees the mean of 2 x 2 pixels.
                    const float value = li ? BoxSample(image, wx, wy) : Sample(image, wx, wy);
                    const float drift = float(p[6] + p[8] * u + p[9] * v) / 64.0f;
                    resid[i] = value - (L.ref[i] + drift * (L.ref[i] - middle) + float(p[7]));
                }
                // Tukey weights; the robust scale of flat ground and of edges
                // apart, measured on a level's first step.
                if (it == 0) {
                    cFlat = RobustScale(resid, 0, flat, scratch);
                    cEdge = RobustScale(resid, flat, n, scratch);
                    if (li == 0)
                        fineScale = cEdge;
                }
                float g[kParams] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                for (size_t i = 0; i < n; ++i) {
                    const float r = resid[i];
                    const float c = i < flat ? cFlat : cEdge;
                    if (std::abs(r) >= c)
                        continue;
                    const float t = 1 - (r / c) * (r / c);
                    const float wr = t * t * r;
                    const float* j = L.jacobian[i].val;
                    for (int a = 0; a < kParams; ++a)
                        g[a] += j[a] * wr;
                }
                cv::Vec<double, kParams> gd;
                for (int a = 0; a < kParams; ++a)
                    gd[a] = g[a];
                for (int a = 6; a < kParams; ++a)
                    gd[a] += L.prior[a] * p[a];
                const cv::Vec<double, kParams> step = L.inverse * gd;
                double move = 0;
                for (int a = 0; a < kParams; ++a) {
                    p[a] -= step[a];
                    if (a < 6)
                        move = std::max(move, std::abs(step[a]));
                }
                if (move < 0.02)
                    break;
            }
        }
        Motion out;
        out.cx = m.cx;
        out.cy = m.cy;
        out.a[0] = float(p[0] / radius0);
        out.a[1] = float(p[1] / radius0);
        out.a[2] = float(p[2]);
        out.a[3] = float(p[3] / radius0);
        out.a[4] = float(p[4] / radius0);
        out.a[5] = float(p[5]);
        // A motion that cannot be trusted is dropped for the whole-pixel
        // start; the lighting, measured on flat ground apart from it, is kept.
        bool still = false;
        for (float v : out.a)
            still = still || !std::isfinite(v);
        if (still || out.Reach(width, height) > maxReach) {
            for (float& v : out.a)
                v = 0;
            if (std::max(std::abs(startX), std::abs(startY)) <= maxReach) {
                out.a[2] = float(startX);
                out.a[5] = float(startY);
            }
        }
        // Doubt of the shift: three standard errors, the noise taken from the
        // edges' robust scale. Along a direction few edges cross it is large.
        const double sigma = fineScale / 4.685;
        out.doubtX = float(std::min(1.0, 3 * sigma * std::sqrt(std::max(0.0, levels[0].inverse(2, 2)))));
        out.doubtY = float(std::min(1.0, 3 * sigma * std::sqrt(std::max(0.0, levels[0].inverse(5, 5)))));
        // Lighting, kept within range at every corner.
        const double g0 = p[6] / 64.0, gu = p[8] / 64.0, gv = p[9] / 64.0;
        const double reach = std::abs(gu) + std::abs(gv);
        const double centre = std::clamp(g0, -double(gainRange), double(gainRange));
        const double room = double(gainRange) - std::abs(centre);
        const double shrink = reach > room ? (reach > 0 ? room / reach : 0) : 1;
        out.g[0] = float(centre);
        out.g[1] = float(gu * shrink / radius0);
        out.g[2] = float(gv * shrink / radius0);
        out.middle = middle;
        out.offset = float(std::clamp(p[7], -double(offsetRange), double(offsetRange)));
        for (float v : {out.g[0], out.g[1], out.g[2], out.offset})
            if (!std::isfinite(v)) {
                out.g[0] = out.g[1] = out.g[2] = out.offset = 0;
                break;
            }
        return out;
    } catch (...) {
        return m;
    }
}

cv::Matx23d FineAlign::Motion::Map() const
{
    return cv::Matx23d(1 + a[0], a[1], a[2] - a[0] * cx - a[1] * cy, a[3], 1 + a[4], a[5] - a[3] * cx - a[4] * cy);
}
