/*
 * Computes the axis ranges, scroll distances, read-out position and reduced point lists of the
 * temperature charts, without keeping any state. Live ranges end kLeadMs after the clock, and
 * scrolled() keeps that lead. drawn() first selects the points around a range, then groups them
 * with column(), which callers must use with the same columnMs to find a point's group again.
 */
#include "statistics/views/ChartGeometry.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <iterator>

qint64 ChartGeometry::spanSeconds(int index)
{
    switch (index) {
    case 0: return 1800;
    case 1: return 3600;
    case 2: return 7200;
    case 3: return 14400;
    case 4: return 28800;
    default: return 86400;
    }
}

TimeRange ChartGeometry::liveRange(qint64 nowMs, qint64 spanSeconds)
{
    // The lead adds to the span: a span of 1800 s gives an axis 1810 s wide.
    return {nowMs - spanSeconds * 1000, nowMs + kLeadMs};
}

TimeRange ChartGeometry::archivedRange(const QList<QPointF>& points, const QDate& day)
{
    if (points.isEmpty()) {
        const QDateTime start(day, QTime(0, 0));
        // addDays(1) moves to the next local midnight, which is not 24 hours away on a day when
        // daylight saving changes.
        return {start.toMSecsSinceEpoch(), start.addDays(1).toMSecsSinceEpoch()};
    }
    // All points are scanned because they may be out of time order after the clock was set back.
    double lo = points.first().x(), hi = lo;
    for (const QPointF& p : points) {
        lo = std::min(lo, p.x());
        hi = std::max(hi, p.x());
    }
    return {qint64(lo), qint64(hi)};
}

TimeRange ChartGeometry::scrolled(const TimeRange& range, qint64 nowMs)
{
    const qint64 target = nowMs + kLeadMs;
    return {range.min + (target - range.max), target};
}

double ChartGeometry::scrollPixels(const TimeRange& range, qint64 nowMs, double plotWidth)
{
    // An empty range would otherwise divide by zero below.
    if (range.max <= range.min)
        return 0;
    return double(nowMs + kLeadMs - range.max) * plotWidth / double(range.max - range.min);
}

ValueRange ChartGeometry::temperatureRange(int setting)
{
    return setting == 1 ? ValueRange{-50, 180} : ValueRange{-20, 580};
}

bool ChartGeometry::readoutPosition(int px, int py, int viewWidth, int labelWidth, QPointF* at)
{
    // Largest x that leaves the margin: a view 800 wide and a label 200 wide give 550, so a
    // pointer at 700 puts the label at 550.
    const int room = viewWidth - (50 + labelWidth);
    if (px >= 0 && px <= room)
        *at = QPointF(px, py - 40);
    else if (px > room)
        *at = QPointF(room, py - 40);
    else
        return false;
    return true;
}

// Counted from the epoch, not from the range's start, so scrolling never regroups points.
qint64 ChartGeometry::column(double x, double columnMs) { return qint64(std::floor(x / columnMs)); }

DrawnPoints ChartGeometry::drawn(const QList<QPointF>& series, const TimeRange& range, int columns)
{
    // The points over the range and one on either side of it. Measured points
    // come in time order; after the clock was set back they may not, and then
    // every point inside the range is taken as it comes.
    const auto earlier = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
    QVector<QPointF> shown;
    if (std::is_sorted(series.cbegin(), series.cend(), earlier)) {
        auto first = std::lower_bound(series.cbegin(), series.cend(), QPointF(double(range.min), 0), earlier);
        auto last = std::upper_bound(series.cbegin(), series.cend(), QPointF(double(range.max), 0), earlier);
        // Steps back to the neighbour left of the range; the step on last below takes in the one
        // to the right.
        if (first != series.cbegin())
            --first;
        if (last != series.cend())
            ++last;
        shown.reserve(int(last - first));
        std::copy(first, last, std::back_inserter(shown));
    } else {
        for (const QPointF& p : series)
            if (p.x() >= double(range.min) && p.x() <= double(range.max))
                shown.append(p);
    }

    DrawnPoints out;
    if (columns <= 0 || shown.size() <= columns) {
        out.points = shown;
        return out;
    }

    out.thinned = true;
    // At least 1 ms, so column() never divides by zero. A range of 1,810,000 ms over 1000 columns
    // gives 1810 ms each.
    out.columnMs = std::max(1.0, double(range.max - range.min) / double(columns));
    // The range can touch one column more than it is wide, at two points each, plus the two
    // outside neighbours: 2 * (columns + 1) + 2.
    out.points.reserve(2 * columns + 4);
    auto it = shown.cbegin();
    while (it != shown.cend()) {
        const qint64 col = column(it->x(), out.columnMs);
        auto lo = it, hi = it;
        for (++it; it != shown.cend() && column(it->x(), out.columnMs) == col; ++it) {
            if (it->y() < lo->y())
                lo = it;
            if (it->y() > hi->y())
                hi = it;
        }
        // A flat or single-point group yields one point. Otherwise both extremes go out in time
        // order: values 20, 25, 18 yield 25, then 18.
        if (lo == hi) {
            out.points.append(*lo);
        } else if (lo->x() <= hi->x()) {
            out.points.append(*lo);
            out.points.append(*hi);
        } else {
            out.points.append(*hi);
            out.points.append(*lo);
        }
    }
    return out;
}
