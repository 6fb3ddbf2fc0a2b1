#include "inspection/engine/BlobOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bit rows are read a byte at a time");
#endif

namespace {

// Neighbour k of a pixel, counter-clockwise from east (y grows downwards).
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Rows of the framed window (see BlobOutline): `words` words a plane, `stride`
// words from a row to the next.
struct Layout
{
    int words;
    int stride;
};

// Bits b, b + 1 and b + 2 of a plane's row as bits 0 to 2.
inline unsigned ThreeAt(const uint64_t* row, int b)
{
    uint64_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(row) + (b >> 3), sizeof v);
    return unsigned(v >> (b & 7)) & 7u;
}

// Ors m (at most 25 bits) into a plane's row from bit b on.
inline void OrAt(uint64_t* row, int b, uint32_t m)
{
    unsigned char* at = reinterpret_cast<unsigned char*>(row) + (b >> 3);
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    v |= m << (b & 7);
    std::memcpy(at, &v, sizeof v);
}

// The window's non-zero pixels into the blob plane (cleared before) of rows
// from the first framed row on.
void ReadBlobs(const cv::Mat& win, uint64_t* rows, int stride)
{
    const int w = win.cols;
    for (int y = 0; y < win.rows; ++y) {
        const uchar* src = win.ptr<uchar>(y);
        uint64_t* dst = rows + size_t(y) * size_t(stride);
        if (w < 16) {
            uint32_t m = 0;
            for (int x = 0; x < w; ++x)
                m |= uint32_t(src[x] != 0) << x;
            OrAt(dst, 1, m);
            continue;
        }
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // Sixteen pixels at a time, the last sixteen overlapping the ones before.
        for (int x = 0;; x += 16) {
            x = std::min(x, w - 16);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            OrAt(dst, x + 1, ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu);
            if (x + 16 >= w)
                break;
        }
#else
        for (int x = 0; x < w; x += 16) {
            uint32_t m = 0;
            for (int i = 0; i < 16 && x + i < w; ++i)
                m |= uint32_t(src[x + i] != 0) << i;
            OrAt(dst, x + 1, m);
        }
#endif
    }
}

// Bit k: neighbour k of framed pixel (x, y) is a blob pixel.
inline unsigned Around(Layout rows, const uint64_t* row, int x)
{
    const unsigned up = ThreeAt(row - rows.stride, x - 1);
    const unsigned mid = ThreeAt(row, x - 1);
    const unsigned down = ThreeAt(row + rows.stride, x - 1);
    // North-west, north and north-east are bits 3, 2 and 1: the row above reversed.
    const unsigned upTurned = (0x73516240u >> (up * 4)) & 7u;
    return (mid >> 2) | upTurned << 1 | (mid & 1u) << 4 | down << 5;
}

// Marks framed pixel x of row traced, and east-facing when `east`.
inline void Mark(Layout rows, uint64_t* row, int x, bool east)
{
    const uint64_t bit = uint64_t(1) << (x & 63);
    row[rows.words + (x >> 6)] |= bit;
    row[2 * rows.words + (x >> 6)] |= bit & (uint64_t(0) - uint64_t(east));
}

// Whether framed pixel x of row lies in a hole of a blob traced before: the
// last traced pixel to its left leaves its right side inside a blob.
bool InHole(Layout rows, const uint64_t* row, int x)
{
    const uint64_t* seen = row + rows.words;
    int i = x >> 6;
    uint64_t left = seen[i] & ((uint64_t(1) << (x & 63)) - 1);
    while (left == 0 && i > 0)
        left = seen[--i];
    if (left == 0)
        return false;
    const int last = 63 - __builtin_clzll(left);
    return ((row[2 * rows.words + i] >> last) & 1u) == 0;
}

