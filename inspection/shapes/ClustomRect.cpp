/*
 * Lets a display rectangle be picked and dragged by eight handles, and derives from it the image
 * rectangle and a solid mask. PtInCtrl yields the handle number that Resize expects, so the two
 * numberings must stay in step. Resize changes showRect only; setImageRect, using the scales from
 * setShowA, has to follow before UpdateMask reflects the new size.
 */
#include "inspection/shapes/ClustomRect.h"

#include <QPainter>

#include "inspection/shapes/ImageHelpers.h"
#include "inspection/shapes/ShapeGeometry.h"

using shapegeometry::ToImage;

ClustomRect::ClustomRect() = default;

void ClustomRect::Draw(QPainter& painter) const
{
    shapegeometry::SetOutlinePen(painter, selected);
    painter.drawRect(showRect);
}

bool ClustomRect::PtInCtrl(QPoint p, int* handle) const
{
    int hit = -1;
    if (selected) {
        const int l = showRect.left(), t = showRect.top();
        const int r = showRect.right(), b = showRect.bottom();
        // A quarter of each side, which LineAround then limits to 3..50 pixels: a width of 100
        // gives 25, a width of 8 gives 3.
        const int tolX = (r - l + 1) / 4;
        const int tolY = (b - t + 1) / 4;
        // Corners come before sides, because a point near a corner usually lies within a side's
        // tolerance too.
        if (PointAround(p, QPoint(l, t), 20))
            hit = 0;
        else if (PointAround(p, QPoint(r, t), 20))
            hit = 2;
        else if (PointAround(p, QPoint(l, b), 20))
            hit = 5;
        else if (PointAround(p, QPoint(r, b), 20))
            hit = 7;
        else if (LineAround(p.x(), l, p.y(), t, b, tolX))
            hit = 3;
        else if (LineAround(p.x(), r, p.y(), t, b, tolX))
            hit = 4;
        else if (LineAround(p.y(), t, p.x(), l, r, tolY))
            hit = 1;
        else if (LineAround(p.y(), b, p.x(), l, r, tolY))
            hit = 6;
    }
    if (handle)
        *handle = hit;
    return hit >= 0;
}

bool ClustomRect::Contains(QPoint p) const
{
    return shapegeometry::NearRect(showRect, p);
}

void ClustomRect::Resize(int handle, QPoint from, QPoint to)
{
    // The step is added to the current rectangle, so repeated calls with the same from accumulate.
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    int l = showRect.left(), t = showRect.top(), r = showRect.right(), b = showRect.bottom();
    switch (handle) {
    case 0: l += dx; t += dy; break;
    case 1: t += dy; break;
    case 2: r += dx; t += dy; break;
    case 3: l += dx; break;
    case 4: r += dx; break;
    case 5: l += dx; b += dy; break;
    case 6: b += dy; break;
    case 7: r += dx; b += dy; break;
    // Any other number, such as the -1 of a missed hit, leaves the rectangle unchanged.
    default: return;
    }
    showRect.setCoords(l, t, r, b);
}

void ClustomRect::setShowA(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
}

void ClustomRect::setImageRect()
{
    const int left = ToImage(showRect.left(), scaleX);
    const int top = ToImage(showRect.top(), scaleY);
    // The size is converted on its own rather than from the right edge, so it does not depend on
    // the position. Left 10 and right 109 at scale 2 give left 5, width 50 and right 54.
    const int width = ToImage(showRect.right() - showRect.left() + 1, scaleX);
    const int height = ToImage(showRect.bottom() - showRect.top() + 1, scaleY);
    imageRect.setCoords(left, top, left + width - 1, top + height - 1);
}

cv::Mat ClustomRect::UpdateMask() const
{
    // The + 1 belongs to inclusive corners: the null rectangle (0, 0, -1, -1) gives 0 rows and 0
    // columns.
    const long long rows = (long long)imageRect.bottom() - imageRect.top() + 1;
    const long long cols = (long long)imageRect.right() - imageRect.left() + 1;
    return shapegeometry::NewMask(rows, cols, 255);
}

QString ClustomRect::GeometryText() const
{
    return QStringLiteral("0 %1 %2 %3 %4")
        .arg(showRect.left())
        .arg(showRect.top())
        .arg(showRect.right())
        .arg(showRect.bottom());
}

bool ClustomRect::operator==(const ClustomRect& o) const
{
    return showRect == o.showRect && imageRect == o.imageRect && selected == o.selected
        && scaleX == o.scaleX && scaleY == o.scaleY;
}
