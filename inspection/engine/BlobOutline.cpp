#include "inspection/engine/BlobOutline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Neighbour k of a pixel, counter-clockwise from east (y grows downwards).
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Marks of the framed copy: 0 background, 1 blob, kSeen a traced border
// pixel, kRight one whose east neighbour was seen as background.
constexpr int8_t kSeen = 2;
constexpr int8_t kRight = int8_t(-126);

// Follows the outer border that starts at framed pixel `at` (its west
// neighbour is background) and writes its points (framed position + shift).
void Follow(int8_t* img, int step, int at, cv::Point pos, std::vector<cv::Point>& points)
{
    int offset[16];
    for (int k = 0; k < 16; ++k)
        offset[k] = kStepY[k & 7] * step + kStepX[k & 7];
    // The first blob neighbour clockwise from the west: none means a lone
    // pixel.
    int dir = 4;
    do
        dir = (dir - 1) & 7;
    while (img[at + offset[dir]] == 0 && dir != 4);
    if (dir == 4) {
        img[at] = kRight;
        points.push_back(pos);
        return;
    }
    const int second = at + offset[dir];
    int here = at;
    for (;;) {
        // Counter-clockwise from the direction back to where the border came
        // from (exclusive; that pixel itself last), the next blob pixel: the
        // lowest set bit of the neighbours turned to start there.
        const int from = dir;
        unsigned around = 0;
        for (int k = 0; k < 8; ++k)
            around |= unsigned(img[here + offset[k]] != 0) << k;
        around |= around << 8;
        dir = (from + 1 + __builtin_ctz(around >> (from + 1))) & 7;
        const int next = here + offset[dir];
        // The east neighbour was looked at (and was background) when the
        // turn passed direction 0.
        if (unsigned(dir - 1) < unsigned(from))
            img[here] = kRight;
        else if (img[here] == 1)
            img[here] = kSeen;
        points.push_back(pos);
        pos.x += kStepX[dir];
        pos.y += kStepY[dir];
        if (next == at && here == second)
            break;
        here = next;
        dir = (dir + 4) & 7;
    }
}

} // namespace

void OuterContours(const cv::Mat& win, std::vector<std::vector<cv::Point>>& out, cv::Point shift)
{
    const int w = win.cols, h = win.rows;
    const int step = w + 2;
    thread_local std::vector<int8_t> framed;
    thread_local std::vector<std::vector<cv::Point>> found;
    size_t count = 0;
    framed.assign(size_t(step) * size_t(h + 2), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* row = win.ptr<uchar>(y);
        int8_t* f = framed.data() + size_t(y + 1) * size_t(step) + 1;
        for (int x = 0; x < w; ++x)
            f[x] = row[x] ? 1 : 0;
    }
    for (int y = 1; y <= h; ++y) {
        int8_t* row = framed.data() + size_t(y) * size_t(step);
        int lastBorder = 0;   // the last traced border pixel met on this row (0: none)
        int8_t prev = 0;
        for (int x = 1; x <= w; ++x) {
            // Stretches of the same mark eight at a time.
            const uint64_t same = uint64_t(uint8_t(prev)) * 0x0101010101010101ull;
            uint64_t eight;
            while (x + 8 <= w + 1 && (std::memcpy(&eight, row + x, 8), eight == same))
                x += 8;
            if (x > w)
                break;
            int8_t p = row[x];
            if (p == prev)
                continue;
            if (prev == 0 && p == 1 && row[lastBorder] <= 0) {
                if (found.size() <= count)
                    found.resize(count + 1);
                found[count].clear();
                // Room for a border around the whole window at once.
                found[count].reserve(size_t(2 * (w + h)));
                Follow(framed.data(), step, y * step + x, cv::Point(x - 1, y - 1) + shift, found[count]);
                ++count;
                p = row[x];
            }
            prev = p;
            if (p != 0 && p != 1)
                lastBorder = x;
        }
    }
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        out[i].swap(found[count - 1 - i]);
}
