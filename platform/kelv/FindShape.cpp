/*
 * Finds a taught part in a grey picture by comparing edge directions, allowing for shift and turn.
 * CreateShape reduces the teaching picture to edge points with unit gradients on each level of an
 * image pyramid. Find builds a matching pyramid of the search picture, scans its coarsest level
 * densely and then refines the surviving poses level by level down to full resolution. A pose's
 * score is the mean agreement of directions over the model points, so the strength of the contrast
 * doesn't count once it passes a threshold. Find needs a successful CreateShape first.
 */
#include "platform/kelv/FindShape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace {

// CreateShape refuses pictures below this size, and its pyramid stops before a side would fall
// under it.
constexpr int kMinSide = 16;            // smallest model side on any level
constexpr int kMinPoints = 24;          // fewest edge points a level may have
constexpr int kMaxLevels = 7;
// The Sobel weights 1 + 2 + 1 add up to 4, so a straight step of 10 grey levels gives 40. The
// search limit is half of this, so a part in weaker light than at teaching can still match.
constexpr float kModelContrast = 40.0f; // 3x3 Sobel magnitude: a step of 10 grey levels
constexpr float kSearchContrast = 20.0f; // a step of 5 grey levels
constexpr size_t kTopPoints = 200;      // points scanned densely on the coarsest level
constexpr size_t kLevelPoints = 1000;   // points on the other levels
constexpr int kCandidates = 8;          // poses kept from the coarse scan
constexpr int kFollowed = 2;            // poses followed below the two coarsest levels
// Lower limits asked for by a caller are raised to this: a minimum score of 10 acts like 30.
constexpr int kScoreFloor = 30;         // percent
constexpr double kPi = 3.14159265358979323846;

// Position and direction turn together when a pose is tried, so both are stored relative to the
// untilted part.
struct ModelPoint
{
    float x, y;   // offset from the reference point, pixels of the level
    float ux, uy; // unit gradient direction
};

struct Level
{
    std::vector<ModelPoint> points;
    double radius = 0; // largest distance of a point from the reference point
    // Grows towards the coarse levels, where the same turn moves the points by fewer pixels.
    double step = 1;   // angle step on this level, degrees
};

// Positive angles turn the part counter-clockwise on the screen, since y points down: at 90
// degrees an offset of (10, 0) becomes (0, -10).
struct Pose
{
    double x = 0, y = 0; // reference point in the level's pixels
    double angle = 0;    // turn of the part, degrees
    double score = 0;
};

bool BetterFirst(const Pose& a, const Pose& b)
{
    return a.score > b.score;
}

double Rad(double deg)
{
    return deg * kPi / 180.0;
}

// Turns of a full-turn search wrap around; limited ranges stop at their ends.
double LimitAngle(double angle, double lo, double hi)
{
    // The small tolerance lets a span that rounding left just short of 360 still count as a full
    // turn. With limits -180 and 180, an angle of 185 becomes -175.
    if (hi - lo >= 360.0 - 1e-9) {
        while (angle < lo)
            angle += 360.0;
        while (angle >= lo + 360.0)
            angle -= 360.0;
        return angle;
    }
    return std::clamp(angle, lo, hi);
}

