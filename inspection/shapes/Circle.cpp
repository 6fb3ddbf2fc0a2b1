/*
 * Keeps a disc or ring that is edited on the display and turns it into image coordinates and a
 * pixel mask. UpdateAll takes centre and radius from showRect and then calls UpdateRect, which
 * writes the rectangle back from them; Resize changes the radius and goes through UpdateRect
 * alone. Neither touches the image fields, so after an edit setImageRect has to run, with the
 * scales from setShowA already in place, before UpdateMask gives a mask of the new shape.
 */
#include "inspection/shapes/Circle.h"

#include <QPainter>
#include <cmath>

#include "inspection/shapes/ImageHelpers.h"
#include "inspection/shapes/ShapeGeometry.h"

using namespace shapegeometry;

namespace {

// Image radius: the mean of the radius converted on both axes, rounded.
int ImageRadius(int r, float sx, float sy)
{
    return Nearest((float(r) / sx + float(r) / sy) * 0.5f);
}

} // namespace

Circle::Circle()
{
    // The null showRect has width and height 0, so centre and radius become 0 and the rectangle
    // stays (0, 0, -1, -1).
    UpdateAll();
}

void Circle::Draw(QPainter& painter) const
{
    shapegeometry::SetOutlinePen(painter, selected);
    painter.drawEllipse(showRect);
    QPen pen = painter.pen();
    pen.setColor(Qt::yellow);
    painter.setPen(pen);
    painter.drawEllipse(QRect(QPoint(centerX - innerRadius, centerY - innerRadius),
                              QPoint(centerX + innerRadius - 1, centerY + innerRadius - 1)));
}

bool Circle::PtInCtrl(QPoint p, int* handle) const
{
    int hit = -1;
    if (selected) {
        const long long dx = (long long)p.x() - centerX;
        const long long dy = (long long)p.y() - centerY;
        const long long d2 = dx * dx + dy * dy;
        const long long inner = (long long)radius - 20;
        const long long outer = (long long)radius + 20;
        if (inner * inner <= d2 && d2 <= outer * outer) {
            // The band around the vertical axis is tested first. With centre (200, 200) and radius
            // 100, the point (210, 300) has d2 = 10100, between 6400 and 14400, is 10 pixels off
            // the axis and below the centre, so the handle is 1.
            if (LineAround(p.x(), centerX, 20))
                hit = p.y() > centerY ? 1 : 6;
            else if (LineAround(p.y(), centerY, 20))
                hit = p.x() < centerX ? 3 : 4;
            else if (p.x() < centerX)
                hit = p.y() > centerY ? 0 : 5;
            else
                hit = p.y() > centerY ? 2 : 7;
        }
    }
    if (handle)
        *handle = hit;
    return hit >= 0;
}

bool Circle::Contains(QPoint p) const
{
    return shapegeometry::NearRect(showRect, p);
}

void Circle::Resize(int, QPoint, QPoint to)
{
    const long long dx = (long long)to.x() - centerX;
    const long long dy = (long long)to.y() - centerY;
    // A point 30 right and 40 below the centre gives radius 50; the centre does not move.
    radius = Trunc(std::sqrt(float(dx * dx + dy * dy)));
    UpdateRect();
}

void Circle::setShowA(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
}

void Circle::setImageRect()
{
    // Both radii need the same conversion so that the ring keeps its proportions. Radius 100 at
    // scales 2 and 2.5 gives (50 + 40) / 2 = 45.
    imageRadius = ImageRadius(radius, scaleX, scaleY);
    imageInnerRadius = ImageRadius(innerRadius, scaleX, scaleY);
    imageCenterX = Trunc(float(centerX) / scaleX);
    imageCenterY = Trunc(float(centerY) / scaleY);
    imageRect.setCoords(imageCenterX - imageRadius, imageCenterY - imageRadius,
                        imageCenterX + imageRadius - 1, imageCenterY + imageRadius - 1);
}

cv::Mat Circle::UpdateMask() const
{
    const long long side = 2LL * imageRadius;
    cv::Mat mask = NewMask(side, side, 0);
    if (mask.empty())
        return mask;
    const int r = imageRadius;
    const int n = int(side);
    const long long outer2 = (long long)r * r;
    const long long inner2 = (long long)imageInnerRadius * imageInnerRadius;
    for (int i = 0; i < n; ++i) {
        uchar* row = mask.ptr<uchar>(i);
        const long long dy2 = (long long)(i - r) * (i - r);
        for (int j = 0; j < n; ++j) {
            const long long d2 = (long long)(j - r) * (j - r) + dy2;
            // The outer limit is exclusive: with r = 45 and no hole, the middle row is set from
            // column 1 to column 89.
            row[j] = (d2 >= inner2 && d2 < outer2) ? 255 : 0;
        }
    }
    return mask;
}

void Circle::UpdateRect()
{
    showRect.setCoords(centerX - radius, centerY - radius, centerX + radius - 1, centerY + radius - 1);
    if (innerRadius > radius)
        innerRadius = radius;
    if (innerRadius < 0)
        innerRadius = 0;
}

void Circle::UpdateAll()
{
    // A rectangle that is not square shrinks towards its top-left corner: (10, 20) with size 101 x
    // 81 gives radius 40, centre (50, 60) and the new rectangle (10, 20, 89, 99).
    radius = std::min(showRect.width() / 2, showRect.height() / 2);
    centerX = showRect.left() + radius;
    centerY = showRect.top() + radius;
    UpdateRect();
}

QString Circle::GeometryText() const
{
    // Packed as the table's 32-bit integer: inner radius in the high half.
    const quint32 packed = (quint32(innerRadius) << 16) + quint32(radius);
    // Inner radius 20 and radius 100 are written as 20 * 65536 + 100 = 1310820. The two halves can
    // be separated again only while radius is below 65536.
    return QStringLiteral("0 %1 %2 %3").arg(centerX).arg(centerY).arg(qint32(packed));
}

bool Circle::operator==(const Circle& o) const
{
    return showRect == o.showRect && imageRect == o.imageRect && centerX == o.centerX
        && centerY == o.centerY && radius == o.radius && innerRadius == o.innerRadius
        && imageCenterX == o.imageCenterX && imageCenterY == o.imageCenterY
        && imageRadius == o.imageRadius && imageInnerRadius == o.imageInnerRadius
        && selected == o.selected && scaleX == o.scaleX && scaleY == o.scaleY;
}
