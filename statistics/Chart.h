#pragma once
// Line chart of one camera's temperature channels on the temperature page. For
// now it keeps the channel on show and its series; axes, scrolling and the
// store-driven channel choice follow.

#include <QMap>
#include <QPointF>
#include <QString>
#include <QtCharts/QChart>

namespace QtCharts {
class QLineSeries;
}

class Chart : public QtCharts::QChart
{
    Q_OBJECT
public:
    explicit Chart(int camera, QGraphicsItem* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Appends a live point when key is the channel on show; otherwise nothing.
    void insertSeriesData(const QString& key, const QPointF& point);

    int camera() const { return cameraIndex; }

private:
    int cameraIndex;
    QMap<QString, QtCharts::QLineSeries*> seriesMap;  // the channel on show, at most one
};
