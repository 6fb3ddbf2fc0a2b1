/*
 * Builds one chart per camera in use, in camera order, so a camera number doubles as the list
 * index, and deletes the charts with the page.
 */
#include "statistics/TemperatureChartWidget.h"

#include <algorithm>

#include "app/Globals.h"
#include "statistics/Chart.h"

TemperatureChartWidget* TemperatureChartWidget::instance = nullptr;

TemperatureChartWidget::TemperatureChartWidget(QWidget* parent) : QWidget(parent)
{
    // The clamp bounds the loop to 0..kMaxCamera charts.
    const int cameras = std::clamp(numCamera, 0, int(kMaxCamera));
    for (int i = 0; i < cameras; ++i)
        charts.append(new Chart(i));
}

TemperatureChartWidget::~TemperatureChartWidget()
{
    qDeleteAll(charts);
    if (instance == this)
        instance = nullptr;
}

Chart* TemperatureChartWidget::chartOf(int camera) const
{
    return camera >= 0 && camera < charts.size() ? charts.at(camera) : nullptr;
}
