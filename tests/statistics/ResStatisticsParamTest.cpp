/*
 * Exercises the production statistics against real files in a temporary folder, with a fake clock
 * deciding the time. A test starts a store, counts results through Add, then checks the figures in
 * memory (getRes, getCount) and the rows on disk. The day changes only when the store looks at the
 * clock, in checkDate or Add, so tests move the clock first and count afterwards. Writes are
 * queued, so files are read through helpers that first flush the shared writer. Closed days are
 * looked for as dated files in ResStatistics.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QSqlRecord>
#include <memory>

#include "app/Globals.h"
#include "app/stores/StoreWriter.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/StatisticsPageLink.h"
#include "tests/statistics/StatisticsTestSupport.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// Builds a full day of 24 counts, zero except for the hours given: hours({{9, 2}}) has 2 at index
// 9. Each hour must be within 0..23, as the list is indexed unchecked.
QList<int> hours(std::initializer_list<std::pair<int, int>> set)
{
    QList<int> h;
    for (int i = 0; i < 24; ++i)
        h << 0;
    for (auto [hour, value] : set)
        h[hour] = value;
    return h;
}

// Unix seconds cut to 32 bits, the width resTime is compared in.
quint32 secs(const char* text) { return quint32(at(text).toSecsSinceEpoch()); }

class StatisticsStore : public ::testing::Test
{
protected:
    // Two cameras and two steps are in use, so rows such as C0_D0 and C1_D1 count while C2_D0 and
    // C0_D2 lie outside. The template must exist before a test calls start(), and a failed
    // assertion here ends the test before its body runs.
    void SetUp() override
    {
        numCamera = 2;
        gDNum = 2;
        ASSERT_TRUE(ResStatisticsParam::createTemplate(ResStatisticsParam::kTemplateFile));
        QDir().mkpath("ResStatistics");
    }
    void TearDown() override
    {
        // The global pointer is cleared before the store it points to is destroyed, so it never
        // dangles.
        gpResStatisticsParam = nullptr;
        store.reset();
        numCamera = 0;
        gDNum = 2;
    }
    // What the main window does at start-up.
    void start()
    {
        gpResStatisticsParam = nullptr;
        // The old store has to go first: the assignment below alone would construct the new one
        // while the old still lived.
        store.reset();
        store = std::make_unique<ResStatisticsParam>();
        gpResStatisticsParam = store.get();
        // Linked before checkDate, so a day closed during the start already finds the link in
        // place.
        FollowStatisticsStore(store.get());
        store->checkDate();
    }
    // The files as they are once the writes queued so far are done.
    static void written() { ASSERT_TRUE(StoreWriter::shared().flush(10000)); }
    // value1 (OK) and value2 (NG) of one row.
    static QVariantList row(const QString& file, const QString& name)
    {
        written();
        // The name goes into the SQL text unescaped, so pass plain row names only. A missing row
        // gives an empty list, which fails a comparison instead of crashing.
        const auto rows = selectRows(file, "select value1, value2 from resstatistics where name='" + name + "'");
        return rows.isEmpty() ? QVariantList() : rows.first();
    }
    // Flushes first, since a day's archive appears only once the queued writes are done. Sorted by
    // name, so tests can compare whole lists.
    static QStringList archives()
    {
        written();
        return QDir("ResStatistics").entryList({"*.db"}, QDir::Files, QDir::Name);
    }

    // Members are destroyed in reverse order, so the store and the clock are gone before the
    // folder is.
    TempProgramFolder folder{false};
    FakeClock clock{at("2024-03-05 10:00:00")};
    std::unique_ptr<ResStatisticsParam> store;
};

TEST(StatisticsHours, StoredTextReadsUpTo24CountsAndWritesThemBack)
{
    const QString zeros = ResStatisticsParam::formatHours(QList<int>());
    EXPECT_EQ(zeros.size(), 48);
    EXPECT_EQ(zeros, QString("0 ").repeated(24));

    // Text splits at any run of blanks, tabs or newlines, and missing hours read as 0. A word that
    // is no plain integer still takes its hour: "x 7 1e3" gives 0, 7, 0. The last case has 26
    // numbers; the first 24 are kept, so 8 lands at hour 23 while 7 and 6 are dropped.
    struct Case { QString text; QList<int> expected; } cases[] = {
        {"", hours({})},
        {"1 2", hours({{0, 1}, {1, 2}})},
        {"  3\t4\n5 ", hours({{0, 3}, {1, 4}, {2, 5}})},
        {"x 7 1e3", hours({{1, 7}})},
        {QString("9 ").repeated(23) + "8 7 6", [] { auto h = hours({{23, 8}}); for (int i = 0; i < 23; ++i) h[i] = 9; return h; }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResStatisticsParam::parseHours(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(ResStatisticsParam::parseHours(ResStatisticsParam::formatHours(c.expected)), c.expected);
    }
}

TEST_F(StatisticsStore, ProductionDayStartsAt0800)
{
    struct Case { const char* now; const char* date; } cases[] = {
        {"2024-03-05 10:00:00", "2024-03-05"},
        {"2024-03-05 08:00:00", "2024-03-05"},
        {"2024-03-05 07:59:59", "2024-03-04"},
        {"2024-03-05 00:00:00", "2024-03-04"},
        {"2024-03-01 03:00:00", "2024-02-29"},
    };
    for (const Case& c : cases) {
        // With no stored start time, the store takes its day from the clock. A file left by the
        // previous case would make the start close that day and create an archive.
        QFile::remove(ResStatisticsParam::kTimeFile);
        clock.set(at(c.now));
        start();
        const quint32 expected = quint32(QDateTime(QDate::fromString(c.date, "yyyy-MM-dd"), QTime(8, 0)).toSecsSinceEpoch());
        EXPECT_EQ(store->resDate, c.date) << c.now;
        EXPECT_EQ(store->resTime, expected) << c.now;
        EXPECT_EQ(folder.readFile(ResStatisticsParam::kTimeFile), QByteArray::number(expected)) << c.now;
    }
    EXPECT_TRUE(archives().isEmpty());
}

TEST_F(StatisticsStore, CountsLandInHourShiftAndSums)
{
    // The clock stays at 10:00 throughout; the hour passed to Add picks the slot, so all hours can
    // be filled within one production day.
    start();
    // camera 0 step 0: OK at 9, 9, 21; NG at 3. camera 1 step 1: NG at 8, OK at 19. camera 0 step 1: OK at 7.
    for (auto [hour, ok, camera, step] : {std::tuple{9, true, 0, 0}, {9, true, 0, 0}, {21, true, 0, 0}, {3, false, 0, 0},
                                          {8, false, 1, 1}, {19, true, 1, 1}, {7, true, 0, 1}})
        ASSERT_TRUE(store->Add(hour, ok, camera, step));

    // The page's view set follows every count on the live day.
    EXPECT_EQ(store->getRes(Morning, true, 0, 0), hours({{9, 2}}).mid(8, 12));
    // The night list runs from 20:00 to 07:00, so hour 21 is index 1 and hour 3 is index 7 (20,
    // 21, 22, 23, 0, 1, 2, 3).
    EXPECT_EQ(store->getRes(Night, true, 0, 0), (QList<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(store->getRes(Night, false, 0, 0), (QList<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(store->getRes(Total, true, 0, 0), hours({{9, 2}, {21, 1}}));
    EXPECT_TRUE(store->getRes(ShiftType(3), true, 0, 0).isEmpty());

    // Camera 8 or step 8 asks for the sum over all in use. Camera 0 over its steps has OK at 9, 9,
    // 21 and 7, hence 4. A shift outside the three known ones counts 0.
    struct Sum { ShiftType shift; bool ok; int camera, step, expected; } sums[] = {
        {Morning, true, 0, 0, 2}, {Night, true, 0, 0, 1}, {Night, false, 0, 0, 1}, {Total, true, 0, 0, 3},
        {Night, true, 0, 1, 1},                                     // 07:00 belongs to the night shift
        {Morning, false, 1, 1, 1}, {Morning, true, 1, 1, 1},        // 08:00 and 19:00 to the morning
        {Total, true, 0, 8, 4}, {Total, false, 0, 8, 1},            // camera 0 over its steps
        {Total, true, 8, 1, 2}, {Total, false, 8, 1, 1},            // step 1 over the cameras
        {Morning, true, 8, 8, 3}, {Night, true, 8, 8, 2}, {Total, false, 8, 8, 2},
        {Total, true, 1, 0, 0}, {ShiftType(3), true, 0, 0, 0},
    };
    for (const Sum& s : sums)
        EXPECT_EQ(store->getCount(s.shift, s.ok, s.camera, s.step), s.expected)
            << s.shift << s.ok << " camera " << s.camera << " step " << s.step;
    EXPECT_EQ(store->getRes(Total, true, 8, 8), hours({{7, 1}, {9, 2}, {19, 1}, {21, 1}}));
}

TEST_F(StatisticsStore, RestartKeepsCountsAndViewStartsEmpty)
{
    start();
    store->Add(10, true, 1, 0);
    store->Add(10, false, 1, 0);
    start();
    // After a restart the view stays at zero until setFindCount loads the live day, although the
    // counts themselves were kept.
    EXPECT_EQ(store->getCount(Total, true, 1, 0), 0);
    EXPECT_EQ(store->getCount(Total, false, 8, 8), 0);
    store->setFindCount();
    EXPECT_EQ(store->getCount(Total, true, 1, 0), 1);
    EXPECT_EQ(store->getCount(Total, false, 8, 8), 1);
    EXPECT_TRUE(archives().isEmpty());
}

TEST_F(StatisticsStore, OneResultIsOneTransactionWritingTheRowsInUse)
{
    const QString live = ResStatisticsParam::kLiveFile;
    ASSERT_TRUE(QFile::copy(ResStatisticsParam::kTemplateFile, live));
    ASSERT_TRUE(execOn(live, "update resstatistics set value1='', value2=''"));  // empty text reads as zeros
    ASSERT_TRUE(execOn(live, "update resstatistics set value1='junk' where name='C2_D0'"));  // camera not in use
    ASSERT_TRUE(execOn(live, "update resstatistics set value1='junk' where name='C0_D2'"));  // step not in use
    ASSERT_TRUE(execOn(live, "update resstatistics set value1='1 2' where name='C0_D1'"));   // short text
    start();

    // SQLite's file change counter (header bytes 24..27) goes up once per write transaction.
    auto changeCounter = [&] {
        // Flushing first keeps the start's own writes out of the difference measured around Add.
        written();
        return qFromBigEndian<quint32>(folder.readFile(live).constData() + 24);
    };
    const quint32 before = changeCounter();
    ASSERT_TRUE(store->Add(7, false, 1, 0));
    EXPECT_EQ(changeCounter(), before + 1);

    const QString zeros = QString("0 ").repeated(24);
    // Hour 7 is the eighth number: seven zeros, the 1, then 16 zeros. Rows in use are rewritten in
    // full, so the short "1 2" is padded to 24 counts. The sum row C1_D8 holds zeros even though
    // camera 1 has a result, and the junk rows outside the use stay untouched.
    EXPECT_EQ(row(live, "C1_D0"), (QVariantList{zeros, "0 0 0 0 0 0 0 1 " + QString("0 ").repeated(16)}));
    EXPECT_EQ(row(live, "C0_D1"), (QVariantList{"1 2 " + QString("0 ").repeated(22), zeros}));
    EXPECT_EQ(row(live, "C1_D8"), (QVariantList{zeros, zeros}));
    EXPECT_EQ(row(live, "C2_D0").value(0), "junk");
    EXPECT_EQ(row(live, "C0_D2").value(0), "junk");
    EXPECT_EQ(selectRows(live, "select count(*) from resstatistics").value(0).value(0).toInt(), 81);
}

TEST_F(StatisticsStore, DayRollsOverAt0800NotAtMidnight)
{
    clock.set(at("2024-03-04 23:59:00"));
    start();
    store->Add(23, true, 0, 0);
    clock.set(at("2024-03-05 00:00:00"));
    store->Add(0, true, 0, 0);
    clock.set(at("2024-03-05 07:59:59"));
    store->Add(7, false, 0, 0);
    EXPECT_TRUE(archives().isEmpty());
    // 23:00 is index 3 and midnight index 4 of the same night, so the date change does not split
    // the shift.
    EXPECT_EQ(store->getRes(Night, true, 0, 0), (QList<int>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(store->resDate, "2024-03-04");

    clock.set(at("2024-03-05 08:00:00"));
    store->Add(8, true, 0, 0);
    EXPECT_EQ(archives(), QStringList{"2024-03-04.db"});
    EXPECT_EQ(store->resDate, "2024-03-05");
    EXPECT_EQ(store->resTime, secs("2024-03-05 08:00:00"));
    written();
    EXPECT_EQ(folder.readFile(ResStatisticsParam::kTimeFile), QByteArray::number(secs("2024-03-05 08:00:00")));

    // The closing day is in the archive, the new day holds only the 08:00 count.
    const QString archive = "ResStatistics/2024-03-04.db";
    EXPECT_EQ(row(archive, "C0_D0"), (QVariantList{ResStatisticsParam::formatHours(hours({{0, 1}, {23, 1}})),
                                                   ResStatisticsParam::formatHours(hours({{7, 1}}))}));
    EXPECT_EQ(row(ResStatisticsParam::kLiveFile, "C0_D0"),
              (QVariantList{ResStatisticsParam::formatHours(hours({{8, 1}})), QString("0 ").repeated(24)}));
    EXPECT_EQ(store->getCount(Total, true, 8, 8), 1);

    // The page reads the archived day through a query on its own connection.
    {
        // The inner scope destroys the database handle and the query before removeDatabase, which
        // Qt requires for a connection no longer in use. The counts checked afterwards show that
        // the view keeps its own figures once the connection is closed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dbListRes");
        db.setDatabaseName(QDir("ResStatistics").absoluteFilePath("2024-03-04.db"));
        ASSERT_TRUE(db.open());
        store->setFindCount(QSqlQuery(db));
        db.close();
    }
    QSqlDatabase::removeDatabase("dbListRes");
    EXPECT_EQ(store->getCount(Night, true, 8, 8), 2);
    EXPECT_EQ(store->getCount(Night, false, 0, 8), 1);
    EXPECT_EQ(store->getCount(Morning, true, 8, 8), 0);
}

TEST_F(StatisticsStore, ClockSetBackRollsOverAndKeepsEveryArchive)
{
    clock.set(at("2024-03-04 10:00:00"));
    start();
    store->Add(10, true, 0, 0);
    clock.set(at("2024-03-05 09:00:00"));
    store->Add(9, true, 0, 1);  // closes 2024-03-04
    clock.set(at("2024-03-05 07:00:00"));
    store->Add(7, true, 1, 0);  // before the day's start: closes 2024-03-05, the clock says 2024-03-04 again
    EXPECT_EQ(store->resDate, "2024-03-04");
    EXPECT_EQ(store->resTime, secs("2024-03-04 08:00:00"));
    clock.set(at("2024-03-05 08:30:00"));
    store->Add(8, true, 1, 1);  // closes the second 2024-03-04

    // The day 2024-03-04 is closed twice. Its name is taken the second time, so the archive gets
    // the suffix _1 and the first one keeps its 10:00 count.
    EXPECT_EQ(archives(), (QStringList{"2024-03-04.db", "2024-03-04_1.db", "2024-03-05.db"}));
    const QString oneOk = ResStatisticsParam::formatHours(hours({{10, 1}}));
    EXPECT_EQ(row("ResStatistics/2024-03-04.db", "C0_D0").value(0), oneOk);
    EXPECT_EQ(row("ResStatistics/2024-03-05.db", "C0_D1").value(0), ResStatisticsParam::formatHours(hours({{9, 1}})));
    EXPECT_EQ(row("ResStatistics/2024-03-04_1.db", "C1_D0").value(0), ResStatisticsParam::formatHours(hours({{7, 1}})));
    EXPECT_EQ(store->getCount(Total, true, 8, 8), 1);
}

TEST_F(StatisticsStore, StartAfterTwoDaysOffArchivesOnceUntil0800)
{
    clock.set(at("2024-03-02 10:00:00"));
    start();
    store->Add(10, false, 1, 1);
    store.reset();

    clock.set(at("2024-03-05 03:00:00"));
    start();
    // One archive, named by the day of its counts; the idle 2024-03-03 gets none. At 03:00 the
    // production day is still 2024-03-04, so the count at 07:59 closes nothing.
    EXPECT_EQ(archives(), QStringList{"2024-03-02.db"});
    EXPECT_EQ(row("ResStatistics/2024-03-02.db", "C1_D1").value(1), ResStatisticsParam::formatHours(hours({{10, 1}})));
    EXPECT_EQ(store->resDate, "2024-03-04");
    EXPECT_EQ(store->resTime, secs("2024-03-04 08:00:00"));

    clock.set(at("2024-03-05 07:59:00"));
    store->Add(7, true, 0, 0);
    EXPECT_EQ(archives(), QStringList{"2024-03-02.db"});
    EXPECT_EQ(store->getCount(Total, true, 8, 8), 1);
}

TEST_F(StatisticsStore, UnreadableStartTimeRollsOverAtOnce)
{
    start();
    store->Add(10, true, 0, 0);
    store.reset();
    folder.writeFile(ResStatisticsParam::kTimeFile, "garbage");
    start();
    // The counts go to the archive named by the date of time 0.
    EXPECT_EQ(archives(), QStringList{QDateTime::fromSecsSinceEpoch(0).date().toString("yyyy-MM-dd") + ".db"});
    EXPECT_EQ(store->resDate, "2024-03-05");
    store->setFindCount();
    EXPECT_EQ(store->getCount(Total, true, 8, 8), 0);
}

TEST_F(StatisticsStore, MissingTemplateStillGivesAWorkingDay)
{
    // Both the first live file and the one after the rollover have to be made without the
    // template.
    QFile::remove(ResStatisticsParam::kTemplateFile);
    start();
    store->Add(10, true, 0, 0);
    clock.set(at("2024-03-06 08:00:00"));
    store->Add(8, true, 0, 0);
    EXPECT_EQ(archives(), QStringList{"2024-03-05.db"});
    EXPECT_EQ(row(ResStatisticsParam::kLiveFile, "C0_D0").value(0), ResStatisticsParam::formatHours(hours({{8, 1}})));
}

TEST_F(StatisticsStore, DatabaseThatDoesNotOpenRestartsTheMonitor)
{
    // SQLite cannot open a directory as a database, so this forces the failure in the constructor.
    ASSERT_TRUE(QDir().mkpath(ResStatisticsParam::kLiveFile));  // a folder where the file belongs
    EXPECT_THROW(store = std::make_unique<ResStatisticsParam>(), SandboxRestart);
    EXPECT_TRUE(folder.gateLog().join('\n').contains("reboot"));
    // A constructor that throws leaves no object whose destructor could clean up, so the named
    // connection is removed here and does not carry over into later tests.
    QSqlDatabase::removeDatabase(ResStatisticsParam::kConnection);
}

}  // namespace
