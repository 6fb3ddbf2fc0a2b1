#include "platform/kelv/FineAlign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Hot loops have an AVX2 path, picked when the machine has it, that gives
// the same results to the last bit as the plain one. KELV_PLAIN builds the
// plain paths alone (what a machine without AVX2 runs), for the check that
// both give the same results.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(KELV_PLAIN)
#include <immintrin.h>
#define FINE_AVX2 1
#endif

namespace {

constexpr int kParams = 10;           // six of the motion, gain, offset, gain drift in x and y
constexpr float kEdge = 6.0f;         // grey levels per pixel: an edge sample
constexpr float kFlat = 1.0f;         // below this (smoothed) a cell is flat ground
constexpr int kMaxSamples = 300;     // per level, edges and flat ground together
constexpr double kPrior = 4;         // flat samples' worth of pull of the lighting towards "unchanged"
constexpr int kSearch = 2;           // whole pixels of the start search
constexpr double kSearchGain = 0.5;  // a start away from none must halve the edges' difference
constexpr double kSettled = 0.7;     // a start this much below every shift 2 px from it needs no wider look
constexpr size_t kSearchSamples = 64;  // edge samples the start search reads at most
constexpr int kWide = 12;            // whole pixels the profiles of the picture are searched over
constexpr double kProfileFit = 0.5;  // correlation of the profiles' slopes that settles an axis
constexpr float kFitCut = 32;        // grey levels: a sample's misfit counts up to this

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

// What Residuals needs of a level's samples and the motion.
struct ResidualArgs
{
    const float* x;
    const float* y;
    const float* ref;
    size_t from, to;
    float cx, cy, inv;
    float q[6];      // the motion, as floats
    double p[10];    // all parameters
    float middle;
    int ox, oy;
    bool box;        // read means of 2 x 2 pixels
};

// resid[i] = the picture at sample i moved by the motion (bilinear, or the
// mean of 2 x 2 pixels) less the reference's value under the lighting.
void ResidualsPlain(const cv::Mat& view, const ResidualArgs& a, float* resid)
{
    const float* q = a.q;
    const double* p = a.p;
    for (size_t i = a.from; i < a.to; ++i) {
        const float u = (a.x[i] - a.cx) * a.inv, v = (a.y[i] - a.cy) * a.inv;
        const float wx = a.x[i] + q[0] * u + q[1] * v + q[2];
        const float wy = a.y[i] + q[3] * u + q[4] * v + q[5];
        const float value = a.box ? BoxSample(view, wx + a.ox, wy + a.oy) : Sample(view, wx + a.ox, wy + a.oy);
        const float drift = float(p[6] + p[8] * u + p[9] * v) / 64.0f;
        resid[i] = value - (a.ref[i] + drift * (a.ref[i] - a.middle) + float(p[7]));
    }
}

#if defined(FINE_AVX2)
// The same eight samples at a time, with the same arithmetic (the pixels
// gathered four bytes at a time; samples whose reads would leave the
// picture's buffer are left to the plain loop).
__attribute__((target("avx2"))) void ResidualsAvx2(const cv::Mat& view, const ResidualArgs& a, float* resid)
{
    const int rowsRead = a.box ? 3 : 2;
    const float hiX = a.box ? float(view.cols - 3) - 1e-3f : float(view.cols - 1) - 1e-3f;
    const float hiY = a.box ? float(view.rows - 3) - 1e-3f : float(view.rows - 1) - 1e-3f;
    const int step = int(view.step[0]);
    // The last offset a gather may start at (it reads four bytes).
    const ptrdiff_t room = view.datalimit - view.data - 4 - ptrdiff_t(rowsRead - 1) * step;
    const bool fits = view.cols >= 4 && view.rows >= 4 && view.cols < 8192 && view.rows < 8192 && room > 0
                      && room < ptrdiff_t(INT32_MAX) && view.data >= view.datastart;
    const __m256 cx = _mm256_set1_ps(a.cx), cy = _mm256_set1_ps(a.cy), inv = _mm256_set1_ps(a.inv);
    const __m256 q0 = _mm256_set1_ps(a.q[0]), q1 = _mm256_set1_ps(a.q[1]), q2 = _mm256_set1_ps(a.q[2]);
    const __m256 q3 = _mm256_set1_ps(a.q[3]), q4 = _mm256_set1_ps(a.q[4]), q5 = _mm256_set1_ps(a.q[5]);
    const __m256 ox = _mm256_set1_ps(float(a.ox)), oy = _mm256_set1_ps(float(a.oy));
    const __m256 zero = _mm256_setzero_ps(), maxX = _mm256_set1_ps(hiX), maxY = _mm256_set1_ps(hiY);
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 middle = _mm256_set1_ps(a.middle), p7 = _mm256_set1_ps(float(a.p[7]));
    const __m256 sixtyFour = _mm256_set1_ps(64.0f);
    const __m256d p6 = _mm256_set1_pd(a.p[6]), p8 = _mm256_set1_pd(a.p[8]), p9 = _mm256_set1_pd(a.p[9]);
    const __m256i stepV = _mm256_set1_epi32(step), byteMask = _mm256_set1_epi32(0xff);
    const __m256i roomV = _mm256_set1_epi32(int(std::min<ptrdiff_t>(room, INT32_MAX)));
    const int* base = reinterpret_cast<const int*>(view.data);
    size_t i = a.from;
    for (; fits && i + 8 <= a.to; i += 8) {
        const __m256 x = _mm256_loadu_ps(a.x + i), y = _mm256_loadu_ps(a.y + i);
        const __m256 u = _mm256_mul_ps(_mm256_sub_ps(x, cx), inv), v = _mm256_mul_ps(_mm256_sub_ps(y, cy), inv);
        const __m256 wx = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(x, _mm256_mul_ps(q0, u)), _mm256_mul_ps(q1, v)), q2);
        const __m256 wy = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(y, _mm256_mul_ps(q3, u)), _mm256_mul_ps(q4, v)), q5);
        __m256 sx = _mm256_add_ps(wx, ox), sy = _mm256_add_ps(wy, oy);
        if (a.box) {
            sx = _mm256_sub_ps(sx, half);
            sy = _mm256_sub_ps(sy, half);
        }
        // Clamped inside as std::clamp does (a NaN goes to the low end).
        sx = _mm256_min_ps(_mm256_max_ps(sx, zero), maxX);
        sy = _mm256_min_ps(_mm256_max_ps(sy, zero), maxY);
        const __m256i ix = _mm256_cvttps_epi32(sx), iy = _mm256_cvttps_epi32(sy);
        const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(ix)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(iy));
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, stepV), ix);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(at, roomV)) != 0)
            break;
        __m256 value;
        if (!a.box) {
            const __m256i g0 = _mm256_i32gather_epi32(base, at, 1);
            const __m256i g1 = _mm256_i32gather_epi32(base, _mm256_add_epi32(at, stepV), 1);
            const __m256i a0 = _mm256_and_si256(g0, byteMask), b0 = _mm256_and_si256(_mm256_srli_epi32(g0, 8), byteMask);
            const __m256i a1 = _mm256_and_si256(g1, byteMask), b1 = _mm256_and_si256(_mm256_srli_epi32(g1, 8), byteMask);
            const __m256 top = _mm256_add_ps(_mm256_cvtepi32_ps(a0),
                                             _mm256_mul_ps(fx, _mm256_cvtepi32_ps(_mm256_sub_epi32(b0, a0))));
            const __m256 bottom = _mm256_add_ps(_mm256_cvtepi32_ps(a1),
                                                _mm256_mul_ps(fx, _mm256_cvtepi32_ps(_mm256_sub_epi32(b1, a1))));
            value = _mm256_add_ps(top, _mm256_mul_ps(fy, _mm256_sub_ps(bottom, top)));
        } else {
            const __m256 wx0 = _mm256_mul_ps(half, _mm256_sub_ps(one, fx)), wx2 = _mm256_mul_ps(half, fx);
            const __m256 wy0 = _mm256_mul_ps(half, _mm256_sub_ps(one, fy)), wy2 = _mm256_mul_ps(half, fy);
            __m256 rows[3];
            __m256i off = at;
            for (int j = 0; j < 3; ++j) {
                const __m256i g = _mm256_i32gather_epi32(base, off, 1);
                const __m256 c0 = _mm256_cvtepi32_ps(_mm256_and_si256(g, byteMask));
                const __m256 c1 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g, 8), byteMask));
                const __m256 c2 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g, 16), byteMask));
                rows[j] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wx0, c0), _mm256_mul_ps(half, c1)),
                                        _mm256_mul_ps(wx2, c2));
                off = _mm256_add_epi32(off, stepV);
            }
            value = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wy0, rows[0]), _mm256_mul_ps(half, rows[1])),
                                  _mm256_mul_ps(wy2, rows[2]));
        }
        // Drift in doubles, four at a time.
        const __m256d ul = _mm256_cvtps_pd(_mm256_castps256_ps128(u)), uh = _mm256_cvtps_pd(_mm256_extractf128_ps(u, 1));
        const __m256d vl = _mm256_cvtps_pd(_mm256_castps256_ps128(v)), vh = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
        const __m256d dl = _mm256_add_pd(_mm256_add_pd(p6, _mm256_mul_pd(p8, ul)), _mm256_mul_pd(p9, vl));
        const __m256d dh = _mm256_add_pd(_mm256_add_pd(p6, _mm256_mul_pd(p8, uh)), _mm256_mul_pd(p9, vh));
        const __m256 drift = _mm256_div_ps(
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(dl)), _mm256_cvtpd_ps(dh), 1), sixtyFour);
        const __m256 ref = _mm256_loadu_ps(a.ref + i);
        const __m256 expect = _mm256_add_ps(_mm256_add_ps(ref, _mm256_mul_ps(drift, _mm256_sub_ps(ref, middle))), p7);
        _mm256_storeu_ps(resid + i, _mm256_sub_ps(value, expect));
    }
    ResidualArgs rest = a;
    rest.from = i;
    ResidualsPlain(view, rest, resid);
}
#endif

