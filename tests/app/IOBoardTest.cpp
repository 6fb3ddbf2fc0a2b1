#include <gtest/gtest.h>

#include <QMutex>
#include <QSerialPort>
#include <QStringList>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "app/FaultNotice.h"
#include "app/device/DeviceGate.h"
#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "app/lang/UiTextTable.h"
#include "tests/support/EventWait.h"
#include "tests/support/LineRoom.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// The board's end of a pseudo-terminal; the program side opens slavePath.
struct PtyBoard
{
    int master = -1;
    QString slavePath;

    PtyBoard()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        char name[128];
        ::ptsname_r(master, name, sizeof name);
        slavePath = name;
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    ~PtyBoard() { ::close(master); }

    // Reads exactly n bytes, or what arrived within timeoutMs.
    QByteArray read(int n, int timeoutMs = 1000)
    {
        QByteArray out;
        while (out.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[256];
            const ssize_t got = ::read(master, buf, std::min<size_t>(sizeof buf, size_t(n - out.size())));
            if (got <= 0)
                break;
            out.append(buf, int(got));
        }
        return out;
    }
};

// What the board has received and not read yet, without waiting.
QByteArray drain(int master)
{
    QByteArray out;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return out;
        char buf[256];
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got <= 0)
            return out;
        out.append(buf, int(got));
    }
}

// The last command frame in bytes the board received (empty when there is none).
QByteArray lastFrame(const QByteArray& bytes)
{
    return bytes.size() >= kCommandFrameSize ? bytes.right(kCommandFrameSize) : QByteArray();
}

// Points ComInit at a device for one test and closes the port afterwards.
struct SerialDevice
{
    explicit SerialDevice(const QString& path)
    {
        qputenv("MOLDMONITOR_SERIAL_DEVICE", path.toLocal8Bit());
        ComInit();
    }
    ~SerialDevice()
    {
        ComClose();
        qunsetenv("MOLDMONITOR_SERIAL_DEVICE");
    }
};

// Whether the terminal is held exclusive (TIOCEXCL): a process without
// CAP_SYS_ADMIN cannot open it then; with it, the open succeeds and tells.
bool exclusive(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    int on = 0;
    const bool held = ::ioctl(fd, TIOCGEXCL, &on) == 0 && on != 0;
    ::close(fd);
    return held;
}

// How many descriptors of this process are open on the file.
int descriptorsOn(const QString& path)
{
    int n = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == path)
            ++n;
    return n;
}

} // namespace

TEST(IOBoardFrame, CommandFramesReachTheLineByteForByte)
{
    PtyBoard board;
    SerialDevice device(board.slavePath);
    struct Case { int command; int value; QByteArray bytes; };
    const Case cases[] = {
        {2, 0, QByteArray::fromHex("5f02000061f5")},
        {1, 0x1234, QByteArray::fromHex("5f013412a6f5")},
        {3, 0x1FF, QByteArray::fromHex("5f03ff0162f5")},     // the sum keeps its low byte
        {0x105, 0x12345, QByteArray::fromHex("5f054523ccf5")},  // command and value are cut to 8 and 16 bits
        {4, -1, QByteArray::fromHex("5f04ffff61f5")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComFrame(c.command, c.value).toHex(), c.bytes.toHex());
        ComSend(c.command, c.value);
        EXPECT_EQ(board.read(6).toHex(), c.bytes.toHex()) << c.command << " " << c.value;
    }
}

