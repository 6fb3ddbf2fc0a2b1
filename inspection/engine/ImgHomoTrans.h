#pragma once
// Homography aligner of one detection step. It keeps the SIFT features of the
// step's first template and warps a frame onto the template's geometry.
//
// The full search scales every image by `scale` (<= 1, chosen so that the
// template has about 500000 pixels) before feature detection; matched points
// are scaled back, so the warp works at full size. The features of a frame are
// looked for only where the template's mask is set (when the frame has the
// template's size). OpenCV gives the detector, the matcher, the homography and
// the warp.
//
// A frame is aligned first on a picture of half that scale (a quarter of the
// pixels, features kept from the template likewise), and that estimate is
// refined at full size: small patches of the template around its corners
// (anchors, inside the mask, kept at training) are found again, to a fraction of
// a pixel, in the frame turned by the estimate, and the homography is fitted to
// those pairs. This lands closer to the true pose than the full search, whose
// features carry the sub-pixel error of the scaled picture. A frame whose
// estimate or refinement falls short (too few features, pairs or anchors found)
// gets the full search.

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
    // with: the refined estimate of the reduced picture, else the full search;
    // empty when none was found. The template's features and anchors are the
    // ones setTemplate computed and kept.
    cv::Mat FindHomography(const cv::Mat& src, float conf);
    // The full search on its own: features at `scale` against features[1].
    cv::Mat FullSearch(const cv::Mat& src, float conf);

    // RANSAC homography from frame points onto template points (full-size
    // pixels); empty with fewer than four pairs or when none is found.
    static cv::Mat HomographyFromPairs(const std::vector<cv::Point2f>& framePoints,
                                       const std::vector<cv::Point2f>& templatePoints);

    // --- state ---
    cv::Mat mask;                                      // template mask at `scale`; empty = none
    std::vector<cv::detail::ImageFeatures> features;   // [0] the frame, [1] the template
    float scale = 1.0f;
    // The reduced search: the template's features at reducedScale (scale / 2)
    // and the mask at that scale.
    cv::detail::ImageFeatures reducedTemplate;
    cv::Mat reducedMask;
    float reducedScale = 0.5f;
    // Refinement anchors: template points (full size) and the template's
    // kAnchorPatch x kAnchorPatch patch centred on each.
    static constexpr int kAnchorPatch = 21;
    std::vector<cv::Point2f> anchors;
    std::vector<cv::Mat> anchorPatches;

private:
    // SIFT features of img scaled by s, restricted to m when it fits; crop:
    // the detector sees only the part of the picture around the mask.
    static void Features(const cv::Mat& img, float s, const cv::Mat& m, cv::detail::ImageFeatures& feat, int idx,
                         bool crop);
    // Matched pairs of frame and template features (full-size pixels) through
    // the matcher; false when matching could not run.
    static bool Pairs(const cv::detail::ImageFeatures& frame, const cv::detail::ImageFeatures& tmpl, float s,
                      float conf, std::vector<cv::Point2f>& framePoints, std::vector<cv::Point2f>& templatePoints);
    // The anchors found again in src around where h puts them, searched within
    // radius pixels; h refitted to them, or empty when too few were found.
    cv::Mat Refine(const cv::Mat& src, const cv::Mat& h, int radius) const;
};
