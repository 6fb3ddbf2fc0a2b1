#pragma once

#include <memory>

#include <opencv2/core.hpp>

// Similarity score of one region against its good pictures (templates).
//
// The score (0 ... 100, the panel's "Minimum score" scale) measures how well
// the region image can be explained as a template seen under a slightly
// different light and position:
//   1. template and image are smoothed (AddTemp's smooth radius) to damp
//      sensor noise;
//   2. the compared pixels are those of the mask at least shiftRange pixels
//      inside the region (shiftRange: Train, 3 by default); that domain is
//      also cut into 4 x 4 tiles (2 x 2 for domains under 64 pixels, none
//      under 16; a tile judges on its own when the mask covers a quarter of it);
//   3. at a shift, the image I is fitted as a * T (T the template) with one
//      gain a for the region: the median of the tiles' least-squares gains,
//      limited to 1/g ... g, g = 1 + gainRange/100 (Train; 25 % by default).
//      A global brightness change is forgiven, a feature that appears or
//      vanishes is not;
//   4. nmse of a set of pixels = mean((I - a*T)^2) / (variance of T over the
//      set + contrastFloor^2) (contrastFloor: Train, 20 grey levels by
//      default; it keeps flat templates from dividing by almost nothing);
//   5. every shift of up to shiftRange pixels is tried; the shift with the
//      lowest mean nmse over the best three quarters of the tiles is kept, so
//      a residual misalignment costs nothing and a changed spot does not pull
//      the shift;
//   6. score = 100 * max(0, 1 - 4 * e), e the larger of the nmse of the whole
//      domain and that of its worst tile.
// So an identical region scores 100 (about 97 with sensor noise of 3 grey
// levels, or when shifted by 2 pixels or lit 10 % brighter), one shifted by half
// a pixel scores about 90, and a region that lost or gained a feature over a
// tile or more (a quarter of its area certainly) scores far below 50. With
// several templates the best one counts.
//
// A default-constructed matcher holds one null pointer and nothing else.
// No call throws.
class SURF
{
public:
    SURF();
    ~SURF();
    SURF(SURF&& other) noexcept;
    SURF& operator=(SURF&& other) noexcept;
    SURF(const SURF&) = delete;
    SURF& operator=(const SURF&) = delete;

    // Starts a new model for regions of width x height pixels (any earlier
    // model is dropped). mask: 8-bit single-channel of that size, non-zero =
    // the pixel is compared; empty = the whole region. False on bad arguments.
    bool Create(int width, int height, const cv::Mat& mask);

    // Adds one good picture of the region (8-bit single-channel, the model's
    // size). smooth: smoothing radius in pixels (0 ... 5; the engine passes 1).
    // mapLevel: grey-level difference that marks a pixel in Match's map (the
    // engine passes 50). minScore: the score below which Match draws the map
    // (the region's minimum score). The model must be trained again afterwards.
    bool AddTemp(const cv::Mat& image, int smooth, int mapLevel, int minScore);

    // Prepares the templates for matching. Each argument 0 means the default:
    // shiftRange 3 pixels (at most a quarter of the region's shorter side),
    // gainRange 25 %, contrastFloor 20 grey levels; the fourth argument is
    // reserved. Returns IsValid(): false when no template
    // was added or the mask leaves no pixel to compare.
    bool Train(int shiftRange, int gainRange, int contrastFloor, int reserved);

    // Returns the score of image (8-bit single-channel, the model's size).
    // map (8-bit, the image's size; written in place when it already has that
    // size and type) is 0 everywhere, except when the score is below the best
    // template's minScore: then the pixels whose difference from that template
    // exceeds its mapLevel are 255, to show where the region changed.
    // An untrained matcher or an image that does not fit scores 0.
    float Match(cv::Mat& image, cv::Mat& map);

    bool IsValid() const;
    void Clear();

private:
    struct Model;
    std::unique_ptr<Model> model;
};
