#include "PairGenerator.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kS = 4;        // drawing resolution: kS x kS samples per pixel
constexpr int kBits = 4;     // sub-sample bits of the polygon drawing
constexpr int kMargin = 8;   // defects keep this far from the picture border

// Picture coordinates -> drawing coordinates: pixel x covers samples
// kS x .. kS x + kS - 1, whose centre is kS x + (kS - 1) / 2.
double Hi(double v)
{
    return v * kS + (kS - 1) / 2.0;
}

cv::Point HiPoint(cv::Point2d p)
{
    return cv::Point(cvRound(Hi(p.x) * (1 << kBits)), cvRound(Hi(p.y) * (1 << kBits)));
}

struct Prim
{
    enum Kind
    {
        kPoly,
        kDisc,
        kText
    } kind = kPoly;
    std::vector<cv::Point2d> poly;   // kPoly, picture coordinates
    cv::Point2d centre;              // kDisc
    double radius = 0;
    std::string text;                // kText
    cv::Point2d origin;
    double height = 0;
    double stroke = 0;
    int grey = 0;
    // What defects may be planted on it.
    bool line = false;               // a line of width `width` from a to b
    bool pad = false;                // a pad (rectangle polygon or disc)
    int partner = -1;                // the other line of a trace pair
    cv::Point2d a, b;
    double width = 0;
};

struct Scene
{
    int line = cv::LINE_AA;          // how edges are drawn (cv::LINE_8: hard, without anti-aliasing)
    int level = 0;                   // background grey
    cv::Mat background;              // drawing resolution, 8-bit
    std::vector<Prim> prims;
};

std::vector<cv::Point2d> Box(cv::Point2d centre, cv::Point2d along, double length, double width)
{
    const cv::Point2d u = along * (1.0 / std::hypot(along.x, along.y));
    const cv::Point2d n(-u.y, u.x);
    const cv::Point2d l = u * (length / 2), w = n * (width / 2);
    return {centre - l - w, centre + l - w, centre + l + w, centre - l + w};
}

void FillPoly(cv::Mat& hi, const std::vector<cv::Point2d>& poly, int grey, int line = cv::LINE_AA)
{
    std::vector<cv::Point> pts;
    for (const cv::Point2d& p : poly)
        pts.push_back(HiPoint(p));
    cv::fillPoly(hi, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(grey), line, kBits);
}

void FillDisc(cv::Mat& hi, cv::Point2d c, double r, int grey, int line = cv::LINE_AA)
{
    cv::circle(hi, HiPoint(c), cvRound(r * kS * (1 << kBits)), cv::Scalar(grey), cv::FILLED, line, kBits);
}

void Draw(cv::Mat& hi, const Prim& p, int grey, int line)
{
    switch (p.kind) {
    case Prim::kPoly:
        FillPoly(hi, p.poly, grey, line);
        break;
    case Prim::kDisc:
        FillDisc(hi, p.centre, p.radius, grey, line);
        break;
    case Prim::kText: {
        const double scale = p.height * kS / 22.0;
        cv::putText(hi, p.text, cv::Point(cvRound(Hi(p.origin.x)), cvRound(Hi(p.origin.y))),
                    cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(grey), std::max(1, cvRound(p.stroke * kS)), line);
        break;
    }
    }
}

// The scene drawn at the drawing resolution, without primitive `skip`.
cv::Mat Render(const Scene& s, int skip = -1)
{
    cv::Mat hi = s.background.clone();
    for (size_t i = 0; i < s.prims.size(); ++i)
        if (int(i) != skip)
            Draw(hi, s.prims[i], s.prims[i].grey, s.line);
    return hi;
}

int Contrasting(int level, cv::RNG& rng)
{
    const int c = rng.uniform(45, 111);
    int g = rng.uniform(0, 2) ? level + c : level - c;
    if (g > 240 || (g < 15 && level + c <= 240))
        g = level + c;
    if (g > 240)
        g = level - c;
    return std::clamp(g, 8, 245);
}