// Edge points of one pyramid level of the model: the strongest gradient in each
// cell of a grid, the grid as fine as the point budget allows.
std::vector<ModelPoint> ExtractPoints(const cv::Mat& image, const cv::Mat& mask, double refX, double refY,
                                      size_t budget)
{
    cv::Mat gx, gy, mag;
    cv::Sobel(image, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(image, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::magnitude(gx, gy, mag);

    struct Cand
    {
        int x, y;
        float mag;
    };
    std::vector<Cand> cands;
    // Two pixels of the picture border are left out: their gradients see the
    // border, not the part.
    for (int y = 2; y < image.rows - 2; ++y) {
        const float* m = mag.ptr<float>(y);
        const uchar* k = mask.ptr<uchar>(y);
        for (int x = 2; x < image.cols - 2; ++x)
            if (k[x] && m[x] >= kModelContrast)
                cands.push_back({x, y, m[x]});
    }
    if (cands.empty())
        return {};
    // Ignore edges much weaker than the part's strong ones (texture, noise).
    {
        std::vector<float> mags(cands.size());
        for (size_t i = 0; i < cands.size(); ++i)
            mags[i] = cands[i].mag;
        // The 98th percentile stands for a strong edge, so a few extreme pixels don't set the
        // limit. If it is 800, edges under 0.15 * 800 = 120 are dropped. The percentile edge
        // itself passes, so some candidate is left.
        const size_t q = mags.size() * 98 / 100;
        std::nth_element(mags.begin(), mags.begin() + q, mags.end());
        const float limit = std::max(kModelContrast, 0.15f * mags[q]);
        cands.erase(std::remove_if(cands.begin(), cands.end(), [&](const Cand& c) { return c.mag < limit; }),
                    cands.end());
    }

    std::vector<int> chosen;
    if (cands.size() <= budget) {
        chosen.resize(cands.size());
        for (size_t i = 0; i < cands.size(); ++i)
            chosen[i] = int(i);
    } else {
        // First guess at the cell side from the average number of candidates per allowed point:
        // 9000 candidates for 1000 points give 3 pixels.
        double cell = std::max(2.0, std::floor(std::sqrt(double(cands.size()) / budget)));
        for (;;) {
            const int c = int(cell);
            const int gw = image.cols / c + 1, gh = image.rows / c + 1;
            std::vector<int> best(size_t(gw) * gh, -1);
            for (size_t i = 0; i < cands.size(); ++i) {
                int& b = best[size_t(cands[i].y / c) * gw + cands[i].x / c];
                // On equal strength the earlier candidate keeps the cell, so the same picture
                // gives the same points each time.
                if (b < 0 || cands[i].mag > cands[b].mag)
                    b = int(i);
            }
            chosen.clear();
            for (int b : best)
                if (b >= 0)
                    chosen.push_back(b);
            if (chosen.size() <= budget)
                break;
            // Rounding up makes the cell grow by at least a pixel each round (2 to 3, 3 to 4), so
            // the loop ends at the latest when a single cell covers the picture.
            cell = std::ceil(cell * 1.2);
        }
    }

    std::vector<ModelPoint> points;
    points.reserve(chosen.size());
    for (int i : chosen) {
        const Cand& c = cands[i];
        // Dividing by the magnitude leaves a unit vector. It can't divide by zero, as each
        // candidate passed kModelContrast.
        const float ux = gx.at<float>(c.y, c.x) / c.mag;
        const float uy = gy.at<float>(c.y, c.x) / c.mag;
        points.push_back({float(c.x - refX), float(c.y - refY), ux, uy});
    }
    return points;
}

// Keeps every k-th point so that at most budget remain, spread like the rest.
void Thin(std::vector<ModelPoint>& points, size_t budget)
{
    if (points.size() <= budget)
        return;
    std::vector<ModelPoint> kept;
    kept.reserve(budget);
    // A fractional stride spreads the choice over the whole list: 500 points with a budget of 200
    // give 2.5, so indices 0, 2, 5, 7 and so on are kept.
    const double stride = double(points.size()) / budget;
    for (size_t i = 0; i < budget; ++i)
        kept.push_back(points[size_t(i * stride)]);
    points.swap(kept);
}

// Takes every second pixel without smoothing, because a blurred mask would hold in-between values.
// Pixel x comes from 2x, the same positions cv::pyrDown keeps, so mask and picture stay aligned.
cv::Mat HalveMask(const cv::Mat& mask, cv::Size size)
{
    cv::Mat out(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y) {
        const uchar* src = mask.ptr<uchar>(std::min(2 * y, mask.rows - 1));
        uchar* dst = out.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x)
            dst[x] = src[std::min(2 * x, mask.cols - 1)];
    }
    return out;
}

} // namespace

// Everything learned from the teaching picture. Its methods are const and only read it.
struct FindShape::Model
{
    std::vector<Level> levels; // 0 = full resolution
    int centreX = 0;
    int centreY = 0;
    double angleMin = 0;
    double angleMax = 0;
    bool rotate = false;
    bool ignorePolarity = false;
    int minScore = 0;

