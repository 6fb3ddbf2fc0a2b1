#pragma once

#include <vector>

#include <opencv2/core.hpp>

// The outer contours of the blobs (8-connected non-zero pixels) of a small
// window of a map, exactly as cv::findContours(win, out, cv::RETR_EXTERNAL,
// cv::CHAIN_APPROX_NONE, shift) gives them: the same contours in the same
// order, each the same points from the same start. The engine looks at a
// handful of small windows per region; this spares each of them the set-up
// of cv::findContours (a bordered copy, contour storage), which costs more
// than the tracing there.
//
// Border following: the window is read with a frame of zeros around it and
// scanned row by row; a background pixel followed by a blob pixel not yet
// traced starts an outer border, unless the last traced border pixel to its
// left on that row leaves its right side inside a blob (the start lies in a
// hole of a blob traced before). Each border is followed with its pixels
// marked: negative where the border's right side faces the background, else
// positive. The contours come out last found first.
void OuterContours(const cv::Mat& win, std::vector<std::vector<cv::Point>>& out, cv::Point shift = cv::Point());