Scene MakeScene(cv::Size size, cv::RNG& rng, int line)
{
    Scene s;
    s.line = line;
    s.level = rng.uniform(35, 101);
    // Background: level, shading of up to +-12 and a faint texture.
    cv::Mat f(size, CV_32F);
    const double gx = rng.uniform(-12.0, 12.0) / size.width, gy = rng.uniform(-12.0, 12.0) / size.height;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            f.at<float>(y, x) = float(s.level + gx * (x - size.width / 2) + gy * (y - size.height / 2));
    cv::Mat tex(size.height / 24 + 2, size.width / 24 + 2, CV_32F);
    rng.fill(tex, cv::RNG::UNIFORM, -3.0, 3.0);
    cv::Mat texBig;
    cv::resize(tex, texBig, size, 0, 0, cv::INTER_CUBIC);
    f += texBig;
    cv::Mat hiF;
    cv::resize(f, hiF, size * kS, 0, 0, cv::INTER_LINEAR);
    hiF.convertTo(s.background, CV_8U);

    const double W = size.width, H = size.height;
    auto anywhere = [&](double margin) {
        return cv::Point2d(rng.uniform(margin, W - margin), rng.uniform(margin, H - margin));
    };
    auto direction = [&] {
        const double t = rng.uniform(0.0, CV_PI);
        return cv::Point2d(std::cos(t), std::sin(t));
    };

    // Large areas with edges at every angle.
    for (int i = 0; i < 2; ++i) {
        Prim p;
        const cv::Point2d c = anywhere(40);
        const int n = rng.uniform(3, 7);
        std::vector<double> angles;
        for (int k = 0; k < n; ++k)
            angles.push_back(rng.uniform(0.0, 2 * CV_PI));
        std::sort(angles.begin(), angles.end());
        const double r = rng.uniform(50.0, 110.0);
        for (double t : angles)
            p.poly.push_back(c + cv::Point2d(std::cos(t), std::sin(t)) * (r * rng.uniform(0.7, 1.0)));
        p.grey = Contrasting(s.level, rng);
        s.prims.push_back(p);
    }
    // Pads: turned rectangles and discs, some with a hole.
    for (int i = 0; i < 9; ++i) {
        Prim p;
        p.pad = true;
        if (i < 6) {
            p.poly = Box(anywhere(30), direction(), rng.uniform(12.0, 40.0), rng.uniform(12.0, 40.0));
            p.centre = (p.poly[0] + p.poly[2]) * 0.5;
            p.radius = 0;
        } else {
            p.kind = Prim::kDisc;
            p.centre = anywhere(30);
            p.radius = rng.uniform(6.0, 18.0);
        }
        p.grey = Contrasting(s.level, rng);
        s.prims.push_back(p);
        if (rng.uniform(0, 10) < 4) {
            Prim hole;
            hole.kind = Prim::kDisc;
            hole.centre = p.centre;
            hole.radius = rng.uniform(2.5, 5.0);
            hole.grey = std::clamp(s.level - 15, 5, 250);
            s.prims.push_back(hole);
        }
    }
    // Lines of 2 to 8 px.
    for (int i = 0; i < 18; ++i) {
        Prim p;
        p.line = true;
        p.width = rng.uniform(2.0, 8.0);
        const cv::Point2d c = anywhere(30), d = direction();
        const double len = rng.uniform(40.0, 200.0);
        p.a = c - d * (len / 2);
        p.b = c + d * (len / 2);
        p.poly = Box(c, d, len, p.width);
        p.grey = Contrasting(s.level, rng);
        s.prims.push_back(p);
    }
    // Trace pairs: two lines of 2 to 5 px, 3 to 8 px apart.
    for (int i = 0; i < 4; ++i) {
        const double w = rng.uniform(2.0, 5.0), gap = rng.uniform(3.0, 8.0), len = rng.uniform(60.0, 180.0);
        const cv::Point2d c = anywhere(40), d = direction(), n(-d.y, d.x);
        const int grey = Contrasting(s.level, rng);
        const int first = int(s.prims.size());
        for (int k = 0; k < 2; ++k) {
            Prim p;
            p.line = true;
            p.width = w;
            const cv::Point2d ck = c + n * ((k ? 0.5 : -0.5) * (w + gap));
            p.a = ck - d * (len / 2);
            p.b = ck + d * (len / 2);
            p.poly = Box(ck, d, len, w);
            p.grey = grey;
            p.partner = first + 1 - k;
            s.prims.push_back(p);
        }
    }
    // Text.
    static const char kChars[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
    for (int i = 0; i < 4; ++i) {
        Prim p;
        p.kind = Prim::kText;
        const int n = rng.uniform(3, 8);
        for (int k = 0; k < n; ++k)
            p.text += kChars[rng.uniform(0, int(sizeof(kChars)) - 1)];
        p.height = rng.uniform(8.0, 16.0);
        p.stroke = rng.uniform(1.2, 2.5);
        p.origin = cv::Point2d(rng.uniform(10.0, W * 0.6), rng.uniform(20.0, H - 10));
        p.grey = Contrasting(s.level, rng);
        s.prims.push_back(p);
    }
    return s;
}

// Another moulding of the same part: every feature sits up to 0.25 px away
// and its grey differs by up to 3 levels.
Scene Vary(const Scene& s, cv::RNG& rng)
{
    Scene v = s;
    for (Prim& p : v.prims) {
        const cv::Point2d d(rng.uniform(-0.25, 0.25), rng.uniform(-0.25, 0.25));
        for (cv::Point2d& q : p.poly)
            q += d;
        p.centre += d;
        p.origin += d;
        p.a += d;
        p.b += d;
        p.grey = std::clamp(p.grey + rng.uniform(-3, 4), 0, 255);
    }
    return v;
}

// A defect as drawn: coverage mask and the picture under it, at drawing resolution.
struct Planted
{
    std::string kind;
    cv::Mat mask;          // 8-bit coverage, drawing resolution
    cv::Mat replacement;   // what shows where the mask is set
    int size = 0;
};

cv::Point2d Along(const Prim& p, double u)
{
    return p.a + (p.b - p.a) * u;
}

cv::Point2d Unit(cv::Point2d v)
{
    return v * (1.0 / std::hypot(v.x, v.y));
}

// A point on the outline of a pad or line primitive and its outward normal.
bool EdgePoint(const Prim& p, cv::RNG& rng, cv::Point2d* at, cv::Point2d* normal)
{
    if (p.kind == Prim::kDisc) {
        const double t = rng.uniform(0.0, 2 * CV_PI);
        *normal = cv::Point2d(std::cos(t), std::sin(t));
        *at = p.centre + *normal * p.radius;
        return true;
    }
    if (p.poly.size() != 4)
        return false;
    const int e = rng.uniform(0, 4);
    const cv::Point2d q0 = p.poly[size_t(e)], q1 = p.poly[size_t((e + 1) % 4)];
    const double len = std::hypot(q1.x - q0.x, q1.y - q0.y);
    if (len < 10)
        return false;
    *at = q0 + (q1 - q0) * rng.uniform(0.2, 0.8);
    const cv::Point2d d = Unit(q1 - q0);
    cv::Point2d n(-d.y, d.x);
    const cv::Point2d centre = (p.poly[0] + p.poly[2]) * 0.5;
    if ((*at - centre).dot(n) < 0)
        n = -n;
    *normal = n;
    return true;
}

// A size drawn evenly on a log scale between lo and hi.
double LogUniform(cv::RNG& rng, double lo, double hi)
{
    return std::exp(rng.uniform(std::log(lo), std::log(hi)));
}

cv::Mat Mask(cv::Size hiSize)
{
    return cv::Mat(hiSize, CV_8UC1, cv::Scalar(0));
}

cv::Mat Flat(cv::Size hiSize, int grey)
{
    return cv::Mat(hiSize, CV_8UC1, cv::Scalar(grey));
}

// One defect of kind k on the scene whose drawing is `hi`; false when this
// attempt found no place for it.
bool Plant(const Scene& s, const cv::Mat& hi, const cv::Mat& flatness, int k, cv::RNG& rng, Planted* out)
{
    const cv::Size hiSize = hi.size();
    std::vector<int> lines, pads, pairs;
    for (size_t i = 0; i < s.prims.size(); ++i) {
        const Prim& p = s.prims[i];
        if (p.line)
            lines.push_back(int(i));
        if (p.pad)
            pads.push_back(int(i));
        if (p.partner > int(i))
            pairs.push_back(int(i));
    }
    auto localGrey = [&](cv::Point2d c) {
        const cv::Point q(std::clamp(cvRound(Hi(c.x)), 0, hiSize.width - 1),
                          std::clamp(cvRound(Hi(c.y)), 0, hiSize.height - 1));
        return int(hi.at<uchar>(q));
    };
    auto offGrey = [&](int local) {
        const int c = rng.uniform(25, 81);
        int g = rng.uniform(0, 2) ? local + c : local - c;
        if (g > 250 || g < 5)
            g = local + (g > 250 ? -c : c);
        return std::clamp(g, 0, 255);
    };
    out->mask = Mask(hiSize);
    switch (k) {
    case 0: { // gap in a line
        const Prim& p = s.prims[size_t(lines[size_t(rng.uniform(0, int(lines.size())))])];
        const int idx = int(&p - &s.prims[0]);
        const double L = LogUniform(rng, 3.0, 30.0);
        FillPoly(out->mask, Box(Along(p, rng.uniform(0.25, 0.75)), p.b - p.a, L, p.width + 2), 255, s.line);
        out->replacement = Render(s, idx);
        out->kind = "gap";
        out->size = int(std::ceil(std::max(L, p.width)));
        return true;
    }
    case 1: { // bridge between the lines of a trace pair
        if (pairs.empty())
            return false;
        const Prim& p = s.prims[size_t(pairs[size_t(rng.uniform(0, int(pairs.size())))])];
        const Prim& q = s.prims[size_t(p.partner)];
        const double u = rng.uniform(0.25, 0.75);
        const cv::Point2d c = (Along(p, u) + Along(q, u)) * 0.5;
        const double span = std::hypot(Along(q, u).x - Along(p, u).x, Along(q, u).y - Along(p, u).y);
        const double b = LogUniform(rng, 3.0, 16.0);
        FillPoly(out->mask, Box(c, p.b - p.a, b, span), 255, s.line);
        out->replacement = Flat(hiSize, p.grey);
        out->kind = "bridge";
        out->size = int(std::ceil(std::max(b, span - p.width)));
        return true;
    }
    case 2:   // bite out of an edge
    case 3: { // spur on an edge
        const bool onLine = rng.uniform(0, 2) == 0;
        const std::vector<int>& from = onLine ? lines : pads;
        const int idx = from[size_t(rng.uniform(0, int(from.size())))];
        const Prim& p = s.prims[size_t(idx)];
        cv::Point2d at, n;
        if (p.line) {
            const cv::Point2d d = Unit(p.b - p.a);
            n = cv::Point2d(-d.y, d.x) * (rng.uniform(0, 2) ? 1.0 : -1.0);
            at = Along(p, rng.uniform(0.25, 0.75)) + n * (p.width / 2);
        } else if (!EdgePoint(p, rng, &at, &n)) {
            return false;
        }
        if (k == 2) {
            const double r = LogUniform(rng, 3.0, 16.0) / 2;
            FillDisc(out->mask, at - n * (r / 3), r, 255, s.line);
            out->replacement = Render(s, idx);
            out->kind = "bite";
            out->size = int(std::ceil(2 * r));
        } else {
            const double base = rng.uniform(2.0, 8.0), len = LogUniform(rng, 3.0, 25.0);
            const cv::Point2d t(-n.y, n.x);
            const cv::Point2d tip = at + n * len + t * rng.uniform(-0.3, 0.3) * len;
            FillPoly(out->mask, {at - n - t * (base / 2), at - n + t * (base / 2), tip}, 255, s.line);
            out->replacement = Flat(hiSize, p.grey);
            out->kind = "spur";
            out->size = int(std::ceil(std::max(base, len)));
        }
        return true;
    }
    case 4: { // speck on a flat area
        const cv::Point2d c(rng.uniform(double(kMargin), double(flatness.cols - kMargin)),
                            rng.uniform(double(kMargin), double(flatness.rows - kMargin)));
        if (!flatness.at<uchar>(cv::Point(int(c.x), int(c.y))))
            return false;
        const double d = LogUniform(rng, 3.0, 12.0);
        FillDisc(out->mask, c, d / 2, 255, s.line);
        out->replacement = Flat(hiSize, offGrey(localGrey(c)));
        out->kind = "speck";
        out->size = int(std::ceil(d));
        return true;
    }
    case 5: { // pin hole in a pad
        const int idx = pads[size_t(rng.uniform(0, int(pads.size())))];
        const Prim& p = s.prims[size_t(idx)];
        const double d = LogUniform(rng, 3.0, 8.0);
        const double room = p.kind == Prim::kDisc ? p.radius - d : 4.0;
        if (room < 2)
            return false;
        const double t = rng.uniform(0.0, 2 * CV_PI);
        const cv::Point2d c = p.centre + cv::Point2d(std::cos(t), std::sin(t)) * rng.uniform(0.0, room);
        FillDisc(out->mask, c, d / 2, 255, s.line);
        out->replacement = Render(s, idx);
        out->kind = "pin hole";
        out->size = int(std::ceil(d));
        return true;
    }
    default: { // foreign object
        const cv::Point2d c(rng.uniform(45.0, flatness.cols - 45.0), rng.uniform(45.0, flatness.rows - 45.0));
        const double r = rng.uniform(15.0, 40.0);
        std::vector<cv::Point2d> outline;
        const int n = 9;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * CV_PI * i / n;
            outline.push_back(c + cv::Point2d(std::cos(t), std::sin(t) * rng.uniform(0.4, 1.0)) * (r * rng.uniform(0.6, 1.0)));
        }
        FillPoly(out->mask, outline, 255, s.line);
        cv::Mat tex(hiSize, CV_8UC1);
        const int g = offGrey(localGrey(c));
        rng.fill(tex, cv::RNG::UNIFORM, std::max(0, g - 12), std::min(255, g + 12));
        cv::GaussianBlur(tex, tex, cv::Size(0, 0), 1.5 * kS);
        out->replacement = tex;
        out->kind = "foreign object";
        int extent = 0;
        for (const cv::Point2d& p : outline)
            extent = std::max(extent, int(std::ceil(2 * std::hypot(p.x - c.x, p.y - c.y))));
        out->size = extent;
        return true;
    }
    }
}