void Residuals(const cv::Mat& view, const ResidualArgs& a, float* resid)
{
#if defined(FINE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return ResidualsAvx2(view, a, resid);
#endif
    ResidualsPlain(view, a, resid);
}

// The k-th smallest of a[0, n) (k < n; a is reordered). The values are the
// bits of floats of one sign, which order as the floats do. The residuals are
// new on every call, so a branch on them would go wrong half the time: the
// partitions move values by masks.
uint32_t KthSmallest(uint32_t* a, size_t n, size_t k)
{
    size_t lo = 0, hi = n;   // the k-th lies in a[lo, hi)
    while (hi - lo > 1) {
        // Pivot: the median of the first, middle and last value.
        const uint32_t x = a[lo], y = a[lo + (hi - lo) / 2], z = a[hi - 1];
        const uint32_t p = std::max(std::min(x, y), std::min(std::max(x, y), z));
        // [lo, less): below the pivot.
        size_t less = lo;
        for (size_t i = lo; i < hi; ++i) {
            const uint32_t v = a[i], s = a[less];
            const uint32_t m = 0u - uint32_t(v < p);
            a[i] = (s & m) | (v & ~m);
            a[less] = (v & m) | (s & ~m);
            less += m & 1u;
        }
        if (k < less) {
            hi = less;
            continue;
        }
        // [less, equal): the pivot's value (every value left is at least p).
        size_t equal = less;
        for (size_t i = less; i < hi; ++i) {
            const uint32_t v = a[i], s = a[equal];
            const uint32_t m = 0u - uint32_t(v == p);
            a[i] = (s & m) | (v & ~m);
            a[equal] = (v & m) | (s & ~m);
            equal += m & 1u;
        }
        if (k < equal)
            return p;
        lo = equal;
    }
    return a[lo];
}

// Tukey's cut-off for the residuals [from, to): 4.685 robust deviations,
// the deviation taken as 1.4826 median absolute residuals, at least 2 grey levels.
float RobustScale(const std::vector<float>& resid, size_t from, size_t to, std::vector<uint32_t>& a)
{
    if (to <= from)
        return 1;
    // Below a median of about 1.35 grey levels the floor holds: when more
    // than half the residuals lie there, the median is not needed.
    size_t low = 0;
    for (size_t i = from; i < to; ++i)
        low += size_t(1.4826f * std::abs(resid[i]) <= 2.0f);
    if (low > (to - from) / 2)
        return 4.685f * 2.0f;
    a.resize(to - from);
    for (size_t i = from; i < to; ++i) {
        const float r = std::abs(resid[i]);
        std::memcpy(&a[i - from], &r, sizeof r);
    }
    const uint32_t bits = KthSmallest(a.data(), a.size(), a.size() / 2);
    float median;
    std::memcpy(&median, &bits, sizeof median);
    return 4.685f * std::max(2.0f, 1.4826f * median);
}

