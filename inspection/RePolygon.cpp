#include "inspection/RePolygon.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <numeric>

#include "app/Globals.h"
#include "inspection/ImageHelpers.h"
#include "inspection/ShapeGeometry.h"

using namespace shapegeometry;

namespace {

// Even-odd test of an integer point against the closed polygon pts[0..n): true
// only strictly inside; a point on any edge or vertex is outside. A horizontal
// ray to the right counts the edges whose lower end (smaller y) lies at or above
// the point's row and whose upper end lies below it.
bool StrictlyInside(const QPoint* pts, int n, QPoint p)
{
    if (n <= 0)
        return false;
    bool inside = false;
    QPoint v = pts[n - 1];
    for (int i = 0; i < n; ++i) {
        const QPoint v0 = v;
        v = pts[i];
        if ((v0.y() <= p.y() && v.y() <= p.y()) || (v0.y() > p.y() && v.y() > p.y())
            || (v0.x() < p.x() && v.x() < p.x())) {
            // The edge does not cross the ray; the point may still lie on it.
            if (p.y() == v.y()
                && (p.x() == v.x()
                    || (p.y() == v0.y()
                        && ((v0.x() <= p.x() && p.x() <= v.x()) || (v.x() <= p.x() && p.x() <= v0.x())))))
                return false;
            continue;
        }
        long long side = ((long long)p.y() - v0.y()) * ((long long)v.x() - v0.x())
            - ((long long)p.x() - v0.x()) * ((long long)v.y() - v0.y());
        if (side == 0)
            return false;  // on the edge
        if (v.y() < v0.y())
            side = -side;
        if (side > 0)
            inside = !inside;
    }
    return inside;
}

long long FloorDiv(long long num, long long den)  // den > 0
{
    long long q = num / den;
    if (num % den != 0 && num < 0)
        --q;
    return q;
}

// An edge that crosses rows lo.y .. hi.y - 1 (lo.y < hi.y).
struct SpanEdge
{
    int x0, y0;     // lower end (smaller y)
    long long dx;   // hi.x - lo.x
    long long dy;   // hi.y - lo.y, > 0
    int yEnd;       // first row no longer crossed
};

// Scanline fill of the polygon's strict interior into mask, whose pixel (0, 0)
// is the point (left, top). On row y each crossing edge meets the row at
// xc = x0 + (y - y0) * dx / dy; a pixel x is interior when an odd number of
// crossings lie left of it (xc < x) and it is not on the outline. The first
// pixel right of a crossing is floor(xc) + 1, so the row's interior spans are
// [f1, f2), [f3, f4), ... of the sorted values f; the outline's own pixels are
// cleared afterwards.
void FillInterior(cv::Mat& mask, const QPoint* pts, int n, int left, int top)
{
    const int rows = mask.rows;
    const int cols = mask.cols;
    const long long bottom = (long long)top + rows;  // first row below the mask

    std::vector<SpanEdge> edges;
    edges.reserve(n);
    std::vector<int> startCount(rows + 1, 0);
    for (int i = 0; i < n; ++i) {
        QPoint a = pts[i];
        QPoint b = pts[i + 1 == n ? 0 : i + 1];
        if (a.y() == b.y())
            continue;
        if (a.y() > b.y())
            std::swap(a, b);
        const long long first = std::max<long long>(a.y(), top);
        const long long end = std::min<long long>(b.y(), bottom);
        if (first >= end)
            continue;
        edges.push_back({a.x(), a.y(), (long long)b.x() - a.x(), (long long)b.y() - a.y(), int(end)});
        ++startCount[first - top];
    }

    // Edges ordered by the first mask row they cross (counting sort).
    std::vector<int> startIndex(rows + 1, 0);
    for (int r = 0; r < rows; ++r)
        startIndex[r + 1] = startIndex[r] + startCount[r];
    std::vector<int> byStart(edges.size());
    {
        std::vector<int> next(startIndex.begin(), startIndex.end() - 1);
        for (int e = 0; e < int(edges.size()); ++e) {
            const long long first = std::max<long long>(edges[e].y0, top);
            byStart[next[first - top]++] = e;
        }
    }

    std::vector<int> active;
    std::vector<long long> xs;
    for (int r = 0; r < rows; ++r) {
        const int y = top + r;
        for (int k = startIndex[r]; k < startIndex[r + 1]; ++k)
            active.push_back(byStart[k]);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](int e) { return edges[e].yEnd <= y; }),
                     active.end());
        if (active.empty())
            continue;
        xs.clear();
        for (int e : active) {
            const SpanEdge& s = edges[e];
            xs.push_back(s.x0 + FloorDiv(((long long)y - s.y0) * s.dx, s.dy) + 1);
        }
        std::sort(xs.begin(), xs.end());
        uchar* row = mask.ptr<uchar>(r);
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            const long long from = std::max<long long>(xs[k] - left, 0);
            const long long to = std::min<long long>(xs[k + 1] - left, cols);
            if (from < to)
                std::memset(row + from, 255, size_t(to - from));
        }
    }

    // Points on the outline are never interior.
    for (int i = 0; i < n; ++i) {
        const QPoint a = pts[i];
        const QPoint b = pts[i + 1 == n ? 0 : i + 1];
        const long long dx = (long long)b.x() - a.x();
        const long long dy = (long long)b.y() - a.y();
        const long long g = std::gcd(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
        const long long sx = g ? dx / g : 0;
        const long long sy = g ? dy / g : 0;
        for (long long k = 0; k <= g; ++k) {
            const long long x = a.x() + k * sx - left;
            const long long y = a.y() + k * sy - top;
            if (x >= 0 && x < cols && y >= 0 && y < rows)
                mask.at<uchar>(int(y), int(x)) = 0;
        }
    }
}

} // namespace

