#include "inspection/shapes/RePolygon.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "app/Globals.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/shapes/ShapeGeometry.h"

using namespace shapegeometry;

namespace {

// Even-odd test of an integer point against the closed polygon pts[0..n): true
// only strictly inside; a point on any edge or vertex is outside. Counted are the
// edges that cross the point's row right of the point, an edge crossing the row
// when one end has y <= p.y and the other y > p.y.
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

// An edge that crosses rows lo.y .. hi.y - 1 (lo.y < hi.y), stepped row by row:
// on row y it meets the row at xc = lo.x + (y - lo.y) * dx / dy, held exactly as
// floor(xc) = x and the remainder rem / dy in [0, 1).
struct ActiveEdge
{
    long long x, rem;    // floor of the crossing and its remainder
    long long q, r, dy;  // per row: x += q, rem += r (carry at dy)
    int yEnd;            // first row no longer crossed
};

// Scanline fill of the polygon's strict interior into mask, whose pixel (0, 0)
// is the point (left, top). A pixel x is interior when an odd number of row
// crossings lie left of it (xc < x, i.e. x >= floor(xc) + 1) and it is not on the
// outline. The first pixel right of a crossing is f = floor(xc) + 1, so a row's
// interior runs [f1, f2), [f3, f4), ... over its sorted crossings. The outline's
// own pixels are cleared last.
void FillInterior(cv::Mat& mask, const QPoint* pts, int n, int left, int top)
{
    const int rows = mask.rows;
    const int cols = mask.cols;
    const long long bottom = (long long)top + rows;  // first row below the mask

    // Edges that cross mask rows, with the first mask row each crosses.
    std::vector<ActiveEdge> edges;
    std::vector<int> firstRow;
    edges.reserve(size_t(n));
    firstRow.reserve(size_t(n));
    std::vector<int> rowStart(size_t(rows) + 1, 0);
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
        ActiveEdge e;
        const long long dx = (long long)b.x() - a.x();
        e.dy = (long long)b.y() - a.y();
        e.q = FloorDiv(dx, e.dy);
        e.r = dx - e.q * e.dy;
        const long long num = (first - a.y()) * dx;
        const long long whole = FloorDiv(num, e.dy);
        e.x = a.x() + whole;
        e.rem = num - whole * e.dy;
        e.yEnd = int(end);
        edges.push_back(e);
        firstRow.push_back(int(first - top));
        ++rowStart[first - top + 1];
    }
    // Ordered by first row (counting sort): row r's edges are
    // byRow[rowStart[r] .. rowStart[r + 1]).
    for (int r = 0; r < rows; ++r)
        rowStart[r + 1] += rowStart[r];
    std::vector<ActiveEdge> byRow(edges.size());
    {
        std::vector<int> next(rowStart.begin(), rowStart.end() - 1);
        for (size_t k = 0; k < edges.size(); ++k)
            byRow[next[firstRow[k]]++] = edges[k];
    }

    std::vector<ActiveEdge> active;
    std::vector<long long> xs;
    // Parity row for rows with many crossings: bit j is set when an odd number of
    // crossings start at pixel j. Kept zero between rows.
    const size_t words = (size_t(cols) + 1 + 63) / 64;
    std::vector<uint64_t> parity(words, 0);
    for (int r = 0; r < rows; ++r) {
        const int y = top + r;
        active.erase(std::remove_if(active.begin(), active.end(), [y](const ActiveEdge& e) { return e.yEnd <= y; }),
                     active.end());
        active.insert(active.end(), byRow.begin() + rowStart[r], byRow.begin() + rowStart[r + 1]);
        if (active.empty())
            continue;

        uchar* row = mask.ptr<uchar>(r);
        const auto fill = [&](long long from, long long to) {
            from = std::max<long long>(from, 0);
            to = std::min<long long>(to, cols);
            if (from < to)
                std::memset(row + from, 255, size_t(to - from));
        };
        if (active.size() * 32 <= size_t(cols)) {
            // Few crossings: sort them and fill between pairs.
            xs.clear();
            for (const ActiveEdge& e : active)
                xs.push_back(e.x + 1 - left);
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                fill(xs[k], xs[k + 1]);
        } else {
            // Many crossings: toggle their pixels, then walk the set bits, filling
            // from every odd toggle to the next one.
            for (const ActiveEdge& e : active) {
                const size_t j = size_t(std::min<long long>(std::max<long long>(e.x + 1 - left, 0), cols));
                parity[j / 64] ^= uint64_t(1) << (j % 64);
            }
            bool inside = false;
            long long spanStart = 0;
            for (size_t w = 0; w < words; ++w) {
                uint64_t bits = parity[w];
                parity[w] = 0;
                while (bits) {
                    const long long j = (long long)(w * 64) + __builtin_ctzll(bits);
                    bits &= bits - 1;
                    if (inside)
                        fill(spanStart, j);
                    else
                        spanStart = j;
                    inside = !inside;
                }
            }
        }

        for (ActiveEdge& e : active) {
            e.x += e.q;
            e.rem += e.r;
            const long long carry = e.rem >= e.dy;
            e.x += carry;
            e.rem -= carry * e.dy;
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
    shapegeometry::SetOutlinePen(painter, selected);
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
