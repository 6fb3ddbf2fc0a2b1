#pragma once
// The pixel layouts the simulated devices hand out, made from a grey or B-G-R picture.

#include <opencv2/core.hpp>
#include <vector>

namespace camsim {

// 8-bit grey.
std::vector<unsigned char> ToMono8(const cv::Mat& picture);
// 24-bit pixels in the byte order red, green, blue.
std::vector<unsigned char> ToRgb24(const cv::Mat& picture);
// 8-bit Bayer mosaic, rows "R G R G ..." then "G B G B ...".
std::vector<unsigned char> ToBayerRG8(const cv::Mat& picture);
// The mosaic of ToBayerRG8 back to red-green-blue pixels (nearest neighbours of
// each 2 x 2 cell, so a plain colour comes back exactly).
void BayerRG8ToRgb24(const unsigned char* src, int width, int height, unsigned char* dst);
// YV12: the luma plane, then V, then U at half width and height (even sizes).
std::vector<unsigned char> ToYV12(const cv::Mat& picture);

}  // namespace camsim