// The driver takes a frame in part: the frame is not sent (a word is not
// recorded as the board's), its rest goes out first with the next send, and a
// next frame that finds no room for that rest is not written at all; the board
// never reads half a frame followed by another. A word finds frames queued in the
// driver: they are dropped and the word goes out at once; a poll drops nothing.
TEST(IOBoardFrame, APartWrittenFrameIsFinishedFirstAndOnlyAWordDropsTheQueue)
{
    PtyBoard board;
    SerialDevice device(board.slavePath);
    ComSend(1, 0x001);
    ASSERT_EQ(board.read(6).toHex(), ComFrame(1, 0x001).toHex());
    int room = 1000;     // bytes the driver takes on the next writes
    int queued = 0;      // what the driver says it still holds
    int flushes = 0;
    IOBoardHooks::setLineOps({writeWithRoom(room), [&](int) { return queued; }, [&](int) { ++flushes; }});

    room = 4;
    ComSent sent = ComSend(1, 0x000);
    EXPECT_TRUE(sent.started);
    EXPECT_FALSE(sent.whole) << "four bytes of six";
    EXPECT_EQ(ComEndWord() & 0x001, 0x001) << "the word the board was sent whole stays its last";
    room = 0;
    EXPECT_FALSE(ComSend(2, 0).started) << "no room for the rest: the poll is not begun";
    room = 1;
    EXPECT_FALSE(ComSend(2, 0).started) << "one byte of the rest went: still no poll after half a frame";
    room = 1000;
    EXPECT_TRUE(ComSend(2, 0).whole);
    EXPECT_EQ(board.read(18).toHex(), (ComFrame(1, 0x000) + ComFrame(2, 0)).toHex())
        << "the rest of the word, then the poll: whole frames only";

    queued = 100;   // more than a few frames wait in the driver
    EXPECT_FALSE(ComSend(2, 0).flushed) << "a poll drops nothing (the word before it would go)";
    EXPECT_EQ(flushes, 0);
    sent = ComSend(1, 0x004);
    EXPECT_TRUE(sent.flushed && sent.whole);
    EXPECT_EQ(flushes, 1);
    queued = 0;
    EXPECT_TRUE(ComSend(1, 0x005, true).flushed) << "asked to drop what waits";
    EXPECT_EQ(flushes, 2);
    EXPECT_EQ(board.read(18).toHex(), (ComFrame(2, 0) + ComFrame(1, 0x004) + ComFrame(1, 0x005)).toHex())
        << "each drop followed at once by the word";
    IOBoardHooks::setLineOps({});
}

TEST(IOBoardFrame, ChecksumIsTheByteSumModulo256)
{
    const unsigned char bytes[] = {0x5F, 0x02, 0xFF, 0x03, 0x80, 0x01};
    EXPECT_EQ(calcLRC(bytes, 0), 0);
    EXPECT_EQ(calcLRC(bytes, 1), 0x5F);
    EXPECT_EQ(calcLRC(bytes, 6), (0x5F + 0x02 + 0xFF + 0x03 + 0x80 + 0x01) & 0xFF);
}

TEST(IOBoardFrame, PortNameFollowsThePortNumberOnThePanelUnlessOverridden)
{
    qunsetenv("MOLDMONITOR_SERIAL_DEVICE");
    const int saved = gisCOM;
    gisCOM = 2;
    DeviceGate::setPanelModeOverride(1);
    ComInit();
    EXPECT_EQ(ComPortName(), "/dev/ttyS2");
    EXPECT_TRUE(ComConfigured());
    // sandbox mode: no port unless the variable names one (and no link to lose)
    DeviceGate::setPanelModeOverride(0);
    ComInit();
    EXPECT_EQ(ComPortName(), "");
    EXPECT_FALSE(ComConfigured());
    DeviceGate::setPanelModeOverride(-1);
    gisCOM = saved;
    SerialDevice device("/tmp/some-board");
    EXPECT_EQ(ComPortName(), "/tmp/some-board");
}

TEST(IOBoardFrame, MissingPortLosesFramesAndIsLoggedOnce)
{
    QStringList warnings;
    {
        LogCapture log(true);
        {
            SerialDevice device("/nonexistent/ttyIO");
            for (int i = 0; i < 5; ++i)
                ComSend(2, 0);
            char buf[16];
            EXPECT_EQ(ComReceive(buf, sizeof buf), 0);
        }
        warnings = log.lines();
    }
    EXPECT_EQ(warnings.filter("IO board port /nonexistent/ttyIO").size(), 1) << warnings.join("\n").toStdString();
    FaultNotice::reset();
}

TEST(IOBoardFrame, ReceiveHandsOverWhatTheBoardSent)
{
    PtyBoard board;
    SerialDevice device(board.slavePath);
    char buf[64];
    EXPECT_EQ(ComReceive(buf, sizeof buf), 0);   // opens the port; nothing waiting
    const QByteArray answer = QByteArray::fromHex("5f0201000000 62f5").replace(' ', "");
    ASSERT_EQ(::write(board.master, answer.constData(), size_t(answer.size())), answer.size());
    const int n = ComReceive(buf, sizeof buf, 1000);
    EXPECT_EQ(QByteArray(buf, n).toHex(), answer.toHex());
}

