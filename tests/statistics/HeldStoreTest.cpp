// The production statistics while someone else holds ResStatistics.db (a
// backup, a shell, an export): a result is counted at once, however long the
// file is held; the operator is told while the counts cannot be written, and
// once the file is free it holds exactly the results counted, each in its own
// production day.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSignalSpy>
#include <memory>
#include <ostream>

#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/stores/KeptFile.h"
#include "app/stores/StoreWriter.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/statistics/StatisticsTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/FaultKeysSeen.h"
#include "tests/support/files/StoreHolder.h"
#include "tests/support/files/TempProgramFolder.h"

using testsupport::waitUntil;

// Readable texts in the failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr int kWaitMs = 10000;

// The results a run counted, as the rows of the file must hold them.
class Verdicts
{
public:
    void add(ResStatisticsParam& store, int hour, bool ok, int camera, int step)
    {
        ASSERT_TRUE(store.Add(hour, ok, camera, step));
        counted(hour, ok, camera, step);
    }
    // A result counted by an earlier run.
    void counted(int hour, bool ok, int camera, int step)
    {
        QList<int>& hours = (ok ? ok_ : ng_)[name(camera, step)];
        while (hours.size() < 24)
            hours << 0;
        ++hours[hour];
    }
    // value1 and value2 of each row of two cameras and two steps with their sums.
    QMap<QString, QString> rows() const
    {
        QMap<QString, QString> all;
        for (int c : {0, 1, 8})
            for (int s : {0, 1, 8})
                all[name(c, s)] = ResStatisticsParam::formatHours(ok_.value(name(c, s))) + "|"
                                  + ResStatisticsParam::formatHours(ng_.value(name(c, s)));
        return all;
    }

private:
    static QString name(int camera, int step) { return QString("C%1_D%2").arg(camera).arg(step); }
    QMap<QString, QList<int>> ok_, ng_;
};

// The same rows as the file holds them now.
QMap<QString, QString> fileRows(const QString& file = ResStatisticsParam::kLiveFile)
{
    const QMap<QString, QString> names = Verdicts().rows();
    QMap<QString, QString> all;
    for (const QVariantList& row : selectRows(file, "select name, value1, value2 from resstatistics"))
        if (names.contains(row.value(0).toString()))
            all[row.value(0).toString()] = row.value(1).toString() + "|" + row.value(2).toString();
    return all;
}

class HeldStatisticsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadUiTextTable();
        numCamera = 2;
        gDNum = 2;
    }
    void TearDown() override
    {
        StoreWriter::shared().flush(kWaitMs);
        gpResStatisticsParam = nullptr;
        FaultNotice::setSink(nullptr);
        FaultNotice::reset();
        numCamera = 0;
        gDNum = 2;
    }
    // A program folder with the empty template, the store started in it as the window does.
    struct Run
    {
        explicit Run(FaultKeysSeen& sink, const char* now) : clock(at(now))
        {
            ResStatisticsParam::createTemplate(ResStatisticsParam::kTemplateFile);
            QDir().mkpath("ResStatistics");
            FaultNotice::reset();
            FaultNotice::setSink(&sink);
            store = std::make_unique<ResStatisticsParam>();
            gpResStatisticsParam = store.get();
            store->checkDate();
        }
        ~Run()
        {
            StoreWriter::shared().flush(kWaitMs);
            gpResStatisticsParam = nullptr;
            store.reset();
        }
        TempProgramFolder folder{false};
        FakeClock clock;
        std::unique_ptr<ResStatisticsParam> store;
    };
};

