#pragma once
// Homography aligner of one detection step. It keeps the SIFT features of the
// step's first template and warps a frame onto the template's geometry.
//
// Every image is scaled by `scale` (<= 1, chosen so that the template has
// about 500000 pixels) before feature detection; matched points are scaled
// back, so the warp works at full size. The features of a frame are looked for
// only where the template's mask is set (when the frame has the template's
// size). OpenCV gives the detector, the matcher, the homography and the warp.

#include <opencv2/core.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <vector>

class ImgHomoTrans
{
public:
    ImgHomoTrans();

    // Prepares the aligner for tmpl (8-bit grey or 3-channel colour). mask: empty
    // (whole picture) or 8-bit single-channel of tmpl's size, 255 = use. Returns
    // true when the template yields at least minFeatures keypoints. An empty
    // template or a mask of the wrong kind returns false; a wrong mask leaves the
    // earlier template's features in place.
    bool setTemplate(const cv::Mat& tmpl, const cv::Mat& mask, int minFeatures);

    // SIFT features of img at the aligner's scale, restricted to the mask when it
    // fits the scaled image; feat.img_idx := idx. An empty img leaves feat alone.
    void findFeature(const cv::Mat& img, cv::detail::ImageFeatures& feat, int idx);

    // Warps src onto the template geometry into dst (src's size and type; written
    // in place when dst already has them; dst must not share src's pixels).
    // false, dst untouched, when no homography was found (no features, fewer than
    // four matched pairs, or no solution). conf: match confidence of the matcher.
    // outside: when it has src's size and type, the pixels the warp would bring in
    // from beyond the frame's edge are taken from it (the template) instead of 0,
    // so no region is judged on picture that the camera never saw.
    bool transImageHomo(cv::Mat src, cv::Mat& dst, float conf, const cv::Mat& outside = cv::Mat());

    // The homography (frame -> template, full-size pixels) transImageHomo warps
    // with; empty when none was found. The template's features are the ones
    // setTemplate computed and kept.
    cv::Mat FindHomography(const cv::Mat& src, float conf);

    // RANSAC homography from frame points onto template points (full-size
    // pixels); empty with fewer than four pairs or when none is found.
    static cv::Mat HomographyFromPairs(const std::vector<cv::Point2f>& framePoints,
                                       const std::vector<cv::Point2f>& templatePoints);

    // --- state ---
    cv::Mat mask;                                      // template mask at `scale`; empty = none
    std::vector<cv::detail::ImageFeatures> features;   // [0] the frame, [1] the template
    float scale = 1.0f;
};
