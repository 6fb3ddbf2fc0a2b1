#include "app/device/IOBoard.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSerialPort>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/device/DeviceGate.h"
#include "app/device/PortHold.h"
#include "app/Globals.h"
#include "app/PanelSession.h"
#include "app/stores/StoreWriter.h"

QSerialPort* gpCom = nullptr;

namespace {

constexpr char kBacklightPath[] = "/sys/class/backlight/intel_backlight/bl_power";
constexpr char kLampDevice[] = "/dev/led";
constexpr unsigned long kLampRequest = 0x5A018000UL;
constexpr int kWriteWaitMs = 20;        // 6 bytes take 0.5 ms at 115200 baud
constexpr int kMaxPendingWrite = 64;    // older frames than this are stale: drop them
constexpr int kReadBufferSize = 1024;
constexpr qint64 kReopenIntervalMs = 1000;

// Port configuration: the name ComInit chose, under gConfigMutex, and its
// generation, raised (under the mutex, after the name) by every ComInit. The IO
// thread takes a copy of the name when the generation changes.
QMutex gConfigMutex;
QString gPortName;                 // guarded by gConfigMutex
QAtomicInt gConfigGeneration(0);

// State of the port on the IO thread.
struct PortState
{
    int generation = -1;       // configuration the port was set up for
    QString name;              // its device
    bool attempted = false;
    qint64 lastAttemptMs = 0;
    bool failureLogged = false;
};
PortState gPort;

// The open port's descriptor, for ComLetGo on any thread. The IO thread holds
// the mutex while it opens, writes to or closes the port, so a let-go never
// meets a descriptor being closed (or already given to another file), its last
// word never goes out in the middle of a send, and no open or send slips in
// after a let-go.
QMutex gHandleMutex;
int gHandle = -1;                 // guarded by gHandleMutex
std::atomic<bool> gLetGo{false};  // written under gHandleMutex
std::atomic<qint64> gOpenSinceMs{-1};   // Clock::monotonicMs of the open; -1 closed (under gHandleMutex)

// What the board's last word is made of (never held while the line is used).
QMutex gEndMutex;
int gPublishedWord = 0;           // guarded by gEndMutex
int gClampMask = 0x001;
int gClampBits = 0x001;
int gLastSentWord = -1;           // the last command 1; -1 none yet

// The last word may wait this long for room on the line and for the line to carry it.
constexpr int kEndWordWaitMs = 100;

unsigned char gLampImage = 0xFF;
std::function<int(int, unsigned long)> gLampIoctl;
std::function<void(int)> gSleepMs;
std::function<void(int)> gExitFn;
bool* gScreenOffFlag = nullptr;

void fillFrame(unsigned char* f, int command, int value)
{
    f[0] = kFrameHead;
    f[1] = static_cast<unsigned char>(command & 0xFF);
    f[2] = static_cast<unsigned char>(value & 0xFF);
    f[3] = static_cast<unsigned char>((value >> 8) & 0xFF);
    f[4] = calcLRC(f, 4);
    f[5] = kFrameTail;
}

void logFailureOnce(const QString& what)
{
    if (gPort.failureLogged)
        return;
    gPort.failureLogged = true;
    qWarning("IO board port %s: %s", qPrintable(gPort.name), qPrintable(what));
}

// The operator is told that the port does not open (once per episode, FaultNotice).
void tellNotOpen()
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    FaultNotice::raise(kComPortFault, gaLanStr[kComPortFaultRow][lan].arg(gPort.name));
}

// Under gHandleMutex: the port's descriptor is in use (or no longer).
void setHandle(int handle)
{
    gHandle = handle;
    gOpenSinceMs.store(handle >= 0 ? Clock::monotonicMs() : -1);
}

// IO thread: closes the port (a descriptor ComLetGo pointed at /dev/null as well).
void closePort()
{
    QMutexLocker lock(&gHandleMutex);
    setHandle(-1);
    gpCom->close();
}

// Writes the whole frame to the descriptor, waiting (bounded, in real time) for
// room and for the line to carry it. Under gHandleMutex.
void writeLastWord(int fd, int word)
{
    using SteadyClock = std::chrono::steady_clock;
    unsigned char f[kCommandFrameSize];
    fillFrame(f, 1, word);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kEndWordWaitMs);
    int done = 0;
    while (done < kCommandFrameSize) {
        const ssize_t n = ::write(fd, f + done, size_t(kCommandFrameSize - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(left.count()));
    }
    // out of the driver's queue before the descriptor goes
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && SteadyClock::now() < deadline)
        ::usleep(1000);
}

// A port that reported a device error is closed; ensureOpen retries it later.
void dropOnError()
{
    if (!gpCom)
        return;
    switch (gpCom->error()) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        logFailureOnce(gpCom->errorString());
        closePort();
        gPort.attempted = true;
        gPort.lastAttemptMs = Clock::monotonicMs();
        break;
    default:
        break;
    }
    gpCom->clearError();
}

