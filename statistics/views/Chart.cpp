#include "statistics/views/Chart.h"

#include <QDateTime>
#include <QTimer>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "statistics/TemperatureChartData.h"
#include "statistics/views/TemperatureChartWidget.h"
#include "ui/style/KitFont.h"

using namespace QtCharts;

namespace {
TemperatureChartData* store()
{
    if (!TemperatureChartData::instance)
        TemperatureChartData::instance = new TemperatureChartData();
    return TemperatureChartData::instance;
}

TemperatureChartWidget* page()
{
    if (!TemperatureChartWidget::instance)
        new TemperatureChartWidget(nullptr);  // sets the instance itself
    return TemperatureChartWidget::instance;
}

QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }
}

Chart::Chart(int camera, QGraphicsItem* parent, Qt::WindowFlags flags) : QChart(parent, flags), cameraIndex(camera)
{
    axisX = new QDateTimeAxis;
    axisY = new QValueAxis;
    addAxis(axisX, Qt::AlignBottom);
    addAxis(axisY, Qt::AlignLeft);
    // axis labels an operator reads from a step away
    axisX->setLabelsFont(KitFont("wqy-microhei", 18));
    axisY->setLabelsFont(KitFont("wqy-microhei", 18));
    // the temperatures' unit: "°C" (the stand-in font draws "℃" blank)
    constexpr int kLanAxisTitle = 860;   // "Temperature (°C)"
    axisY->setTitleText(gaLanStr[kLanAxisTitle][gLan]);
    axisY->setTitleFont(KitFont("wqy-microhei", 20));
    axisX->setTickCount(5);
    axisX->setFormat("hh:mm:ss");
    const TimeRange start = ChartGeometry::liveRange(Clock::currentMSecsSinceEpoch(), 1800);
    axisX->setRange(at(start.min), at(start.max));
    const int setting = gpWPara && camera >= 0 && camera < kMaxCamera ? gpWPara->tempRange[camera] : 0;
    const ValueRange y = ChartGeometry::temperatureRange(setting);
    axisY->setRange(y.min, y.max);

    scrollTimer = new QTimer(this);
    scrollTimer->setInterval(1000);
    connect(scrollTimer, &QTimer::timeout, this, &Chart::scrollStep);
    setAnimationDuration(0);
    connect(this, &QChart::plotAreaChanged, this, &Chart::plotResized);
}

Chart::~Chart() = default;

TimeRange Chart::timeRange() const { return {axisX->min().toMSecsSinceEpoch(), axisX->max().toMSecsSinceEpoch()}; }

ValueRange Chart::temperatureRange() const { return {axisY->min(), axisY->max()}; }

bool Chart::isScrolling() const { return scrollTimer->isActive(); }

int Chart::columns() const
{
    // Before the chart's first layout the plot has no size yet; its width is
    // then close to the chart's own.
    const int plot = int(plotArea().width());
    return plot > 0 ? plot : int(size().width());
}

void Chart::changeSeries(const QString& key)
{
    for (QAbstractSeries* s : series()) {
        removeSeries(s);
        delete s;
    }
    seriesMap.clear();

    auto* line = new QLineSeries(this);
    addSeries(line);
    linePenWidth_ = line->pen().widthF();
    const QList<QPointF> points = store()->getData(cameraIndex, key);
    TimeRange range;
    if (store()->isToday) {
        range = ChartGeometry::liveRange(Clock::currentMSecsSinceEpoch(), page()->timeSpan);
        scrollTimer->start();
    } else {
        scrollTimer->stop();
        range = ChartGeometry::archivedRange(points, page()->shownDay());
    }
    axisX->setRange(at(range.min), at(range.max));
    line->attachAxis(axisX);
    line->attachAxis(axisY);
    seriesMap.insert(key, line);
    draw(points);
}

