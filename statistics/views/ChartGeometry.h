#pragma once
// Ranges, scrolling, the pointer read-out's place and the drawn points of the
// temperature charts as plain functions of times in milliseconds since the
// epoch, so they are checked without a chart.

#include <QDate>
#include <QList>
#include <QPointF>
#include <QVector>

struct TimeRange
{
    qint64 min = 0;
    qint64 max = 0;
};

struct ValueRange
{
    double min = 0;
    double max = 0;
};

// What a chart draws of a channel: every point with markers, or, when there are
// more points than pixel columns, the lowest and highest point of each column
// without markers.
struct DrawnPoints
{
    QVector<QPointF> points;
    bool thinned = false;
    double columnMs = 0;  // width of one column when thinned
};

class ChartGeometry
{
public:
    static constexpr qint64 kLeadMs = 10000;  // the live axis runs 10 s ahead of the clock

    // Time span of a choice of the span box: 30 min, 1, 2, 4, 8 hours, else 1 day.
    static qint64 spanSeconds(int index);
    // The live day's axis: now - span to now + 10 s.
    static TimeRange liveRange(qint64 nowMs, qint64 spanSeconds);
    // An archived channel's axis: its first to its last point, whole milliseconds;
    // without points the whole day (00:00 to 24:00 local time).
    static TimeRange archivedRange(const QList<QPointF>& points, const QDate& day);
    // One scroll step: the range moved so that it ends 10 s after now, same width.
    static TimeRange scrolled(const TimeRange& range, qint64 nowMs);
    // Pixels the plot moves for that step: (target - max) x width / (max - min).
    static double scrollPixels(const TimeRange& range, qint64 nowMs, double plotWidth);
    // Temperature axis of a camera's range setting: 1 is -50 to 180, any other -20 to 580.
    static ValueRange temperatureRange(int setting);
    // Where the read-out goes for the pointer at (px, py) in a view viewWidth
    // wide: 40 px above the pointer and never closer than 50 px to the right
    // edge. False when the pointer is left of the view (the read-out stays).
    static bool readoutPosition(int px, int py, int viewWidth, int labelWidth, QPointF* at);
    // The points of series a plot columns wide shows over range (with the nearest
    // point on either side, so the line runs to the edges), thinned when there
    // are more of them than columns. Points are in time order.
    static DrawnPoints drawn(const QList<QPointF>& series, const TimeRange& range, int columns);
    // Column of time x in a thinned drawing (columns are fixed in time, so they
    // stay put while the axis scrolls).
    static qint64 column(double x, double columnMs);
};
