#include "inspection/window/IndexButton.h"

#include <QTimer>

#include "statistics/views/TemperatureChartWidget.h"

IndexButton::IndexButton(QWidget* parent) : QWidget(parent)
{
    resize(0, 0);
    hideTimer = new QTimer(this);
    connect(hideTimer, SIGNAL(timeout()), this, SLOT(SlotShowHideTimeout()));
}

void IndexButton::ShowHide(int) {}

void IndexButton::checkShowHide() {}

void IndexButton::SlotShowHideTimeout() { hideTimer->stop(); }

void IndexButton::SlotShowTemperatureChart()
{
    if (!TemperatureChartWidget::instance)
        new TemperatureChartWidget(parentWidget());  // the page registers itself
    TemperatureChartWidget::instance->show();
    TemperatureChartWidget::instance->raise();
}