// A writer's transaction or a reader's held for 1.5 s, and a writer's for 30 s,
// while six moulds are judged: every result is counted while the file is held
// (the call returns with the lock still taken and the file unchanged), and then
// the file holds every result counted. A hold of a moment is told nothing (the
// counts go in at a retry); a lasting one is told once, as a file in use (not as
// a failing disk), and the notice goes after it.
TEST_F(HeldStatisticsStore, CountingNeverWaitsAndTheFileMatchesOnceFree)
{
    const QString inUse = ResStatisticsParam::kInUseFaultKey, failing = ResStatisticsParam::kFaultKey;
    struct Hold
    {
        StoreHolder::Kind kind;
        int ms;
        bool told;
    } holds[] = {{StoreHolder::Kind::Writer, 1500, false},
                 {StoreHolder::Kind::Reader, 1500, false},
                 {StoreHolder::Kind::Writer, 30000, true}};
    for (const Hold& h : holds) {
        SCOPED_TRACE(testing::Message() << StoreHolder::name(h.kind) << " holding the file " << h.ms << " ms");
        FaultKeysSeen sink;
        Run run(sink, "2024-03-05 10:00:00");
        // how long the file stays held is the holder's real time
        Clock::setFakeMonotonic(false);
        Verdicts verdicts;
        verdicts.add(*run.store, 9, true, 0, 0);
        verdicts.add(*run.store, 10, false, 1, 1);
        ASSERT_TRUE(StoreWriter::shared().flush(kWaitMs));
        const QMap<QString, QString> before = fileRows();
        ASSERT_EQ(before, verdicts.rows());
        EXPECT_TRUE(sink.raised().isEmpty());

        StoreHolder holder(ResStatisticsParam::kLiveFile, h.kind, h.ms);
        ASSERT_TRUE(holder.waitHeld());
        for (int mould = 0; mould < 6; ++mould) {
            verdicts.add(*run.store, 10, mould % 3 != 2, mould % 2, mould / 3);
            EXPECT_TRUE(holder.held()) << "the count of mould " << mould << " waited for the held file";
        }
        EXPECT_EQ(fileRows(), before) << "written through the hold";
        run.store->setFindCount();
        EXPECT_EQ(run.store->getCount(Total, true, 8, 8), 5) << "the page's counts";
        EXPECT_EQ(run.store->getCount(Total, false, 8, 8), 3);

        if (h.told) {
            EXPECT_TRUE(waitUntil([&] { return sink.raised().count(inUse) == 1; }, kWaitMs))
                << "the operator was not told";
            EXPECT_TRUE(holder.held()) << "told only once the hold was over";
            EXPECT_EQ(FaultNotice::standingTexts(),
                      QStringList{gaLanStr[ResStatisticsParam::kInUseRow][gLan]});
            EXPECT_EQ(sink.cleared().count(inUse), 0);
            holder.release();
        }
        ASSERT_TRUE(waitUntil([&] { return holder.released(); }, h.ms + kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return fileRows() == verdicts.rows(); }, kWaitMs))
            << "the file does not match the results counted";
        if (h.told)
            EXPECT_TRUE(waitUntil([&] { return sink.cleared().count(inUse) == 1; }, kWaitMs)) << "the notice stayed";
        EXPECT_EQ(sink.raised().count(inUse), h.told ? 1 : 0) << sink.raised().join(" / ").toStdString();
        EXPECT_EQ(sink.raised().count(failing), 0) << "a file in use told as a failing disk";
        EXPECT_TRUE(FaultNotice::standingTexts().isEmpty());
    }
}

// The day rolls over while the closing day's last count waits for the held
// file: that count goes into the closing day's archive, the new day's into the
// new live file, and the start time names the new day only once its archive is
// made.
TEST_F(HeldStatisticsStore, DayRollsOverBehindAWaitingCount)
{
    FaultKeysSeen sink;
    Run run(sink, "2024-03-05 07:58:00");
    ASSERT_EQ(run.store->resDate, "2024-03-04");
    const QByteArray closingStart = QByteArray::number(at("2024-03-04 08:00:00").toSecsSinceEpoch());
    QSignalSpy changed(run.store.get(), &ResStatisticsParam::dayChanged);
    QSignalSpy archived(run.store.get(), &ResStatisticsParam::dayArchived);
    Verdicts closing, opening;
    closing.add(*run.store, 7, true, 0, 0);
    ASSERT_TRUE(StoreWriter::shared().flush(kWaitMs));

    StoreHolder holder(ResStatisticsParam::kLiveFile, StoreHolder::Kind::Writer, 1500);
    ASSERT_TRUE(holder.waitHeld());
    closing.add(*run.store, 7, false, 1, 1);
    run.clock.set(at("2024-03-05 08:00:30"));
    opening.add(*run.store, 8, true, 0, 1);
    EXPECT_TRUE(holder.held()) << "the counts waited for the held file";
    EXPECT_EQ(run.store->resDate, "2024-03-05");
    EXPECT_EQ(changed.count(), 1);
    run.store->setFindCount();
    EXPECT_EQ(run.store->getCount(Total, true, 8, 8), 1) << "the new day counts its own result only";
    EXPECT_EQ(run.store->getCount(Total, false, 8, 8), 0);
    EXPECT_TRUE(QDir("ResStatistics").entryList({"*.db"}).isEmpty()) << "archived before its last count";
    EXPECT_EQ(run.folder.readFile(ResStatisticsParam::kTimeFile), closingStart);

    ASSERT_TRUE(waitUntil([&] { return holder.released(); }, kWaitMs));
    ASSERT_TRUE(StoreWriter::shared().flush(kWaitMs));
    EXPECT_EQ(QDir("ResStatistics").entryList({"*.db"}), QStringList{"2024-03-04.db"});
    EXPECT_EQ(fileRows("ResStatistics/2024-03-04.db"), closing.rows());
    EXPECT_EQ(fileRows(), opening.rows());
    EXPECT_EQ(run.folder.readFile(ResStatisticsParam::kTimeFile),
              QByteArray::number(at("2024-03-05 08:00:00").toSecsSinceEpoch()));
    EXPECT_TRUE(waitUntil([&] { return archived.count() == 1; }, kWaitMs)) << "the page is not told of the archive";
}

