#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// A small window of a map read as its blobs (8-connected non-zero pixels):
// their outer contours, and whether a filter kernel fits into them. The
// engine looks at a handful of small windows per region; this spares each of
// them the set-up of cv::findContours (a bordered copy, contour storage) and
// of an erosion, which cost more than the work there.
//
// The window is held as rows of bits framed by a pixel of background on every
// side: bit x + 1 of row y + 1 is pixel (x, y).
class BlobOutline
{
public:
    // Takes the non-zero pixels of win as the blob pixels.
    void Read(const cv::Mat& win);

    // The outer contours of the blobs, exactly as cv::findContours(win, out,
    // cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, shift) gives them: the same
    // contours in the same order, each the same points from the same start.
    // Once per Read.
    //
    // Border following: the rows are scanned one by one; a background pixel
    // followed by a blob pixel not yet traced starts an outer border, unless
    // the last traced border pixel to its left on that row leaves its right
    // side inside a blob (the start lies in a hole of a blob traced before).
    // Each border is followed with its pixels marked traced, and marked
    // east-facing where the border's right side faces the background. The
    // contours come out last found first.
    //
    // They are written to store[at], store[at + 1], ... (each cleared first,
    // so that points of earlier calls leave their room to the next ones);
    // store grows as needed and nothing else in it changes. Returns how many
    // there are.
    size_t OuterContours(std::vector<std::vector<cv::Point>>& store, size_t at = 0, cv::Point shift = cv::Point());

    // Whether the kernel fits into the blob pixels somewhere, lying wholly
    // within the window (where an erosion of the window with zeros around it
    // would leave a pixel set): 1, or 0 when nowhere. -1 when this cannot
    // tell: a kernel whose rows are not each one stretch of columns (elliptic
    // ones are), or a window wider than 62 pixels.
    int KernelFits(const cv::Mat& kernel) const;

    // Keeps of the blob pixels those of the blob at `seed` (a blob pixel, in
    // window coordinates) and of the blobs in its holes: what the blob's
    // outer contour drawn filled covers. False, changing nothing, for a
    // window wider than 62 pixels.
    bool KeepFilled(cv::Point seed);

    // Sets the pixels of win (the window read) that are blob pixels to zero.
    void Erase(cv::Mat& win) const;

private:
    int width = 0;
    int height = 0;
    // A row holds three planes of `words` words each: the blob pixels, the
    // traced border pixels, and the traced ones whose east neighbour was seen
    // as background. Each plane's row ends in a spare word, so that eight
    // bytes read from any byte of its pixels stay in it.
    int words = 0;
    int stride = 0;   // words from a row to the next
    std::vector<uint64_t> bits;
};

// What cv::contourArea gives a contour of whole points, and cv::boundingRect:
// twice the area is a whole number, here summed exactly as OpenCV's sum is
// for coordinates of a picture.
double ContourArea(const std::vector<cv::Point>& contour);
cv::Rect ContourBox(const std::vector<cv::Point>& contour);

// Each row of the kernel as one stretch of columns [from, to), counted from
// the anchor column (kernel.cols / 2); a row with no pixel set gives [0, 0).
// False when a row is not one stretch (elliptic kernels' rows all are).
bool KernelSpans(const cv::Mat& kernel, std::vector<cv::Vec2i>& spans);