// The profile passes are built for AVX2 and for the baseline instruction set
// (the machine picks one when the program loads); no fused multiply-add, so
// that both give the same sums to the last bit.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(KELV_PLAIN)
#define FINE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FINE_CLONES
#endif

// Strips of about kStrip pixels a profile is taken over.
constexpr int kStrip = 40;

int Strips(int side)
{
    return std::clamp(side / kStrip, 1, 8);
}

// The sum of the bytes r[x0, x1).
inline int32_t ByteSum(const uchar* __restrict r, int x0, int x1)
{
    int32_t sum = 0;
    int x = x0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (; x + 16 <= x1; x += 16)
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x)), zero));
    sum = _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc));
#endif
    for (; x < x1; ++x)
        sum += r[x];
    return sum;
}

// c[x] += the sum of column x over rows [from, to) (to - from <= 257, so that
// a column's sum fits in 16 bits), many columns at a time in registers.
void AddColumnsPlain(const cv::Mat& img, int from, int to, int32_t* __restrict c)
{
    const int w = img.cols;
    int x0 = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x0 + 32 <= w; x0 += 32) {
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (int y = from; y < to; ++y) {
            const uchar* r = img.ptr<uchar>(y) + x0;
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 16));
            s0 = _mm_add_epi16(s0, _mm_unpacklo_epi8(b0, zero));
            s1 = _mm_add_epi16(s1, _mm_unpackhi_epi8(b0, zero));
            s2 = _mm_add_epi16(s2, _mm_unpacklo_epi8(b1, zero));
            s3 = _mm_add_epi16(s3, _mm_unpackhi_epi8(b1, zero));
        }
        uint16_t sums[32];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), s0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 8), s1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 16), s2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 24), s3);
        for (int i = 0; i < 32; ++i)
            c[x0 + i] += sums[i];
    }
#endif
    for (int y = from; y < to; ++y) {
        const uchar* r = img.ptr<uchar>(y);
        for (int x = x0; x < w; ++x)
            c[x] += r[x];
    }
}

// rows[j * h + y] = the sum of row y over columns [bounds[j], bounds[j + 1]).
void RowSumsPlain(const cv::Mat& img, const int* bounds, int strips, int32_t* __restrict rows)
{
    const int h = img.rows;
    for (int y = 0; y < h; ++y) {
        const uchar* r = img.ptr<uchar>(y);
        for (int j = 0; j < strips; ++j)
            rows[size_t(j) * size_t(h) + size_t(y)] = ByteSum(r, bounds[j], bounds[j + 1]);
    }
}

#if defined(FINE_AVX2)
__attribute__((target("avx2"))) inline void AddWords(int32_t* c, __m256i sums)
{
    __m256i* out = reinterpret_cast<__m256i*>(c);
    const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(sums));
    const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(sums, 1));
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), lo));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), hi));
}

__attribute__((target("avx2"))) inline __m256i Widened(const uchar* r)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
}

__attribute__((target("avx2"))) void AddColumnsAvx2(const cv::Mat& img, int from, int to, int32_t* __restrict c)
{
    const int w = img.cols;
    int x0 = 0;
    for (; x0 + 64 <= w; x0 += 64) {
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int y = from; y < to; ++y) {
            const uchar* r = img.ptr<uchar>(y) + x0;
            s0 = _mm256_add_epi16(s0, Widened(r));
            s1 = _mm256_add_epi16(s1, Widened(r + 16));
            s2 = _mm256_add_epi16(s2, Widened(r + 32));
            s3 = _mm256_add_epi16(s3, Widened(r + 48));
        }
        AddWords(c + x0, s0);
        AddWords(c + x0 + 16, s1);
        AddWords(c + x0 + 32, s2);
        AddWords(c + x0 + 48, s3);
    }
    for (; x0 + 16 <= w; x0 += 16) {
        __m256i s0 = _mm256_setzero_si256();
        for (int y = from; y < to; ++y)
            s0 = _mm256_add_epi16(s0, Widened(img.ptr<uchar>(y) + x0));
        AddWords(c + x0, s0);
    }
    for (int y = from; y < to; ++y) {
        const uchar* r = img.ptr<uchar>(y);
        for (int x = x0; x < w; ++x)
            c[x] += r[x];
    }
}

// Four rows at a time, sixteen bytes of two rows in one vector; the lane
// sums are folded into one vector of the four rows' sums.
__attribute__((target("avx2"))) void RowSumsAvx2(const cv::Mat& img, const int* bounds, int strips,
                                                 int32_t* __restrict rows)
{
    const int h = img.rows;
    const __m256i zero = _mm256_setzero_si256();
    int y = 0;
    for (; y + 4 <= h; y += 4) {
        const uchar* r0 = img.ptr<uchar>(y);
        const uchar* r1 = img.ptr<uchar>(y + 1);
        const uchar* r2 = img.ptr<uchar>(y + 2);
        const uchar* r3 = img.ptr<uchar>(y + 3);
        for (int j = 0; j < strips; ++j) {
            const int x0 = bounds[j], x1 = bounds[j + 1];
            __m256i a01 = zero, a23 = zero;
            int x = x0;
            for (; x + 16 <= x1; x += 16) {
                const __m256i b01 = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x)), 1);
                const __m256i b23 = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x)), 1);
                a01 = _mm256_add_epi64(a01, _mm256_sad_epu8(b01, zero));
                a23 = _mm256_add_epi64(a23, _mm256_sad_epu8(b23, zero));
            }
            // 32-bit lanes: [r0 r2 r0 r2 | r1 r3 r1 r3], the halves added.
            const __m256i t = _mm256_or_si256(a01, _mm256_slli_epi64(a23, 32));
            const __m256i u = _mm256_add_epi32(t, _mm256_shuffle_epi32(t, 0x4e));
            __m128i sum = _mm_unpacklo_epi32(_mm256_castsi256_si128(u), _mm256_extracti128_si256(u, 1));
            if (x < x1) {
                int32_t tail[4] = {0, 0, 0, 0};
                for (int k = x; k < x1; ++k) {
                    tail[0] += r0[k];
                    tail[1] += r1[k];
                    tail[2] += r2[k];
                    tail[3] += r3[k];
                }
                sum = _mm_add_epi32(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + size_t(j) * size_t(h) + size_t(y)), sum);
        }
    }
    for (; y < h; ++y) {
        const uchar* r = img.ptr<uchar>(y);
        for (int j = 0; j < strips; ++j)
            rows[size_t(j) * size_t(h) + size_t(y)] = ByteSum(r, bounds[j], bounds[j + 1]);
    }
}
#endif

