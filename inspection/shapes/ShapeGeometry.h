#pragma once
// Display-to-image conversions shared by the region shapes. Display and image
// coordinates are related per axis by display = image x scale; conversions are
// done in single precision (the integer converted to float and divided by the
// float factor).

#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QtGlobal>
#include <cmath>
#include <climits>
#include <opencv2/core.hpp>

namespace shapegeometry {

// Float to int for results that must stay defined: NaN gives 0, values beyond
// the int range saturate.
inline int SaturateInt(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return int(v);
}

// v / scale rounded to the nearest integer, ties to even.
inline int Nearest(float v)
{
    return SaturateInt(std::nearbyint(v));
}

// Converted toward zero.
inline int Trunc(float v)
{
    return SaturateInt(v);
}

inline int ToImage(int display, float scale)
{
    return Nearest(float(display) / scale);
}

// Largest mask a shape paints. A real mask is at most the camera frame; a stored
// shape far beyond the screen must not take the machine's memory.
constexpr long long kMaxMaskPixels = 1LL << 27;

// A rows x cols 8-bit mask filled with value; empty when either side is not
// positive or the mask would exceed kMaxMaskPixels.
inline cv::Mat NewMask(long long rows, long long cols, int value)
{
    if (rows <= 0 || cols <= 0)
        return cv::Mat();
    if (rows > kMaxMaskPixels / cols) {
        qWarning("region mask of %lld x %lld pixels refused", rows, cols);
        return cv::Mat();
    }
    return cv::Mat(int(rows), int(cols), CV_8UC1, cv::Scalar(value));
}

// Sets the painter's pen to width 3, magenta while the shape is selected; the
// pen stays set on the painter.
inline void SetOutlinePen(QPainter& painter, bool selected)
{
    QPen pen = painter.pen();
    pen.setWidth(3);
    if (selected)
        pen.setColor(Qt::magenta);
    painter.setPen(pen);
}

// The display rectangle grown by 20 pixels on every side (the grab margin of a
// shape) contains p.
inline bool NearRect(const QRect& showRect, QPoint p)
{
    return showRect.adjusted(-20, -20, 20, 20).contains(p);
}

} // namespace shapegeometry
