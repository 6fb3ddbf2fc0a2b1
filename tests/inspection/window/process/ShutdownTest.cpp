// The program stops in order on SIGTERM. It runs from its built folder in a
// temporary program folder on the simulated camera, with the board simulator as
// the moulding machine; once cycles run, SIGTERM ends it with exit code 0, its
// stores pass their integrity check and the log holds no crash report.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <iostream>

#include "IOBoardSim.h"
#include "app/stores/StoreCheck.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

TEST(OrderlyStop, SigtermEndsTheRunningProgramWithZeroAndClosedStores)
{
    const QString program = TempProgramFolder::builtAppDir() + "/moldmonitor";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    IOBoardSim sim;
    ASSERT_TRUE(sim.open());
    std::atomic<int> words{0};
    sim.setOutputListener([&](const IOBoardSim::Command&) { ++words; });
    sim.start();
    TempProgramFolder folder;

    QProcess monitor;
    monitor.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("MOLDMONITOR_SERIAL_DEVICE", QString::fromStdString(sim.path()));
    env.remove("MOLDMONITOR_PANEL");
    monitor.setProcessEnvironment(env);
    monitor.setProcessChannelMode(QProcess::ForwardedChannels);
    monitor.start(program, QStringList());
    ASSERT_TRUE(monitor.waitForStarted());

    // the moulding machine: the mould opens and closes every 400 ms
    QTimer mould;
    bool open = false;
    QObject::connect(&mould, &QTimer::timeout, [&] { sim.setInput(0, open = !open); });
    mould.start(400);
    // cycles run: the board was sent the locks and their release several times
    ASSERT_TRUE(testsupport::waitUntil([&] { return words >= 6; }, 60000)) << "output words sent: " << words;

    QElapsedTimer stop;
    stop.start();
    monitor.terminate();   // SIGTERM
    ASSERT_TRUE(testsupport::waitUntil([&] { return monitor.state() == QProcess::NotRunning; }, 30000));
    const qint64 ms = stop.elapsed();
    mould.stop();
    sim.stop();
    std::cout << "[ figures  ] SIGTERM to exit: " << ms << " ms (target under 2000 ms)" << std::endl;
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode(), 0);

    struct Store
    {
        const char* file;
        const char* table;
    };
    for (const Store s : {Store{"PARAM.db", "sysparam"}, Store{"SN.db", "sysparam"}, Store{"RECORD.db", "RECORD"},
                          Store{"ResStatistics.db", "resstatistics"}}) {
        EXPECT_TRUE(StoreCheck::intact(folder.file(s.file), s.table)) << s.file;
        EXPECT_FALSE(QFileInfo::exists(folder.file(QString(s.file) + "-journal")) &&
                     QFileInfo(folder.file(QString(s.file) + "-journal")).size() > 0)
            << s.file << " left a live journal";
    }

    const QByteArray log = folder.programLog();
    EXPECT_TRUE(log.contains("stopping in order")) << "the stop is logged";
    EXPECT_FALSE(log.contains("received by PID")) << "no crash report";
    EXPECT_FALSE(log.contains("*** Aborted at")) << "no crash report";
}
