#include "BlobScorer.h"

#include <opencv2/imgproc.hpp>

BlobScorer::Score BlobScorer::Measure(const cv::Mat& map, const std::vector<PairGenerator::Defect>& defects) const
{
    Score s;
    cv::Mat labels;
    const int n = cv::connectedComponents(map, labels, 8, CV_32S);
    const cv::Rect all(0, 0, map.cols, map.rows);
    std::vector<cv::Rect> boxes;
    cv::Mat inBox(map.size(), CV_8UC1, cv::Scalar(0));
    for (const PairGenerator::Defect& d : defects) {
        boxes.push_back((d.box - cv::Point(slack, slack) + cv::Size(2 * slack, 2 * slack)) & all);
        inBox(boxes.back()).setTo(255);
    }
    // Pixels of each blob on and off the defects.
    std::vector<long> on(size_t(std::max(n, 1)), 0), off(size_t(std::max(n, 1)), 0);
    for (int y = 0; y < map.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        const uchar* box = inBox.ptr<uchar>(y);
        for (int x = 0; x < map.cols; ++x)
            if (row[x] > 0)
                ++(box[x] ? on : off)[size_t(row[x])];
    }
    // A blob reports a defect when it lies mostly on it; one spread far
    // beyond (a whole area that left the band) reports nothing and is false.
    std::vector<bool> reports(size_t(std::max(n, 1)), false);
    for (int i = 1; i < n; ++i) {
        reports[size_t(i)] = on[size_t(i)] > 0 && off[size_t(i)] <= std::max(16L, on[size_t(i)]);
        if (!reports[size_t(i)])
            ++s.falseBlobs;
    }
    for (size_t k = 0; k < defects.size(); ++k) {
        const cv::Rect& box = boxes[k];
        bool touched = false;
        for (int y = box.y; y < box.br().y && !touched; ++y) {
            const int* row = labels.ptr<int>(y);
            for (int x = box.x; x < box.br().x; ++x)
                if (row[x] > 0 && reports[size_t(row[x])]) {
                    touched = true;
                    break;
                }
        }
        s.hit.push_back(touched && defects[k].visible);
        if (defects[k].visible) {
            ++s.defects;
            s.found += touched ? 1 : 0;
        }
    }
    return s;
}