RePolygon::RePolygon() = default;

RePolygon::RePolygon(int n, const QPoint* points)
{
    SetPoints(n, points);
}

void RePolygon::SetPoints(int n, const QPoint* points)
{
    if (n > kMaxPoints) {
        qWarning("polygon of %d points cut to %d", n, kMaxPoints);
        n = kMaxPoints;
    }
    if (n < 0 || !points)
        n = 0;
    std::vector<QPoint> fresh(size_t(n) * 2);
    std::copy(points, points + n, fresh.begin());
    points_.swap(fresh);
}

void RePolygon::Draw(QPainter& painter) const
{
    QPen pen = painter.pen();
    pen.setWidth(3);
    if (selected)
        pen.setColor(Qt::magenta);
    painter.setPen(pen);
    if (Count() > 0)
        painter.drawPolygon(ShowPoints(), Count(), Qt::OddEvenFill);
}

bool RePolygon::PtInCtrl(QPoint p, int* handle) const
{
    int hit = -1;
    if (selected) {
        const QPoint* pts = ShowPoints();
        for (int i = 0, n = Count(); i < n; ++i) {
            if (PointAround(p, pts[i], 20)) {
                hit = i;
                break;
            }
        }
    }
    if (handle)
        *handle = hit;
    return hit >= 0;
}

bool RePolygon::Contains(const QPoint& p) const
{
    if (showRect.right() - showRect.left() < 79 || showRect.bottom() - showRect.top() < 79)
        return showRect.contains(p);
    return StrictlyInside(ShowPoints(), Count(), p);
}

void RePolygon::Resize(int index, QPoint from, QPoint to, float sx, float sy)
{
    if (index < 0 || index >= Count())
        return;
    QPoint& shown = ShowPoints()[index];
    const long long nx = (long long)shown.x() + to.x() - from.x();
    const long long ny = (long long)shown.y() + to.y() - from.y();
    if (!(2 < nx && nx < gShowW - 2 && 2 < ny && ny < gShowH - 2))
        return;
    shown = QPoint(int(nx), int(ny));
    ImagePointsW()[index] = QPoint(ToImage(int(nx), sx), ToImage(int(ny), sy));
}

void RePolygon::setShowA(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
}

void RePolygon::setImageRect()
{
    const QPoint* shown = ShowPoints();
    QPoint* image = ImagePointsW();
    for (int i = 0, n = Count(); i < n; ++i)
        image[i] = QPoint(ToImage(shown[i].x(), scaleX), ToImage(shown[i].y(), scaleY));
    BoundingRect();
}

void RePolygon::BoundingRect()
{
    const int n = Count();
    if (n <= 1) {
        const QPoint s = n ? ShowPoints()[0] : QPoint();
        const QPoint i = n ? ImagePoints()[0] : QPoint();
        imageRect.setCoords(i.x(), i.y(), i.x() - 1, i.y() - 1);
        showRect.setCoords(s.x() - 20, s.y() - 20, s.x() - 1, s.y() - 1);
        return;
    }
    const auto bounds = [n](const QPoint* pts) {
        int x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
        for (int i = 1; i < n; ++i) {
            x0 = std::min(x0, pts[i].x());
            x1 = std::max(x1, pts[i].x());
            y0 = std::min(y0, pts[i].y());
            y1 = std::max(y1, pts[i].y());
        }
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    };
    const QRect s = bounds(ShowPoints());
    const QRect i = bounds(ImagePoints());
    // The last column and row hold no strictly interior point.
    imageRect.setCoords(i.left(), i.top(), i.right() - 1, i.bottom() - 1);
    showRect.setCoords(s.left() - 20, s.top() - 20, s.right() - 1, s.bottom() - 1);
}

cv::Mat RePolygon::UpdateMask() const
{
    const long long rows = (long long)imageRect.bottom() - imageRect.top() + 1;
    const long long cols = (long long)imageRect.right() - imageRect.left() + 1;
    cv::Mat mask = NewMask(rows, cols, 0);
    if (!mask.empty())
        FillInterior(mask, ImagePoints(), Count(), imageRect.left(), imageRect.top());
    return mask;
}

QString RePolygon::GeometryText() const
{
    const int n = Count();
    QString text;
    text.reserve(8 + n * 10);
    text += QString::number(n);
    text += QLatin1Char(' ');
    const QPoint* pts = ShowPoints();
    for (int i = 0; i < n; ++i) {
        text += QString::number(pts[i].x());
        text += QLatin1Char(' ');
        text += QString::number(pts[i].y());
        text += QLatin1Char(' ');
    }
    return text;
}

bool RePolygon::operator==(const RePolygon& o) const
{
    return points_ == o.points_ && showRect == o.showRect && imageRect == o.imageRect
        && selected == o.selected && scaleX == o.scaleX && scaleY == o.scaleY;
}
