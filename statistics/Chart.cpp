#include "statistics/Chart.h"

#include <QtCharts/QLineSeries>

Chart::Chart(int camera, QGraphicsItem* parent, Qt::WindowFlags flags)
    : QtCharts::QChart(parent, flags), cameraIndex(camera)
{
}

void Chart::insertSeriesData(const QString& key, const QPointF& point)
{
    if (QtCharts::QLineSeries* series = seriesMap.value(key, nullptr))
        series->append(point);
}
