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

// Why the suite cannot show the fault here; empty when it can.
QString whyNotHere()
{
    QFile map("/proc/self/uid_map");
    const QByteArray ids = map.open(QIODevice::ReadOnly) ? map.readAll().simplified() : QByteArray();
    if (ids.isEmpty() || ids == "0 0 4294967295")
        return "not in a user namespace (a privileged process opens an exclusive terminal anyway)";
    if (!DeviceGate::privateNetworkNamespace())
        return "not in a private network namespace (the program's VNC screen listens on every address)";
    return QString();
}

// What the program logs as the settings ask whether to save what differs.
constexpr const char* kSaveAsked = "settings: the parameters on the pages differ";

// Where the program's controls stand on its 1920 x 1080 screen: the same
// widgets laid out here at that screen size (the boxes and the keypad place
// themselves by it), and the settings page centred on it.
struct FullHdScreen
{
    static constexpr QSize kSize{1920, 1080};
    static constexpr QSize kSettingsPage{1800, 950};   // the settings page, centred

    QPoint cameraView{400, 400};   // a camera's view on the main screen
    QPoint systemPara;             // "System Param" on the button bar
    QRect settingsPage;
    QRect warnBox;
    QPoint warnConfirm;
    QRect chooseBox;
    QRect chooseYes;
    QRect chooseNo;
    QRect passwordBox;             // where it stands while the keypad is beside it
    QPoint passwordField;
    QPoint passwordConfirm;
    QRect keypad;
    QRect keys[10];                // the digit keys' places on the keypad (labels shuffled)
    QVector<QImage> digits[10];    // each digit's key as the keypad draws it, in each label size

    FullHdScreen()
    {
        const int w = gShowW, h = gShowH;
        gShowW = kSize.width();
        gShowH = kSize.height();
        const QRect bar = BarLayout::barGeometry(gShowW, gShowH);
        systemPara = QPoint(bar.center().x(), BarLayout::buttonTop(BarLayout::SystemPara, true)
                                                  + BarLayout::kButtonHeight / 2);
        settingsPage = QRect(QPoint((gShowW - kSettingsPage.width()) / 2, (gShowH - kSettingsPage.height()) / 2),
                             kSettingsPage);
        {
            WarnBox box(nullptr);
            box.show();   // it places itself as it comes
            warnBox = box.geometry();
            warnConfirm = warnBox.topLeft() + box.confirmButton->geometry().center();
        }
        {
            ChooseBox box(nullptr, 750, 370);   // the window's question box
            box.show();
            chooseBox = box.geometry();
            chooseYes = box.yesButton()->geometry().translated(chooseBox.topLeft());
            chooseNo = box.noButton()->geometry().translated(chooseBox.topLeft());
        }
        {
            // the keys drawn on the program's button picture
            QPixmap* const skin = gpPixmapButton[0];
            QPixmap picture(TempProgramFolder::builtAppDir() + "/images/buttonu.png");
            gpPixmapButton[0] = &picture;
            NumberInput pad(nullptr);
            pad.show();   // no password field is current: the keys in their order
            const int lan = gLan;
            for (int language : {0, 1}) {   // the labels' sizes differ with the language
                gLan = language;
                for (int k = 0; k < 10; ++k) {
                    keys[k] = pad.key(k)->geometry();
                    digits[pad.key(k)->text().toInt()] << pad.key(k)->grab().toImage().convertToFormat(QImage::Format_RGB32);
                }
            }
            gLan = lan;
            gpPixmapButton[0] = skin;
            PasswordBox box(nullptr);
            box.show();
            passwordBox = box.geometry();
            keypad = QRect(Edit::keypadBesideBox(passwordBox, pad.size(), kSize), pad.size());
            passwordField = passwordBox.topLeft() + box.passwordField()->geometry().center();
            passwordConfirm = passwordBox.topLeft() + box.confirmButton()->geometry().center();
        }
        gShowW = w;
        gShowH = h;
    }
    QPoint onSettings(settings::ControlId id) const
    {
        return settingsPage.topLeft() + settings::Control(id).rect.center();
    }
};