    // Score of a pose on one level, image gradients computed where the points fall.
    double Evaluate(const cv::Mat& img, const Level& lv, double px, double py, double angle) const
    {
        const double a = Rad(angle);
        const float c = float(std::cos(a)), s = float(std::sin(a));
        const int w = img.cols, h = img.rows;
        const size_t step = img.step[0];
        const float limit2 = kSearchContrast * kSearchContrast;
        // Adding 0.5 here makes the floor calls in the loop round to the nearest pixel.
        const float fx = float(px) + 0.5f, fy = float(py) + 0.5f;
        double sum = 0;
        for (const ModelPoint& p : lv.points) {
            const int ix = int(std::floor(fx + c * p.x + s * p.y));
            const int iy = int(std::floor(fy - s * p.x + c * p.y));
            // The 3x3 gradient needs a neighbour on each side. A skipped point still counts in the
            // divisor at the end, so a part that is a quarter hidden or outside the picture
            // reaches 0.75 at most.
            if (ix < 1 || iy < 1 || ix >= w - 1 || iy >= h - 1)
                continue;
            const uchar* mid = img.ptr<uchar>(iy) + ix;
            const uchar* up = mid - step;
            const uchar* dn = mid + step;
            const float gx = float((up[1] + 2 * mid[1] + dn[1]) - (up[-1] + 2 * mid[-1] + dn[-1]));
            const float gy = float((dn[-1] + 2 * dn[0] + dn[1]) - (up[-1] + 2 * up[0] + up[1]));
            const float m2 = gx * gx + gy * gy;
            if (m2 < limit2)
                continue;
            const float ux = c * p.ux + s * p.uy;
            const float uy = -s * p.ux + c * p.uy;
            // Cosine of the angle between the turned model direction and the picture's gradient.
            // With a direction of (1, 0) and a gradient of (30, 40) it is 30 / 50 = 0.6. A
            // reversed edge gives a negative value unless polarity is ignored.
            const float d = (ux * gx + uy * gy) / std::sqrt(m2);
            sum += ignorePolarity ? std::fabs(d) : d;
        }
        return sum / double(lv.points.size());
    }

