#pragma once
// The step mask of a detection step: 8-bit, the frame's size, 255 where
// detection may look and 0 where the step ignores the frame (its ignore bitmap
// and ignore areas). Most of a frame is looked at, so the mask keeps only the
// tiles of kTile x kTile pixels that hold an ignored pixel; the rest is the
// open mask (255 everywhere), one for every step and engine of a frame size.
// A mask whose ignored pixels are spread over (nearly) every tile is kept whole.
// Read only once assigned: any number of threads may read it at once.

#include <opencv2/core.hpp>
#include <vector>

class StepMask
{
public:
    static constexpr int kTile = 64;

    // The open mask of a frame size: 255 everywhere, shared and never written.
    static cv::Mat Open(int width, int height);

    // Takes mask (8-bit single channel; an empty one empties the step mask).
    void Assign(const cv::Mat& mask);
    void Clear();
    bool empty() const { return size_.area() == 0; }
    cv::Size size() const { return size_; }

    // The mask at rect, which lies in the frame: a window of the open mask when
    // no ignored pixel lies in the tiles rect meets, else the mask written into
    // scratch (8-bit, rect's size).
    cv::Mat Window(const cv::Rect& rect, cv::Mat& scratch) const;
    // The whole mask: the open mask when nothing is ignored, else a new matrix.
    cv::Mat Whole() const;
    // Histogram of picture (8-bit, the mask's size) over the pixels the mask
    // looks at (non-zero); returns their number.
    long Histogram(const cv::Mat& picture, long hist[256]) const;
    // Bytes held by the kept tiles (or the mask kept whole).
    size_t Bytes() const { return whole_.empty() ? store_.size() : whole_.total(); }

private:
    cv::Rect TileRect(int tx, int ty) const;
    // Tile (tx, ty) as a matrix over the store: kTile bytes a row, the tile's size.
    cv::Mat Tile(int slot, const cv::Rect& area) const;

    cv::Size size_;
    cv::Mat open_;                  // Open() of the size
    int cols_ = 0;                  // tiles across
    int rows_ = 0;                  // tiles down
    std::vector<int> slot_;         // per tile, row after row: -1 open, else its place in store_
    std::vector<uchar> store_;      // kept tiles, kTile x kTile bytes each
    cv::Mat whole_;                 // the mask, when tiles would take as much
};