// Follows the outer border that starts at framed pixel (x, y) (its west
// neighbour is background) and writes its points (framed position + shift).
void Follow(Layout rows, uint64_t* row, int x, int y, cv::Point pos, std::vector<cv::Point>& points)
{
    // The first blob neighbour clockwise from the west: none means a lone
    // pixel.
    const unsigned first = Around(rows, row, x);
    if (first == 0) {
        Mark(rows, row, x, true);
        points.push_back(pos);
        return;
    }
    int dir = 4;
    do
        dir = (dir - 1) & 7;
    while (!((first >> dir) & 1u));
    const int secondX = x + kStepX[dir], secondY = y + kStepY[dir];
    int hx = x, hy = y;
    for (;;) {
        // Counter-clockwise from the direction back to where the border came
        // from (exclusive; that pixel itself last), the next blob pixel: the
        // lowest set bit of the neighbours turned to start there.
        const int from = dir;
        unsigned around = Around(rows, row, hx);
        around |= around << 8;
        dir = (from + 1 + __builtin_ctz(around >> (from + 1))) & 7;
        // The east neighbour was looked at (and was background) when the
        // turn passed direction 0.
        Mark(rows, row, hx, unsigned(dir - 1) < unsigned(from));
        points.push_back(pos);
        pos.x += kStepX[dir];
        pos.y += kStepY[dir];
        const int nx = hx + kStepX[dir], ny = hy + kStepY[dir];
        if (nx == x && ny == y && hx == secondX && hy == secondY)
            break;
        hx = nx;
        hy = ny;
        row += kStepY[dir] * rows.stride;
        dir = (dir + 4) & 7;
    }
}

} // namespace

void BlobOutline::Read(const cv::Mat& win)
{
    width = win.cols;
    height = win.rows;
    words = (width + 2 + 63) / 64 + 1;
    stride = 3 * words;
    bits.assign(size_t(stride) * size_t(height + 2), 0);
    ReadBlobs(win, bits.data() + stride, stride);
}

size_t BlobOutline::OuterContours(std::vector<std::vector<cv::Point>>& store, size_t at, cv::Point shift)
{
    const Layout rows{words, stride};
    size_t count = 0;
    for (int y = 1; y <= height; ++y) {
        uint64_t* row = bits.data() + size_t(y) * size_t(stride);
        uint64_t carry = 0;   // the last pixel of the word before
        for (int i = 0; i < words; ++i) {
            // Blob pixels with background to the west.
            const uint64_t blob = row[i];
            uint64_t starts = blob & ~(blob << 1 | carry);
            carry = blob >> 63;
            while (starts) {
                const int bit = __builtin_ctzll(starts);
                starts &= starts - 1;
                const int x = 64 * i + bit;
                // Not traced yet (a border followed from this row may have
                // passed it), and not in a hole of a blob traced before.
                if ((row[words + i] >> bit) & 1u)
                    continue;
                if (InHole(rows, row, x))
                    continue;
                if (store.size() <= at + count)
                    store.resize(at + count + 1);
                std::vector<cv::Point>& points = store[at + count];
                points.clear();
                // Room for a border around the whole window at once.
                points.reserve(size_t(2 * (width + height)));
                Follow(rows, row, x, y, cv::Point(x - 1, y - 1) + shift, points);
                ++count;
            }
        }
    }
    // Last found first.
    std::reverse(store.begin() + std::ptrdiff_t(at), store.begin() + std::ptrdiff_t(at + count));
    return count;
}

int BlobOutline::KernelFits(const cv::Mat& kernel) const
{
    const int ax = kernel.cols / 2, ay = kernel.rows / 2;
    // The anchors for which the kernel lies within the window.
    const int x0 = ax, x1 = width - (kernel.cols - 1 - ax);
    const int y0 = ay, y1 = height - (kernel.rows - 1 - ay);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    if (width > 62)
        return -1;
    thread_local std::vector<cv::Vec2i> spans;
    if (!KernelSpans(kernel, spans))
        return -1;
    // One word a row: bit x + 1 is pixel x, and for an anchor, whether the
    // kernel row's stretch lies on blob pixels.
    const uint64_t anchors = ((uint64_t(1) << (x1 - x0)) - 1) << (x0 + 1);
    for (int y = y0; y < y1; ++y) {
        uint64_t fits = anchors;
        for (int j = 0; j < kernel.rows && fits; ++j) {
            const uint64_t row = bits[size_t(y + j - ay + 1) * size_t(stride)];
            for (int i = spans[size_t(j)][0]; i < spans[size_t(j)][1]; ++i)
                fits &= i >= 0 ? row >> i : row << -i;
        }
        if (fits)
            return 1;
    }
    return 0;
}

