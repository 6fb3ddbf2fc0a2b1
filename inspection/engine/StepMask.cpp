/*
 * Stores a step's mask as square tiles and keeps pixels only for tiles that contain a zero; a tile
 * without one is just marked as open and reads back as 255. Assign decides between this tiled
 * store and a plain full copy, and the readers test for the full copy first because the tile table
 * is then empty. Windows and histograms are built from whichever form exists. Fully open areas
 * share one plane per mask size across all objects.
 */
#include "inspection/engine/StepMask.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Takes the pixels of picture where mask (of its size) is 0 out of hist;
// returns how many.
long Remove(const cv::Mat& picture, const cv::Mat& mask, long hist[256])
{
    long removed = 0;
    for (int y = 0; y < picture.rows; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        const uchar* p = picture.ptr<uchar>(y);
        for (int x = 0; x < picture.cols; ++x)
            if (!m[x]) {
                --hist[p[x]];
                ++removed;
            }
    }
    return removed;
}

} // namespace

// The lock covers lookup and insertion, since steps may train on different threads. The returned
// header shares its pixels with every mask of that size, so nobody may write to it.
cv::Mat StepMask::Open(int width, int height)
{
    static std::mutex lock;
    static std::vector<cv::Mat> masks;
    std::lock_guard<std::mutex> hold(lock);
    for (const cv::Mat& m : masks)
        if (m.cols == width && m.rows == height)
            return m;
    masks.emplace_back(height, width, CV_8UC1, cv::Scalar(255));
    return masks.back();
}

cv::Rect StepMask::TileRect(int tx, int ty) const
{
    return cv::Rect(tx * kTile, ty * kTile, kTile, kTile) & cv::Rect(cv::Point(0, 0), size_);
}

// The row step stays kTile even for a clipped edge tile, so each slot starts at slot * kTile *
// kTile. The result is a view into store_, through which Assign also writes.
cv::Mat StepMask::Tile(int slot, const cv::Rect& area) const
{
    uchar* at = const_cast<uchar*>(store_.data()) + size_t(slot) * kTile * kTile;
    return cv::Mat(area.height, area.width, CV_8UC1, at, kTile);
}

void StepMask::Clear()
{
    size_ = cv::Size();
    open_.release();
    cols_ = rows_ = 0;
    // Swapping with a temporary gives the memory back, which clear() would not.
    std::vector<int>().swap(slot_);
    std::vector<uchar>().swap(store_);
    whole_.release();
}

void StepMask::Assign(const cv::Mat& mask)
{
    Clear();
    if (mask.empty() || mask.type() != CV_8UC1)
        return;
    size_ = mask.size();
    open_ = Open(size_.width, size_.height);
    // Rounds up: a width of 2 * kTile + 1 gives 3 columns, the last one pixel wide.
    cols_ = (size_.width + kTile - 1) / kTile;
    rows_ = (size_.height + kTile - 1) / kTile;
    slot_.assign(size_t(cols_) * size_t(rows_), -1);
    int kept = 0;
    for (int ty = 0; ty < rows_; ++ty)
        for (int tx = 0; tx < cols_; ++tx) {
            const cv::Rect area = TileRect(tx, ty);
            if (cv::countNonZero(mask(area)) < area.area())
                slot_[size_t(ty) * size_t(cols_) + size_t(tx)] = kept++;
        }
    // Clipped edge tiles still take a full slot, so a mask with many zeros can need more bytes as
    // tiles than as a plain copy.
    if (size_t(kept) * kTile * kTile >= mask.total()) {
        whole_ = mask.clone();
        std::vector<int>().swap(slot_);
        return;
    }
    store_.resize(size_t(kept) * kTile * kTile);
    for (int ty = 0; ty < rows_; ++ty)
        for (int tx = 0; tx < cols_; ++tx) {
            const int slot = slot_[size_t(ty) * size_t(cols_) + size_t(tx)];
            if (slot >= 0) {
                const cv::Rect area = TileRect(tx, ty);
                mask(area).copyTo(Tile(slot, area));
            }
        }
}

// The result may be a view of shared or stored pixels, so treat it as read-only; when it is
// scratch, the next call with the same scratch overwrites it.
cv::Mat StepMask::Window(const cv::Rect& rect, cv::Mat& scratch) const
{
    const cv::Rect in = rect & cv::Rect(cv::Point(0, 0), size_);
    if (in.area() <= 0)
        return cv::Mat();
    if (!whole_.empty())
        return whole_(in);
    // The last pixel inside, hence the - 1, picks the end tile; a window ending on a tile border
    // does not reach the next one.
    const int tx0 = in.x / kTile, tx1 = (in.x + in.width - 1) / kTile;
    const int ty0 = in.y / kTile, ty1 = (in.y + in.height - 1) / kTile;
    bool open = true;
    for (int ty = ty0; ty <= ty1 && open; ++ty)
        for (int tx = tx0; tx <= tx1 && open; ++tx)
            open = slot_[size_t(ty) * size_t(cols_) + size_t(tx)] < 0;
    if (open)
        return open_(in);
    scratch.create(in.size(), CV_8UC1);
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            const cv::Rect tile = TileRect(tx, ty);
            const cv::Rect part = tile & in;
            cv::Mat target = scratch(part - in.tl());
            const int slot = slot_[size_t(ty) * size_t(cols_) + size_t(tx)];
            if (slot < 0)
                target.setTo(255);
            else
                Tile(slot, tile)(part - tile.tl()).copyTo(target);
        }
    return scratch;
}

cv::Mat StepMask::Whole() const
{
    if (empty())
        return cv::Mat();
    if (!whole_.empty())
        return whole_;
    if (store_.empty())
        return open_;
    cv::Mat whole(size_, CV_8UC1, cv::Scalar(255));
    for (int ty = 0; ty < rows_; ++ty)
        for (int tx = 0; tx < cols_; ++tx) {
            const int slot = slot_[size_t(ty) * size_t(cols_) + size_t(tx)];
            if (slot >= 0) {
                const cv::Rect area = TileRect(tx, ty);
                Tile(slot, area).copyTo(whole(area));
            }
        }
    return whole;
}

long StepMask::Histogram(const cv::Mat& picture, long hist[256]) const
{
    std::fill(hist, hist + 256, 0L);
    long n = 0;
    for (int y = 0; y < picture.rows; ++y) {
        const uchar* row = picture.ptr<uchar>(y);
        for (int x = 0; x < picture.cols; ++x)
            ++hist[row[x]];
        n += picture.cols;
    }
    // A picture of another size is counted whole, without the mask.
    if (picture.size() != size_)
        return n;
    if (!whole_.empty())
        return n - Remove(picture, whole_, hist);
    // The ignored pixels come out again; they lie in the kept tiles only.
    for (int ty = 0; ty < rows_; ++ty)
        for (int tx = 0; tx < cols_; ++tx) {
            const int slot = slot_[size_t(ty) * size_t(cols_) + size_t(tx)];
            if (slot >= 0) {
                const cv::Rect area = TileRect(tx, ty);
                // Bins and total shrink together: 100 pixels with 3 masked out return 97, and the
                // bins sum to 97.
                n -= Remove(picture(area), Tile(slot, area), hist);
            }
        }
    return n;
}