TEST(IOBoardLamps, LampImageGoesToTheDriverInPanelMode)
{
    std::vector<unsigned long> requests;
    IOBoardHooks::setLampIoctl([&](int fd, unsigned long request) {
        EXPECT_EQ(fd, 42);
        requests.push_back(request);
        return 0;
    });
    DeviceGate::setPanelModeOverride(1);
    IOBoardHooks::resetLampImage();
    const int savedFd = gfLED;
    gfLED = 42;

    LEDOnOff(6, 1);   // first call after start: the image is still 0xFF
    LEDOnOff(7, 0);
    LEDOnOff(4, 0);
    LEDOnOff(4, 3);   // only the low bit of "on" counts
    LEDOnOff(5, 2);
    gfLED = -1;       // driver not open: image kept, nothing sent
    LEDOnOff(6, 0);

    gfLED = savedFd;
    DeviceGate::setPanelModeOverride(-1);
    IOBoardHooks::setLampIoctl(nullptr);
    const std::vector<unsigned long> expected = {0x5A0180FFUL, 0x5A01807FUL, 0x5A01806FUL, 0x5A01807FUL,
                                                 0x5A01805FUL};
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(LEDImage(), 0x1F);
    IOBoardHooks::resetLampImage();
}

TEST(IOBoardLamps, SandboxRecordsLampsAndBacklightInsteadOfDrivingThem)
{
    TempProgramFolder folder(false);
    IOBoardHooks::resetLampImage();
    bool screenOff = false;
    IOBoardHooks::setScreenOffFlag(&screenOff);
    const int savedFd = gfLED;
    gfLED = 42;

    LEDOnOff(7, 0);
    LCDOnOff(0);
    EXPECT_TRUE(screenOff);
    LCDOnOff(5);
    EXPECT_FALSE(screenOff);

    gfLED = savedFd;
    IOBoardHooks::setScreenOffFlag(nullptr);
    IOBoardHooks::resetLampImage();
    const QStringList log = folder.gateLog();
    ASSERT_EQ(log.size(), 3) << log.join("\n").toStdString();
    EXPECT_EQ(log[0], "write /dev/led <- 7f");
    EXPECT_EQ(log[1], "write /sys/class/backlight/intel_backlight/bl_power <- 310a");
    EXPECT_EQ(log[2], "write /sys/class/backlight/intel_backlight/bl_power <- 300a");
}

TEST(IOBoardExit, ExitWaitsOneSecondThenEndsWithTheStatus)
{
    std::vector<QString> steps;
    IOBoardHooks::setProcessEnd([&](int ms) { steps.push_back(QString("sleep %1").arg(ms)); },
                                [&](int status) { steps.push_back(QString("exit %1").arg(status)); });
    Exit(7);
    IOBoardHooks::setProcessEnd(nullptr, nullptr);
    const std::vector<QString> expected = {"sleep 1000", "exit 7"};
    EXPECT_EQ(steps, expected);
}

// The process ends while the port is open, after a word that released the
// clamp (the alarm on): every end of the program's leaves the board holding the
// clamp (its last word: the lock on, the alarm kept), and no end leaves its
// terminal exclusive for the next start, not even one past every way of the
// program (a kill). A child process opens the port and ends; its terminal is
// looked at afterwards.
TEST(IOBoardExit, EveryEndOfTheProcessLeavesTheClampHeldAndThePortFree)
{
    struct Case
    {
        const char* end;
        std::function<void()> run;
        bool lastWordHolds;   // false: the end sends nothing (nothing of the program runs)
    };
    const Case cases[] = {
        {"a suppressed restart (DeviceGate)", [] { DeviceGate::run("reboot"); }, true},
        {"Exit(status)", [] { Exit(3); }, true},
        {"std::exit", [] { std::exit(3); }, true},
        {"_exit, past every way of the program (a kill)", [] { ::_exit(3); }, false},
    };
    TempProgramFolder folder(false);
    const QByteArray released = ComFrame(1, 0x004);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        PtyBoard board;
        qputenv("MOLDMONITOR_SERIAL_DEVICE", board.slavePath.toLocal8Bit());
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DeviceGate::setExitHandler(nullptr);   // the real end of the process
            ComInit();
            ComSend(2, 0);   // opens the port
            if (!gpCom || !gpCom->isOpen())
                ::_exit(10);
            ComSend(1, 0x004);   // the clamp released, the alarm on
            c.run();
            ::_exit(11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        qunsetenv("MOLDMONITOR_SERIAL_DEVICE");
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), 3) << "10: the port did not open, 11: the end returned";
        const QByteArray got = drain(board.master);
        ASSERT_TRUE(got.startsWith(ComFrame(2, 0) + released)) << "the child had the port open: " << got.toHex().data();
        EXPECT_EQ(got.mid(2 * kCommandFrameSize).toHex().toStdString(),
                  (c.lastWordHolds ? ComFrame(1, 0x005) : QByteArray()).toHex().toStdString())
            << "the board's last word";
        EXPECT_FALSE(exclusive(board.slavePath)) << "the terminal is left exclusive";
    }
}