bool BlobOutline::KeepFilled(cv::Point seed)
{
    if (width > 62)
        return false;
    // One word a row (the first of the blob plane); rows 0 and height + 1
    // and bits 0 and width + 1 are the frame.
    const int rows = height + 2;
    const uint64_t inside = ((uint64_t(1) << width) - 1) << 1;
    const auto blob = [&](int y) -> uint64_t& { return bits[size_t(y) * size_t(stride)]; };
    // Spreads `grown` (within `room`) along a row through `room`, both ways:
    // each step doubles the reach of the step before.
    const auto spread = [](uint64_t grown, uint64_t room) {
        uint64_t up = grown, down = grown, upRoom = room, downRoom = room;
        for (int reach = 1; reach < 64; reach *= 2) {
            up |= upRoom & (up << reach);
            down |= downRoom & (down >> reach);
            upRoom &= upRoom << reach;
            downRoom &= downRoom >> reach;
        }
        return up | down;
    };
    thread_local std::vector<uint64_t> own, outside;
    // The blob at the seed: 8-connected, so a row takes what touches the
    // rows beside it diagonally too.
    own.assign(size_t(rows), 0);
    own[size_t(seed.y + 1)] = spread(uint64_t(1) << (seed.x + 1), blob(seed.y + 1));
    for (bool grew = true; grew;) {
        grew = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 1; i <= height; ++i) {
                const int y = pass == 0 ? i : height + 1 - i;
                const uint64_t near = own[size_t(y - 1)] | own[size_t(y + 1)];
                const uint64_t next = spread(own[size_t(y)] | ((near | near << 1 | near >> 1) & blob(y)), blob(y));
                grew = grew || next != own[size_t(y)];
                own[size_t(y)] = next;
            }
    }
    // What the blob does not enclose: 4-connected to the frame around it.
    outside.assign(size_t(rows), ~inside);
    outside[0] = outside[size_t(rows - 1)] = ~uint64_t(0);
    for (bool grew = true; grew;) {
        grew = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 1; i <= height; ++i) {
                const int y = pass == 0 ? i : height + 1 - i;
                const uint64_t room = ~own[size_t(y)];
                const uint64_t next =
                    spread(outside[size_t(y)] | ((outside[size_t(y - 1)] | outside[size_t(y + 1)]) & room), room);
                grew = grew || next != outside[size_t(y)];
                outside[size_t(y)] = next;
            }
    }
    for (int y = 1; y <= height; ++y)
        blob(y) &= ~outside[size_t(y)];
    return true;
}

void BlobOutline::Erase(cv::Mat& win) const
{
    for (int y = 0; y < height; ++y) {
        uchar* row = win.ptr<uchar>(y);
        const uint64_t* blob = bits.data() + size_t(y + 1) * size_t(stride);
        for (int i = 0; i < words; ++i)
            for (uint64_t set = blob[i]; set; set &= set - 1)
                row[64 * i + __builtin_ctzll(set) - 1] = 0;
    }
}

double ContourArea(const std::vector<cv::Point>& contour)
{
    if (contour.empty())
        return 0;
    int64_t twice = 0;
    cv::Point prev = contour.back();
    for (const cv::Point& p : contour) {
        twice += int64_t(prev.x) * p.y - int64_t(prev.y) * p.x;
        prev = p;
    }
    return std::abs(double(twice) * 0.5);
}

cv::Rect ContourBox(const std::vector<cv::Point>& contour)
{
    if (contour.empty())
        return cv::Rect();
    int x0 = contour[0].x, x1 = x0, y0 = contour[0].y, y1 = y0;
    for (const cv::Point& p : contour) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

bool KernelSpans(const cv::Mat& kernel, std::vector<cv::Vec2i>& spans)
{
    const int ax = kernel.cols / 2;
    spans.assign(size_t(kernel.rows), cv::Vec2i(0, 0));
    for (int j = 0; j < kernel.rows; ++j) {
        const uchar* k = kernel.ptr<uchar>(j);
        int from = kernel.cols, to = -1;
        for (int i = 0; i < kernel.cols; ++i)
            if (k[i]) {
                from = std::min(from, i);
                to = i;
            }
        for (int i = from; i <= to; ++i)
            if (!k[i])
                return false;
        if (to >= 0)
            spans[size_t(j)] = cv::Vec2i(from - ax, to - ax + 1);
    }
    return true;
}
