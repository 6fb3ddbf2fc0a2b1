/*
 * Checks a temperature store that keeps readings in two places: a series in memory for the live
 * chart and rows in a live database file that is moved into an archive folder by day. insertData
 * feeds the memory, insertDataBase the file, and a restart loads the file's recent rows back into
 * memory. getData answers for the day chosen last through UpdateRecord, so the tests pick a day
 * before they read points. A fake clock decides what counts as today and as too old.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidgetItem>

#include "app/Globals.h"
#include "statistics/TemperatureChartData.h"
#include "tests/statistics/StatisticsTestSupport.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

using Points = QList<QPointF>;

// Gives each test a fresh store for three cameras with two steps, in its own program folder and on
// a clock that stands still until moved.
class TemperatureStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        numCamera = 3;
        gDNum = 2;
        // Camera count, step count and template are in place before the store is created, since it
        // sets itself up from them.
        ASSERT_TRUE(TemperatureChartData::createTemplate(TemperatureChartData::kTemplateFile));
        restart();
    }
    void TearDown() override
    {
        delete TemperatureChartData::instance;
        numCamera = 0;
        gDNum = 2;
    }
    // Acts like a program restart: points held in memory are gone and only what reached the live
    // file can come back. The old store goes before the new one is made, so that two do not work
    // on one file, and the pointer is renewed because the old one is dead.
    void restart()
    {
        delete TemperatureChartData::instance;
        TemperatureChartData::instance = new TemperatureChartData();
        store = TemperatureChartData::instance;
    }
    void show(const QString& day)
    {
        // The store reads the day from the item's text. The item belongs to no list and ends with
        // this call.
        QListWidgetItem item(day);
        store->UpdateRecord(&item);
    }
    void showToday() { show(store->todayDate); }
    qint64 now() const { return clock.now().toMSecsSinceEpoch(); }
    static QList<QVariantList> rows(const QString& file, int table, const QString& columns)
    {
        // Tables count from 1 and cameras from 0, so camera 0 is read from camera1.
        return selectRows(file, QString("select %1 from camera%2 order by rowid").arg(columns).arg(table));
    }
    static QStringList archives() { return QDir("TemperatureData").entryList({"*.db"}, QDir::Files, QDir::Name); }

    TempProgramFolder folder{false};
    FakeClock clock{at("2024-03-05 10:00:00")};
    TemperatureChartData* store = nullptr;
};

TEST_F(TemperatureStore, OneMeasurementIsOneRowAndEveryChannelComesBack)
{
    const qint64 t = now();
    // The arguments are camera, step, regions, times and temperatures; the last three belong
    // together by position.
    store->insertDataBase(0, 1, {0, 3}, QVector<qint64>{t, t + 5}, {36.571234, 40.5});

    const auto stored = rows(TemperatureChartData::kLiveFile, 1, "insertTime, D1Time, D1T0, D1T3, D1T1, D0Time, D0T0");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toLongLong(), t);
    // Both time columns take the first time of the measurement; the second region's t + 5 is not
    // kept, so after the restart its point lies at t too.
    EXPECT_EQ(stored[0][1].toLongLong(), t);
    EXPECT_DOUBLE_EQ(stored[0][2].toDouble(), 36.5712);  // six significant digits
    EXPECT_DOUBLE_EQ(stored[0][3].toDouble(), 40.5);
    // Channels that were not measured stay null, not 0, which would come back as a real
    // temperature.
    for (int i = 4; i < 7; ++i)
        EXPECT_TRUE(stored[0][i].isNull()) << i;

    restart();
    showToday();
    EXPECT_EQ(store->getData(0, "D1_T0"), (Points{{double(t), 36.5712}}));
    EXPECT_EQ(store->getData(0, "D1_T3"), (Points{{double(t), 40.5}}));
    EXPECT_TRUE(store->getData(0, "D1_T1").isEmpty());
}

TEST_F(TemperatureStore, RegionsWithoutColumnDoNotBreakTheRow)
{
    const qint64 t = now();
    // Region 12 has no column and is left out, and the second 0 does not replace the first. Values
    // stay with their own region even so: 0 keeps 20 and 9 gets 23.
    store->insertDataBase(1, 0, {0, 12, 0, 9}, QVector<qint64>{t, t, t, t}, {20.0, 21.0, 22.0, 23.0});
    const auto stored = rows(TemperatureChartData::kLiveFile, 2, "D0T0, D0T9");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], (QVariantList{20.0, 23.0}));

    // Nothing to store: no row, no failure.
    store->insertDataBase(1, 0, {}, QVector<qint64>{}, {});
    // In turn: no times, no temperatures, only regions without a column, a step that does not
    // exist and a camera that does not exist. The row count below stays at the one from above.
    store->insertDataBase(1, 0, {0}, QVector<qint64>{}, {20.0});
    store->insertDataBase(1, 0, {0}, QVector<qint64>{t}, {});
    store->insertDataBase(1, 0, {10, 11}, QVector<qint64>{t, t}, {1.0, 2.0});
    store->insertDataBase(1, 8, {0}, QVector<qint64>{t}, {1.0});
    store->insertDataBase(8, 0, {0}, QVector<qint64>{t}, {1.0});
    EXPECT_EQ(rows(TemperatureChartData::kLiveFile, 2, "*").size(), 1);

    // Times as the detection engine hands them over.
    store->insertDataBase(2, 1, {4}, QVector<long>{long(t)}, {25.0});
    // The time is about 1.7e12 milliseconds, so it comes back whole only where long has 64 bits.
    EXPECT_EQ(rows(TemperatureChartData::kLiveFile, 3, "insertTime, D1T4"), (QList<QVariantList>{{t, 25.0}}));
}

TEST_F(TemperatureStore, NullCellAddsNoPoint)
{
    const qint64 t = now();
    store->insertDataBase(0, 0, {0, 1}, QVector<qint64>{t, t}, {30.0, 31.0});
    store->insertDataBase(0, 0, {0}, QVector<qint64>{t + 1000}, {32.0});
    restart();
    showToday();
    EXPECT_EQ(store->getData(0, "D0_T0"), (Points{{double(t), 30.0}, {double(t + 1000), 32.0}}));
    // The second row has no value for region 1, so that series has one point while region 0 has
    // two.
    EXPECT_EQ(store->getData(0, "D0_T1"), (Points{{double(t), 31.0}}));
}

TEST_F(TemperatureStore, LivePointsAndEmptyLookups)
{
    // Before the page chose a day nothing is shown, and no lookup fails.
    EXPECT_TRUE(store->getData(0, "D0_T0").isEmpty());
    // A camera index below zero gives an empty list as well.
    EXPECT_TRUE(store->getData(-1, "D0_T0").isEmpty());
    store->UpdateRecord(nullptr);

    const QPointF p(now(), 55.5);
    // The points arrive before a day is chosen; they are kept all the same and appear once today
    // is shown.
    store->insertData(0, "D1_T2", p);
    store->insertData(5, "D0_T0", p);  // beyond the cameras in use at start
    store->insertData(8, "D0_T0", p);  // no such camera
    showToday();
    EXPECT_TRUE(store->isToday);
    EXPECT_EQ(store->getData(0, "D1_T2"), Points{p});
    EXPECT_EQ(store->getData(5, "D0_T0"), Points{p});
    EXPECT_TRUE(store->getData(0, "D1_T3").isEmpty());
    EXPECT_TRUE(store->getData(2, "D1_T2").isEmpty());
    EXPECT_TRUE(store->getData(8, "D0_T0").isEmpty());

    // Live points are memory only; the file gets rows from insertDataBase.
    EXPECT_TRUE(rows(TemperatureChartData::kLiveFile, 1, "*").isEmpty());
}

TEST_F(TemperatureStore, LiveHistoryKeepsTheLastDay)
{
    showToday();
    const qint64 t0 = now();
    store->insertData(0, "D0_T0", QPointF(t0, 1));
    clock.advanceMs(23LL * 3600 * 1000);
    store->insertData(0, "D0_T0", QPointF(now(), 2));
    EXPECT_EQ(store->getData(0, "D0_T0").size(), 2);
    // The first point is now 25 hours old and the second 2 hours. The next insert drops the first,
    // which leaves the values 2 and 3.
    clock.advanceMs(2LL * 3600 * 1000);
    store->insertData(0, "D0_T0", QPointF(now(), 3));
    const Points kept = store->getData(0, "D0_T0");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.first().y(), 2);

    // Rows older than a day are not loaded back into the live series either.
    store->insertDataBase(0, 0, {0}, QVector<qint64>{t0}, {1.0});
    // Of the two rows, the one at t0 is 25 hours old and stays out after the restart, though it is
    // still in the live file.
    store->insertDataBase(0, 0, {0}, QVector<qint64>{now()}, {3.0});
    restart();
    showToday();
    EXPECT_EQ(store->getData(0, "D0_T0"), (Points{{double(now()), 3.0}}));

    // The points share one time, so none is dropped for its age and the limit on their number is
    // checked alone. Camera 1 has no earlier points that could blur the count.
    for (int i = 0; i < TemperatureChartData::kMaxPoints + 10; ++i)
        store->insertData(1, "D0_T0", QPointF(now(), i));
    EXPECT_EQ(store->getData(1, "D0_T0").size(), TemperatureChartData::kMaxPoints);
}

TEST_F(TemperatureStore, DailyArchiveNeverReplacesAnArchiveOfTheSameDay)
{
    const qint64 t = now();
    store->insertDataBase(0, 0, {0}, QVector<qint64>{t}, {41.0});
    store->insertData(0, "D0_T0", QPointF(t, 41.0));
    // Half a minute past midnight: the day being archived is over, and the store has to take its
    // new current day from the clock.
    clock.set(at("2024-03-06 00:00:30"));
    store->moveDataBase("2024-03-05");
    EXPECT_EQ(archives(), QStringList{"2024-03-05.db"});
    EXPECT_EQ(store->todayDate, "2024-03-06");
    EXPECT_TRUE(rows(TemperatureChartData::kLiveFile, 1, "*").isEmpty());

    // The next insert goes into the fresh file; a second archive of the same day sits beside the first.
    store->insertDataBase(0, 0, {0}, QVector<qint64>{now()}, {42.0});
    // The archive name is taken, so the file gets the suffix _1; the values 41 and 42 below tell
    // the two files apart.
    store->moveDataBase("2024-03-05");
    EXPECT_EQ(archives(), (QStringList{"2024-03-05.db", "2024-03-05_1.db"}));
    EXPECT_EQ(rows("TemperatureData/2024-03-05.db", 1, "D0T0"), (QList<QVariantList>{{41.0}}));
    EXPECT_EQ(rows("TemperatureData/2024-03-05_1.db", 1, "D0T0"), (QList<QVariantList>{{42.0}}));

    // A day name from outside cannot leave the archive folder.
    store->moveDataBase("../../escape");
    // The folder part of the name is dropped and the last part kept. Followed literally from the
    // archive folder, the name would have led to ../escape.db, which is checked next.
    EXPECT_TRUE(QFileInfo::exists("TemperatureData/escape.db"));
    EXPECT_FALSE(QFileInfo::exists("../escape.db"));
}

TEST_F(TemperatureStore, ArchivedDayIsShownAndInsertsStayInTheLiveFile)
{
    const qint64 t = now();
    store->insertDataBase(2, 1, {1}, QVector<qint64>{t}, {60.0});
    store->moveDataBase("2024-03-04");
    // An archive named like the current day is not what the current day's entry shows.
    ASSERT_TRUE(QFile::copy("TemperatureData/2024-03-04.db", "TemperatureData/2024-03-05.db"));
    // This point is in memory only. The copied archive named like today holds 60, so 61 or 60
    // tells which source a view reads.
    store->insertData(2, "D1_T1", QPointF(t + 1, 61.0));

    show("2024-03-04");
    EXPECT_FALSE(store->isToday);
    // An archived day comes from its file alone; the live 61 is not mixed in.
    EXPECT_EQ(store->getData(2, "D1_T1"), (Points{{double(t), 60.0}}));

    // Written while an archive is shown, yet it must go to the live file and leave the archive at
    // its single row.
    store->insertDataBase(2, 1, {1}, QVector<qint64>{t + 2}, {62.0});
    EXPECT_EQ(rows(TemperatureChartData::kLiveFile, 3, "D1T1"), (QList<QVariantList>{{62.0}}));
    EXPECT_EQ(rows("TemperatureData/2024-03-04.db", 3, "D1T1"), (QList<QVariantList>{{60.0}}));

    show("2024-03-05");
    EXPECT_TRUE(store->isToday);
    // The 62 is missing here because insertDataBase writes to the file and adds nothing to the
    // series in memory.
    EXPECT_EQ(store->getData(2, "D1_T1"), (Points{{double(t + 1), 61.0}}));

    // Entries that name no archive file show nothing and create none.
    for (const char* day : {"2024-01-01", "../TemperatureData.db", ""}) {
        // A day without a file, a path that leaves the archive folder and an empty name. Points of
        // the day shown before must not stay on the chart.
        show(day);
        EXPECT_FALSE(store->isToday);
        EXPECT_TRUE(store->getData(2, "D1_T1").isEmpty()) << day;
    }
    EXPECT_EQ(archives(), (QStringList{"2024-03-04.db", "2024-03-05.db"}));
}

}  // namespace
