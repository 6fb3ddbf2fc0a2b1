#pragma once
// Polygon or hand-drawn outline region (shape type 2), up to kMaxPoints points.
// The display points are what the operator draws and what the region table
// stores; the image points, index for index with them, are derived by
// setImageRect. The points are held on the heap, sized to the point count, so a
// polygon costs what its points need; copies are deep.
//
// A point strictly inside the closed polygon (even-odd rule, a point on the
// outline counts as outside) is what Contains and UpdateMask call interior.

#include <QPoint>
#include <QRect>
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

class QPainter;

class RePolygon
{
public:
    static constexpr int kMaxPoints = 8096;

    RePolygon();
    // The first n display points are copied; image points are (0, 0) until
    // setImageRect. n is limited to 0..kMaxPoints.
    RePolygon(int n, const QPoint* points);

    int Count() const { return int(points_.size() / 2); }
    // Count() display points; writable so that the caller can move vertices
    // (setImageRect afterwards).
    QPoint* ShowPoints() { return points_.data(); }
    const QPoint* ShowPoints() const { return points_.data(); }
    // Count() image points.
    const QPoint* ImagePoints() const { return points_.data() + Count(); }
    // Replaces all points as the constructor does; the bounding rectangles are
    // left as they were until setImageRect.
    void SetPoints(int n, const QPoint* points);

    // Closed outline of the display points with the painter's pen at width 3,
    // magenta while selected, odd-even fill. The pen stays set on the painter.
    void Draw(QPainter& painter) const;

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }

    // Only while selected: the index of the first vertex less than 20 pixels
    // from p on each axis. Writes -1 and returns false otherwise.
    bool PtInCtrl(QPoint p, int* handle) const;
    // A narrow polygon (display bounding rectangle with right - left < 79 or
    // bottom - top < 79) is hit-tested by that rectangle, others by their outline.
    bool Contains(const QPoint& p) const;
    // Moves vertex index by to - from when the new point keeps 3 pixels inside the
    // display (2 < x < gShowW - 2, 2 < y < gShowH - 2) and sets its image point
    // with the factors given; otherwise nothing changes. The bounding rectangles
    // are left to setImageRect.
    void Resize(int index, QPoint from, QPoint to, float sx, float sy);

    void setShowA(float sx, float sy);
    // Image points from the display points, then BoundingRect.
    void setImageRect();
    // 8-bit mask of the image bounding rectangle: 255 at the pixels strictly
    // inside the polygon through the image points, else 0.
    cv::Mat UpdateMask() const;
    // Image bounding rectangle (min x, min y, max x - 1, max y - 1); display
    // bounding rectangle (min x - 20, min y - 20, max x - 1, max y - 1). With one
    // point or none, from point 0 alone ((0, 0) when there is none).
    void BoundingRect();

    // Geometry as the region table stores it: "n x0 y0 x1 y1 ... ", every number
    // followed by one blank.
    QString GeometryText() const;

    bool operator==(const RePolygon& o) const;
    bool operator!=(const RePolygon& o) const { return !(*this == o); }

    QRect showRect;   // display bounding rectangle
    QRect imageRect;  // image bounding rectangle
    bool selected = false;
    float scaleX = 1.0f;  // display pixels per image pixel
    float scaleY = 1.0f;

private:
    QPoint* ImagePointsW() { return points_.data() + Count(); }

    // Display points followed by as many image points.
    std::vector<QPoint> points_;
};
