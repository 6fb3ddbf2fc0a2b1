#pragma once
// Circle or ring region (shape type 4). The display centre and radii are what
// the operator draws and what the region table stores; the image centre, radii
// and bounding rectangle are derived from them by setImageRect. An inner radius
// of 0 is a full disc, a larger one makes a ring.
//
// After UpdateRect the display bounding rectangle is
// (cx - R, cy - R, cx + R - 1, cy + R - 1) and 0 <= innerRadius <= radius.

#include <QPoint>
#include <QRect>
#include <QString>
#include <opencv2/core.hpp>

class QPainter;

class Circle
{
public:
    Circle();

    // Outer circle with the painter's pen at width 3 (magenta while selected),
    // then the inner circle in yellow. The pen stays set on the painter.
    void Draw(QPainter& painter) const;

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }

    // Only while selected and within 20 pixels of the outer rim. Handle by
    // direction from the centre: 1 below / 6 above near the vertical axis,
    // 3 left / 4 right near the horizontal axis, else 0 lower left, 5 upper left,
    // 2 lower right, 7 upper right. Writes -1 and returns false otherwise.
    bool PtInCtrl(QPoint p, int* handle) const;
    // The display bounding rectangle grown by 20 pixels on every side contains p.
    bool Contains(QPoint p) const;
    // The outer radius becomes the truncated distance from the centre to `to`;
    // handle and from are not used. Then UpdateRect.
    void Resize(int handle, QPoint from, QPoint to);

    void setShowA(float sx, float sy);
    void setImageRect();
    // Square of side 2 x imageRadius: 255 where imageInnerRadius^2 <= d^2 <
    // imageRadius^2 (d measured from (imageRadius, imageRadius)), else 0.
    cv::Mat UpdateMask() const;
    void GetRectExt(QRect& r) const { r = showRect; }

    // Bounding rectangle from centre and radius; limits the inner radius to 0..radius.
    void UpdateRect();
    // Centre and radius from the bounding rectangle: radius = min(width / 2,
    // height / 2), centre = top-left + radius; then UpdateRect.
    void UpdateAll();

    // Geometry as the region table stores it: "0 cx cy p" with
    // p = innerRadius * 65536 + radius.
    QString GeometryText() const;

    bool operator==(const Circle& o) const;
    bool operator!=(const Circle& o) const { return !(*this == o); }

    QRect showRect;   // display bounding rectangle
    QRect imageRect;  // image bounding rectangle
    int centerX = 0;  // display pixels
    int centerY = 0;
    int radius = 0;
    int innerRadius = 0;
    int imageCenterX = 0;  // image pixels
    int imageCenterY = 0;
    int imageRadius = 0;
    int imageInnerRadius = 0;
    bool selected = false;
    float scaleX = 1.0f;  // display pixels per image pixel
    float scaleY = 1.0f;
};
