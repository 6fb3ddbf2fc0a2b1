#pragma once
// Rectangle region (shape type 1). The display rectangle is what the operator
// draws on the full-screen camera view (gShowW x gShowH) and what the region
// table stores; the image rectangle is derived from it by setImageRect. Both use
// inclusive corners (width = right - left + 1); a null rectangle is (0, 0, -1, -1).

#include <QPoint>
#include <QRect>
#include <QString>
#include <opencv2/core.hpp>

class QPainter;

class ClustomRect
{
public:
    ClustomRect();

    // Outline of the display rectangle with the painter's pen at width 3, magenta
    // while selected. The pen stays set on the painter.
    void Draw(QPainter& painter) const;

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }

    // Only while selected. Handles numbered row by row: 0 top-left, 1 top,
    // 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom, 7 bottom-right.
    // Writes -1 and returns false when no handle is hit.
    bool PtInCtrl(QPoint p, int* handle) const;
    // The display rectangle grown by 20 pixels on every side contains p.
    bool Contains(QPoint p) const;
    // Moves the sides the handle names by to - from; never normalises.
    void Resize(int handle, QPoint from, QPoint to);

    void setShowA(float sx, float sy);
    void setImageRect();
    // 8-bit mask of the image rectangle's size, every pixel 255; empty when the
    // image rectangle is empty or inverted.
    cv::Mat UpdateMask() const;
    void GetRectExt(QRect& r) const { r = showRect; }

    // Geometry as the region table stores it: "0 left top right bottom".
    QString GeometryText() const;

    bool operator==(const ClustomRect& o) const;
    bool operator!=(const ClustomRect& o) const { return !(*this == o); }

    QRect showRect;   // display coordinates
    QRect imageRect;  // image coordinates
    bool selected = false;
    float scaleX = 1.0f;  // display pixels per image pixel
    float scaleY = 1.0f;
};
