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

    if (maskArg.empty()) {
        mask = cv::Mat();
    } else {
        if (maskArg.type() != CV_8UC1 || maskArg.size() != tmpl.size())
            return false;
        cv::resize(maskArg, mask, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);
    }
    findFeature(tmpl, features[1], 1);
    return int(features[1].keypoints.size()) >= minFeatures;
}

void ImgHomoTrans::findFeature(const cv::Mat& img, cv::detail::ImageFeatures& feat, int idx)
{
    if (img.empty())
        return;
    // A detector of its own per call: the aligners of a step's cameras run side by side.
    const cv::Ptr<cv::Feature2D> detector = cv::SIFT::create(0, 3, 0.04, 10, 1.6);

    cv::Mat grey;
    if (img.channels() == 3)
        cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    else
        grey = img;
    cv::Mat working;
    if (scale == 1.0f)
        working = grey;
    else
        cv::resize(grey, working, cv::Size(), scale, scale, cv::INTER_LINEAR_EXACT);

    if (!mask.empty() && mask.type() == CV_8UC1 && mask.size() == working.size())
        cv::detail::computeImageFeatures(detector, working, feat, mask);
    else
        cv::detail::computeImageFeatures(detector, working, feat);
    feat.img_idx = idx;
}

cv::Mat ImgHomoTrans::HomographyFromPairs(const std::vector<cv::Point2f>& framePoints,
                                          const std::vector<cv::Point2f>& templatePoints)
{
    if (framePoints.size() < 4 || framePoints.size() != templatePoints.size())
        return cv::Mat();
    return cv::findHomography(framePoints, templatePoints, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
}

cv::Mat ImgHomoTrans::FindHomography(const cv::Mat& src, float conf)
{
    if (src.empty())
        return cv::Mat();
    features.resize(2);
    findFeature(src, features[0], 0);
    // A template never set, or a frame without features: nothing to match (the
    // matcher would refuse descriptors of different kinds).
    if (features[0].keypoints.empty() || features[1].keypoints.empty() || features[0].descriptors.empty()
        || features[1].descriptors.empty() || features[0].descriptors.type() != features[1].descriptors.type())
        return cv::Mat();

    // OpenCV 4.6's matcher has the match-confidence threshold (3.0) built in.
    cv::detail::BestOf2NearestMatcher matcher(false, conf, 6, 6);
    std::vector<cv::detail::MatchesInfo> pairwise;
    try {
        matcher(features, pairwise);
    } catch (const cv::Exception& e) {
        qWarning("homography matching failed: %s", e.what());
        matcher.collectGarbage();
        return cv::Mat();
    }
    matcher.collectGarbage();

    // Entry 0 pairs the frame with itself (empty), entry 1 the frame with the template.
    std::vector<cv::Point2f> framePoints;
    std::vector<cv::Point2f> templatePoints;
    const float back = 1.0f / scale;
    for (size_t e = 0; e < 2 && e < pairwise.size(); ++e) {
        for (const cv::DMatch& m : pairwise[e].matches) {
            if (m.queryIdx < 0 || m.trainIdx < 0 || size_t(m.queryIdx) >= features[0].keypoints.size()
                || size_t(m.trainIdx) >= features[1].keypoints.size())
                continue;
            framePoints.push_back(features[0].keypoints[size_t(m.queryIdx)].pt * back);
            templatePoints.push_back(features[1].keypoints[size_t(m.trainIdx)].pt * back);
        }
    }
    return HomographyFromPairs(framePoints, templatePoints);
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