// The last end of the program kept the day's counts beside the file (it was
// held then), and the file is held still at the next start: the start reads the
// day from the kept counts, not from the file, so its own counts add to them
// and the file holds both once it frees (a day read from the file would be
// written over the kept one with the first count).
TEST_F(HeldStatisticsStore, AStartWhileTheKeptCountsWaitCountsOnFromThem)
{
    TempProgramFolder folder{false};
    FakeClock clock(at("2024-03-05 10:00:00"));
    Clock::setFakeMonotonic(false);
    FaultKeysSeen sink;
    FaultNotice::reset();
    FaultNotice::setSink(&sink);
    ASSERT_TRUE(ResStatisticsParam::createTemplate(ResStatisticsParam::kTemplateFile));
    ASSERT_TRUE(QFile::copy(ResStatisticsParam::kTemplateFile, ResStatisticsParam::kLiveFile));
    QDir().mkpath("ResStatistics");
    const QString store = StoreWriter::storeOf(ResStatisticsParam::kLiveFile);

    // what the last end kept: three results of today
    Verdicts verdicts;
    verdicts.counted(9, true, 0, 0);
    verdicts.counted(10, false, 1, 1);
    verdicts.counted(10, true, 1, 0);
    QJsonArray rows;
    const QMap<QString, QString> kept = verdicts.rows();
    for (auto row = kept.begin(); row != kept.end(); ++row)
        rows.append(QJsonArray{row.key(), row->section('|', 0, 0), row->section('|', 1, 1)});
    KeptFile::Writer keptFile(StoreWriter::keptFile(store), KeptFile::newId(), store);
    ASSERT_TRUE(keptFile.add("statistics-counts", QJsonObject{{"rows", rows}}));
    ASSERT_TRUE(keptFile.commit());

    StoreHolder holder(ResStatisticsParam::kLiveFile, StoreHolder::Kind::Writer, 30000);
    ASSERT_TRUE(holder.waitHeld());
    auto statistics = std::make_unique<ResStatisticsParam>();
    gpResStatisticsParam = statistics.get();
    statistics->checkDate();
    verdicts.add(*statistics, 11, true, 0, 1);
    statistics->setFindCount();
    EXPECT_EQ(statistics->getCount(Total, true, 8, 8), 3) << "the page's counts";
    EXPECT_EQ(statistics->getCount(Total, false, 8, 8), 1);
    EXPECT_TRUE(holder.held());

    holder.release();
    ASSERT_TRUE(waitUntil([&] { return holder.released(); }, kWaitMs));
    ASSERT_TRUE(StoreWriter::shared().flush(kWaitMs));
    EXPECT_EQ(fileRows(), verdicts.rows()) << "the file does not hold the kept results and the new one";
    EXPECT_FALSE(QFileInfo::exists(StoreWriter::keptFile(store)));
    gpResStatisticsParam = nullptr;
}

}  // namespace
