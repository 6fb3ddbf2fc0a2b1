#pragma once
// Magnification and panning of the camera view shown alone. Offsets are in
// screen pixels of the view; the view paints the picture scaled by `scale` and
// moved by the offsets.

struct ZoomState
{
    double scale = 1.0;
    double offsetX = 0;
    double offsetY = 0;
};

namespace ZoomRules {

constexpr double kStep = 1.2;        // one zoom press
constexpr double kMaxScale = 32.0;
constexpr double kSnapBelow = 1.1;   // zooming out below this returns to no magnification

// One zoom press: in (delta > 0), back to no magnification (0) or out (delta < 0),
// keeping the screen point (pressX, pressY) of the last press over the same
// picture point.
ZoomState zoom(const ZoomState& z, int delta, int pressX, int pressY);
// One pan press of (dx, dy); nothing moves without magnification.
ZoomState pan(const ZoomState& z, int dx, int dy);

}  // namespace ZoomRules