// The board's last word is the last word it was sent with the clamp lock at its
// configured level; the other outputs stay as they were. Nothing sent after the
// let-go reaches it.
TEST(IOBoardExit, TheLastWordHoldsTheClampAndKeepsTheOtherOutputs)
{
    struct Case
    {
        const char* what;
        int published;              // the output side's word, with the clamp lock's mask and bits
        int clampMask;
        int clampBits;
        std::vector<int> sent;      // the words sent before the end
        int last;                   // the board's last word
    };
    const Case cases[] = {
        {"after an OK: the released word with the lock on", 0x000, 0x001, 0x001, {0x001, 0x000}, 0x001},
        {"a clamp lock of inverted polarity is a low line", 0x001, 0x001, 0x000, {0x000, 0x001}, 0x000},
        {"the word of a lost link: the alarm stays on", 0x000, 0x001, 0x001, {0x000, 0x005}, 0x005},
        {"NG outputs stay; the lock mirrored to output 4 goes with it", 0x044, 0x009, 0x009, {0x044}, 0x04D},
        {"no word sent yet: the published word with the lock on", 0x104, 0x001, 0x001, {}, 0x105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyBoard board;
        SerialDevice device(board.slavePath);
        ComPublishOutputs(c.published, c.clampMask, c.clampBits);
        ComSend(2, 0);   // opens the port
        for (int word : c.sent)
            ComSend(1, word);
        ASSERT_TRUE(ComOpen());
        EXPECT_EQ(ComEndWord(), c.last);
        ComLetGo();
        EXPECT_FALSE(ComOpen());
        ComSend(1, 0x000);   // after the let-go: goes nowhere
        const QByteArray got = drain(board.master);
        EXPECT_EQ(got.size(), (2 + int(c.sent.size())) * kCommandFrameSize) << got.toHex().data();
        EXPECT_EQ(lastFrame(got).toHex().toStdString(), ComFrame(1, c.last).toHex().toStdString()) << "the board's last word";
    }
    ComPublishOutputs(0, 0x001, 0x001);
}

// On the panel a restart command runs for real: the board holds the clamp
// before it runs, and a command that fails (here a harmless program given a
// "reboot" argument, which the gate takes for a restart) takes the port again.
TEST(IOBoardExit, APanelRestartHoldsTheClampFirstAndAFailedOneTakesThePortAgain)
{
    PtyBoard board;
    SerialDevice device(board.slavePath);
    ComPublishOutputs(0x000, 0x001, 0x001);
    ComSend(2, 0);
    ComSend(1, 0x004);   // the clamp released, the alarm on
    ASSERT_TRUE(ComOpen());
    DeviceGate::setPanelModeOverride(1);
    EXPECT_NE(DeviceGate::runProgram("/bin/false", {"reboot"}), 0);
    DeviceGate::setPanelModeOverride(-1);
    EXPECT_EQ(drain(board.master).toHex().toStdString(),
              (ComFrame(2, 0) + ComFrame(1, 0x004) + ComFrame(1, 0x005)).toHex().toStdString())
        << "the board's last word before the command";
    ComSend(2, 0);
    EXPECT_TRUE(ComOpen()) << "the link runs again after the failed command";
    EXPECT_EQ(board.read(6).toHex().toStdString(), ComFrame(2, 0).toHex().toStdString());
}

// The port is let go from another thread while the IO thread sends the released
// clamp word by word: the board's last word holds the clamp, the port is closed
// and was never exclusive, and the IO thread's later turns neither reach the board
// nor open the port again.
TEST(IOBoardExit, LetGoWhileTheIOThreadSendsLeavesTheLockAsTheLastWord)
{
    PtyBoard board;
    SerialDevice device(board.slavePath);
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
    std::thread io([&] {
        char buf[64];
        while (!stop) {
            ComSend(1, 0x000);   // the clamp released
            ComSend(2, 0);
            ComReceive(buf, sizeof buf, 1);
            ++turns;
        }
    });
    const auto turnsPass = [&](int n) {
        const int until = turns + n;
        return testsupport::waitUntil([&] { return turns >= until; }, 5000);
    };
    ASSERT_EQ(board.read(6).toHex(), ComFrame(1, 0).toHex()) << "the IO thread sends";
    EXPECT_FALSE(exclusive(board.slavePath)) << "the open port is not held exclusive";
    EXPECT_EQ(descriptorsOn(board.slavePath), 1);

    ComLetGo();
    EXPECT_FALSE(exclusive(board.slavePath));
    EXPECT_EQ(descriptorsOn(board.slavePath), 0) << "closed at once";
    ASSERT_TRUE(turnsPass(20));
    const QByteArray got = drain(board.master);
    ASSERT_EQ(got.size() % kCommandFrameSize, 0) << "a frame was cut: " << got.toHex().data();
    EXPECT_EQ(lastFrame(got).toHex().toStdString(), ComFrame(1, 0x001).toHex().toStdString()) << "the board's last word";
    ASSERT_TRUE(turnsPass(20));
    EXPECT_EQ(drain(board.master).toHex().toStdString(), "") << "a send after the let-go reached the board";
    EXPECT_EQ(descriptorsOn(board.slavePath), 0) << "not opened again";
    stop = true;
    io.join();
}

namespace {

// Another program that holds the terminal: a child process that opens it and
// sets it exclusive, and keeps it until the end of the scope.
struct ExclusiveHolder
{
    pid_t pid = -1;

    explicit ExclusiveHolder(const QString& path)
    {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0)
            throw std::runtime_error("no pipe");
        const QByteArray name = path.toLocal8Bit();
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY);
            const char ok = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char end;
            (void)!::read(done[0], &end, 1);   // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        char ok = 0;
        if (pid < 0 || ::read(ready[0], &ok, 1) != 1 || ok != 1)
            throw std::runtime_error("the holder did not take the terminal");
        ::close(ready[0]);
        release_ = done[1];
    }
    ~ExclusiveHolder()
    {
        ::close(release_);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

private:
    int release_ = -1;
};

// Whether the terminal's exclusive flag is set, asked on a descriptor the test holds.
bool flagSet(int fd)
{
    int on = 0;
    return ::ioctl(fd, TIOCGEXCL, &on) == 0 && on != 0;
}

} // namespace