// Picture coordinates of a drawing-resolution pixel.
double Lo(double v)
{
    return (v - (kS - 1) / 2.0) / kS;
}

struct Camera
{
    double blur = 0.7;
    double gain = 1, offset = 0;
    double slopeX = 0, slopeY = 0;   // lighting: gain change per picture width / height
    double noise = 1;      // factor on the noise model
    int quality = 90;      // JPEG
    // Hard edges: no optics, lighting, noise or compression; the picture is
    // binarised (255 where it differs from the background `ground` by more
    // than kHardContrast), after the pose and a local displacement `field`
    // (drawing pixels, x and y; may be empty).
    bool hard = false;
    const cv::Mat* ground = nullptr;
    cv::Mat fieldX, fieldY;
};

constexpr int kHardContrast = 22;   // half the least contrast of a structure

// Where the drawing `hi` is read for each pixel of the posed drawing: the
// pose A (drawing coordinates) inverted, plus the local field.
void PoseMaps(const cv::Matx23d& Ah, const Camera& cam, cv::Size hiSize, cv::Mat& mapX, cv::Mat& mapY)
{
    cv::Matx23d inv;
    cv::invertAffineTransform(Ah, inv);
    mapX.create(hiSize, CV_32F);
    mapY.create(hiSize, CV_32F);
    for (int y = 0; y < hiSize.height; ++y) {
        float* mx = mapX.ptr<float>(y);
        float* my = mapY.ptr<float>(y);
        const float* fx = cam.fieldX.empty() ? nullptr : cam.fieldX.ptr<float>(y);
        const float* fy = cam.fieldY.empty() ? nullptr : cam.fieldY.ptr<float>(y);
        for (int x = 0; x < hiSize.width; ++x) {
            mx[x] = float(inv(0, 0) * x + inv(0, 1) * y + inv(0, 2)) + (fx ? fx[x] : 0.0f);
            my[x] = float(inv(1, 0) * x + inv(1, 1) * y + inv(1, 2)) + (fy ? fy[x] : 0.0f);
        }
    }
}

