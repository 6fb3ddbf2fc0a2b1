#pragma once

#include <opencv2/core.hpp>

// Pieces shared by the vision algorithms of this layer.
namespace kelv {

// Largest image side an algorithm accepts.
constexpr int kMaxSide = 32768;

// Leaves an all-zero 8-bit map of the image's size in out (in place when it
// already has that size and type). Never throws.
void ZeroMap(const cv::Mat& image, cv::Mat& out);

} // namespace kelv