void AddColumns(const cv::Mat& img, int from, int to, int32_t* c)
{
#if defined(FINE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return AddColumnsAvx2(img, from, to, c);
#endif
    AddColumnsPlain(img, from, to, c);
}

void RowSums(const cv::Mat& img, const int* bounds, int strips, int32_t* rows)
{
#if defined(FINE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return RowSumsAvx2(img, bounds, strips, rows);
#endif
    RowSumsPlain(img, bounds, strips, rows);
}

// Profiles of an 8-bit picture in strips, the strips side by side:
// cols[8 (x + shift) + k] the slope (central difference) of the mean of
// column x over the rows of horizontal strip k; rows[8 (y + shift) + k]
// the same for row y over the columns of vertical strip k. Features that
// cancel in a whole column (a bright and a dark one) show in their strips.
// Slopes at the picture's sides, beyond them (shift rows of eight on either
// side) and of strips past the last are zero.
FINE_CLONES void Slopes(const cv::Mat& img, int shift, std::vector<float>& cols, std::vector<float>& rows)
{
    const int w = img.cols, h = img.rows;
    const int kc = Strips(h), kr = Strips(w);
    // Sums of eight strips each, those past the last zero.
    thread_local std::vector<int32_t> colSum, rowSum;
    colSum.resize(8 * size_t(w));
    rowSum.resize(8 * size_t(h));
    std::fill(colSum.begin(), colSum.end(), 0);
    std::fill(rowSum.begin() + ptrdiff_t(kr) * h, rowSum.end(), 0);
    int bounds[9];
    for (int k = 0; k <= kr; ++k)
        bounds[k] = k * w / kr;
    RowSums(img, bounds, kr, rowSum.data());
    // Column sums strip by strip (row y lies in strip y kc / h), 257 rows
    // at a time in 16 bits.
    for (int k = 0; k < kc; ++k) {
        const int y0 = (k * h + kc - 1) / kc, y1 = k + 1 == kc ? h : ((k + 1) * h + kc - 1) / kc;
        int32_t* __restrict c = colSum.data() + size_t(k) * size_t(w);
        for (int from = y0; from < y1; from += 257)
            AddColumns(img, from, std::min(from + 257, y1), c);
    }
    // Eight strips at a time: the sums gathered across the strips, the
    // arithmetic lane by lane.
    typedef float Eight __attribute__((vector_size(32)));
    typedef int32_t EightInts __attribute__((vector_size(32)));
    Eight nc, nr;
    const int32_t* c[8];
    const int32_t* m[8];
    for (int k = 0; k < 8; ++k) {
        nc[k] = k < kc ? float(std::max((k + 1) * h / kc - k * h / kc, 1)) : 1.0f;
        nr[k] = k < kr ? float(std::max(bounds[k + 1] - bounds[k], 1)) : 1.0f;
        c[k] = colSum.data() + size_t(k) * size_t(w);
        m[k] = rowSum.data() + size_t(k) * size_t(h);
    }
    // out[8 (i + shift) + k]: the slope at i of the eight strips' sums s[k]
    // (n values each), over their counts. Columns take the mean of the
    // difference, rows the difference of the means: each rounds as its
    // profile always has. Inlined, so that it is built for each clone.
    const auto slopes = [shift](const int32_t* const* s, int n, Eight count, bool meanOfDifference,
                                std::vector<float>& out) __attribute__((always_inline)) {
        out.resize(8 * (size_t(n) + 2 * size_t(shift)));
        for (int r = 0; r < n + 2 * shift; ++r) {
            const int i = r - shift;
            Eight v = {};
            if (i >= 1 && i + 1 < n) {
                const EightInts a = {s[0][i + 1], s[1][i + 1], s[2][i + 1], s[3][i + 1],
                                     s[4][i + 1], s[5][i + 1], s[6][i + 1], s[7][i + 1]};
                const EightInts b = {s[0][i - 1], s[1][i - 1], s[2][i - 1], s[3][i - 1],
                                     s[4][i - 1], s[5][i - 1], s[6][i - 1], s[7][i - 1]};
                v = meanOfDifference
                        ? __builtin_convertvector(a - b, Eight) / count
                        : __builtin_convertvector(a, Eight) / count - __builtin_convertvector(b, Eight) / count;
            }
            std::memcpy(out.data() + 8 * size_t(r), &v, sizeof v);
        }
    };
    slopes(c, w, nc, true, cols);
    slopes(m, h, nr, false, rows);
}

// Lags the profiles are compared at: -kWide ... kWide.
constexpr int kLags = 2 * kWide + 1;
// Eight floats side by side.
typedef float Lanes __attribute__((vector_size(32)));

