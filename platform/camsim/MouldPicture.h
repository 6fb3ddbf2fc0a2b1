#pragma once
// Generated pictures of an open injection mould as a camera above the parting
// line sees it: a steel plate with guide pillars, four cavities with ejector
// pins, a sprue with its runners, light sensor noise and a jitter of a pixel
// or two between frames. Every tenth picture (numbers 9, 19, ...) holds a
// left-over part in one cavity, so a taught template gives OK and NG cycles.

#include <opencv2/core.hpp>

namespace camsim {

// Picture number n of a camera: 8-bit grey (color false) or 8-bit B-G-R.
// seed varies the noise and the jitter between cameras.
cv::Mat MouldPicture(int width, int height, bool color, int n, unsigned seed);

// Whether picture n holds a left-over part.
bool HasLeftOverPart(int n);

}  // namespace camsim
