// The IO board's port at and after the program's end, the program run from its
// built folder in a temporary program folder against the board simulator:
// - every end of the program (SIGTERM, a restart request with exit code 3, the
//   settings' Exit) leaves the board holding the clamp: after a cycle judged OK
//   released it, the board's last word has the clamp lock on;
// - the next start after each of them, and after a kill, opens the port and the
//   board gets its words. It runs without CAP_SYS_ADMIN over the terminal (a user
//   namespace, where being root is no help), so a port left exclusive would not
//   open ("Device or resource busy").
//
// The operator's ends are reached as the operator reaches them, by touches on the
// program's own screen through Qt's VNC platform on the loopback of a private
// network namespace (ctest entry test_inspection_window_PortAfterRestart, through
// tests/devices/netns-run.sh); elsewhere the suite is skipped with the reason. The
// test reads the screen to know when what it touches next has come up, and reads
// the login keypad's shuffled keys off it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>

#include "IOBoardSim.h"
#include "app/Globals.h"
#include "app/device/DeviceGate.h"
#include "app/lang/UiTextTable.h"
#include "inspection/window/screen/ScreenLayout.h"
#include "settings/wizard/SettingsControls.h"
#include "tests/inspection/window/fixtures/FullHdScreen.h"
#include "tests/inspection/window/fixtures/PanelOperator.h"
#include "tests/inspection/window/fixtures/ProgramRun.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "tests/support/files/TempProgramFolder.h"
#include "tests/support/screen/VncTap.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"

namespace {

constexpr quint16 kVncPort = 5931;
constexpr int kStatisticsErrorRow = 544;   // the damaged statistics store's message
constexpr const char* kCalibrationNotice = "touch held: the calibration's notice";

class PortAfterRestart : public ProgramScreenTest
{
};

}  // namespace

