#pragma once
// Scores a defect map against the ground-truth boxes of its picture: a box is
// found when a reported blob (8-connected non-zero pixels) touches it; a blob
// that touches no box is a false blob, and so is a blob that spreads far
// beyond the boxes it touches (more of its pixels off the boxes than on them,
// and more than 16 off): a map that lights up a whole area finds nothing.
// Boxes are widened by `slack` pixels on every side before the test; a blob
// on an invisible defect is neither asked for nor false.

#include <opencv2/core.hpp>
#include <vector>

#include "PairGenerator.h"

class BlobScorer
{
public:
    struct Score
    {
        int defects = 0;          // visible defects
        int found = 0;
        int falseBlobs = 0;
        std::vector<bool> hit;    // per defect of the picture
    };

    explicit BlobScorer(int slack = 2) : slack(slack) {}

    Score Measure(const cv::Mat& map, const std::vector<PairGenerator::Defect>& defects) const;

private:
    int slack;
};