bool ensureOpen()
{
    const int generation = gConfigGeneration.loadAcquire();
    if (generation == 0)
        return false;   // ComInit not called
    if (!gpCom)
        gpCom = new QSerialPort();
    if (gPort.generation != generation) {
        if (gpCom->isOpen())
            closePort();
        gPort = PortState();
        {
            QMutexLocker lock(&gConfigMutex);
            gPort.generation = gConfigGeneration.loadAcquire();
            gPort.name = gPortName;
        }
        FaultNotice::clear(kComPortFault);   // told again, with its name, should the new port not open
    }
    if (gLetGo.load()) {
        // let go (the process ends): what is left of the port is closed, nothing opens
        if (gpCom->isOpen()) {
            closePort();
            gpCom->clearError();
        }
        return false;
    }
    if (gpCom->isOpen())
        return true;
    if (gPort.name.isEmpty())
        return false;   // no port in sandbox mode
    const qint64 now = Clock::monotonicMs();
    if (gPort.attempted && now - gPort.lastAttemptMs < kReopenIntervalMs)
        return false;
    gPort.attempted = true;
    gPort.lastAttemptMs = now;
    gpCom->setPortName(gPort.name);
    gpCom->setReadBufferSize(kReadBufferSize);
    {
        QMutexLocker lock(&gHandleMutex);
        if (gLetGo.load())
            return false;
        // A port another running program holds exclusively stays its own: told
        // as a port that does not open (a privileged open would succeed and the
        // flag dropped below would take the hold away).
        int probe = -1;
        QString holder;
        const PortHold::State hold = PortHold::look(gPort.name, &probe, &holder);
        if (hold == PortHold::State::Taken) {
            logFailureOnce("held exclusively by " + holder + ", left to it");
            tellNotOpen();
            return false;
        }
        if (hold == PortHold::State::Left)
            qWarning("IO board port %s: exclusive, but no running program holds it: the flag is cleared",
                     qPrintable(gPort.name));
        const bool opened = gpCom->open(QIODevice::ReadWrite);
        if (opened) {
            // never exclusive (see ComLetGo): QSerialPort's own flag goes at once
            ::ioctl(static_cast<int>(gpCom->handle()), TIOCNXCL);
            setHandle(static_cast<int>(gpCom->handle()));
        }
        if (probe >= 0)
            ::close(probe);
        if (!opened) {
            logFailureOnce(gpCom->errorString());
            gpCom->clearError();
            tellNotOpen();
            return false;
        }
    }
    gpCom->setBaudRate(kComBaudRate);
    gpCom->setDataBits(QSerialPort::Data8);
    gpCom->setParity(QSerialPort::NoParity);
    gpCom->setStopBits(QSerialPort::OneStop);
    gpCom->setFlowControl(QSerialPort::NoFlowControl);
    gpCom->clearError();
    if (gPort.failureLogged)
        qInfo("IO board port %s open", qPrintable(gPort.name));
    gPort.failureLogged = false;
    FaultNotice::clear(kComPortFault);
    return true;
}

} // namespace

unsigned char calcLRC(const unsigned char* data, unsigned short len)
{
    unsigned int sum = 0;
    for (unsigned short i = 0; i < len; ++i)
        sum += data[i];
    return static_cast<unsigned char>(sum & 0xFF);
}

QByteArray ComFrame(int command, int value)
{
    unsigned char f[kCommandFrameSize];
    fillFrame(f, command, value);
    return QByteArray(reinterpret_cast<const char*>(f), kCommandFrameSize);
}

void ComInit()
{
    QString name;
    const QString overridePath = qEnvironmentVariable("MOLDMONITOR_SERIAL_DEVICE");
    if (!overridePath.isEmpty()) {
        name = overridePath;
    } else if (DeviceGate::panelMode()) {
        name = QString("/dev/ttyS%1").arg(gisCOM);
    } else {
        // Sandbox mode opens no real device unless a variable names it (said once,
        // here, rather than at every poll).
        qInfo("IO board: sandbox mode and no MOLDMONITOR_SERIAL_DEVICE; the serial port stays closed");
    }
    // Whatever way the process ends, the port is let go (std::exit, a return from main).
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&ComLetGo); });
    {
        QMutexLocker lock(&gHandleMutex);
        gLetGo.store(false);
    }
    {
        QMutexLocker lock(&gEndMutex);
        gLastSentWord = -1;   // a port (perhaps another board) that has been sent nothing yet
    }
    QMutexLocker lock(&gConfigMutex);
    gPortName = name;
    gConfigGeneration.fetchAndAddOrdered(1);
}

QString ComPortName()
{
    QMutexLocker lock(&gConfigMutex);
    return gPortName;
}

bool ComConfigured()
{
    QMutexLocker lock(&gConfigMutex);
    return gConfigGeneration.loadAcquire() != 0 && !gPortName.isEmpty();
}

bool ComOpen() { return gOpenSinceMs.load() >= 0; }

qint64 ComOpenForMs()
{
    const qint64 since = gOpenSinceMs.load();
    return since < 0 ? -1 : Clock::monotonicMs() - since;
}

void ComPublishOutputs(int word, int clampMask, int clampBits)
{
    QMutexLocker lock(&gEndMutex);
    gPublishedWord = word;
    gClampMask = clampMask;
    gClampBits = clampBits & clampMask;
}

