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
// The cavity picture n holds a left-over part in (0 top left, 1 top right,
// 2 bottom left, 3 bottom right); -1 when it holds none.
int LeftOverCavity(int n);

// Where the mould lies in a picture of that size, before the jitter of a frame:
// the four cavity pockets (in the order of LeftOverCavity) and the sprue.
struct MouldLayout
{
    cv::Rect cavities[4];
    cv::Point sprue;
    int sprueRadius = 0;
};
MouldLayout LayoutOf(int width, int height);

}  // namespace camsim