// Sums of the squares of the strips (side, as Slopes with no shift makes
// them: eight strips of n values, those past the last zero) over the
// values that lag s of BestLag compares (x within 1 ... n - 2 and x - s as
// well), summed over the first strips strips in turn; sums[j] for s = j -
// kWide. Each strip's running sum is one chain of additions over x, the
// eight strips side by side.
FINE_CLONES void LagSquares(const float* side, int n, int strips, double* sums)
{
    typedef double Quad __attribute__((vector_size(32)));
    std::fill(sums, sums + kLags, 0.0);
    if (strips <= 0 || n < 3)
        return;
    // run[8 x + k]: the sum over x' in 1 ... x - 1 of strip k (x <= n);
    // eight strips in two independent chains.
    thread_local std::vector<double> run;
    run.resize(8 * (size_t(n) + 1));
    const Quad zero = {0, 0, 0, 0};
    double* __restrict at = run.data();
    for (int x = 0; x < 2; ++x) {
        std::memcpy(at + 8 * x, &zero, sizeof zero);
        std::memcpy(at + 8 * x + 4, &zero, sizeof zero);
    }
    Quad lo = zero, hi = zero;
    for (int x = 1; x + 1 < n; ++x) {
        const float* f = side + 8 * size_t(x);
        const Quad v = {double(f[0]), double(f[1]), double(f[2]), double(f[3])};
        const Quad w = {double(f[4]), double(f[5]), double(f[6]), double(f[7])};
        lo += v * v;
        hi += w * w;
        std::memcpy(at + 8 * (x + 1), &lo, sizeof lo);
        std::memcpy(at + 8 * (x + 1) + 4, &hi, sizeof hi);
    }
    std::memcpy(at + 8 * n, &lo, sizeof lo);
    std::memcpy(at + 8 * n + 4, &hi, sizeof hi);
    for (int k = 0; k < std::min(strips, 8); ++k)
        for (int j = 0; j < kLags; ++j) {
            const int s = j - kWide;
            const int from = std::max(1, 1 - s), to = std::min(n - 1, n - 1 - s);
            if (to < from)
                continue;
            sums[j] += at[8 * (to + s) + k] - at[8 * (from + s) + k];
        }
}

// out[8 (From + j) + k] = the sum over x in 1 ... n - 2, in turn, of
// ref[8 x + k] times frame[8 (x + From + j) + k], for j < Count: up to
// seven lags held in registers.
// (Not rewritten by the compiler to carry the frame's values from one x to
// the next: the sums would no longer fit in the registers.)
template <int From, int Count>
__attribute__((optimize("no-predictive-commoning"))) void LagProductsPlain(const float* __restrict ref, const float* __restrict frame, int n, float* out)
{
    static_assert(Count >= 1 && Count <= 7, "seven sums in registers at most");
    Lanes s[Count] = {};
    for (int x = 1; x + 1 < n; ++x) {
        Lanes a;
        std::memcpy(&a, ref + 8 * size_t(x), sizeof a);
        for (int j = 0; j < Count; ++j) {
            Lanes f;
            std::memcpy(&f, frame + 8 * size_t(x + From + j), sizeof f);
            s[j] += a * f;
        }
    }
    std::memcpy(out + 8 * From, s, sizeof s);
}

#if defined(FINE_AVX2)
template <int From, int Count>
__attribute__((target("avx2"), optimize("no-predictive-commoning"))) void LagProductsAvx2(const float* __restrict ref, const float* __restrict frame, int n,
                                                     float* out)
{
    static_assert(Count >= 1 && Count <= 7, "seven sums in registers at most");
    __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0;
    const float* f = frame + 8 * size_t(1 + From);
    for (int x = 1; x + 1 < n; ++x, f += 8) {
        const __m256 a = _mm256_loadu_ps(ref + 8 * size_t(x));
        s0 = _mm256_add_ps(s0, _mm256_mul_ps(a, _mm256_loadu_ps(f)));
        if (Count > 1)
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(a, _mm256_loadu_ps(f + 8)));
        if (Count > 2)
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(a, _mm256_loadu_ps(f + 16)));
        if (Count > 3)
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(a, _mm256_loadu_ps(f + 24)));
        if (Count > 4)
            s4 = _mm256_add_ps(s4, _mm256_mul_ps(a, _mm256_loadu_ps(f + 32)));
        if (Count > 5)
            s5 = _mm256_add_ps(s5, _mm256_mul_ps(a, _mm256_loadu_ps(f + 40)));
        if (Count > 6)
            s6 = _mm256_add_ps(s6, _mm256_mul_ps(a, _mm256_loadu_ps(f + 48)));
    }
    float* o = out + 8 * From;
    _mm256_storeu_ps(o, s0);
    if (Count > 1)
        _mm256_storeu_ps(o + 8, s1);
    if (Count > 2)
        _mm256_storeu_ps(o + 16, s2);
    if (Count > 3)
        _mm256_storeu_ps(o + 24, s3);
    if (Count > 4)
        _mm256_storeu_ps(o + 32, s4);
    if (Count > 5)
        _mm256_storeu_ps(o + 40, s5);
    if (Count > 6)
        _mm256_storeu_ps(o + 48, s6);
}
#endif

template <int From, int Count>
void LagProducts(const float* ref, const float* frame, int n, float* out)
{
#if defined(FINE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return LagProductsAvx2<From, Count>(ref, frame, n, out);
#endif
    LagProductsPlain<From, Count>(ref, frame, n, out);
}

// The shift s (|s| <= kWide) with the best normalised correlation of
// frame[x + s] with ref[x] over the values both hold (x and x + s within
// 1 ... n - 2), over strips of n values (side by side as Slopes makes them,
// ref with no shift, frame with kWide); false when it stays below
// kProfileFit. Each product is summed over x in turn, the strips in the
// lanes of a vector and the lags in registers (four passes over x, each
// value of the frame read once a pass); the squares from running sums
// (refSquares: those of ref, from LagSquares with s = 0 ... reversed).
FINE_CLONES bool BestLag(const std::vector<float>& ref, const double* refSquares, const std::vector<float>& frame,
                         int n, int strips, int* lag)
{
    if (strips <= 0 || n < 10 || ref.size() < 8 * size_t(n) || frame.size() < 8 * (size_t(n) + 2 * kWide))
        return false;
    strips = std::min(strips, 8);
    // acc[8 j + k]: the sum of lag j - kWide of strip k.
    float acc[8 * kLags];
    static_assert(kLags == 25, "four passes over x");
    LagProducts<0, 7>(ref.data(), frame.data(), n, acc);
    LagProducts<7, 6>(ref.data(), frame.data(), n, acc);
    LagProducts<13, 6>(ref.data(), frame.data(), n, acc);
    LagProducts<19, 6>(ref.data(), frame.data(), n, acc);
    double rf[kLags] = {}, ff[kLags] = {};
    for (int k = 0; k < strips; ++k)
        for (int j = 0; j < kLags; ++j)
            rf[j] += acc[8 * j + k];
    LagSquares(frame.data() + 8 * kWide, n, strips, ff);
    double bestFit = -1;
    for (int j = 0; j < kLags; ++j) {
        const int s = j - kWide;
        if (std::min(n - 1, n - 1 - s) - std::max(1, 1 - s) < 8)
            continue;
        const double rr = refSquares[kLags - 1 - j];
        const double fit = rr > 0 && ff[j] > 0 ? rf[j] / std::sqrt(rr * ff[j]) : 0;
        if (fit > bestFit) {
            bestFit = fit;
            *lag = j - kWide;
        }
    }
    return bestFit >= kProfileFit;
}