int ComEndWord()
{
    QMutexLocker lock(&gEndMutex);
    const int word = gLastSentWord >= 0 ? gLastSentWord : gPublishedWord;
    return ((word & ~gClampMask) | gClampBits) & 0xFFFF;
}

void ComSend(int command, int value)
{
    if (!ensureOpen())
        return;
    {
        QMutexLocker lock(&gHandleMutex);
        if (gLetGo.load())
            return;   // let go meanwhile: the last word stands
        if (gpCom->bytesToWrite() > kMaxPendingWrite)
            gpCom->clear(QSerialPort::Output);
        unsigned char f[kCommandFrameSize];
        fillFrame(f, command, value);
        gpCom->write(reinterpret_cast<const char*>(f), kCommandFrameSize);
        gpCom->waitForBytesWritten(kWriteWaitMs);
        if ((command & 0xFF) == 1) {
            QMutexLocker end(&gEndMutex);
            gLastSentWord = value & 0xFFFF;
        }
    }
    dropOnError();
}

int ComReceive(char* buffer, int maxSize, int waitMs)
{
    if (maxSize <= 0 || !ensureOpen())
        return 0;
    if (gpCom->bytesAvailable() == 0) {
        // Pull what the line holds into the port without blocking (or up to waitMs).
        pollfd p{};
        p.fd = gpCom->handle();
        p.events = POLLIN;
        if (::poll(&p, 1, waitMs < 0 ? 0 : waitMs) > 0)
            gpCom->waitForReadyRead(0);
        dropOnError();
        if (!gpCom->isOpen())
            return 0;
    }
    const qint64 n = gpCom->read(buffer, maxSize);
    return n > 0 ? static_cast<int>(n) : 0;
}

void ComClose()
{
    {
        QMutexLocker lock(&gHandleMutex);
        setHandle(-1);
        delete gpCom;
        gpCom = nullptr;
    }
    gPort = PortState();
}

static void letGoPort();

namespace {
std::mutex gAtLetGoMutex;
std::function<void()> gAtLetGo;

void runAtLetGo()
{
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(gAtLetGoMutex);
        work.swap(gAtLetGo);
    }
    if (work)
        work();
}
} // namespace

void ComAtLetGo(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(gAtLetGoMutex);
    gAtLetGo = std::move(work);
}

bool ComLetGone() { return gLetGo.load(); }

void ComLetGo()
{
    letGoPort();
    runAtLetGo();
}

static void letGoPort()
{
    QMutexLocker lock(&gHandleMutex);
    gLetGo.store(true);
    if (gHandle < 0)
        return;
    writeLastWord(gHandle, ComEndWord());
    // Closed: the descriptor number stays valid (on /dev/null) for the IO thread,
    // which may be inside a read on it (or waits for this mutex to send). The
    // exclusive flag was dropped at the open; one set now is another program's.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup3(null, gHandle, O_CLOEXEC);
        ::close(null);
    }
    setHandle(-1);
}

void LCDOnOff(int on)
{
    // A panel without this backlight simply ignores the write.
    DeviceGate::writeSystemFile(kBacklightPath, on ? "0\n" : "1\n");
    bool* flag = gScreenOffFlag ? gScreenOffFlag
                               : (PanelSession::instance ? PanelSession::instance->screenOffFlag() : nullptr);
    if (flag)
        *flag = (on == 0);
}

void LEDOnOff(int bit, int on)
{
    if (bit < 0 || bit > 7)
        return;
    const unsigned char mask = static_cast<unsigned char>(1u << bit);
    gLampImage = static_cast<unsigned char>((gLampImage & ~mask) | ((on & 1) << bit));
    if (gfLED <= 0)
        return;
    const unsigned long request = kLampRequest | gLampImage;
    if (DeviceGate::panelMode()) {
        if (gLampIoctl)
            gLampIoctl(gfLED, request);
        else
            ::ioctl(gfLED, request);
    } else {
        DeviceGate::writeSystemFile(kLampDevice, QByteArray(1, static_cast<char>(gLampImage)));
    }
}

unsigned char LEDImage() { return gLampImage; }

void StopWTD()
{
    if (gSleepMs)
        gSleepMs(1000);
    else
        QThread::sleep(1);
}

void Exit(int status)
{
    // the board holds the clamp before anything else of the end
    if (!gExitFn)
        ComLetGo();
    StopWTD();
    if (gExitFn) {
        gExitFn(status);
        return;
    }
    StoreWriter::shared().keepUnwritten();
    std::exit(status);
}

namespace IOBoardHooks {
void setLampIoctl(std::function<int(int, unsigned long)> fn) { gLampIoctl = std::move(fn); }
void setProcessEnd(std::function<void(int)> sleepMs, std::function<void(int)> exitFn)
{
    gSleepMs = std::move(sleepMs);
    gExitFn = std::move(exitFn);
}
void resetLampImage() { gLampImage = 0xFF; }
void setScreenOffFlag(bool* flag) { gScreenOffFlag = flag; }
}