// Mean difference of two pictures of the screen within rect, 0..255.
double difference(const QImage& a, const QImage& b, const QRect& rect)
{
    if (a.isNull() || b.isNull())
        return 0;
    qint64 sum = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * rect.width() * rect.height());
}

// The ink of a key's label: the white pixels of its middle (the key is blue, its
// rounded corners are not), as points from the top left of their bounds.
QSet<quint32> labelInk(const QImage& key)
{
    constexpr int kInset = 10;
    QVector<QPoint> points;
    int left = key.width(), top = key.height();
    for (int y = kInset; y < key.height() - kInset; ++y)
        for (int x = kInset; x < key.width() - kInset; ++x)
            if (qRed(key.pixel(x, y)) > 160 && qGreen(key.pixel(x, y)) > 160) {
                points << QPoint(x, y);
                left = qMin(left, x);
                top = qMin(top, y);
            }
    QSet<quint32> ink;
    for (const QPoint& p : points)
        ink.insert(quint32(p.x() - left) << 16 | quint32(p.y() - top));
    return ink;
}

// The digit a key of the keypad on the screen shows: the one whose label's ink
// overlaps most with its own.
int digitAt(const QImage& screen, const QRect& key, const QVector<QImage> (&digits)[10])
{
    const QSet<quint32> shown = labelInk(screen.copy(key));
    int best = -1;
    double bestOverlap = 0;
    for (int d = 0; d < 10; ++d)
        for (const QImage& drawn : digits[d]) {
            const QSet<quint32> ink = labelInk(drawn);
            const int common = QSet<quint32>(ink).intersect(shown).size();
            const double overlap = double(common) / double(qMax(1, ink.size() + shown.size() - common));
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                best = d;
            }
        }
    return best;
}

// The program's screen through VNC, and the operator's touches on it.
struct Operator
{
    const FullHdScreen& at;
    testsupport::VncTap screen;

    bool connect()
    {
        if (!screen.connectTo(kVncPort, 30000)) {
            ADD_FAILURE() << "no VNC screen on port " << kVncPort;
            return false;
        }
        EXPECT_EQ(screen.screenSize(), FullHdScreen::kSize);
        return true;
    }
    // The screen as it stands, kept among the screenshots under a name made of what.
    QString keepScreen(const QString& what)
    {
        const QString shot = ScreenCheck::folder() + "/port-after-restart-" + QString(what).replace(' ', '-') + ".png";
        screen.grab().save(shot);
        return shot;
    }
    // Taps at p and waits until the screen within `comes` differs from what it
    // showed before the tap (what the tap brings up has come).
    bool tapUntilShown(QPoint p, const QRect& comes, const char* what)
    {
        const QImage before = screen.grab();
        if (before.isNull() || !screen.tapAt(p)) {
            ADD_FAILURE() << "the screen is gone before " << what;
            return false;
        }
        if (!testsupport::waitUntil([&] { return difference(screen.grab(), before, comes) > 20; }, 30000)) {
            ADD_FAILURE() << what << " did not come; the screen: " << keepScreen(what).toStdString();
            return false;
        }
        return true;
    }
    // Taps at p until the screen within `goes` no longer shows what it shows now
    // (a box answered by the tap has gone).
    bool tapUntilGone(QPoint p, const QRect& goes, const char* what)
    {
        const QImage shown = screen.grab();
        for (int tap = 0; tap < 10; ++tap) {
            if (!screen.tapAt(p))
                break;
            if (testsupport::waitUntil([&] { return difference(screen.grab(), shown, goes) > 20; }, 3000))
                return true;
        }
        ADD_FAILURE() << what << " did not go; the screen: " << keepScreen(what).toStdString();
        return false;
    }
    // The service login on the login box that stands: the installation code's
    // digits on the keypad, whose keys are read off the screen.
    bool serviceLogin(const TempProgramFolder& folder)
    {
        if (!tapUntilShown(at.passwordField, at.keypad, "the keypad"))
            return false;
        const QImage shown = screen.grab();
        QPoint keyOf[10];
        bool found[10] = {};
        for (const QRect& key : at.keys) {
            const int digit = digitAt(shown, key.translated(at.keypad.topLeft()), at.digits);
            if (digit < 0)
                continue;
            keyOf[digit] = key.translated(at.keypad.topLeft()).center();
            found[digit] = true;
        }
        for (const QChar c : QString(ServiceCode::kDefaultCode)) {
            if (!found[c.digitValue()]) {
                ADD_FAILURE() << "no key " << c.toLatin1() << " read off the keypad";
                return false;
            }
            screen.tapAt(keyOf[c.digitValue()]);
        }
        screen.tapAt(at.passwordConfirm);
        if (!testsupport::waitUntil([&] { return folder.programLog().contains("login accepted at level 2"); }, 30000)) {
            ADD_FAILURE() << "the service login was not accepted:\n" << folder.programLog().right(2000).toStdString();
            return false;
        }
        // the page behind the login shows: the login box is gone and the settings
        // stand still (an operator taps what the screen shows, not what is on its way)
        if (!testsupport::waitUntil([&] { return difference(screen.grab(), shown, at.passwordBox) > 20; }, 30000)
            || !standStill(at.settingsPage)) {
            ADD_FAILURE() << "the page behind the login did not come; the screen: "
                          << keepScreen("the page behind the login").toStdString();
            return false;
        }
        return true;
    }
    // Waits until the screen within area shows the same in two grabs 300 ms apart.
    bool standStill(const QRect& area)
    {
        QImage last = screen.grab();
        return testsupport::waitUntil(
            [&] {
                QThread::msleep(300);
                const QImage now = screen.grab();
                const bool still = difference(now, last, area) < 0.5;
                last = now;
                return still;
            },
            30000);
    }
};

