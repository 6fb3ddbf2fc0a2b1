#pragma once
// Line chart of one camera on the temperature page: a time axis, a temperature
// axis fixed by the camera's range setting, and at most one channel on show.
// On the live day the time axis follows the clock once a second and live
// points are appended; on an archived day it spans the channel's points.
//
// A channel with more points in view than the plot has pixel columns is drawn
// thinned (lowest and highest point per column, no markers); the store keeps
// every point.

#include <QDate>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QtCharts/QChart>

#include "statistics/views/ChartGeometry.h"

class QTimer;

namespace QtCharts {
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
}

class Chart : public QtCharts::QChart
{
    Q_OBJECT
public:
    explicit Chart(int camera, QGraphicsItem* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Chart() override;

    // Appends a live point when key is the channel on show; otherwise nothing.
    void insertSeriesData(const QString& key, const QPointF& point);
    // Shows the channel key of the day the store shows (live or archived).
    void changeSeries(const QString& key);

    int camera() const { return cameraIndex; }
    QString shownKey() const { return seriesMap.isEmpty() ? QString() : seriesMap.firstKey(); }
    QtCharts::QLineSeries* shownSeries() const { return seriesMap.isEmpty() ? nullptr : seriesMap.first(); }
    TimeRange timeRange() const;
    ValueRange temperatureRange() const;
    bool isScrolling() const;
    bool isThinned() const { return thinned_; }
    QtCharts::QDateTimeAxis* timeAxis() const { return axisX; }

public slots:
    // One scroll step: the time axis ends 10 s after the clock.
    void scrollStep();

private:
    // Columns the plot has for points (its width in pixels).
    int columns() const;
    // Fills the series from points over the current time range.
    void draw(const QList<QPointF>& points);
    void rememberTail();
    void appendThinned(const QPointF& point);
    void plotResized();

    int cameraIndex;
    QtCharts::QDateTimeAxis* axisX = nullptr;
    QtCharts::QValueAxis* axisY = nullptr;
    QMap<QString, QtCharts::QLineSeries*> seriesMap;  // the channel on show, at most one
    QTimer* scrollTimer = nullptr;

    bool thinned_ = false;
    qreal linePenWidth_ = 2;  // the theme's line width, used while every point is drawn
    double columnMs_ = 0;
    int drawnColumns_ = 0;
    // The last column of a thinned drawing: its column and its lowest and
    // highest point (the last one or two points of the series).
    qint64 tailColumn_ = 0;
    QPointF tailLow_;
    QPointF tailHigh_;
    int tailCount_ = 0;
};
