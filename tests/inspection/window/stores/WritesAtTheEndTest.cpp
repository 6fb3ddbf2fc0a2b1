// What the store writer has not written when the program ends is not lost. The
// program runs from its built folder in a temporary program folder against the
// board simulator, while another program (a backup, a shell) holds one of its
// SQLite stores:
// - the statistics held through cycles and SIGTERM: the counts wait, are kept
//   beside the store at the stop, and the next start writes them, so the
//   statistics match the verdicts the cycle counters took;
// - an NG that stood when the program ended, the record held at the next start
//   and that start killed: the start after it still records how the alarm ended.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <memory>

#include "IOBoardSim.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/cycle/StandingAlarmMarker.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/ProgramRun.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/StoreHolder.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

constexpr int kWaitMs = 60000;

// Runs query on the SQLite file (a connection of its own) and hands each row to row.
void select(const QString& file, const QString& query, const std::function<void(const QSqlQuery&)>& row)
{
    const QString name = "writesAtTheEnd";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(query))
                while (q.next())
                    row(q);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Every result the statistics hold: the OK and NG counts of every camera and step.
int statisticsResults(const QString& file)
{
    int n = 0;
    select(file, "select name, value1, value2 from resstatistics", [&](const QSqlQuery& q) {
        const QString name = q.value(0).toString();   // C<camera>_D<step>, 8 a sum
        if (name.size() != 5 || name[1] == '8' || name[4] == '8')
            return;
        for (int v : ResStatisticsParam::parseHours(q.value(1).toString()) + ResStatisticsParam::parseHours(q.value(2).toString()))
            n += v;
    });
    return n;
}

// Every result the cycle counters hold (count.txt): the cycles of every camera.
int counterResults(const QString& file)
{
    QFile f(file);
    int values[CycleCounters::kValues] = {};
    if (f.open(QIODevice::ReadOnly))
        CycleCounters::parse(f.readAll(), values);
    int n = 0;
    for (int c = 0; c < kMaxCamera; ++c)
        n += values[2 * c];
    return n;
}

QStringList recordRemarks(const QString& file)
{
    QStringList remarks;
    select(file, "select remarks from RECORD", [&](const QSqlQuery& q) { remarks << q.value(0).toString(); });
    return remarks;
}

}  // namespace

TEST(WritesAtTheEnd, WhatWaitsForAHeldStoreIsWrittenAfterTheNextStart)
{
    ASSERT_TRUE(QFileInfo(TempProgramFolder::builtAppDir() + "/moldmonitor").isExecutable());
    LoadUiTextTable();
    const QString endedByRestart = gaLanStr[StandingAlarmMarker::kEndedByRestartRow][1].arg(1);

    struct Case
    {
        const char* what;
        const char* held;                                  // the store another program holds
        std::function<void(TempProgramFolder&)> lay;       // the folder before the first start
        bool holdFromTheStart;                             // else once the first start runs
        // The first start, running with the store held: what it does, and how it ends (its exit code).
        std::function<int(ProgramRun&, Machine&, const TempProgramFolder&)> first;
        int exitCode;
        // After the next start: what the stores must show (the failure message when they do not).
        std::function<QString(const TempProgramFolder&)> written;
    };
    const Case cases[] = {
        {"statistics held through three cycles and SIGTERM", "ResStatistics.db", [](TempProgramFolder&) {}, false,
         [](ProgramRun& p, Machine& machine, const TempProgramFolder&) {
             for (int i = 0; i < 3; ++i)
                 if (!machine.okCycle())
                     return -1;
             return p.terminate();
         },
         0,
         [](const TempProgramFolder& f) {
             const int verdicts = counterResults(f.file("count.txt"));
             const int counted = statisticsResults(f.file("ResStatistics.db"));
             return verdicts > 0 && counted == verdicts
                        ? QString()
                        : QString("the statistics hold %1 results, the counters %2").arg(counted).arg(verdicts);
         }},
        {"the record held while a start writes how a standing NG ended, and that start killed", "RECORD.db",
         [](TempProgramFolder& f) { f.writeFile(StandingAlarmMarker::kFile, StandingAlarmMarker::format(StandingAlarmMarker::bit(0, 0))); },
         true,
         [](ProgramRun& p, Machine&, const TempProgramFolder& f) {
             // the start has taken the marker
             if (!testsupport::waitUntil([&] { return !QFileInfo::exists(f.file(StandingAlarmMarker::kFile)); }, kWaitMs))
                 return -1;
             return p.kill();
         },
         ProgramRun::kKilled,
         [&](const TempProgramFolder& f) {
             const QStringList lines = recordRemarks(f.file("RECORD.db"));
             return lines.count(endedByRestart) == 1 ? QString()
                                                     : QString("\"%1\" %2 times in the record").arg(endedByRestart).arg(lines.count(endedByRestart));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IOBoardSim board;
        ASSERT_TRUE(board.open());
        board.start();
        TempProgramFolder folder;
        c.lay(folder);
        std::unique_ptr<StoreHolder> holder;
        const auto hold = [&] {
            holder = std::make_unique<StoreHolder>(folder.file(c.held), StoreHolder::Kind::Writer, 10 * kWaitMs);
            return holder->waitHeld();
        };
        if (c.holdFromTheStart)
            ASSERT_TRUE(hold());

        ProgramRun first;
        first.start(folder, board);
        ASSERT_TRUE(first.process.waitForStarted());
        Machine machine{board, first, folder};
        ASSERT_TRUE(machine.linked());
        if (!c.holdFromTheStart) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(folder.file(c.held)); }, kWaitMs));
            ASSERT_TRUE(hold());
        }
        EXPECT_EQ(c.first(first, machine, folder), c.exitCode);
        if (first.running())
            first.kill();
        holder.reset();   // the other program lets go

        // the next start writes what waited; its stop leaves nothing behind
        ProgramRun next;
        next.start(folder, board);
        ASSERT_TRUE(next.process.waitForStarted());
        Machine again{board, next, folder};
        ASSERT_TRUE(again.linked());
        QString why;
        testsupport::waitUntil([&] { return (why = c.written(folder)).isEmpty(); }, kWaitMs);
        EXPECT_EQ(why.toStdString(), "");
        EXPECT_EQ(next.terminate(), 0);
        EXPECT_EQ(c.written(folder).toStdString(), "");
        for (const char* store : {"ResStatistics.db", "RECORD.db", "count.txt"})
            EXPECT_FALSE(QFileInfo::exists(folder.file(QString(store) + ".unwritten"))) << store;
        board.stop();
    }
}
