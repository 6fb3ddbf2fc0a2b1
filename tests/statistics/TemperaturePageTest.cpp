#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPushButton>
#include <QLabel>
#include <QtCharts/QAbstractAxis>

#include "tests/statistics/TemperaturePageFixture.h"

TEST_F(TemperaturePageTest, TheInstanceIsThePageBeingBuilt)
{
    TemperatureChartData::instance = new TemperatureChartData();
    auto* page = new TemperatureChartWidget(nullptr);
    EXPECT_EQ(TemperatureChartWidget::instance, page);
    ASSERT_EQ(page->charts.size(), 2);
    EXPECT_EQ(page->cameraBox->count(), 2);
    EXPECT_EQ(page->detectBox->count(), 2);
    ASSERT_EQ(page->regionBox->count(), 10);
    EXPECT_EQ(page->regionBox->itemText(9), "No.10 ROI");
    QStringList spans;
    for (int i = 0; i < page->spanBox->count(); ++i)
        spans << page->spanBox->itemText(i);
    EXPECT_EQ(spans, QStringList({"30min", "1 hour", "2 hour", "4 hour", "8 hour", "1 day"}));
    // A choice before the page was ever shown builds no second page.
    page->detectBox->setCurrentIndex(1);
    EXPECT_EQ(TemperatureChartWidget::instance, page);
}

TEST_F(TemperaturePageTest, EightHoursOnTheLiveDayFollowTheClockSecondBySecond)
{
    TemperatureChartWidget* page = openPage();
    page->spanBox->setCurrentIndex(4);
    Chart* chart = page->shownChart();
    ASSERT_EQ(chart, page->chartOf(0));
    EXPECT_TRUE(chart->isScrolling());
    EXPECT_EQ(chart->timeRange().min, now() - 28800 * 1000LL);
    EXPECT_EQ(chart->timeRange().max, now() + 10000);
    for (int tick = 1; tick <= 3; ++tick) {
        clock.advanceMs(1000);
        chart->scrollStep();
        EXPECT_EQ(chart->timeRange().min, now() - 28800 * 1000LL) << tick;
        EXPECT_EQ(chart->timeRange().max, now() + 10000) << tick;
    }
}

TEST_F(TemperaturePageTest, ArchivedDaysSpanTheirPointsAndIgnoreTheSpan)
{
    archive("2024-03-04", {{double(ms("2024-03-04 09:00:00")), 40}, {double(ms("2024-03-04 17:30:00")), 60}});
    archive("2024-03-03", {});
    TemperatureChartWidget* page = openPage();
    ASSERT_EQ(page->dayList->count(), 3);
    EXPECT_EQ(page->dayList->item(0)->text(), "2024-03-05");
    EXPECT_EQ(page->dayList->item(1)->text(), "2024-03-04");
    Chart* chart = page->shownChart();

    click(page, 1);
    EXPECT_FALSE(chart->isScrolling());
    EXPECT_EQ(chart->timeRange().min, ms("2024-03-04 09:00:00"));
    EXPECT_EQ(chart->timeRange().max, ms("2024-03-04 17:30:00"));
    EXPECT_EQ(chart->shownSeries()->count(), 2);
    page->spanBox->setCurrentIndex(3);  // 4 hours: waits for the live day
    EXPECT_EQ(chart->timeRange().min, ms("2024-03-04 09:00:00"));
    EXPECT_EQ(chart->timeRange().max, ms("2024-03-04 17:30:00"));

    click(page, 2);  // no points: the whole day
    EXPECT_EQ(chart->timeRange().min, ms("2024-03-03 00:00:00"));
    EXPECT_EQ(chart->timeRange().max, ms("2024-03-04 00:00:00"));

    click(page, 0);
    EXPECT_TRUE(chart->isScrolling());
    EXPECT_EQ(chart->timeRange().min, now() - 14400 * 1000LL);
    EXPECT_EQ(chart->timeRange().max, now() + 10000);
}