// Runs where the program's port and screen can be had without privilege (see
// whyNotHere), with the program built and the texts loaded.
class PortAfterRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = whyNotHere();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(QFileInfo(TempProgramFolder::builtAppDir() + "/moldmonitor").isExecutable());
        LoadUiTextTable();
    }
};

// Taps Confirm of the notice that ends the program until it has ended (again,
// should a tap come before the notice is on the screen); at most `taps` taps.
void confirmUntilEnded(testsupport::VncTap& screen, ProgramRun& m, QPoint confirm, int taps)
{
    for (int tap = 0; tap < taps && m.running(); ++tap)
        if (!screen.tapAt(confirm) || m.ended(3000))
            break;
}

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
         [&](ProgramRun& m, Machine& machine, const TempProgramFolder&) {
             Operator op{at, {}};
             if (!op.connect() || !machine.okCycle())
                 return -1;
             // a touch on the camera's view holds on until the calibration's notice comes
             op.screen.tapAt(at.cameraView);
             const QImage before = op.screen.grab();
             op.screen.press(at.cameraView);
             const bool notice = testsupport::waitUntil(
                 [&] { return difference(op.screen.grab(), before, at.warnBox) > 20 || !m.running(); }, 30000);
             op.screen.release(at.cameraView);
             EXPECT_TRUE(notice) << "the calibration's notice did not come";
             return m.exitCode();
         }},
        {"the settings' Exit", 0, vnc,
         [&](ProgramRun& m, Machine& machine, const TempProgramFolder& folder) {
             Operator op{at, {}};
             if (!op.connect())
                 return -1;
             // the button bar, System Param, its Advanced page behind the service login, Exit
             op.screen.tapAt(at.cameraView);
             if (!op.tapUntilShown(at.systemPara, at.settingsPage, "the settings")
                 || !op.tapUntilShown(at.onSettings(settings::kToAdvanced), at.passwordBox, "the login box")
                 || !op.serviceLogin(folder)
                 || !op.tapUntilShown(at.onSettings(settings::kExit), at.chooseBox, "the question")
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
        EXPECT_EQ(c.finish(first, folder), c.exitCode);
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
        EXPECT_EQ(next.terminate(), 0);
        sim.stop();
    }
}
