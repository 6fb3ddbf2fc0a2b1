// SIGTERM while the program is still starting: at each box of the start-up (a
// damaged store's repair message, the camera-count question) the program ends in
// order with exit code 0, requests no restart, closes its stores once and answers
// no later signal by running on.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/Globals.h"
#include "app/stores/StoreCheck.h"
#include "app/lang/UiTextTable.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// The first line of a text row in each language, as the log may hold it.
QList<QByteArray> rowMarkers(int row)
{
    QList<QByteArray> markers;
    // Each cell is cut at a real line break and then at a backslash followed by n, since a row may
    // hold either: "Stop\nCheck" gives "Stop" both ways. The test doesn't fix the program's
    // language, so it looks for all four. An empty cell gives an empty marker, which boxUp has to
    // skip.
    for (int lan = 0; lan < 4; ++lan)
        markers << gaLanStr[row][lan].split('\n').first().split("\\n").first().trimmed().toUtf8();
    return markers;
}

// Rewrites the eight serialNB rows of the store in `file`: the first `count` get a serial number,
// the rest "0". With count 3, serialNB0 to serialNB2 hold DA0000900 to DA0000902 and serialNB3 to
// serialNB7 hold "0".
void setSerialSlots(const QString& file, int count)
{
    {
        // The handle and the query live in this inner block so that both are gone before
        // removeDatabase, which warns of a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "snslots");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("delete from sysparam where name like 'serialNB%'"));
        for (int i = 0; i < 8; ++i) {
            q.prepare("insert into sysparam values(?, ?)");
            q.addBindValue(QString("serialNB%1").arg(i));
            q.addBindValue(i < count ? QString("DA000090%1").arg(i) : QString("0"));
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("snslots");
}

}  // namespace

TEST(StartupStop, SigtermAtEachStartupBoxEndsInOrderWithoutARestart)
{
    const QString program = TempProgramFolder::builtAppDir() + "/moldmonitor";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // Must come before the cases are built, as rowMarkers reads the loaded table.
    LoadUiTextTable();
    struct Case
    {
        const char* what;
        // Runs on the fresh folder before the program starts, so the start-up meets the prepared
        // store.
        std::function<void(TempProgramFolder&)> lay;
        QList<QByteArray> markers;  // the box is up once the log holds one of them
        bool cameras;
    };
    // 1700 bytes of plain text without SQLite's file header, so the store exists but can't be read
    // as a database.
    const QByteArray garbage = QByteArray("no database here ").repeated(100);
    const Case cases[] = {
        {"the parameter store's repair message",
         [garbage](TempProgramFolder& f) { f.writeFile("PARAM.db", garbage); }, rowMarkers(160), false},
        {"the record store's repair message",
         [garbage](TempProgramFolder& f) { f.writeFile("RECORD.db", garbage); }, rowMarkers(721), false},
        {"the temperature store's message",
         [garbage](TempProgramFolder& f) { f.writeFile("TemperatureData.db", garbage); }, rowMarkers(650), false},
        {"the camera-count question",
         [](TempProgramFolder& f) { setSerialSlots(f.file("SN.db"), 3); }, {"asking:"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder folder;
        c.lay(folder);
        // Declared after the folder and so destroyed first: when an ASSERT leaves the test early,
        // QProcess kills the program before its folder object goes.
        QProcess monitor;
        monitor.setWorkingDirectory(folder.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("MOLDMONITOR_PANEL");
        env.remove("MOLDMONITOR_SERIAL_DEVICE");
        if (c.cameras)
            env.insert("MOLDMONITOR_CAMERA_SIM", TempProgramFolder::builtAppDir() + "/camera-sim.json");
        else
            env.remove("MOLDMONITOR_CAMERA_SIM");
        monitor.setProcessEnvironment(env);
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(program, QStringList());
        ASSERT_TRUE(monitor.waitForStarted());

        // An empty marker is skipped because contains() is true for it on any log, which would
        // report the box before it is up.
        const auto boxUp = [&] {
            const QByteArray log = folder.programLog();
            for (const QByteArray& m : c.markers)
                if (!m.isEmpty() && log.contains(m))
                    return true;
            return false;
        };
        // An exit of the program also ends the wait, so an early end fails at the next check
        // instead of after the full 120 s.
        const bool up = testsupport::waitUntil([&] { return boxUp() || monitor.state() == QProcess::NotRunning; },
                                               120000);
        ASSERT_TRUE(up && monitor.state() == QProcess::Running)
            << "the box did not come up; log:\n" << folder.programLog().right(3000).toStdString();
        monitor.terminate();  // SIGTERM while the box waits
        ASSERT_TRUE(testsupport::waitUntil([&] { return monitor.state() == QProcess::NotRunning; }, 30000))
            << "the program runs on after SIGTERM";
        // Checked beside the exit code, which means something only after a normal exit; death by
        // the signal itself would be a CrashExit.
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor.exitCode(), 0);

        const QByteArray log = folder.programLog();
        EXPECT_EQ(log.count("stopped; stores closed"), 1) << "the stores are closed once";
        EXPECT_FALSE(log.contains("*** Aborted at")) << "no crash report";
        QFile gate(folder.file("sandbox-commands.log"));
        const QByteArray commands = gate.open(QIODevice::ReadOnly) ? gate.readAll() : QByteArray();
        EXPECT_FALSE(commands.contains("reboot")) << "no restart requested: " << commands.toStdString();
        // The trailing space matches the command with an argument, such as "init 6", and not a
        // longer word like "initial".
        EXPECT_FALSE(commands.contains("init ")) << commands.toStdString();
    }
}