TEST_F(TemperaturePageTest, ChoicesPickTheChannelAndAnotherCameraKeepsThem)
{
    TemperatureChartWidget* page = openPage();
    page->regionBox->setCurrentIndex(9);
    EXPECT_EQ(page->shownChart()->shownKey(), "D0_T9");
    page->detectBox->setCurrentIndex(1);
    page->regionBox->setCurrentIndex(3);
    EXPECT_EQ(page->shownChart()->shownKey(), "D1_T3");

    page->cameraBox->setCurrentIndex(1);
    EXPECT_EQ(page->chartStack->currentIndex(), 1);
    EXPECT_EQ(page->shownChart(), page->chartOf(1));
    EXPECT_EQ(page->chartOf(1)->shownKey(), "D1_T3");
    EXPECT_EQ(page->chartOf(1)->shownSeries()->count(), 0);
}

TEST_F(TemperaturePageTest, TemperatureAxisFollowsEachCamerasRangeSetting)
{
    struct Case { int setting; double min, max; } cases[] = {{1, -50, 180}, {0, -20, 580}, {2, -20, 580}};
    for (const Case& c : cases) {
        para.tempRange[1] = c.setting;
        Chart chart(1);
        EXPECT_EQ(chart.temperatureRange().min, c.min) << c.setting;
        EXPECT_EQ(chart.temperatureRange().max, c.max) << c.setting;
    }
}

TEST_F(TemperaturePageTest, ReadoutNamesTimeAndTemperatureAndStaysClearOfTheRightEdge)
{
    TemperatureChartWidget* page = openPage();
    ChartView* view = page->views.at(0);
    ASSERT_EQ(view->readout(), nullptr);
    auto move = [&](QPoint pos) {
        QMouseEvent e(QEvent::MouseMove, pos, view->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    };
    move(QPoint(400, 500));
    QGraphicsSimpleTextItem* label = view->readout();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->pos(), QPointF(400, 460));
    EXPECT_TRUE(label->text().startsWith(QString::fromUtf8("time：")));
    EXPECT_TRUE(label->text().contains(QString::fromUtf8("\ntemperature：")));

    for (int x : {view->width() - 60, view->width() - 1}) {
        move(QPoint(x, 300));
        EXPECT_LE(label->pos().x() + label->boundingRect().width(), view->width() - 50) << x;
        EXPECT_GE(label->pos().x() + label->boundingRect().width(), view->width() - 51) << x;
    }
}

TEST_F(TemperaturePageTest, LivePointsOfTheChannelOnShowAppearAtOnce)
{
    TemperatureChartWidget* page = openPage();
    Chart* chart = page->shownChart();
    ASSERT_EQ(chart->shownKey(), "D0_T0");
    live(0, "D0_T0", QPointF(now(), 41.5));
    ASSERT_EQ(chart->shownSeries()->count(), 1);
    EXPECT_EQ(chart->shownSeries()->at(0), QPointF(now(), 41.5));
    live(0, "D0_T1", QPointF(now(), 30));  // another channel
    live(1, "D0_T0", QPointF(now(), 30));  // another camera
    EXPECT_EQ(chart->shownSeries()->count(), 1);
    EXPECT_EQ(page->chartOf(1)->shownSeries(), nullptr);

    // The other channel's point is there when it is chosen.
    page->regionBox->setCurrentIndex(1);
    ASSERT_EQ(chart->shownSeries()->count(), 1);
    EXPECT_EQ(chart->shownSeries()->at(0).y(), 30);
}