// After a cycle judged OK released the clamp, every end of the program sends the
// board the clamp lock as its last word: the machine does not mould on unjudged
// while the program is away. The other outputs stay as they were.
TEST_F(PortAfterRestart, EveryEndLeavesTheBoardHoldingTheClamp)
{
    const FullHdScreen at;
    const QString vnc = QString("vnc:size=1920x1080:port=%1").arg(kVncPort);

    struct Case
    {
        const char* end;
        int exitCode;
        QString platform;
        // Ends the program that runs, once a cycle judged OK released the clamp
        // (machine.okCycle(), when the operator is about to end it); its exit code.
        std::function<int(ProgramRun&, Machine&, const TempProgramFolder&)> finish;
    };
    const Case cases[] = {
        {"SIGTERM", 0, QString("offscreen"),
         [](ProgramRun& m, Machine& machine, const TempProgramFolder&) {
             return machine.okCycle() ? m.terminate() : -1;
         }},
        {"a restart request (exit code 3): the touch screen's calibration", DeviceGate::kSandboxRestartExit, vnc,
         [&](ProgramRun& m, Machine& machine, const TempProgramFolder& folder) {
             PanelOperator op{at, kVncPort, {}, "port-after-restart"};
             if (!op.connect() || !machine.okCycle())
                 return -1;
             // a touch on the camera's view holds on until the calibration's notice
             // comes: told by the program's log (on a busy machine the screen may
             // still change from the tap before it), and seen on the screen
             op.screen.tapAt(at.cameraView);
             const QImage before = op.screen.grab();
             op.screen.press(at.cameraView);
             const bool notice = testsupport::waitUntil(
                 [&] { return folder.programLog().contains(kCalibrationNotice) || !m.running(); }, 60000);
             const bool shown = notice && testsupport::waitUntil(
                 [&] { return screenDifference(op.screen.grab(), before, at.warnBox) > 20 || !m.running(); }, 30000);
             op.screen.release(at.cameraView);
             EXPECT_TRUE(notice) << "the calibration's notice did not come";
             EXPECT_TRUE(shown) << "the calibration's notice is not on the screen";
             // the release flushes the stores (fsync) before the restart: slow beside busy disks
             return m.exitCode(120000);
         }},
        {"the settings' Exit", 0, vnc,
         [&](ProgramRun& m, Machine& machine, const TempProgramFolder& folder) {
             PanelOperator op{at, kVncPort, {}, "port-after-restart"};
             if (!op.connect())
                 return -1;
             // the button bar, System Param, its Advanced page behind the service login, Exit
             op.screen.tapAt(at.cameraView);
             if (!op.tapUntilShown(at.systemPara, at.settingsPage, "the settings")
                 || !op.tapUntilShown(at.onSettings(settings::kToAdvanced), at.passwordBox, "the login box")
                 || !op.serviceLogin(folder)
                 || !op.tapUntilBox(at.onSettings(settings::kExit), at.chooseBox, "the question")
                 || !machine.okCycle())
                 return -1;
             // Yes, once. The factory parameters have a check that ticks "Display all the
             // parameters" by force, so the settings then ask whether to save: No keeps
             // PARAM.db as it was (the tap waits in the line until that question runs).
             op.screen.tapAt(at.chooseYes.center());
             if (testsupport::waitUntil([&] { return folder.programLog().contains(kSaveAsked) || !m.running(); }, 10000)
                 && m.running() && !op.tapUntilGone(at.chooseNo.center(), at.chooseNo, "the save question"))
                 return -1;
             // then the notice that the program ends (it stands apart from the question's buttons)
             confirmUntilEnded(op.screen, m, at.warnConfirm, 20);
             if (m.running()) {
                 // the log without the cycles' and the dropped touches' lines
                 QStringList lines = QString::fromUtf8(folder.programLog()).split('\n');
                 lines.erase(std::remove_if(lines.begin(), lines.end(),
                                            [](const QString& l) {
                                                return l.contains("times_runstart") || l.contains("touch once")
                                                       || l.contains("press outside the open box");
                                            }),
                             lines.end());
                 ADD_FAILURE() << "Confirm did not end the program; the screen: "
                               << op.keepScreen("the end notice").toStdString() << "\n"
                               << lines.join('\n').right(6000).toStdString();
             }
             return m.exitCode();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        IOBoardSim sim;
        ASSERT_TRUE(sim.open());
        sim.start();
        TempProgramFolder folder;
        ProgramRun monitor;
        monitor.start(folder, sim, c.platform);
        ASSERT_TRUE(monitor.process.waitForStarted());
        Machine machine{sim, monitor, folder};
        if (!machine.linked()) {
            monitor.kill();
            continue;
        }
        EXPECT_EQ(c.finish(monitor, machine, folder), c.exitCode);
        if (monitor.running()) {
            monitor.kill();
            ADD_FAILURE() << "the program did not end";
            continue;
        }
        sim.stop();
        const std::vector<IOBoardSim::Command> got = sim.commands();
        const std::vector<int> words = outputWords(sim);
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(got.back().command, 1) << "the board's last command is not an output word";
        EXPECT_EQ(words.back() & 1, machine.locked)
            << "the board's last word 0x" << std::hex << words.back() << " does not hold the clamp";
        EXPECT_EQ(words.back() & ~1, words[words.size() - 2] & ~1) << "the other outputs changed";
    }
}

// A start after each end of the program opens the port and the board gets its
// words, without CAP_SYS_ADMIN: no end left the terminal exclusive.
TEST_F(PortAfterRestart, NextStartOpensThePortAfterEveryEnd)
{
    const FullHdScreen at;
    const QByteArray boxMarker = gaLanStr[kStatisticsErrorRow][1].split('\r').first().trimmed().toUtf8();

    struct Case
    {
        const char* end;
        int exitCode;
        // Lays out the folder before the first start.
        std::function<void(TempProgramFolder&)> lay;
        QString platform;   // QT_QPA_PLATFORM of the first start
        // Ends the first start once the board is polled; its exit code.
        std::function<int(ProgramRun&, const TempProgramFolder&)> finish;
    };
    const Case cases[] = {
        {"restart request (exit code 3)", DeviceGate::kSandboxRestartExit,
         [](TempProgramFolder& f) { f.writeFile("ResStatistics.db", QByteArray("no database here ").repeated(100)); },
         QString("vnc:size=1920x1080:port=%1").arg(kVncPort),
         [&](ProgramRun& m, const TempProgramFolder& f) {
             // the store's message waits for the operator
             if (!testsupport::waitUntil([&] { return f.programLog().contains(boxMarker) || !m.running(); }, 60000)
                 || !m.running()) {
                 ADD_FAILURE() << "the message did not come up:\n" << f.programLog().right(3000).toStdString();
                 return -1;
             }
             testsupport::VncTap screen;
             if (!screen.connectTo(kVncPort, 30000)) {
                 ADD_FAILURE() << "no VNC screen on port " << kVncPort;
                 return -1;
             }
             EXPECT_EQ(screen.screenSize(), FullHdScreen::kSize);
             confirmUntilEnded(screen, m, at.warnConfirm, 10);
             return m.exitCode();
         }},
        {"SIGTERM", 0, [](TempProgramFolder&) {}, QString("offscreen"),
         [](ProgramRun& m, const TempProgramFolder&) { return m.terminate(); }},
        {"a kill (SIGKILL), past every end of the program", ProgramRun::kKilled, [](TempProgramFolder&) {},
         QString("offscreen"), [](ProgramRun& m, const TempProgramFolder&) { return m.kill(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        IOBoardSim sim;
        ASSERT_TRUE(sim.open());
        sim.start();
        TempProgramFolder folder;
        c.lay(folder);

        ProgramRun first;
        first.start(folder, sim, c.platform);
        ASSERT_TRUE(first.process.waitForStarted());
        // the link runs: the board is polled
        ASSERT_TRUE(testsupport::waitUntil([&] { return sim.commandCount() >= 5 || !first.running(); }, 60000)
                    && first.running())
            << "the first start did not poll the board:\n" << folder.programLog().right(3000).toStdString();
        EXPECT_EQ(c.finish(first, folder), c.exitCode) << folder.programLog().right(3000).toStdString();
        if (first.running()) {
            first.process.kill();
            first.ended(30000);
            FAIL() << "the first start did not end";
        }

        // The next start, in the same folder on the same line: the board gets its words
        sim.clearCommands();
        ProgramRun next;
        next.start(folder, sim, "offscreen");
        ASSERT_TRUE(next.process.waitForStarted());
        const bool polled = testsupport::waitUntil(
            [&] {
                return sim.commandCount() >= 5 || !next.running()
                       || folder.programLog().contains("Device or resource busy");
            },
            60000);
        EXPECT_TRUE(polled && next.running()) << "the next start does not reach the board: " << sim.commandCount()
                                              << " commands";
        EXPECT_FALSE(folder.programLog().contains("Device or resource busy")) << "the port was left exclusive";
        EXPECT_EQ(next.terminate(), 0) << folder.programLog().right(3000).toStdString();
        sim.stop();
    }
}
