#include "inspection/engine/ImgHomoTrans.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <QtGlobal>

namespace {

// Images above this many pixels are scaled down to about this size before
// feature detection; smaller ones are not enlarged.
constexpr double kFeaturePixels = 500000.0;
// Strongest features kept per picture: a busy mould gives thousands, and a
// few hundred well spread ones fix a homography.
constexpr int kMaxFeatures = 1000;
// Anchors: at most kMaxAnchors template corners, spaced by the picture's
// size (30 pixels apart at 1920 x 1080, 10 at the least).
constexpr int kMaxAnchors = 300;
double AnchorSpacing(const cv::Size& size)
{
    return std::clamp(std::sqrt(double(size.area())) / 48.0, 10.0, 30.0);
}
// Fewest anchors found again for a refined homography.
constexpr int kMinAnchors = 8;
// An anchor counts as found when its patch correlates at least this well.
constexpr double kAnchorScore = 0.7;

cv::Mat Grey(const cv::Mat& img)
{
    if (img.channels() != 3)
        return img;
    cv::Mat grey;
    cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Offset of the peak of three samples around the middle one, in (-0.5, 0.5).
float Peak(float left, float middle, float right)
{
    const float d = left - 2.0f * middle + right;
    return d < 0.0f ? std::clamp(0.5f * (left - right) / d, -0.5f, 0.5f) : 0.0f;
}

} // namespace

ImgHomoTrans::ImgHomoTrans()
{
    features.resize(2);
}

bool ImgHomoTrans::setTemplate(const cv::Mat& tmpl, const cv::Mat& maskArg, int minFeatures)
{
    features.resize(2);
    const double pixels = double(tmpl.rows) * double(tmpl.cols);
    if (pixels <= 0)
        return false;
    scale = float(std::min(1.0, std::sqrt(kFeaturePixels / pixels)));
    reducedScale = scale / 2.0f;

    if (maskArg.empty()) {
        mask = cv::Mat();
        reducedMask = cv::Mat();
    } else {
        if (maskArg.type() != CV_8UC1 || maskArg.size() != tmpl.size())
            return false;
        cv::resize(maskArg, mask, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
        cv::resize(maskArg, reducedMask, cv::Size(), reducedScale, reducedScale, cv::INTER_LINEAR_EXACT);
    }
    findFeature(tmpl, features[1], 1);
    const cv::Mat grey = Grey(tmpl);
    Features(grey, reducedScale, reducedMask, reducedTemplate, 1, true);

    anchors.clear();
    anchorPatches.clear();
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(grey, corners, kMaxAnchors, 0.02, AnchorSpacing(grey.size()), maskArg, 7);
    const int half = kAnchorPatch / 2;
    for (const cv::Point2f& c : corners) {
        const cv::Rect patch(int(std::lround(c.x)) - half, int(std::lround(c.y)) - half, kAnchorPatch, kAnchorPatch);
        if ((patch & cv::Rect(0, 0, grey.cols, grey.rows)) != patch)
            continue;
        anchors.push_back(cv::Point2f(patch.tl()) + cv::Point2f(float(half), float(half)));
        anchorPatches.push_back(grey(patch).clone());
    }
    return int(features[1].keypoints.size()) >= minFeatures;
}

void ImgHomoTrans::Features(const cv::Mat& img, float s, const cv::Mat& m, cv::detail::ImageFeatures& feat, int idx,
                            bool crop)
{
    // A detector of its own per call: the aligners of a step's cameras run side by side.
    const cv::Ptr<cv::Feature2D> detector = cv::SIFT::create(kMaxFeatures, 3, 0.04, 10, 1.6);
    const cv::Mat grey = Grey(img);
    cv::Mat working;
    // The reduced picture averages its pixels' areas: sampled, it would alias
    // the mould's grain and the sensor's noise into false features.
    if (s == 1.0f)
        working = grey;
    else
        cv::resize(grey, working, cv::Size(), s, s, crop ? cv::INTER_AREA : cv::INTER_LINEAR_EXACT);

    if (!m.empty() && m.type() == CV_8UC1 && m.size() == working.size()) {
        // Only the part of the picture around the mask is searched: features
        // are kept only inside it, and the detector's filters reach no farther
        // than the margin.
        constexpr int kMargin = 16;
        const cv::Rect inner = cv::boundingRect(m);
        const cv::Rect box = cv::Rect(inner.x - kMargin, inner.y - kMargin, inner.width + 2 * kMargin,
                                      inner.height + 2 * kMargin)
                             & cv::Rect(0, 0, working.cols, working.rows);
        if (!crop || inner.empty() || box.area() == working.size().area()) {
            cv::detail::computeImageFeatures(detector, working, feat, m);
        } else {
            cv::detail::computeImageFeatures(detector, working(box), feat, m(box));
            for (cv::KeyPoint& k : feat.keypoints)
                k.pt += cv::Point2f(box.tl());
        }
    } else {
        cv::detail::computeImageFeatures(detector, working, feat);
    }
    feat.img_idx = idx;
}

void ImgHomoTrans::findFeature(const cv::Mat& img, cv::detail::ImageFeatures& feat, int idx)
{
    if (img.empty())
        return;
    Features(img, scale, mask, feat, idx, false);
}

cv::Mat ImgHomoTrans::HomographyFromPairs(const std::vector<cv::Point2f>& framePoints,
                                          const std::vector<cv::Point2f>& templatePoints)
{
    if (framePoints.size() < 4 || framePoints.size() != templatePoints.size())
        return cv::Mat();
    return cv::findHomography(framePoints, templatePoints, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
}

bool ImgHomoTrans::Pairs(const cv::detail::ImageFeatures& frame, const cv::detail::ImageFeatures& tmpl, float s,
                         float conf, std::vector<cv::Point2f>& framePoints, std::vector<cv::Point2f>& templatePoints)
{
    // A template never set, or a frame without features: nothing to match (the
    // matcher would refuse descriptors of different kinds).
    if (frame.keypoints.empty() || tmpl.keypoints.empty() || frame.descriptors.empty() || tmpl.descriptors.empty()
        || frame.descriptors.type() != tmpl.descriptors.type())
        return false;
    std::vector<cv::detail::ImageFeatures> both = {frame, tmpl};
    both[0].img_idx = 0;
    both[1].img_idx = 1;

    // OpenCV 4.6's matcher has the match-confidence threshold (3.0) built in.
    cv::detail::BestOf2NearestMatcher matcher(false, conf, 6, 6);
    std::vector<cv::detail::MatchesInfo> pairwise;
    try {
        matcher(both, pairwise);
    } catch (const cv::Exception& e) {
        qWarning("homography matching failed: %s", e.what());
        matcher.collectGarbage();
        return false;
    }
    matcher.collectGarbage();

    // Entry 0 pairs the frame with itself (empty), entry 1 the frame with the template.
    const float back = 1.0f / s;
    for (size_t e = 0; e < 2 && e < pairwise.size(); ++e) {
        for (const cv::DMatch& m : pairwise[e].matches) {
            if (m.queryIdx < 0 || m.trainIdx < 0 || size_t(m.queryIdx) >= frame.keypoints.size()
                || size_t(m.trainIdx) >= tmpl.keypoints.size())
                continue;
            framePoints.push_back(frame.keypoints[size_t(m.queryIdx)].pt * back);
            templatePoints.push_back(tmpl.keypoints[size_t(m.trainIdx)].pt * back);
        }
    }
    return true;
}

cv::Mat ImgHomoTrans::FullSearch(const cv::Mat& src, float conf)
{
    if (src.empty())
        return cv::Mat();
    features.resize(2);
    findFeature(src, features[0], 0);
    std::vector<cv::Point2f> framePoints;
    std::vector<cv::Point2f> templatePoints;
    if (!Pairs(features[0], features[1], scale, conf, framePoints, templatePoints))
        return cv::Mat();
    return HomographyFromPairs(framePoints, templatePoints);
}

cv::Mat ImgHomoTrans::Refine(const cv::Mat& src, const cv::Mat& h, int radius) const
{
    cv::Mat back;
    if (!cv::invert(h, back, cv::DECOMP_SVD) || std::abs(back.at<double>(2, 2)) < 1e-12)
        return cv::Mat();
    const int half = kAnchorPatch / 2;
    const int side = kAnchorPatch + 2 * radius;
    std::vector<cv::Point2f> framePoints;
    std::vector<cv::Point2f> templatePoints;
    cv::Mat window;
    cv::Mat score;
    for (size_t a = 0; a < anchors.size(); ++a) {
        // The frame turned by h, over a window of the template around the
        // anchor: window(u) = src(h^-1 (u + origin)).
        const cv::Point2f origin = anchors[a] - cv::Point2f(float(half + radius), float(half + radius));
        const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, origin.x, 0, 1, origin.y, 0, 0, 1);
        cv::warpPerspective(src, window, back * shift, cv::Size(side, side), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                            cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::matchTemplate(window, anchorPatches[a], score, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        // A peak on the search's edge may lie beyond it.
        if (best < kAnchorScore || at.x < 1 || at.y < 1 || at.x >= score.cols - 1 || at.y >= score.rows - 1)
            continue;
        const float dx = Peak(score.at<float>(at.y, at.x - 1), score.at<float>(at.y, at.x), score.at<float>(at.y, at.x + 1));
        const float dy = Peak(score.at<float>(at.y - 1, at.x), score.at<float>(at.y, at.x), score.at<float>(at.y + 1, at.x));
        // The patch's centre sits at window point (at + d + half).
        const cv::Point2f inWindow(float(at.x) + dx + float(half), float(at.y) + dy + float(half));
        std::vector<cv::Point2f> in{inWindow + origin};
        std::vector<cv::Point2f> out;
        cv::perspectiveTransform(in, out, back);
        framePoints.push_back(out[0]);
        templatePoints.push_back(anchors[a]);
    }
    if (int(framePoints.size()) < std::max(kMinAnchors, int(anchors.size()) / 4))
        return cv::Mat();
    std::vector<uchar> inliers;
    const cv::Mat refined = cv::findHomography(framePoints, templatePoints, cv::RANSAC, 1.0, inliers, 2000, 0.995);
    if (refined.empty() || std::count(inliers.begin(), inliers.end(), uchar(1)) < kMinAnchors)
        return cv::Mat();
    return refined;
}

cv::Mat ImgHomoTrans::FindHomography(const cv::Mat& src, float conf)
{
    if (src.empty())
        return cv::Mat();
    const cv::Mat grey = Grey(src);
    cv::Mat h;
    if (!anchors.empty() && grey.type() == CV_8UC1) {
        cv::detail::ImageFeatures frame;
        Features(grey, reducedScale, reducedMask, frame, 0, true);
        std::vector<cv::Point2f> framePoints;
        std::vector<cv::Point2f> templatePoints;
        if (Pairs(frame, reducedTemplate, reducedScale, conf, framePoints, templatePoints) && framePoints.size() >= 4) {
            // RANSAC's tolerance: a pixel and a half of the reduced picture. Few
            // pairs may leave a homography's perspective badly fixed; an affine
            // estimate of the same pairs is then the start.
            const double tolerance = 1.5 / reducedScale;
            const cv::Mat starts[] = {
                cv::findHomography(framePoints, templatePoints, cv::RANSAC, tolerance, cv::noArray(), 2000, 0.995),
                [&] {
                    const cv::Mat a = cv::estimateAffine2D(framePoints, templatePoints, cv::noArray(), cv::RANSAC, tolerance);
                    if (a.empty())
                        return cv::Mat();
                    cv::Mat full = cv::Mat::eye(3, 3, CV_64F);
                    a.copyTo(full.rowRange(0, 2));
                    return full;
                }(),
            };
            for (const cv::Mat& start : starts) {
                // The start's error may be several pixels; the second pass starts
                // within a pixel of the answer and sees every anchor, and the
                // later ones, whose patches then meet nearly pixel on pixel, take
                // the sub-pixel peaks where their fit is truest.
                h = start;
                for (const int radius : {8, 3, 2, 2})
                    if (!h.empty())
                        h = Refine(grey, h, radius);
                if (!h.empty())
                    break;
            }
        }
    }
    if (h.empty())
        h = FullSearch(src, conf);
    return h;
}

bool ImgHomoTrans::transImageHomo(cv::Mat src, cv::Mat& dst, float conf, const cv::Mat& outside)
{
    if (src.empty())
        return false;
    const cv::Mat h = FindHomography(src, conf);
    if (h.empty())
        return false;
    if (outside.size() == src.size() && outside.type() == src.type()) {
        // A transparent border leaves every pixel whose source lies (even partly)
        // beyond the frame as the template has it.
        if (dst.data != outside.data)
            outside.copyTo(dst);
        cv::warpPerspective(src, dst, h, src.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    } else {
        cv::warpPerspective(src, dst, h, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    return true;
}
