/*
 * Drives a statistics page over a live store and archived day files, and checks its numbers,
 * captions, day list and archive connection. Results enter through the store and days through
 * small database files; the tests then refresh or show the page, pick a row of the day list and
 * read the labels of a tab. The store keeps one view set, either the live day or an archive, and
 * the tabs show that set. Tab index 0 is the sum, so tab 2 belongs to the store's index 1.
 */
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include "statistics/views/StatisticsCaptions.h"
#include "tests/statistics/StatisticsPageFixture.h"

TEST_F(StatisticsPageTest, WithoutCountsEveryNumberIsZeroAndTheRateZeroPercent)
{
    StatisticsWidget* page = openPage();
    // updateList fills the day list and the tabs without the page being shown.
    page->updateList();
    for (int c = 0; c <= numCamera; ++c)
        for (int s = 0; s <= gDNum; ++s) {
            CameraStatisticsWidget* t = tab(page, c, s);
            EXPECT_EQ(numbers(t), QStringList({"0", "0", "0", "0", "0", "0", "0%"})) << c << "/" << s;
            for (Histogram* h : {t->morningHistogram, t->nightHistogram}) {
                EXPECT_EQ(h->barCount(), 12);
                EXPECT_EQ(h->topValue(), 0);
            }
        }
    // The bars follow the shift, not the clock: bar 0 is 20:00 and bar 4 is midnight. The bar
    // indexes used in the other tests rest on this order.
    EXPECT_EQ(tab(page, 0, 0)->nightHistogram->hours(), QList<int>({20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(tab(page, 0, 0)->morningHistogram->hours().first(), 8);
}

TEST_F(StatisticsPageTest, TabsShowTheirCameraAndStepAndTheWholeMachineOnTheFirst)
{
    // The arguments are the store's zero-based camera and step, while the cases below use tab
    // indexes, one higher.
    count(3, 9, true, 0, 0);    // camera 1 "Prod", morning
    count(1, 3, true, 0, 1);    // camera 1 "Mold", night
    count(2, 21, false, 1, 1);  // camera 2 "Mold", night
    StatisticsWidget* page = openPage();
    page->updateList();

    EXPECT_EQ(tab(page, 0, 0)->camera(), ResStatisticsParam::kSum);
    EXPECT_EQ(tab(page, 0, 0)->detection(), ResStatisticsParam::kSum);
    EXPECT_EQ(tab(page, 2, 2)->camera(), 1);
    EXPECT_EQ(tab(page, 2, 2)->detection(), 1);

    // The first row adds up as 3 OK in the morning, 1 OK and 2 NG at night: 6 in all, 2 NG, 2 / 6
    // = 33.33%. The "Mold" row leaves out the 3 morning results, which gives 2 / 3 = 66.67%.
    struct Case { int camera, step; QStringList want; } cases[] = {
        {0, 0, {"3", "0", "1", "2", "6", "2", "33.33%"}},  // the whole machine
        {0, 2, {"0", "0", "1", "2", "3", "2", "66.67%"}},  // "Mold" over both cameras
        {1, 0, {"3", "0", "1", "0", "4", "0", "0%"}},      // camera 1 over its steps
        {1, 1, {"3", "0", "0", "0", "3", "0", "0%"}},
        {2, 2, {"0", "0", "0", "2", "2", "2", "100%"}},
        {2, 1, {"0", "0", "0", "0", "0", "0", "0%"}},
    };
    for (const Case& c : cases) {
        CameraStatisticsWidget* t = select(page, c.camera, c.step);
        EXPECT_EQ(numbers(t), c.want) << c.camera << "/" << c.step;
    }
    CameraStatisticsWidget* all = tab(page, 0, 0);
    EXPECT_EQ(all->morningHistogram->okValues().at(1), 3);  // 09:00
    EXPECT_EQ(all->nightHistogram->ngValues().at(1), 2);    // 21:00
    // 03:00 is the eighth hour of a night that starts at 20:00, so its index is 7.
    EXPECT_EQ(all->nightHistogram->okValues().at(7), 1);    // 03:00
    EXPECT_EQ(all->nightHistogram->topValue(), 2);
}

TEST_F(StatisticsPageTest, TabCaptionsFollowTheMachineType)
{
    EXPECT_EQ(StatisticsCaptions::cameraTab(0), "All Camera");
    EXPECT_EQ(StatisticsCaptions::cameraTab(2), "Camera 2");
    struct Case { int type; int steps; QStringList want; } cases[] = {
        {0, 2, {"All detect", "Prod", "Mold"}},
        {1, 4, {"All detect", "Left prod", "Left mold", "Right prod", "Right mold"}},
        {2, 4, {"All detect", "Left prod", "Left mold", "Right prod", "Right mold"}},
        {4, 3, {"All detect", "1st", "2nd", "3rd"}},
    };
    for (const Case& c : cases) {
        // Type and step count are set before the page is created, and each case opens a new page,
        // since the tabs are made for the machine the page finds.
        para.detectMode = c.type;
        gDNum = c.steps;
        StatisticsWidget* page = openPage();
        // An assert, because tabs.at(1) below needs the camera tab to exist.
        ASSERT_EQ(page->cameraTabs->count(), 3);
        EXPECT_EQ(page->cameraTabs->tabText(0), "All Camera");
        EXPECT_EQ(page->cameraTabs->tabText(1), "Camera 1");
        QStringList captions;
        for (int i = 0; i < page->tabs.at(1)->count(); ++i)
            captions << page->tabs.at(1)->tabText(i);
        EXPECT_EQ(captions, c.want) << "machine type " << c.type;
    }
    // These are globals and would otherwise carry the last case over into the checks and tests
    // that follow.
    para.detectMode = 0;
    gDNum = 2;
    // The arguments are machine type and step tab, the result a row of the caption table; for type
    // 0 the first step is row 263, the "Prod" caption.
    EXPECT_EQ(StatisticsCaptions::detectionTabRow(0, 1), 263);
    EXPECT_EQ(StatisticsCaptions::detectionTabRow(2, 1), 372);
    EXPECT_EQ(StatisticsCaptions::detectionTabRow(7, 8), 484);
}

TEST_F(StatisticsPageTest, DayListHoldsTheLiveDayThenTheArchivesNewestFirst)
{
    StatisticsWidget* page = openPage();
    page->updateList();
    ASSERT_EQ(page->dayList->count(), 1);
    EXPECT_EQ(page->dayList->item(0)->text(), "2024-03-05");
    EXPECT_EQ(page->dayList->currentRow(), 0);

    archive("2024-03-01", 7);
    archive("2024-03-04", 4);
    archive("2024-03-05", 5);  // named like the live day
    count(2, 10, true, 0, 0);
    page->updateList();
    QStringList days;
    for (int i = 0; i < page->dayList->count(); ++i)
        days << page->dayList->item(i)->text();
    // The live day comes first, whatever the archives are called. Two entries then carry the same
    // text, so the clicks below go by row number; a search by text would find the live day for
    // both.
    EXPECT_EQ(days, QStringList({"2024-03-05", "2024-03-05", "2024-03-04", "2024-03-01"}));

    // Row 1 is the archive of that name, not the live day.
    CameraStatisticsWidget* all = select(page, 0, 0);
    EXPECT_EQ(all->morningOk->text(), "2");
    click(page, 1);
    EXPECT_EQ(all->morningOk->text(), "5");
    click(page, 3);
    EXPECT_EQ(all->morningOk->text(), "7");
    click(page, 0);
    EXPECT_EQ(all->morningOk->text(), "2");
}

TEST_F(StatisticsPageTest, TheLiveDayNeverTouchesTheArchiveConnection)
{
    archive("2024-03-04", 4);
    StatisticsWidget* page = openPage();
    page->updateList();
    // The false fetches the connection without opening it, which would spoil the check. The handle
    // shares the page's connection, so it also shows what later clicks do to it.
    QSqlDatabase db = QSqlDatabase::database(StatisticsWidget::kArchiveConnection, false);
    ASSERT_TRUE(db.isValid());
    click(page, 0);
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.databaseName().isEmpty());

    click(page, 1);
    EXPECT_TRUE(db.isOpen());
    const QString archived = db.databaseName();
    EXPECT_TRUE(archived.endsWith("/2024-03-04.db")) << archived.toStdString();
    click(page, 0);
    EXPECT_TRUE(db.isOpen());
    // Going back to the live day neither closes the connection nor points it elsewhere; the
    // archive picked last stays open.
    EXPECT_EQ(db.databaseName(), archived);
}

TEST_F(StatisticsPageTest, OnlyTheLiveDayFollowsEachCountedResult)
{
    archive("2024-03-04", 4);
    StatisticsWidget* page = openPage();
    page->updateList();
    CameraStatisticsWidget* mold = select(page, 2, 2);
    // No updateList follows: the page has to take the new result from the store by itself. One NG
    // of one result is 100%; the OK after it makes 1 of 2, or 50%.
    store->Add(22, false, 1, 1);
    EXPECT_EQ(mold->nightNg->text(), "1");
    EXPECT_EQ(mold->ngRate->text(), "100%");
    store->Add(22, true, 1, 1);
    EXPECT_EQ(mold->nightOk->text(), "1");
    EXPECT_EQ(mold->ngRate->text(), "50%");
    EXPECT_EQ(mold->nightHistogram->okValues().at(2), 1);

    click(page, 1);  // the archive
    // The archive holds results for camera 0, step 0 alone, so this tab is all zero.
    EXPECT_EQ(numbers(mold), QStringList({"0", "0", "0", "0", "0", "0", "0%"}));
    store->Add(22, false, 1, 1);
    EXPECT_EQ(numbers(mold), QStringList({"0", "0", "0", "0", "0", "0", "0%"}));
    EXPECT_EQ(gpResStatisticsParam->getCount(Total, true, 0, 0), 4);  // the view set stays on the archive

    click(page, 0);
    // The NG counted while the archive was shown was not lost: one from before and one from then
    // make 2.
    EXPECT_EQ(mold->nightNg->text(), "2");
}

TEST_F(StatisticsPageTest, AnArchiveThatDoesNotOpenLeavesThePageAsItWas)
{
    archive("2024-03-04", 4);
    folder.writeFile("ResStatistics/2024-03-02.db", "not a database");
    QDir().mkpath("ResStatistics/2024-03-03.db");  // a folder of that name is listed too
    count(1, 9, true, 0, 0);
    StatisticsWidget* page = openPage();
    page->updateList();
    // The live day and three archives; the two that cannot be read are listed as well, and fail
    // only when picked.
    ASSERT_EQ(page->dayList->count(), 4);
    CameraStatisticsWidget* all = select(page, 0, 0);
    click(page, row(page, "2024-03-04"));
    ASSERT_EQ(all->morningOk->text(), "4");
    for (const char* day : {"2024-03-03", "2024-03-02"}) {
        click(page, row(page, day));
        EXPECT_EQ(all->morningOk->text(), "4") << day;
        // The store's view set has to stay with the labels; if it alone were cleared, the page
        // would show one day and the store hold another.
        EXPECT_EQ(gpResStatisticsParam->getCount(Morning, true, 8, 8), 4) << day;
    }
    // An archive removed after the list was made is not created again by opening it.
    click(page, 0);
    ASSERT_TRUE(QFile::remove("ResStatistics/2024-03-04.db"));
    // The list was not refreshed, so the entry is still there. SQLite creates a missing file when
    // it opens one for writing, which would turn this click into an empty archive. The 1 is the
    // live day picked before, distinct from the archive's 4.
    click(page, row(page, "2024-03-04"));
    EXPECT_EQ(all->morningOk->text(), "1");
    EXPECT_FALSE(QFileInfo::exists("ResStatistics/2024-03-04.db"));
}

TEST_F(StatisticsPageTest, ShowingThePageReturnsToTheLiveDay)
{
    archive("2024-03-04", 4);
    count(1, 9, true, 0, 0);
    StatisticsWidget* page = openPage();
    page->show();
    CameraStatisticsWidget* all = select(page, 0, 0);
    EXPECT_EQ(all->morningOk->text(), "1");
    click(page, 1);
    EXPECT_EQ(all->morningOk->text(), "4");
    page->returnButton->click();
    EXPECT_FALSE(page->isVisible());
    page->show();
    // Both the marked row and the numbers have to go back, or the list would name a day other than
    // the one shown.
    EXPECT_EQ(page->dayList->currentRow(), 0);
    EXPECT_EQ(all->morningOk->text(), "1");
    page->hide();
}
