#pragma once
// The temperature page: one chart per camera in use. Created once on first use,
// never destroyed. For now it holds the charts that live points are fed to; the
// choice boxes, day list and chart views follow.

#include <QList>
#include <QWidget>

class Chart;

class TemperatureChartWidget : public QWidget
{
    Q_OBJECT
public:
    static TemperatureChartWidget* instance;

    explicit TemperatureChartWidget(QWidget* parent = nullptr);
    ~TemperatureChartWidget() override;

    // The chart of camera, or null when the page has none for it.
    Chart* chartOf(int camera) const;

    QList<Chart*> charts;  // index = camera, one per camera in use at creation
};