void Chart::draw(const QList<QPointF>& points)
{
    QLineSeries* line = shownSeries();
    if (!line)
        return;
    drawnColumns_ = columns();
    const DrawnPoints d = ChartGeometry::drawn(points, timeRange(), drawnColumns_);
    thinned_ = d.thinned;
    columnMs_ = d.columnMs;
    line->replace(d.points);
    line->setPointsVisible(!thinned_);
    // A thinned drawing is a dense band of short strokes: a one-pixel pen draws it
    // alike and at a fraction of the cost of the theme's wider, joined line.
    QPen pen = line->pen();
    pen.setWidthF(thinned_ ? 0.0 : linePenWidth_);
    line->setPen(pen);
    rememberTail();
}

void Chart::rememberTail()
{
    tailCount_ = 0;
    QLineSeries* line = shownSeries();
    if (!thinned_ || !line || line->count() == 0)
        return;
    const int n = line->count();
    const QPointF last = line->at(n - 1);
    tailColumn_ = ChartGeometry::column(last.x(), columnMs_);
    tailLow_ = tailHigh_ = last;
    tailCount_ = 1;
    if (n >= 2 && ChartGeometry::column(line->at(n - 2).x(), columnMs_) == tailColumn_) {
        const QPointF before = line->at(n - 2);
        tailLow_ = before.y() < last.y() ? before : last;
        tailHigh_ = before.y() < last.y() ? last : before;
        tailCount_ = 2;
    }
}

void Chart::insertSeriesData(const QString& key, const QPointF& point)
{
    QLineSeries* line = seriesMap.value(key, nullptr);
    if (!line)
        return;
    if (thinned_) {
        appendThinned(point);
        return;
    }
    line->append(point);
    const int cols = columns();
    if (cols > 0 && line->count() > cols) {
        const QVector<QPointF> all = line->pointsVector();
        draw(QList<QPointF>(all.cbegin(), all.cend()));
    }
}

void Chart::appendThinned(const QPointF& point)
{
    QLineSeries* line = shownSeries();
    const qint64 col = ChartGeometry::column(point.x(), columnMs_);
    if (tailCount_ == 0 || col != tailColumn_) {
        line->append(point);
        tailColumn_ = col;
        tailLow_ = tailHigh_ = point;
        tailCount_ = 1;
        return;
    }
    // The point joins the last column: keep its lowest and highest point, in time order.
    if (point.y() < tailLow_.y())
        tailLow_ = point;
    if (point.y() > tailHigh_.y())
        tailHigh_ = point;
    QVector<QPointF> tail;
    if (tailLow_ == tailHigh_)
        tail << tailLow_;
    else if (tailLow_.x() <= tailHigh_.x())
        tail << tailLow_ << tailHigh_;
    else
        tail << tailHigh_ << tailLow_;
    const int first = line->count() - tailCount_;
    for (int i = 0; i < tail.size(); ++i) {
        if (i < tailCount_)
            line->replace(first + i, tail.at(i));
        else
            line->append(tail.at(i));
    }
    tailCount_ = tail.size();
}

void Chart::scrollStep()
{
    const TimeRange next = ChartGeometry::scrolled(timeRange(), Clock::currentMSecsSinceEpoch());
    axisX->setRange(at(next.min), at(next.max));

    // Points that scrolled out on the left are dropped from the drawing (all but
    // the one that carries the line to the edge) once they outnumber the rest.
    QLineSeries* line = shownSeries();
    if (!line || line->count() < 4 * std::max(columns(), 1) + 16)
        return;
    int gone = 0;
    while (gone + 1 < line->count() && line->at(gone + 1).x() < double(next.min))
        ++gone;
    if (gone > 0)
        line->removePoints(0, gone);
}

void Chart::plotResized()
{
    // A drawing made for another plot width is made again for this one.
    QLineSeries* line = shownSeries();
    if (!line || columns() == drawnColumns_ || columns() <= 0)
        return;
    draw(store()->getData(cameraIndex, shownKey()));
}
