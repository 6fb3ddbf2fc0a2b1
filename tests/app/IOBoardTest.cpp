#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "app/device/DeviceGate.h"
#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempProgramFolder.h"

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
    EXPECT_EQ(warnings.filter("/nonexistent/ttyIO").size(), 1) << warnings.join("\n").toStdString();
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
