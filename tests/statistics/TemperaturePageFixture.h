#pragma once
// The temperature page over a live temperature store (see PageFixture), shown
// at the panel's size.

#include <QDir>
#include <QListWidget>
#include <QStackedWidget>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>

#include "statistics/TemperatureChartData.h"
#include "statistics/views/Chart.h"
#include "statistics/views/ChartView.h"
#include "statistics/views/TemperatureChartWidget.h"
#include "tests/statistics/PageFixture.h"
#include "tests/support/EventWait.h"
#include "ui/controls/ComboBox.h"

class TemperaturePageTest : public PageFixture
{
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        ASSERT_TRUE(TemperatureChartData::createTemplate(TemperatureChartData::kTemplateFile));
    }
    void TearDown() override
    {
        delete TemperatureChartWidget::instance;
        TemperatureChartWidget::instance = nullptr;
        delete TemperatureChartData::instance;
        TemperatureChartData::instance = nullptr;
        PageFixture::TearDown();
    }

    // The store and the page as the button bar's command builds them, shown.
    TemperatureChartWidget* openPage()
    {
        if (!TemperatureChartData::instance)
            TemperatureChartData::instance = new TemperatureChartData();
        auto* page = new TemperatureChartWidget(nullptr);
        page->resize(1920, 1080);
        page->show();
        // The charts lay out their plots in the event loop.
        EXPECT_TRUE(testsupport::waitUntil([page] { return page->chartOf(0)->plotArea().width() > 100; }));
        return page;
    }
    static qint64 ms(const char* text) { return at(text).toMSecsSinceEpoch(); }
    qint64 now() const { return clock.now().toMSecsSinceEpoch(); }

    // An archived day with the readings of camera 1, step 0, region 0 at the given times.
    static void archive(const QString& day, const QList<QPointF>& points)
    {
        QDir().mkpath("TemperatureData");
        const QString file = "TemperatureData/" + day + ".db";
        ASSERT_TRUE(TemperatureChartData::createTemplate(file));
        for (const QPointF& p : points)
            ASSERT_TRUE(execOn(file, QString("insert into camera1(insertTime, D0Time, D0T0) values(%1, %1, %2)")
                                         .arg(qint64(p.x()))
                                         .arg(p.y())));
    }
    // A live reading as the detection engine hands it over.
    static void live(int camera, const QString& key, const QPointF& p)
    {
        TemperatureChartData::instance->insertData(camera, key, p);
        if (Chart* chart = TemperatureChartWidget::instance->chartOf(camera))
            chart->insertSeriesData(key, p);
    }
};