// The picture the camera takes of the drawing `hi` in pose A (picture
// coordinates: a scene point p shows at A p); noise-free when rng is null.
cv::Mat Shoot(const cv::Mat& hi, const cv::Matx23d& A, const Camera& cam, cv::RNG* rng, cv::Mat* exact = nullptr)
{
    // A in drawing coordinates: R q - R o + kS t + o, o the sample centre offset.
    const double o = (kS - 1) / 2.0;
    cv::Matx23d Ah = A;
    Ah(0, 2) = kS * A(0, 2) + o - (A(0, 0) * o + A(0, 1) * o);
    Ah(1, 2) = kS * A(1, 2) + o - (A(1, 0) * o + A(1, 1) * o);
    if (cam.hard) {
        cv::Mat mapX, mapY, posed, posedGround, f, g;
        PoseMaps(Ah, cam, hi.size(), mapX, mapY);
        cv::remap(hi, posed, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::remap(*cam.ground, posedGround, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        posed.convertTo(f, CV_32F);
        posedGround.convertTo(g, CV_32F);
        cv::Mat small, smallGround, apart;
        cv::resize(f, small, cv::Size(hi.cols / kS, hi.rows / kS), 0, 0, cv::INTER_AREA);
        cv::resize(g, smallGround, small.size(), 0, 0, cv::INTER_AREA);
        apart = cv::abs(small - smallGround);
        cv::Mat out;
        cv::compare(apart, kHardContrast, out, cv::CMP_GT);
        if (exact)
            out.convertTo(*exact, CV_32F);
        return out;
    }
    cv::Mat posed;
    const bool identity = A(0, 0) == 1 && A(1, 1) == 1 && A(0, 1) == 0 && A(1, 0) == 0 && A(0, 2) == 0 && A(1, 2) == 0;
    if (identity)
        posed = hi;
    else
        cv::warpAffine(hi, posed, cv::Mat(Ah), hi.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::Mat f;
    posed.convertTo(f, CV_32F);
    cv::Mat small;
    cv::resize(f, small, cv::Size(hi.cols / kS, hi.rows / kS), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), cam.blur);
    for (int y = 0; y < small.rows; ++y) {
        float* row = small.ptr<float>(y);
        const double gy = cam.gain * (1 + cam.slopeY * (y - small.rows / 2.0) / small.rows);
        for (int x = 0; x < small.cols; ++x)
            row[x] = float(row[x] * (gy + cam.gain * cam.slopeX * (x - small.cols / 2.0) / small.cols) + cam.offset);
    }
    if (exact)
        *exact = small.clone();
    if (rng) {
        // Surface grain of this moulding.
        cv::Mat grain(small.size(), CV_32F);
        rng->fill(grain, cv::RNG::NORMAL, 0, 3.0);
        cv::GaussianBlur(grain, grain, cv::Size(0, 0), 1.0);
        small += grain;
        // Read noise 1.5 plus shot noise growing with the grey level.
        cv::Mat n(small.size(), CV_32F);
        rng->fill(n, cv::RNG::NORMAL, 0, 1);
        cv::Mat sigma;
        cv::sqrt(small * 0.025 + 2.25, sigma);
        small += n.mul(sigma) * cam.noise;
    }
    cv::Mat out;
    small.convertTo(out, CV_8U);
    if (rng) {
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", out, jpeg, {cv::IMWRITE_JPEG_QUALITY, cam.quality});
        out = cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
    }
    return out;
}

} // namespace

PairGenerator::PairGenerator(cv::Size pictureSize, uint64_t generatorSeed)
    : PairGenerator(pictureSize, generatorSeed, Options())
{
}

PairGenerator::PairGenerator(cv::Size pictureSize, uint64_t generatorSeed, Options how)
    : size(pictureSize), seed(generatorSeed), options(how)
{
}

PairGenerator::Pair PairGenerator::Make(int index) const
{
    cv::RNG rng(seed * 7919 + uint64_t(index) * 104729 + 17);
    const Scene scene = MakeScene(size, rng, options.hardEdges ? cv::LINE_8 : cv::LINE_AA);
    const Scene variant = Vary(scene, rng);
    const cv::Mat hi = Render(scene);
    const cv::Mat hiVariant = Render(variant);

    Camera camT;
    camT.blur = rng.uniform(0.5, 0.9);
    camT.noise = rng.uniform(0.8, 1.3);
    camT.quality = rng.uniform(80, 96);
    Camera camI = camT;
    camI.blur = camT.blur * rng.uniform(0.95, 1.05);
    camI.gain = rng.uniform(0.95, 1.05);
    camI.offset = rng.uniform(-6.0, 6.0);
    camI.slopeX = rng.uniform(-0.04, 0.04);
    camI.slopeY = rng.uniform(-0.04, 0.04);
    camI.noise = rng.uniform(0.8, 1.3);
    camI.quality = rng.uniform(80, 96);

    Pair pair;
    // Pose of the test picture: shift of up to 1 px, turn of up to 0.3 degrees
    // about the centre.
    const double t = rng.uniform(0.0, 2 * CV_PI), m = rng.uniform(0.0, 1.0);
    pair.shiftX = m * std::cos(t);
    pair.shiftY = m * std::sin(t);
    pair.angle = rng.uniform(-0.3, 0.3);
    if (options.shake > 0) {
        // The camera shaken on top of that.
        const double ts = rng.uniform(0.0, 2 * CV_PI), ms = rng.uniform(0.0, options.shake);
        pair.shiftX += ms * std::cos(ts);
        pair.shiftY += ms * std::sin(ts);
    }
    if (options.hardEdges) {
        camT.hard = camI.hard = true;
        camT.ground = camI.ground = &scene.background;
        // Every edge of the test picture moves by itself: a displacement
        // field of up to kField px that changes over some 16 px.
        constexpr double kField = 0.35;
        const cv::Size grid(size.width / 16 + 3, size.height / 16 + 3);
        cv::Mat gx(grid, CV_32F), gy(grid, CV_32F);
        rng.fill(gx, cv::RNG::UNIFORM, -kField * kS, kField * kS);
        rng.fill(gy, cv::RNG::UNIFORM, -kField * kS, kField * kS);
        cv::resize(gx, camI.fieldX, size * kS, 0, 0, cv::INTER_LINEAR);
        cv::resize(gy, camI.fieldY, size * kS, 0, 0, cv::INTER_LINEAR);
    }
    pair.gain = camI.gain;
    pair.offset = camI.offset;
    const double th = pair.angle * CV_PI / 180, c = std::cos(th), s = std::sin(th);
    const double cx = (size.width - 1) / 2.0, cy = (size.height - 1) / 2.0;
    const cv::Matx23d A(c, -s, cx - c * cx + s * cy + pair.shiftX, s, c, cy - s * cx - c * cy + pair.shiftY);
    const cv::Matx23d I(1, 0, 0, 0, 1, 0);

    // Flat places for specks: grey range below 10 in a 9 x 9 window of the
    // noise-free template.
    cv::Mat exactT;
    Shoot(hi, I, camT, nullptr, &exactT);
    cv::Mat lo, up, range;
    const cv::Mat k9 = cv::Mat::ones(9, 9, CV_8U);
    cv::erode(exactT, lo, k9);
    cv::dilate(exactT, up, k9);
    cv::compare(up - lo, 10, range, cv::CMP_LT);

    // Plant the defects.
    cv::Mat defective = hiVariant.clone();
    std::vector<cv::Rect> taken;
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 0, 2, 3, 4, 1};
    const int wanted = 6;
    const int first = rng.uniform(0, int(sizeof(kinds) / sizeof(kinds[0])));
    for (int n = 0, attempt = 0; n < wanted && attempt < 200; ++attempt) {
        const int kind = kinds[(first + n) % int(sizeof(kinds) / sizeof(kinds[0]))];
        Planted d;
        if (!Plant(variant, defective, range, kind, rng, &d))
            continue;
        // Where the defect changes the drawing.
        cv::Mat diff, changed;
        cv::absdiff(d.replacement, defective, diff);
        cv::compare(diff, 10, changed, cv::CMP_GT);
        cv::bitwise_and(changed, d.mask, changed);
        const cv::Rect hb = cv::boundingRect(changed);
        if (hb.empty())
            continue;
        // Its box in the test picture.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const cv::Point2d q : {cv::Point2d(hb.x, hb.y), cv::Point2d(hb.br().x - 1, hb.y),
                                    cv::Point2d(hb.x, hb.br().y - 1), cv::Point2d(hb.br().x - 1, hb.br().y - 1)}) {
            const cv::Point2d p(Lo(q.x), Lo(q.y));
            const cv::Point2d r(A(0, 0) * p.x + A(0, 1) * p.y + A(0, 2), A(1, 0) * p.x + A(1, 1) * p.y + A(1, 2));
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x);
            y1 = std::max(y1, r.y);
        }
        const cv::Rect box(int(std::floor(x0)) - 1, int(std::floor(y0)) - 1, int(std::ceil(x1) - std::floor(x0)) + 3,
                           int(std::ceil(y1) - std::floor(y0)) + 3);
        if (box.x < kMargin || box.y < kMargin || box.br().x > size.width - kMargin
            || box.br().y > size.height - kMargin)
            continue;
        bool free = true;
        for (const cv::Rect& r : taken)
            if ((r + cv::Size(16, 16) - cv::Point(8, 8) & box).area() > 0)
                free = false;
        if (!free)
            continue;
        // Blend the defect in by its coverage.
        const cv::Rect win = cv::boundingRect(d.mask);
        cv::Mat a, base, rep;
        d.mask(win).convertTo(a, CV_32F, 1 / 255.0);
        defective(win).convertTo(base, CV_32F);
        d.replacement(win).convertTo(rep, CV_32F);
        cv::Mat blended = base + (rep - base).mul(a);
        blended.convertTo(defective(win), CV_8U);
        taken.push_back(box);
        pair.defects.push_back({d.kind, box, std::max(3, d.size), true});
        ++n;
    }

    pair.templ = Shoot(hi, I, camT, &rng);
    cv::Mat exactClean, exactDefective;
    Shoot(hiVariant, A, camI, nullptr, &exactClean);
    pair.test = Shoot(defective, A, camI, &rng, &exactDefective);
    cv::Mat diff;
    cv::absdiff(exactClean, exactDefective, diff);
    for (Defect& d : pair.defects) {
        const cv::Mat at = diff(d.box & cv::Rect(cv::Point(0, 0), size));
        if (options.hardEdges) {
            // A change no wider than a pixel anywhere cannot be told from an
            // edge that moved.
            cv::Mat changed, wide;
            cv::compare(at, 0, changed, cv::CMP_GT);
            cv::erode(changed, wide, cv::Mat::ones(2, 2, CV_8U), cv::Point(0, 0), 1, cv::BORDER_CONSTANT,
                      cv::Scalar(0));
            d.visible = cv::countNonZero(wide) > 0;
        } else {
            double peak = 0;
            cv::minMaxLoc(at, nullptr, &peak);
            d.visible = peak >= 15;
        }
    }
    // The same moulding without its defects, as the same camera takes it.
    pair.clean = Shoot(hiVariant, A, camI, &rng);
    return pair;
}
