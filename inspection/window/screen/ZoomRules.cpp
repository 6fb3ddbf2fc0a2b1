#include "inspection/window/screen/ZoomRules.h"

#include <algorithm>

namespace ZoomRules {

ZoomState zoom(const ZoomState& z, int delta, int pressX, int pressY)
{
    ZoomState out;
    if (delta == 0)
        return out;
    // The unmagnified screen point under the press. The press is taken in screen
    // pixels, the unit of the offsets: a point in picture pixels would move the
    // picture away from the finger on any camera whose frame differs from the screen.
    const float px = float((pressX - z.offsetX) / z.scale);
    const float py = float((pressY - z.offsetY) / z.scale);
    double s = z.scale;
    if (delta > 0) {
        s = std::min(s * kStep, kMaxScale);
    } else {
        s = s / kStep;
        if (s < kSnapBelow)
            s = 1.0;
    }
    if (s == 1.0)
        return out;
    out.scale = s;
    out.offsetX = pressX - px * s;
    out.offsetY = pressY - py * s;
    return out;
}

ZoomState pan(const ZoomState& z, int dx, int dy)
{
    ZoomState out = z;
    if (z.scale > 1.0) {
        out.offsetX += dx * z.scale;
        out.offsetY += dy * z.scale;
    }
    return out;
}

}  // namespace ZoomRules
