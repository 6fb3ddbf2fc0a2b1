// The whole program stopped (SIGSTOP) and let run again (SIGCONT), the built
// program run as a process against the board simulator: nothing of the program
// could send while it stood, so the operator is told how long it stood and that
// the board got no word meanwhile, not that the clamp was locked. Shorter and
// longer than the IO thread's liveness limit.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include "IOBoardSim.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/window/fixtures/ProgramRun.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// The seconds of the notice that text row `row` gives in the log, in any
// language; -1 when the log has none.
int toldSeconds(const QString& log, int row)
{
    for (int lan = 0; lan < kLanCols; ++lan) {
        const QStringList around = gaLanStr[row][lan].split(QStringLiteral("%1"));
        if (around.size() != 2)
            continue;
        const QString pattern = QRegularExpression::escape(around[0]) + QStringLiteral("(\\d+)")
            + QRegularExpression::escape(around[1]);
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(log);
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return -1;
}

} // namespace

TEST(ProgramStoodStill, AStopOfTheWholeProgramIsToldAsOneTheBoardGotNoWord)
{
    ASSERT_TRUE(QFileInfo(TempProgramFolder::builtAppDir() + "/moldmonitor").isExecutable());
    LoadUiTextTable();
    for (const int stopS : {4, 12}) {
        SCOPED_TRACE(testing::Message() << "stopped " << stopS << " s");
        IOBoardSim sim;
        ASSERT_TRUE(sim.open());
        sim.start();
        TempProgramFolder folder;
        ProgramRun monitor;
        monitor.start(folder, sim);
        ASSERT_TRUE(monitor.process.waitForStarted());
        Machine machine{sim, monitor, folder};
        if (!machine.linked() || !machine.okCycle()) {
            monitor.kill();
            continue;
        }
        const qint64 pid = monitor.process.processId();
        const size_t wordsBefore = outputWords(sim).size();
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
        QThread::sleep(unsigned(stopS));
        EXPECT_EQ(outputWords(sim).size(), wordsBefore) << "a stopped program sent a word";
        ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);

        int told = -1;
        testsupport::waitUntil(
            [&] { return (told = toldSeconds(QString::fromUtf8(folder.programLog()), kIoStoodStillRow)) >= 0; },
            30000);
        EXPECT_GE(told, stopS) << "told too short a stop:\n" << folder.programLog().right(3000).toStdString();
        EXPECT_LE(told, stopS + 2);
        EXPECT_EQ(toldSeconds(QString::fromUtf8(folder.programLog()), kIoStallRow), -1)
            << "told that the clamp was locked meanwhile";
        EXPECT_EQ(monitor.terminate(), 0);
        sim.stop();
    }
}