    // Hill-climbs a pose over whole pixels and angle steps of the level, then
    // places it between the samples by fitting parabolas.
    Pose Refine(const cv::Mat& img, const Level& lv, Pose pose) const
    {
        const double astep = lv.step;
        // Without rotation only the middle angle layer of v is filled, which is why the angle
        // parabola at the end is skipped as well.
        const int na = rotate ? 1 : 0;
        // Points are sampled at whole pixels, so the score only changes when a
        // point crosses a pixel: climbing on whole pixel positions keeps the
        // samples on that lattice and the parabolas below meaningful.
        pose.x = std::round(pose.x);
        pose.y = std::round(pose.y);
        double v[3][3][3] = {};
        // Each round moves by at most one pixel per axis and one angle step, so the climb stays
        // close to its starting pose.
        for (int iter = 0; iter < 8; ++iter) {
            int bx = 0, by = 0, ba = 0;
            double best = -2;
            for (int da = -na; da <= na; ++da)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const double s = Evaluate(img, lv, pose.x + dx, pose.y + dy, pose.angle + da * astep);
                        v[da + 1][dy + 1][dx + 1] = s;
                        // On a tie the centre wins, so the climb doesn't drift across a plateau of
                        // equal scores.
                        if (s > best + 1e-12 || (std::fabs(s - best) <= 1e-12 && dx == 0 && dy == 0 && da == 0)) {
                            best = s;
                            bx = dx;
                            by = dy;
                            ba = da;
                        }
                    }
            if (bx == 0 && by == 0 && ba == 0)
                break;
            pose.x += bx;
            pose.y += by;
            pose.angle = LimitAngle(pose.angle + ba * astep, angleMin, angleMax);
        }
        // Offset of a parabola's top from the middle of three samples. For 0.6, 0.9 and 0.8 the
        // denominator is -0.4 and the offset is 0.5 * -0.2 / -0.4 = 0.25. A flat or hollow curve
        // has no top and gives 0.
        auto vertex = [](double l, double c, double r) {
            const double den = l - 2 * c + r;
            if (den >= 0)
                return 0.0;
            return std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
        };
        // The score is the sampled one; shifting the pose between the samples below doesn't raise
        // it.
        pose.score = v[1][1][1];
        pose.x += vertex(v[1][1][0], v[1][1][1], v[1][1][2]);
        pose.y += vertex(v[1][0][1], v[1][1][1], v[1][2][1]);
        if (rotate)
            pose.angle = LimitAngle(pose.angle + astep * vertex(v[0][1][1], v[1][1][1], v[2][1][1]), angleMin,
                                    angleMax);
        return pose;
    }

    // Dense scan of one level over all reference positions in the picture and
    // all angles: the candidates, best first.
    std::vector<Pose> Scan(const cv::Mat& img, const Level& lv, double threshold) const
    {
        cv::Mat gx, gy, mag;
        cv::Sobel(img, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(img, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::magnitude(gx, gy, mag);
        const int w = img.cols, h = img.rows;
        // Wide enough that a point turned to any angle around any reference pixel still lands
        // inside the padded maps, so the inner loops need no bounds checks. A radius of 30 gives a
        // pad of 32.
        const int pad = int(std::ceil(lv.radius)) + 2;
        cv::Mat nx(h + 2 * pad, w + 2 * pad, CV_32F, cv::Scalar(0));
        cv::Mat ny(h + 2 * pad, w + 2 * pad, CV_32F, cv::Scalar(0));
        // The outermost pixels count as outside, as in Evaluate.
        for (int y = 1; y < h - 1; ++y) {
            const float* ax = gx.ptr<float>(y);
            const float* ay = gy.ptr<float>(y);
            const float* am = mag.ptr<float>(y);
            float* ox = nx.ptr<float>(y + pad) + pad;
            float* oy = ny.ptr<float>(y + pad) + pad;
            for (int x = 1; x < w - 1; ++x) {
                // Weaker pixels stay at zero and add nothing, matching the skip in Evaluate.
                if (am[x] >= kSearchContrast) {
                    ox[x] = ax[x] / am[x];
                    oy[x] = ay[x] / am[x];
                }
            }
        }

        std::vector<double> angles;
        if (!rotate) {
            angles.push_back(angleMin);
        } else {
            const double span = angleMax - angleMin;
            // Rounding up keeps the spacing at or below the level's step: a span of 40 with step 3
            // gives 14 intervals of about 2.86 degrees and 15 angles, both ends included.
            const int n = std::max(1, int(std::ceil(span / lv.step)));
            const bool fullTurn = span >= 360.0 - 1e-9;
            for (int i = 0; i <= n; ++i) {
                // The last angle of a full turn equals the first and would only repeat its work.
                if (fullTurn && i == n)
                    break;
                angles.push_back(angleMin + span * i / n);
            }
        }

        std::vector<Pose> found;
        cv::Mat score(h, w, CV_32F);
        // Folded into the directions below, so the sums come out as a mean on the same scale as
        // Evaluate.
        const float inv = 1.0f / float(lv.points.size());
        for (double angle : angles) {
            const double a = Rad(angle);
            const float c = float(std::cos(a)), s = float(std::sin(a));
            score.setTo(0);
            for (const ModelPoint& p : lv.points) {
                const int ox = int(std::floor(c * p.x + s * p.y + 0.5f));
                const int oy = int(std::floor(-s * p.x + c * p.y + 0.5f));
                const float ux = (c * p.ux + s * p.uy) * inv;
                const float uy = (-s * p.ux + c * p.uy) * inv;
                // Adds one model point to all reference positions at once, walking along rows,
                // instead of visiting all points for each position.
                for (int y = 0; y < h; ++y) {
                    const float* ax = nx.ptr<float>(y + oy + pad) + ox + pad;
                    const float* ay = ny.ptr<float>(y + oy + pad) + ox + pad;
                    float* out = score.ptr<float>(y);
                    if (ignorePolarity) {
                        for (int x = 0; x < w; ++x)
                            out[x] += std::fabs(ux * ax[x] + uy * ay[x]);
                    } else {
                        for (int x = 0; x < w; ++x)
                            out[x] += ux * ax[x] + uy * ay[x];
                    }
                }
            }
            // Local maxima above the threshold.
            std::vector<Pose> peaks;
            for (int y = 0; y < h; ++y) {
                const float* row = score.ptr<float>(y);
                for (int x = 0; x < w; ++x) {
                    const float v = row[x];
                    if (v < threshold)
                        continue;
                    bool peak = true;
                    for (int dy = -1; dy <= 1 && peak; ++dy) {
                        if (y + dy < 0 || y + dy >= h)
                            continue;
                        const float* r = score.ptr<float>(y + dy);
                        for (int dx = -1; dx <= 1; ++dx) {
                            if (x + dx < 0 || x + dx >= w || (dx == 0 && dy == 0))
                                continue;
                            // Only a strictly higher neighbour rules a pixel out, so equal
                            // neighbours both survive; the neighbourhood check at the end merges
                            // them.
                            if (r[x + dx] > v) {
                                peak = false;
                                break;
                            }
                        }
                    }
                    if (peak)
                        peaks.push_back({double(x), double(y), angle, v});
                }
            }
            std::sort(peaks.begin(), peaks.end(), BetterFirst);
            // Cuts the list for each angle, so one angle with many peaks can't crowd out the
            // others before the overall sort.
            if (peaks.size() > size_t(kCandidates))
                peaks.resize(kCandidates);
            found.insert(found.end(), peaks.begin(), peaks.end());
        }
        std::sort(found.begin(), found.end(), BetterFirst);
        // One candidate per neighbourhood of position and angle.
        std::vector<Pose> kept;
        // The list is sorted best first, so the pose kept for a neighbourhood is its strongest.
        for (const Pose& p : found) {
            bool near = false;
            for (const Pose& k : kept)
                if (std::fabs(p.x - k.x) <= 2 && std::fabs(p.y - k.y) <= 2
                    && std::fabs(p.angle - k.angle) <= 2.5 * lv.step) {
                    near = true;
                    break;
                }
            if (!near) {
                kept.push_back(p);
                if (kept.size() == size_t(kCandidates))
                    break;
            }
        }
        return kept;
    }
};

// Defaulted here, after the definition of Model, because code that deletes or moves an owned Model
// needs the complete type.
FindShape::FindShape() = default;
FindShape::~FindShape() = default;
FindShape::FindShape(FindShape&& other) noexcept = default;
FindShape& FindShape::operator=(FindShape&& other) noexcept = default;

bool FindShape::IsValid() const
{
    return model != nullptr;
}

void FindShape::Clear()
{
    model.reset();
}

bool FindShape::CreateShape(const cv::Mat& image, double angleStep, int angleOffset, int angleRange, int centreX,
                            int centreY, bool ignorePolarity, int maskValue, cv::Mat mask, int minScore,
                            int numLevels)
{
    // The old model goes first, so a failed call leaves the object without a model and IsValid()
    // returns false.
    model.reset();
    if (image.type() != CV_8UC1 || image.cols < kMinSide || image.rows < kMinSide)
        return false;
    if (!mask.empty() && (mask.type() != CV_8UC1 || mask.size() != image.size()))
        return false;
    try {
        auto m = std::make_unique<Model>();
        m->centreX = centreX;
        m->centreY = centreY;
        m->ignorePolarity = ignorePolarity;
        m->minScore = std::clamp(minScore, 0, 100);
        // The range counts to both sides of the offset: offset 10 with range 30 covers -20 to 40
        // degrees, and 180 makes a full turn. Zero switches rotation off and leaves the offset as
        // the only angle.
        const int range = std::clamp(angleRange, 0, 180);
        m->rotate = range > 0;
        m->angleMin = angleOffset - range;
        m->angleMax = angleOffset + range;

        cv::Mat level0Mask;
        if (mask.empty())
            level0Mask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
        else
            cv::compare(mask, cv::Scalar(maskValue), level0Mask, cv::CMP_EQ);

        const int maxLevels = numLevels > 0 ? std::min(numLevels, kMaxLevels) : kMaxLevels;
        const double refX = image.cols / 2, refY = image.rows / 2;
        cv::Mat img = image, msk = level0Mask;
        for (int l = 0; l < maxLevels; ++l) {
            if (l > 0) {
                // A 200 x 150 picture gets four levels, with short sides 150, 75, 38 and 19;
                // halving 19 would fall below 16.
                if (std::min(img.cols, img.rows) / 2 < kMinSide)
                    break;
                cv::Mat down;
                cv::pyrDown(img, down);
                msk = HalveMask(msk, down.size());
                img = down;
            }
            const double scale = std::ldexp(1.0, -l);
            Level lv;
            lv.points = ExtractPoints(img, msk, refX * scale, refY * scale, kLevelPoints);
            // Coarser levels would hold still less detail, so the pyramid ends here. If this
            // happens at full resolution, there is no model at all.
            if (int(lv.points.size()) < kMinPoints)
                break;
            for (const ModelPoint& p : lv.points)
                lv.radius = std::max(lv.radius, std::hypot(double(p.x), double(p.y)));
            // Without a given step, one step moves the farthest point by about one pixel: a radius
            // of 100 gives 0.573 degrees. A given step doubles per level, so 0.5 becomes 4 on
            // level 3, before the clamp.
            lv.step = angleStep > 0 ? angleStep * std::ldexp(1.0, l) : 180.0 / kPi / std::max(lv.radius, 1.0);
            lv.step = std::clamp(lv.step, 0.01, 10.0);
            m->levels.push_back(std::move(lv));
        }
        if (m->levels.empty())
            return false;
        // Thins only the coarsest level, where Scan tries each point at every position and angle.
        Thin(m->levels.back().points, kTopPoints);
        // Published last, once the model is complete.
        model = std::move(m);
        return true;
    } catch (...) {
        model.reset();
        return false;
    }
}

bool FindShape::Find(cv::Mat& image, int minScore, int* x, int* y, double* score, double* angle)
{
    // Set before any check, so a call that fails early reports 0. The other outputs are written
    // only when a match is returned, and any of the four pointers may be null.
    if (score)
        *score = 0;
    if (!model || image.type() != CV_8UC1 || image.cols < 3 || image.rows < 3)
        return false;
    try {
        const Model& m = *model;
        // A minimum of zero or less falls back to the one given to CreateShape.
        const int percent = minScore > 0 ? std::min(minScore, 100) : m.minScore;
        const double threshold = std::max(percent, kScoreFloor) / 100.0;

        // Pyramid of the search picture, no deeper than the model's and than a
        // picture of a few pixels.
        std::vector<cv::Mat> pyr{image};
        // A small search picture may end with fewer levels than the model; the scan then starts on
        // that finer level, so level numbers still match on both sides.
        while (pyr.size() < m.levels.size() && std::min(pyr.back().cols, pyr.back().rows) >= 16) {
            cv::Mat down;
            cv::pyrDown(pyr.back(), down);
            pyr.push_back(down);
        }
        const int top = int(pyr.size()) - 1;

        // Half the final threshold, as a coarse pose sits on whole pixels and scan angles and
        // scores lower than after refining. A required 70 percent scans at 0.35.
        std::vector<Pose> poses = m.Scan(pyr[top], m.levels[top], 0.5 * threshold);
        for (int l = top; l >= 0; --l) {
            if (l < top)
                for (Pose& p : poses) {
                    // Pixel x on one level lies at 2x on the next finer one, because cv::pyrDown
                    // keeps the even pixels.
                    p.x *= 2;
                    p.y *= 2;
                }
            for (Pose& p : poses)
                p = m.Refine(pyr[l], m.levels[l], p);
            std::sort(poses.begin(), poses.end(), BetterFirst);
            // All candidates are refined on the two coarsest levels, and only the best two go on,
            // since each finer level costs more points per pose.
            if (l <= top - 1 && poses.size() > size_t(kFollowed))
                poses.resize(kFollowed);
        }
        if (poses.empty())
            return false;
        const Pose& best = poses.front();
        // Written before the threshold test, so a caller can see how close a rejected match came.
        if (score)
            *score = 100.0 * std::max(0.0, best.score);
        if (best.score < threshold)
            return false;
        if (x)
            *x = int(std::lround(m.centreX - best.x));
        if (y)
            *y = int(std::lround(m.centreY - best.y));
        if (angle) {
            // Negated like the shift: a part turned by 30 degrees gives -30. The loops bring the
            // result above -180 and up to 180, so -180 is reported as 180.
            double r = -best.angle;
            while (r > 180.0)
                r -= 360.0;
            while (r <= -180.0)
                r += 360.0;
            *angle = r;
        }
        return true;
    } catch (...) {
        return false;
    }
}