TEST_F(TemperaturePageTest, ADayOfPointsIsDrawnThinnedAndKeepsGrowingLive)
{
    // A reading every 2 s over the last 24 hours.
    TemperatureChartData::instance = new TemperatureChartData();
    const qint64 start = now() - 86400 * 1000LL;
    for (qint64 t = start; t < now(); t += 2000)
        TemperatureChartData::instance->insertData(0, "D0_T0", QPointF(t, 20 + (t / 2000) % 50));
    TemperatureChartWidget* page = openPage();
    page->spanBox->setCurrentIndex(5);
    Chart* chart = page->shownChart();
    const int columns = int(chart->plotArea().width());
    ASSERT_GT(columns, 500);
    EXPECT_TRUE(chart->isThinned());
    EXPECT_FALSE(chart->shownSeries()->pointsVisible());
    EXPECT_EQ(chart->shownSeries()->pen().widthF(), 0.0);  // one-pixel line
    EXPECT_LE(chart->shownSeries()->count(), 2 * columns + 4);
    EXPECT_EQ(TemperatureChartData::instance->getData(0, "D0_T0").size(), 43200);  // the store keeps all

    // Live points join the last column or open a new one; the highest is on show.
    const int before = chart->shownSeries()->count();
    clock.advanceMs(1);
    live(0, "D0_T0", QPointF(now(), 500));
    const QVector<QPointF> drawn = chart->shownSeries()->pointsVector();
    EXPECT_LE(drawn.size(), before + 1);
    EXPECT_EQ(drawn.last(), QPointF(now(), 500));

    // Thirty minutes: few enough points to draw them all, with markers.
    page->spanBox->setCurrentIndex(0);
    EXPECT_FALSE(chart->isThinned());
    EXPECT_TRUE(chart->shownSeries()->pointsVisible());
    EXPECT_GT(chart->shownSeries()->pen().widthF(), 1.0);  // the theme's line
    EXPECT_EQ(chart->shownSeries()->count(), 901);  // 899 in view, the one before them, the live one
}

TEST_F(TemperaturePageTest, ExitHidesAndShowingAgainReturnsToTheLiveDay)
{
    archive("2024-03-04", {{double(ms("2024-03-04 09:00:00")), 40}});
    TemperatureChartWidget* page = openPage();
    click(page, 1);
    EXPECT_FALSE(TemperatureChartData::instance->isToday);
    page->exitButton->click();
    EXPECT_FALSE(page->isVisible());
    page->show();
    EXPECT_EQ(page->dayList->currentRow(), 0);
    EXPECT_TRUE(TemperatureChartData::instance->isToday);
    EXPECT_TRUE(page->shownChart()->isScrolling());
}

// A day without a temperature says why its chart is empty: no thermal camera gave
// one. The first live point, of any channel, takes the notice away; an archived
// day with points has none. The temperature axis names its unit in a form the
// panel's font draws ("°C"; its "℃" is blank).
TEST_F(TemperaturePageTest, AnEmptyDaySaysNoThermalCameraGaveOneAndTheAxisGivesItsUnit)
{
    archive("2024-03-04", {{double(ms("2024-03-04 09:00:00")), 40}});
    TemperatureChartWidget* page = openPage();
    EXPECT_TRUE(page->noDataNotice->isVisible());
    EXPECT_EQ(page->noDataNotice->text(), "No thermal camera gives temperature data");
    click(page, 1);
    EXPECT_FALSE(page->noDataNotice->isVisible()) << "an archived day with points";
    click(page, 0);
    EXPECT_TRUE(page->noDataNotice->isVisible());
    live(0, "D1_T3", QPointF(now(), 41.5));   // a channel not on show
    EXPECT_FALSE(page->noDataNotice->isVisible());

    const QList<QtCharts::QAbstractAxis*> axes = page->chartOf(0)->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const QString title = axes.first()->titleText();
    EXPECT_EQ(title, QString::fromUtf8("Temperature (°C)"));
    const QFontMetricsF type(axes.first()->titleFont());
    for (const QChar c : title)
        if (!c.isSpace())
            EXPECT_FALSE(type.tightBoundingRect(QString(c)).isEmpty()) << "no ink for " << QString(c).toStdString();
}
