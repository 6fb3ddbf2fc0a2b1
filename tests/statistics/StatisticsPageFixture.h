#pragma once
// A statistics page over a live statistics store (see PageFixture), with the
// shared question and warning boxes.

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <memory>

#include "statistics/ResStatisticsParam.h"
#include "statistics/StatisticsPageLink.h"
#include "statistics/views/CamereaTabWidget.h"
#include "statistics/views/CameraStatisticsWidget.h"
#include "statistics/views/Histogram.h"
#include "statistics/views/StatisticsCaptions.h"
#include "statistics/views/StatisticsWidget.h"
#include "tests/statistics/PageFixture.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/boxes/WarnBox.h"

class StatisticsPageTest : public PageFixture
{
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        if (!gpWarnBox)
            gpWarnBox = new WarnBox(nullptr);
        if (!gpChooseBox)
            gpChooseBox = new ChooseBox(nullptr, 750, 370);
        ASSERT_TRUE(ResStatisticsParam::createTemplate(ResStatisticsParam::kTemplateFile));
        QDir().mkpath("ResStatistics");
        store = std::make_unique<ResStatisticsParam>();
        gpResStatisticsParam = store.get();
        FollowStatisticsStore(store.get());
        store->checkDate();
    }
    void TearDown() override
    {
        closePage();
        gpResStatisticsParam = nullptr;
        store.reset();
        PageFixture::TearDown();
    }

    // The page as the main window's statistics command creates it.
    StatisticsWidget* openPage()
    {
        closePage();
        StatisticsWidget::instance = new StatisticsWidget(nullptr);
        return StatisticsWidget::instance;
    }
    void closePage()
    {
        delete StatisticsWidget::instance;
        StatisticsWidget::instance = nullptr;
    }

    // Detection tab `step` (0 all steps) of camera tab `camera` (0 all cameras).
    static CameraStatisticsWidget* tab(StatisticsWidget* page, int camera, int step)
    {
        return page->tabs.at(camera)->detections.at(step);
    }
    // Shows that tab on the page (the page's own tab bars).
    static CameraStatisticsWidget* select(StatisticsWidget* page, int camera, int step)
    {
        page->cameraTabs->setCurrentIndex(camera);
        page->tabs.at(camera)->setCurrentIndex(step);
        return tab(page, camera, step);
    }
    // The seven numbers of a tab: morning OK, NG, night OK, NG, day total, day NG, rate.
    static QStringList numbers(CameraStatisticsWidget* t)
    {
        return {t->morningOk->text(), t->morningNg->text(), t->nightOk->text(), t->nightNg->text(),
                t->dayTotal->text(), t->dayNg->text(), t->ngRate->text()};
    }
    // Counts results through the store as the inspection cycle does.
    void count(int times, int hour, bool ok, int camera, int step)
    {
        for (int i = 0; i < times; ++i)
            store->Add(hour, ok, camera, step);
    }
    // An archived day holding `ok` OK results of camera 0, step 0 at 09:00.
    void archive(const QString& day, int ok)
    {
        const QString file = "ResStatistics/" + day + ".db";
        ASSERT_TRUE(ResStatisticsParam::createTemplate(file));
        QList<int> hours = QVector<int>(24, 0).toList();
        hours[9] = ok;
        ASSERT_TRUE(execOn(file, "update resstatistics set value1='" + ResStatisticsParam::formatHours(hours)
                                     + "' where name='C0_D0'"));
    }
    static int row(StatisticsWidget* page, const QString& text)
    {
        for (int i = 0; i < page->dayList->count(); ++i)
            if (page->dayList->item(i)->text() == text)
                return i;
        return -1;
    }
    std::unique_ptr<ResStatisticsParam> store;
};
