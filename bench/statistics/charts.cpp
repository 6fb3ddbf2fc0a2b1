// GUI-thread cost of the temperature page with a 24-hour channel of one reading
// every 2 s on screen (43200 points, span "1 day"): one live point (store and
// chart) and one scroll step, each with the repaint it causes, beside one repaint
// of an empty chart. The same two actions on a chart that draws every point with
// markers show what the thinned drawing saves.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cstdio>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "statistics/TemperatureChartData.h"
#include "statistics/views/Chart.h"
#include "statistics/views/ChartView.h"
#include "statistics/views/TemperatureChartWidget.h"
#include "ui/controls/ComboBox.h"

using namespace QtCharts;

namespace {
constexpr int kRuns = 60;
const QString kKey = "D0_T0";

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.isEmpty() ? 0 : ms.at(ms.size() / 2);
}

// Runs action and lets the event loop take it in: the chart's deferred updates
// and the repaint they ask for, as the GUI thread does between two events.
// Returns the median over kRuns.
template <typename Action>
double timed(Action action)
{
    QVector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        action(i);
        QApplication::processEvents();
        QApplication::processEvents();
        ms << msSince(t);
    }
    return median(ms);
}

double reading(qint64 t) { return 150 + double((t / 2000) % 97); }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.info=false");
    DeviceGate::setPanelModeOverride(0);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    LoadUiTextTable();
    numCamera = 1;
    gDNum = 2;
    TemperatureChartData::createTemplate(TemperatureChartData::kTemplateFile);

    // A day of readings every 2 s, as the store holds them.
    auto* store = new TemperatureChartData();
    TemperatureChartData::instance = store;
    const qint64 start = Clock::currentMSecsSinceEpoch() - 86400 * 1000LL + 2000;
    for (qint64 t = start; t <= Clock::currentMSecsSinceEpoch(); t += 2000)
        store->insertData(0, kKey, QPointF(t, reading(t)));
    auto* page = new TemperatureChartWidget(nullptr);
    page->resize(1920, 1080);
    page->show();
    Chart* chart = page->chartOf(0);
    ChartView* view = page->views.at(0);
    for (int i = 0; i < 200 && chart->plotArea().width() < 100; ++i)
        QApplication::processEvents();
    page->spanBox->setCurrentIndex(5);  // 1 day: every point on screen
    QApplication::processEvents();
    const int drawn = chart->shownSeries()->count();
    const int points = store->getData(0, kKey).size();

    qint64 last = Clock::currentMSecsSinceEpoch();
    const double livePoint = timed([&](int) {
        last = std::max(last + 1, Clock::currentMSecsSinceEpoch());
        const QPointF p(last, reading(last));
        store->insertData(0, kKey, p);
        chart->insertSeriesData(kKey, p);
    });
    const double scroll = timed([&](int) { chart->scrollStep(); });

    // An empty chart of the same size.
    page->regionBox->setCurrentIndex(9);
    QApplication::processEvents();
    const double empty = timed([&](int) { view->viewport()->update(); });

    // Every point with markers, on a chart like the page's.
    auto* plain = new QChart;
    plain->legend()->hide();
    plain->setAnimationOptions(QChart::AllAnimations);
    plain->setAnimationDuration(0);
    auto* x = new QDateTimeAxis;
    auto* y = new QValueAxis;
    plain->addAxis(x, Qt::AlignBottom);
    plain->addAxis(y, Qt::AlignLeft);
    y->setRange(-20, 580);
    auto* series = new QLineSeries;
    plain->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    QVector<QPointF> all;
    for (const QPointF& p : store->getData(0, kKey))
        all << p;
    series->replace(all);
    series->setPointsVisible(true);
    qint64 end = Clock::currentMSecsSinceEpoch() + 10000;
    x->setRange(QDateTime::fromMSecsSinceEpoch(end - 86400 * 1000LL), QDateTime::fromMSecsSinceEpoch(end));
    QChartView plainView(plain);
    plainView.setRenderHint(QPainter::Antialiasing);
    plainView.resize(view->size());
    plainView.show();
    QApplication::processEvents();
    const double plainPoint = timed([&](int) {
        last += 2000;
        series->append(QPointF(last, reading(last)));
    });
    const double plainScroll = timed([&](int) {
        end += 1000;
        x->setRange(QDateTime::fromMSecsSinceEpoch(end - 86400 * 1000LL), QDateTime::fromMSecsSinceEpoch(end));
    });

    std::printf("temperature chart, 24-hour channel on screen: %d points in the store, %d drawn "
                "(plot %d px wide)\n", points, drawn, int(chart->plotArea().width()));
    std::printf("  one live point (store and chart, with repaint): median %.3f ms (target < 10 ms)\n", livePoint);
    std::printf("  one scroll step (with repaint):                 median %.3f ms (target < 10 ms)\n", scroll);
    std::printf("  one repaint of an empty chart:                  median %.3f ms\n", empty);
    std::printf("  ratio live point / empty repaint: %.2f, scroll step / empty repaint: %.2f\n",
                empty > 0 ? livePoint / empty : 0.0, empty > 0 ? scroll / empty : 0.0);
    std::printf("every point drawn with markers, for comparison:\n");
    std::printf("  one live point: median %.3f ms, one scroll step: median %.3f ms\n", plainPoint, plainScroll);
    std::printf("  ratio every point / thinned: live point %.1f, scroll step %.1f\n",
                livePoint > 0 ? plainPoint / livePoint : 0.0, scroll > 0 ? plainScroll / scroll : 0.0);
    return livePoint < 10.0 && scroll < 10.0 ? 0 : 2;
}
