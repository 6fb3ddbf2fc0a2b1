#pragma once
// Shows one temperature chart; moving the pointer (or a finger) over it shows
// the time and temperature under it in a read-out that keeps clear of the
// right edge.

#include <QtCharts/QChartView>

class QGraphicsSimpleTextItem;

class ChartView : public QtCharts::QChartView
{
    Q_OBJECT
public:
    ChartView(QtCharts::QChart* chart, QWidget* parent);

    // The read-out, absent until the pointer first moved over the view.
    QGraphicsSimpleTextItem* readout() const { return label_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QGraphicsSimpleTextItem* label_ = nullptr;
};