// g[a] += the sum over samples [0, n), in turn, of jac[10 i + a] times the
// residual's Tukey weight times the residual (flat samples [0, flat) cut
// off at cFlat, the others at cEdge). A sample beyond its cut-off adds a
// zero, which leaves every sum as it is.
FINE_CLONES void Gradient(const float* resid, const float* jac, size_t n, size_t flat, float cFlat, float cEdge,
                          float* g)
{
    static_assert(kParams == 10, "eight parameters side by side and two more");
    Lanes head;
    std::memcpy(&head, g, sizeof head);
    float g8 = g[8], g9 = g[9];
    for (size_t i = 0; i < n; ++i) {
        const float r = resid[i];
        const float c = i < flat ? cFlat : cEdge;
        const bool beyond = std::abs(r) >= c;
        const float t = 1 - (r / c) * (r / c);
        const float wr = beyond ? 0.0f : t * t * r;
        const float* j = jac + 10 * i;
        Lanes lanes;
        std::memcpy(&lanes, j, sizeof lanes);
        head += lanes * wr;
        g8 += j[8] * wr;
        g9 += j[9] * wr;
    }
    std::memcpy(g, &head, sizeof head);
    g[8] = g8;
    g[9] = g9;
}

// For samples at corner + at[i] with reference values ref[i]: sums[2 c] and
// sums[2 c + 1] of the differences corner[at[i] + y step + x] - ref[i] and
// of their squares, c = y cols + x, for y < Rows, x < cols <= 8 (eight bytes
// are read from every row of the window).
template <int Rows>
void WindowSumsPlain(const uchar* corner, size_t step, const int* at, const int* ref, int count, int cols, int* sums)
{
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < cols; ++x) {
            int s1 = 0, s2 = 0;
            for (int i = 0; i < count; ++i) {
                const int r = int(corner[at[i] + ptrdiff_t(size_t(y) * step) + x]) - ref[i];
                s1 += r;
                s2 += r * r;
            }
            sums[2 * (y * cols + x)] = s1;
            sums[2 * (y * cols + x) + 1] = s2;
        }
}

#if defined(FINE_AVX2)
template <int Rows>
__attribute__((target("avx2"))) void WindowSumsAvx2(const uchar* corner, size_t step, const int* at, const int* ref,
                                                    int count, int cols, int* sums)
{
    __m256i s1[Rows], s2[Rows];
    for (int y = 0; y < Rows; ++y)
        s1[y] = s2[y] = _mm256_setzero_si256();
    for (int i = 0; i < count; ++i) {
        const uchar* p = corner + at[i];
        const __m256i base = _mm256_set1_epi32(ref[i]);
        for (int y = 0; y < Rows; ++y) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + size_t(y) * step));
            const __m256i r = _mm256_sub_epi32(_mm256_cvtepu8_epi32(b), base);
            s1[y] = _mm256_add_epi32(s1[y], r);
            s2[y] = _mm256_add_epi32(s2[y], _mm256_mullo_epi32(r, r));
        }
    }
    for (int y = 0; y < Rows; ++y) {
        alignas(32) int32_t a[8], b[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a), s1[y]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(b), s2[y]);
        for (int x = 0; x < cols; ++x) {
            sums[2 * (y * cols + x)] = a[x];
            sums[2 * (y * cols + x) + 1] = b[x];
        }
    }
}
#endif

template <int Rows>
void WindowSumsOf(const uchar* corner, size_t step, const int* at, const int* ref, int count, int cols, int* sums)
{
#if defined(FINE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        return WindowSumsAvx2<Rows>(corner, step, at, ref, count, cols, sums);
#endif
    WindowSumsPlain<Rows>(corner, step, at, ref, count, cols, sums);
}

