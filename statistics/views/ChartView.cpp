/*
 * Adds a pointer read-out to a chart view: each mouse move converts the position to axis values,
 * writes them into a label made on first use, and lets ChartGeometry place it.
 */
#include "statistics/views/ChartView.h"

#include <QDateTime>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <cmath>

#include "app/Globals.h"
#include "statistics/views/ChartGeometry.h"
#include "ui/style/KitFont.h"

using namespace QtCharts;

namespace {
constexpr int kLanTime = 596;         // "time"
constexpr int kLanTemperature = 597;  // "temperature"
}

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    QChart* c = chart();
    if (c) {
        if (!label_) {
            // As a child of the chart, the label is deleted with it and is positioned in chart
            // coordinates.
            label_ = new QGraphicsSimpleTextItem(c);
            label_->setZValue(5);
            label_->setFont(KitFont("wqy-microhei", 26));
        }
        label_->setVisible(true);
        const QPoint pos = event->pos();
        // Goes from view to scene to chart coordinates, then to axis values.
        const QPointF value = c->mapToValue(c->mapFromScene(mapToScene(pos)));
        label_->setText(QString::fromUtf8("%1：%2\n%3：%4")
                            .arg(gaLanStr[kLanTime][gLan],
                                 QDateTime::fromMSecsSinceEpoch(qint64(value.x())).toString("hh:mm:ss"),
                                 gaLanStr[kLanTemperature][gLan], QString::number(value.y())));
        QPointF at;
        // The width is rounded up so the margin is not undercut. On false the label stays where it
        // was, with its new text.
        if (ChartGeometry::readoutPosition(pos.x(), pos.y(), width(), int(std::ceil(label_->boundingRect().width())), &at))
            label_->setPos(at);
    }
    QChartView::mouseMoveEvent(event);
}