// A port that cannot be opened is told to the operator, naming it, until a port
// opens: also a terminal another running program holds exclusively, which keeps
// its hold, whether this process could open it (privileged) or not. A flag no
// running program holds (left by one that ended without its close) is cleared
// where this process may open an exclusive terminal; elsewhere it cannot open.
TEST(IOBoardPort, APortThatDoesNotOpenIsToldByName)
{
    LoadUiTextTable();
    FaultNotice::reset();
    QTemporaryDir folder;
    PtyBoard held, left;
    ExclusiveHolder holder(held.slavePath);
    // a flag left behind: set on a descriptor that is closed again (the
    // terminal's master keeps it)
    const int watch = ::open(left.slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    ASSERT_EQ(::ioctl(watch, TIOCEXCL), 0);
    // whether this process may open an exclusive terminal (CAP_SYS_ADMIN)
    const int probe = ::open(left.slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const bool privileged = probe >= 0;
    if (probe >= 0)
        ::close(probe);
    struct Case
    {
        const char* what;
        QString device;
        bool opens;
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };
    const Case cases[] = {
        {"a folder", folder.path(), false},
        {"a missing device", folder.path() + "/ttyGone", false},
        {"a terminal another program holds exclusive", held.slavePath, false, [] {},
         [&] {
             if (privileged) {
                 const int fd = ::open(held.slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
                 EXPECT_TRUE(fd >= 0 && flagSet(fd)) << "the other program's hold was taken away";
                 ::close(fd);
             } else {
                 EXPECT_TRUE(exclusive(held.slavePath));
             }
         }},
        {privileged ? "a terminal left exclusive by a program that ended, opened with privileges"
                    : "a terminal left exclusive by a program that ended, not privileged",
         left.slavePath, privileged,
         [&] { ::close(watch); },
         [&] {
             if (privileged)
                 EXPECT_FALSE(exclusive(left.slavePath)) << "the flag no program holds stays";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        {
            SerialDevice device(c.device);
            ComSend(2, 0);
            EXPECT_EQ(ComOpen(), c.opens);
            EXPECT_EQ(ComOpenForMs() >= 0, c.opens);
            EXPECT_EQ(FaultNotice::standing(kComPortFault), !c.opens);
            if (!c.opens) {
                const QStringList texts = FaultNotice::standingTexts();
                EXPECT_EQ(texts.size(), 1);
                EXPECT_TRUE(!texts.isEmpty() && texts[0].contains(c.device)) << texts.join(", ").toStdString();
            }
        }
        c.after();
        // a port that opens ends the notice
        PtyBoard board;
        SerialDevice device(board.slavePath);
        ComSend(2, 0);
        EXPECT_TRUE(ComOpen());
        EXPECT_FALSE(FaultNotice::standing(kComPortFault));
        EXPECT_EQ(board.read(6).toHex(), ComFrame(2, 0).toHex());
    }
    FaultNotice::reset();
}