// The same for 1 ... 8 rows.
void WindowSums(const uchar* corner, size_t step, const int* at, const int* ref, int count, int rows, int cols,
                int* sums)
{
    switch (rows) {
    case 1: return WindowSumsOf<1>(corner, step, at, ref, count, cols, sums);
    case 2: return WindowSumsOf<2>(corner, step, at, ref, count, cols, sums);
    case 3: return WindowSumsOf<3>(corner, step, at, ref, count, cols, sums);
    case 4: return WindowSumsOf<4>(corner, step, at, ref, count, cols, sums);
    case 5: return WindowSumsOf<5>(corner, step, at, ref, count, cols, sums);
    case 6: return WindowSumsOf<6>(corner, step, at, ref, count, cols, sums);
    case 7: return WindowSumsOf<7>(corner, step, at, ref, count, cols, sums);
    default: return WindowSumsOf<8>(corner, step, at, ref, count, cols, sums);
    }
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
    colSlope.clear();
    rowSlope.clear();
    colSquares.clear();
    rowSquares.clear();
    width = height = 0;
    edgeBox = cv::Rect();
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
    // A turn (a1 = -a3) is measured by edges of every direction alike: it
    // keeps a tenth of the pull, the rest holds the shear and the stretches.
    H(0, 0) += pullX;
    H(4, 4) += pullY;
    const double shear = (pullX + pullY) / 4;
    H(1, 1) += 0.1 * pullX + shear;
    H(1, 3) += shear;
    H(3, 1) += shear;
    H(3, 3) += 0.1 * pullY + shear;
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
        if (levels[0].x.empty() || levels[1].x.empty() || !Prepare(levels[0]) || !Prepare(levels[1])) {
            Clear();
            return;
        }
        {
            // The whole pixels the fine level's edge samples lie at.
            const Level& L = levels[0];
            int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
            for (size_t k = size_t(L.flat); k < L.x.size(); ++k) {
                x0 = std::min(x0, int(L.x[k]));
                x1 = std::max(x1, int(L.x[k]));
                y0 = std::min(y0, int(L.y[k]));
                y1 = std::max(y1, int(L.y[k]));
            }
            if (x0 <= x1)
                edgeBox = cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        }
        {
            Slopes(reference, 0, colSlope, rowSlope);
            colSquares.assign(size_t(kLags), 0.0);
            rowSquares.assign(size_t(kLags), 0.0);
            LagSquares(colSlope.data(), width, Strips(height), colSquares.data());
            LagSquares(rowSlope.data(), height, Strips(width), rowSquares.data());
        }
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
        const double radius0 = std::max(width, height) / 2.0;
        // When the picture is a window into a larger one, the samples are read
        // around the window too (where the content moved): `view` holds up to
        // a shake's reach more on every side, the window at (ox, oy).
        cv::Mat view = image;
        int ox = 0, oy = 0;
        {
            cv::Size whole;
            cv::Point ofs;
            image.locateROI(whole, ofs);
            const int margin = kWide + kSearch + 4;
            ox = std::min(ofs.x, margin);
            oy = std::min(ofs.y, margin);
            const int right = std::min(whole.width - ofs.x - image.cols, margin);
            const int bottom = std::min(whole.height - ofs.y - image.rows, margin);
            view.adjustROI(oy, bottom, ox, right);
        }
        // Whole-pixel start: Gauss-Newton steps reach about half a pixel on
        // a sharp edge, so the shift whose edge samples differ least from
        // the reference (up to a common offset) is found first. It replaces
        // none only when it clearly fits better (a pattern of parallel edges
        // fits several shifts nearly as well).
        // Whole-pixel starts: the near one, and when it is not clear
        // (the camera may have shaken further) also the one the picture's
        // profiles point to; each is refined and the one that fits best kept.
        int starts[2][2] = {{0, 0}, {0, 0}};
        int startCount = 1;
        {
            const WholeShift near = SearchShift(view, ox, oy, 0, 0, kSearch, kSearch);
            if (near.count >= 8) {
                const bool inside = std::abs(near.x) < kSearch && std::abs(near.y) < kSearch;
                const bool none = near.x == 0 && near.y == 0;
                const bool better = none || near.best < kSearchGain * near.none;
                if (better) {
                    starts[0][0] = near.x;
                    starts[0][1] = near.y;
                }
                // A clear minimum (not on the search's border) that stands out
                // needs no wider look: every shift two pixels or more from it
                // fits clearly worse. A frame moved well beyond the search
                // fits the nearest candidates about equally badly; the mean
                // of all of them is no measure, as those moved across the
                // part's edges along the other axis fit far worse still.
                const bool clear = inside && better;
                if (!(clear && near.best < kSettled * near.apart)) {
                    // The profiles' best shift, also where they fit poorly
                    // (an axis few edges cross), searched around a little
                    // more widely then.
                    int px = 0, py = 0;
                    bool fitX = false, fitY = false;
                    ProfileShift(image, &px, &py, &fitX, &fitY);
                    if (!inside && !better && fitX && fitY && std::abs(px - near.x) <= 1 && std::abs(py - near.y) <= 1) {
                        // Sharp edges (a part's outline, the frame turned so
                        // that its corners moved two pixels or more) fit a
                        // shift half a pixel off hardly better than none: a
                        // best on the search's border, two pixels or more
                        // away, that profiles fitting clearly agree with is
                        // the start, unless the search around the profiles'
                        // shift beyond the border (which holds it too) finds
                        // a better one: the fit cannot climb a whole pixel
                        // over a sharp edge.
                        starts[0][0] = near.x;
                        starts[0][1] = near.y;
                    }
                    if (std::abs(px) > kSearch || std::abs(py) > kSearch) {
                        const WholeShift far =
                            SearchShift(view, ox, oy, px, py, kSearch + (fitX ? 0 : 1), kSearch + (fitY ? 0 : 1));
                        if (far.count >= 8) {
                            // Without a clear near start, profiles that fit
                            // clearly on both axes leave no doubt where to start.
                            const int k = !clear && fitX && fitY ? 0 : 1;
                            starts[k][0] = far.x;
                            starts[k][1] = far.y;
                            startCount = k + 1;
                        }
                    }
                }
            }
        }
        const float cx = m.cx, cy = m.cy, inv = float(1.0 / radius0);
        thread_local std::vector<float> resid;
        thread_local std::vector<uint32_t> scratch;
        // resid := the residuals of level li's samples under the motion p
        // (the coarse level sees the mean of 2 x 2 pixels).
        const auto residuals = [&](int li, const double* p) {
            const Level& L = levels[li];
            ResidualArgs args{};
            args.x = L.x.data();
            args.y = L.y.data();
            args.ref = L.ref.data();
            args.to = L.x.size();
            args.cx = cx;
            args.cy = cy;
            args.inv = inv;
            for (int a = 0; a < 6; ++a)
                args.q[a] = float(p[a]);
            std::copy(p, p + kParams, args.p);
            args.middle = middle;
            args.ox = ox;
            args.oy = oy;
            args.box = li == 1;
            resid.resize(L.x.size());
            Residuals(view, args, resid.data());
        };
        // Robust Gauss-Newton from a start; returns how badly the fine
        // level's samples fit at the end (truncated squares).
        const auto refine = [&](double* p, float* fineScaleOut, bool judge) {
            float fineScale = 0;   // Tukey cut-off of the edges on the fine level
            for (int li = 1; li >= 0; --li) {
                const Level& L = levels[li];
                const size_t n = L.x.size(), flat = size_t(L.flat);
                // Two steps per level: the coarse level brings the motion within
                // the fine level's reach, the fine one refines it.
                const int iterations = 2;
                float cFlat = 0, cEdge = 0;
                for (int it = 0; it < iterations; ++it) {
                    residuals(li, p);
                    // Tukey weights; the robust scale of flat ground and of edges
                    // apart, measured on a level's first step.
                    if (it == 0) {
                        cFlat = RobustScale(resid, 0, flat, scratch);
                        cEdge = RobustScale(resid, flat, n, scratch);
                        if (li == 0)
                            fineScale = cEdge;
                    }
                    float g[kParams] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                    Gradient(resid.data(), L.jacobian.empty() ? nullptr : L.jacobian[0].val, n, flat, cFlat, cEdge, g);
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
            *fineScaleOut = fineScale;
            if (!judge)
                return 0.0;
            residuals(0, p);
            double bad = 0;
            for (const float r : resid)
                bad += std::min(r * r, kFitCut * kFitCut);
            return bad;
        };
        double p[kParams] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        float fineScale = 0;
        int startX = 0, startY = 0;
        double fit = 1e300;
        for (int k = 0; k < startCount; ++k) {
            double trial[kParams] = {0, 0, double(starts[k][0]), 0, 0, double(starts[k][1]), 0, 0, 0, 0};
            float scale = 0;
            const double bad = refine(trial, &scale, startCount > 1);
            if (k == 0 || bad < fit) {
                fit = bad;
                std::copy(trial, trial + kParams, p);
                fineScale = scale;
                startX = starts[k][0];
                startY = starts[k][1];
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
        // The motion may move maxReach pixels beyond its whole-pixel start;
        // further, an axis few edges pin down has wandered.
        const float limit = maxReach + std::hypot(float(startX), float(startY));
        if (still || out.Reach(width, height) > limit) {
            for (float& v : out.a)
                v = 0;
            out.a[2] = float(startX);
            out.a[5] = float(startY);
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

FineAlign::WholeShift FineAlign::SearchShift(const cv::Mat& image, int ox, int oy, int cx, int cy, int rx,
                                             int ry) const
{
    WholeShift out;
    out.x = cx;
    out.y = cy;
    // Edge samples of the fine level lie at whole pixels; those that every
    // candidate reads inside the picture, up to kSearchSamples of them spread
    // over the region.
    const Level& L = levels[0];
    const size_t flat = size_t(L.flat), n = L.x.size();
    // Where the box of all edge samples fits, every one does (no list).
    const bool all = edgeBox.x + ox + cx - rx >= 0 && edgeBox.x + edgeBox.width - 1 + ox + cx + rx < image.cols
                     && edgeBox.y + oy + cy - ry >= 0 && edgeBox.y + edgeBox.height - 1 + oy + cy + ry < image.rows;
    thread_local std::vector<int> fits;
    fits.clear();
    if (!all)
        for (size_t k = flat; k < n; ++k) {
            const int x = int(L.x[k]) + ox, y = int(L.y[k]) + oy;
            if (x + cx - rx >= 0 && x + cx + rx < image.cols && y + cy - ry >= 0 && y + cy + ry < image.rows)
                fits.push_back(int(k));
        }
    const size_t fitting = all ? n - flat : fits.size();
    const size_t stride = std::max<size_t>(1, fitting / kSearchSamples);
    const int count = int(fitting / stride);
    out.count = count;
    if (count < 8)
        return out;
    thread_local std::vector<int> at, ref;
    at.resize(size_t(count));
    ref.resize(size_t(count));
    const size_t step = image.step[0];
    for (int i = 0; i < count; ++i) {
        const size_t k = all ? flat + size_t(i) * stride : size_t(fits[size_t(i) * stride]);
        at[size_t(i)] = (int(L.y[k]) + oy) * int(step) + int(L.x[k]) + ox;
        ref[size_t(i)] = cvRound(L.ref[k]);
    }
    // Sums of the differences and their squares per candidate: a window of
    // up to 8 x 8 candidates is read a row of eight bytes at a time around
    // each sample (where those bytes all lie inside the picture's buffer).
    const int cols = 2 * rx + 1, rows = 2 * ry + 1;
    thread_local std::vector<int> sums;
    sums.assign(size_t(2 * cols * rows), 0);
    bool windowed = false;
    if (cols <= 8 && rows <= 8) {
        const uchar* corner = image.data + (cy - ry) * int(step) + (cx - rx);
        windowed = true;
        for (int i = 0; i < count && windowed; ++i)
            windowed = corner + at[size_t(i)] >= image.datastart
                       && corner + at[size_t(i)] + (rows - 1) * step + 8 <= image.datalimit;
        if (windowed)
            WindowSums(corner, step, at.data(), ref.data(), count, rows, cols, sums.data());
    }
    double best = 1e300;
    thread_local std::vector<double> costs;
    costs.assign(size_t(cols * rows), 0);
    for (int dy = cy - ry; dy <= cy + ry; ++dy)
        for (int dx = cx - rx; dx <= cx + rx; ++dx) {
            int s1 = 0, s2 = 0;   // below 2^31: at most kSearchSamples * 255^2
            if (windowed) {
                const size_t c = size_t((dy - cy + ry) * cols + dx - cx + rx);
                s1 = sums[2 * c];
                s2 = sums[2 * c + 1];
            } else {
                const uchar* origin = image.data + dy * int(step) + dx;
                for (int i = 0; i < count; ++i) {
                    const int r = int(origin[at[size_t(i)]]) - ref[size_t(i)];
                    s1 += r;
                    s2 += r * r;
                }
            }
            const double cost = (double(s2) - double(s1) * double(s1) / count) / count;
            costs[size_t((dy - cy + ry) * cols + dx - cx + rx)] = cost;
            if (dx == cx && dy == cy)
                out.none = cost;
            if (cost < best) {
                best = cost;
                out.x = dx;
                out.y = dy;
            }
        }
    out.best = best;
    // The best fit among the candidates two pixels or more from the best.
    out.apart = 1e300;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            if (std::max(std::abs(cx - rx + i - out.x), std::abs(cy - ry + j - out.y)) >= 2)
                out.apart = std::min(out.apart, costs[size_t(j * cols + i)]);
    return out;
}

void FineAlign::ProfileShift(const cv::Mat& image, int* dx, int* dy, bool* fitX, bool* fitY) const
{
    *dx = *dy = 0;
    *fitX = *fitY = false;
    if (image.cols != width || image.rows != height || colSlope.empty() || rowSlope.empty())
        return;
    thread_local std::vector<float> cols, rows;
    Slopes(image, kWide, cols, rows);
    *fitX = BestLag(colSlope, colSquares.data(), cols, width, Strips(height), dx);
    *fitY = BestLag(rowSlope, rowSquares.data(), rows, height, Strips(width), dy);
}
