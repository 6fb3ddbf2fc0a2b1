#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Residual alignment of a picture of a region to the region's reference
// picture, for what positioning leaves over: a shift of a pixel or two, a turn
// of a fraction of a degree, and a small change of the lighting (gain and
// offset, the gain drifting across the region).
//
// Training picks sample points of the reference (on edges, where the position
// is measured, and on flat ground away from edges, where the brightness is
// measured) on two levels (pixels and means of 2 x 2 pixels). Estimate first
// finds the whole-pixel shift that fits the edge samples clearly best (up to 2
// pixels; when no shift that near fits clearly, the camera may have shaken
// further: the slopes of the picture's column and row sums, laid onto the
// reference's, say where to look, up to 12 pixels away), then fits, by robust
// Gauss-Newton steps over the samples only
// (coarse level first), an affine motion W and the lighting:
//   image(W(p)) ~ gain(p) * reference(p) + offset(p)
// Samples that do not fit (a defect, a foreign object) lose their weight, so a
// defect does not move the estimate; the lighting is drawn towards "unchanged"
// as by a few flat samples, so a region with little flat ground keeps it. The
// motion reports how far its shift may be off in x and y. The cost does not
// grow with the region.
class FineAlign
{
public:
    struct Motion
    {
        // W(p) = p + [a0 (x - cx) + a1 (y - cy) + a2, a3 (x - cx) + a4 (y - cy) + a5]
        float a[6] = {0, 0, 0, 0, 0, 0};
        float cx = 0, cy = 0;
        // Lighting: g(p) = g[0] + g[1] (x - cx) + g[2] (y - cy); the reference
        // grey r shows as r + g(p) (r - middle) + offset.
        float g[3] = {0, 0, 0};
        float middle = 128;
        float offset = 0;
        // How far (pixels) the shift may be off in x and in y: small where
        // many edges cross that direction, up to a pixel where few do.
        float doubtX = 0, doubtY = 0;

        float Gain(float x, float y) const { return 1 + g[0] + g[1] * (x - cx) + g[2] * (y - cy); }
        float Offset(float x, float y) const { return offset - (Gain(x, y) - 1) * middle; }

        // Largest displacement over the corners of a w x h region.
        float Reach(int w, int h) const;
        cv::Point2f Displacement(float x, float y) const
        {
            const float u = x - cx, v = y - cy;
            return {a[0] * u + a[1] * v + a[2], a[3] * u + a[4] * v + a[5]};
        }
        // W as the matrix of cv::warpAffine with WARP_INVERSE_MAP.
        cv::Matx23d Map() const;
    };

    // reference: 8-bit single-channel; mask: non-zero = the pixel belongs to
    // the region (may be empty: all). Never throws.
    void Train(const cv::Mat& reference, const cv::Mat& mask);
    void Clear();
    // True when the reference has samples to measure against (edges for the
    // position, flat ground for the lighting).
    bool CanAlign() const { return !levels[0].x.empty(); }

    // The motion of image (the reference's size) against the reference. A
    // motion that cannot be measured, or would move more than maxReach pixels
    // beyond its whole-pixel start, is the whole-pixel
    // shift found first (or none); the gain is kept within 1 +- gainRange over the region and
    // the offset at the middle grey within +- offsetRange.
    Motion Estimate(const cv::Mat& image, float maxReach, float gainRange, float offsetRange) const;


private:
    struct Level
    {
        std::vector<float> x, y, ref, gx, gy;
        int flat = 0;   // samples [0, flat) are flat ground, the rest edges
        // Derivatives of each sample's residual by the ten parameters, and
        // the inverse of their normal matrix.
        std::vector<cv::Vec<float, 10>> jacobian;
        cv::Matx<double, 10, 10> inverse;
        // Pull of the lighting parameters towards "unchanged".
        double prior[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    };
    Level levels[2];
    // Slopes of the reference's column and row sums in strips (per row /
    // column, the strips side by side), for the search of a larger shift.
    std::vector<float> colSlope, rowSlope;
    // Their sums of squares at each lag of the search (see LagSquares).
    std::vector<double> colSquares, rowSquares;
    int width = 0;
    int height = 0;
    cv::Rect edgeBox;   // the whole pixels of the fine level's edge samples
    float middle = 128;   // the middle grey of the flat ground

    // Samples of one level whose pixels are factor x factor pixels of the
    // picture; positions and gradients are kept in picture pixels.
    static void Pick(const cv::Mat& picture, const cv::Mat& mask, int cell, int factor, Level& level);
    // Jacobian and normal matrix of a level.
    bool Prepare(Level& level) const;

    // The whole-pixel shift within rx, ry of (cx, cy) at which the fine
    // level's edge samples differ least from the reference (up to a common
    // offset); costs per sample: of the best, of (cx, cy), and the least of
    // the candidates two pixels or more from the best. count: samples read (0: none fits). The region's pixel
    // (0, 0) is image's pixel (ox, oy).
    struct WholeShift
    {
        int x = 0, y = 0;
        double best = 0, none = 0, apart = 0;
        int count = 0;
    };
    WholeShift SearchShift(const cv::Mat& image, int ox, int oy, int cx, int cy, int rx, int ry) const;
    // The shift (up to kWide pixels) that best lays the slopes of the
    // picture's column and row sums onto the reference's, per axis; fitX,
    // fitY: whether that axis fits clearly.
    void ProfileShift(const cv::Mat& image, int* dx, int* dy, bool* fitX, bool* fitY) const;
};
