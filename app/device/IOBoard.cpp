#include "app/device/IOBoard.h"

#include <QMutex>
#include <QSerialPort>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/device/DeviceGate.h"
#include "app/device/PortHold.h"
#include "app/Globals.h"
#include "app/PanelSession.h"
#include "app/realtime/RtOutbox.h"
#include "app/stores/StoreWriter.h"

QSerialPort* gpCom = nullptr;

namespace {

constexpr char kBacklightPath[] = "/sys/class/backlight/intel_backlight/bl_power";
constexpr char kLampDevice[] = "/dev/led";
constexpr unsigned long kLampRequest = 0x5A018000UL;
constexpr int kMaxPendingWrite = 64;    // older frames than this are stale: drop them
constexpr int kReadBufferSize = 1024;
constexpr qint64 kReopenIntervalMs = 1000;

// Port configuration: ComInit publishes each configuration whole, so the IO
// thread takes the current one with an atomic load: no lock that the GUI
// thread could hold. A configuration is never changed or freed once published
// (the IO thread may be reading an older one): every port named keeps one
// entry, reused whenever that port is named again, so the table holds as
// many as ports were named (a handful over the process's life).
struct PortConfig
{
    QString name;   // empty: no port (sandbox mode)
};
QMutex gConfigMutex;   // between callers of ComInit only
std::atomic<const PortConfig*> gConfig{nullptr};

// The entry of the port named (gConfigMutex held). The table lives as long as
// the process, past its static destructors (the IO thread may outlive them).
const PortConfig* configNamed(const QString& name)
{
    static auto* table = new std::deque<PortConfig>();   // entries never move
    for (const PortConfig& config : *table)
        if (config.name == name)
            return &config;
    table->push_back(PortConfig{name});
    return &table->back();
}
std::atomic<int> gConfigGeneration{0};

// State of the port on the IO thread.
struct PortState
{
    int generation = -1;       // configuration the port was set up for
    QString name;              // its device
    bool attempted = false;
    qint64 lastAttemptMs = 0;
    bool failureLogged = false;
    bool sendFailureLogged = false;
};
PortState gPort;

// The open port's descriptor, for ComLetGo on any thread. The IO thread never
// waits for a let-go: around every open, write and close of the port it raises
// gPortBusy and then looks at gLetGo; the let-go raises gLetGo and then waits
// (a moment, on its own thread) until gPortBusy is down. Both sequentially
// consistent, so one of them always sees the other: a let-go never meets a
// descriptor being opened or closed, its last word never goes out in the middle
// of a send, and nothing is sent or opened after it. gLetGoMutex orders the
// let-goes of several threads among themselves; the IO thread takes it only
// at its own end (ComClose), when no edge waits for a lock.
QMutex gLetGoMutex;
std::atomic<int> gHandle{-1};
std::atomic<bool> gLetGo{false};
std::atomic<bool> gLetGoDone{false};   // the let-go is through with the descriptor
std::atomic<bool> gPortBusy{false};
std::atomic<qint64> gOpenSinceMs{-1};   // Clock::monotonicMs of the open; -1 closed
// How long a let-go waits for the IO thread's open, write or close under way
// (beside heavy disk and processor load the system holds a real-time thread up
// for most of a second now and then).
constexpr int kLetGoWaitsForPortMs = 2000;

// The IO thread's hold of the port for one open, write or close: false when
// the port is let go (nothing may touch it any more).
class PortUse
{
public:
    PortUse()
    {
        gPortBusy.store(true);
        ok_ = !gLetGo.load();
        if (!ok_)
            gPortBusy.store(false);
    }
    ~PortUse()
    {
        if (ok_)
            gPortBusy.store(false);
    }
    explicit operator bool() const { return ok_; }

private:
    bool ok_ = false;
};

// What the board's last word is made of: the output side publishes the word and
// the clamp lock's bits whole (never held while the line is used); the IO thread
// notes the last word it sent.
// In gPublished: no word may go out (the outputs' levels are not known).
constexpr quint64 kNoWord = quint64(1) << 16;
std::atomic<quint64> gPublished{(quint64(0x001) << 32) | (quint64(0x001) << 48)};   // word, clamp mask, clamp bits
std::atomic<int> gLastSentWord{-1};   // the last command 1; -1 none yet

// The rest of a frame the driver took only in part (IO thread): it goes out
// before any other frame.
struct FrameRest
{
    unsigned char bytes[kCommandFrameSize];
    int size = 0;
};
FrameRest gRest;

IOBoardHooks::LineOps gLineOps;

long lineWrite(int fd, const unsigned char* data, int size)
{
    if (gLineOps.write)
        return gLineOps.write(fd, data, size);
    return long(::write(fd, data, size_t(size)));
}

int lineQueued(int fd)
{
    if (gLineOps.queued)
        return gLineOps.queued(fd);
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

void lineFlush(int fd)
{
    if (gLineOps.flush)
        gLineOps.flush(fd);
    else
        ::tcflush(fd, TCOFLUSH);
}

// Writes what is left of a frame begun; 0, or the error of a failed write.
int writeRest(int fd)
{
    if (gRest.size == 0)
        return 0;
    const long n = lineWrite(fd, gRest.bytes, gRest.size);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : errno;
    gRest.size -= int(n);
    std::memmove(gRest.bytes, gRest.bytes + n, size_t(gRest.size));
    return 0;
}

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
    RtSay::log(QtWarningMsg, "IO board port %s: %s", qPrintable(gPort.name), qPrintable(what));
}

// The operator is told that the port does not open (once per episode, FaultNotice).
void tellNotOpen() { RtSay::raiseFault(kComPortFault, kComPortFaultRow, gPort.name); }

void setHandle(int handle)
{
    gHandle.store(handle);
    gOpenSinceMs.store(handle >= 0 ? Clock::monotonicMs() : -1);
}

// IO thread: closes the port (a descriptor ComLetGo pointed at /dev/null as well).
void closePort()
{
    PortUse use;
    if (!use && !gLetGoDone.load())
        return;   // a let-go has the descriptor now; closed once it is through
    setHandle(-1);
    gRest.size = 0;   // what was left of a frame began on the port closed
    gpCom->close();
}

// Writes the whole frame to the descriptor, waiting (bounded, in real time) for
// room and for the line to carry it. The let-go's own thread.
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

// The port failed (a device error on a read or a write): it is closed, and
// ensureOpen tries it again a second later.
void dropPort(const char* what, int error)
{
    if (!gPort.failureLogged) {
        gPort.failureLogged = true;
        RtSay::log(QtWarningMsg, "IO board port %s: %s failed: %s", qPrintable(gPort.name), what, strerror(error));
    }
    closePort();
    gpCom->clearError();
    gPort.attempted = true;
    gPort.lastAttemptMs = Clock::monotonicMs();
}

bool ensureOpen()
{
    const int generation = gConfigGeneration.load(std::memory_order_acquire);
    if (generation == 0)
        return false;   // ComInit not called
    if (!gpCom)
        gpCom = new QSerialPort();
    if (gPort.generation != generation) {
        if (gpCom->isOpen())
            closePort();
        const PortConfig* config = gConfig.load(std::memory_order_acquire);
        gPort = PortState();
        gPort.generation = generation;
        gPort.name = config ? config->name : QString();
        RtSay::clearFault(kComPortFault);   // told again, with its name, should the new port not open
    }
    if (gLetGo.load()) {
        // let go (the process ends): what is left of the port is closed once the
        // let-go is through with it, nothing opens
        if (gpCom->isOpen() && gLetGoDone.load()) {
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
    // Opening is the only file work of this thread: it happens while no port is
    // open, so no edge can be waiting for its lock meanwhile.
    gPort.attempted = true;
    gPort.lastAttemptMs = now;
    gpCom->setPortName(gPort.name);
    gpCom->setReadBufferSize(kReadBufferSize);
    // (set before the open, which applies them: the line is never at another speed)
    gpCom->setBaudRate(kComBaudRate);
    gpCom->setDataBits(QSerialPort::Data8);
    gpCom->setParity(QSerialPort::NoParity);
    gpCom->setStopBits(QSerialPort::OneStop);
    gpCom->setFlowControl(QSerialPort::NoFlowControl);
    {
        PortUse use;
        if (!use)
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
            RtSay::log(QtWarningMsg, "IO board port %s: exclusive, but no running program holds it: the flag is cleared",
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
    gpCom->clearError();
    if (gPort.failureLogged)
        RtSay::log(QtInfoMsg, "IO board port %s open", qPrintable(gPort.name));
    gPort.failureLogged = false;
    gPort.sendFailureLogged = false;
    RtSay::clearFault(kComPortFault);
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
        QMutexLocker lock(&gLetGoMutex);
        gLetGo.store(false);
        gLetGoDone.store(false);
    }
    gLastSentWord.store(-1);   // a port (perhaps another board) that has been sent nothing yet
    QMutexLocker lock(&gConfigMutex);
    gConfig.store(configNamed(name), std::memory_order_release);
    gConfigGeneration.fetch_add(1, std::memory_order_acq_rel);
}

QString ComPortName()
{
    const PortConfig* config = gConfig.load(std::memory_order_acquire);
    return config ? config->name : QString();
}

bool ComConfigured()
{
    const PortConfig* config = gConfig.load(std::memory_order_acquire);
    return config && !config->name.isEmpty();
}

bool ComOpen() { return gOpenSinceMs.load() >= 0; }

qint64 ComOpenForMs()
{
    const qint64 since = gOpenSinceMs.load();
    return since < 0 ? -1 : Clock::monotonicMs() - since;
}

void ComPublishOutputs(int word, int clampMask, int clampBits)
{
    if (word < 0) {
        gPublished.store(kNoWord);
        return;
    }
    gPublished.store(quint64(word & 0xFFFF) | (quint64(clampMask & 0xFFFF) << 32)
                     | (quint64(clampBits & clampMask & 0xFFFF) << 48));
}

int ComEndWord()
{
    const quint64 published = gPublished.load();
    if (published & kNoWord)
        return -1;
    const int last = gLastSentWord.load();
    const int word = last >= 0 ? last : int(published & 0xFFFF);
    const int mask = int((published >> 32) & 0xFFFF);
    const int bits = int((published >> 48) & 0xFFFF);
    return ((word & ~mask) | bits) & 0xFFFF;
}

namespace {

// Runs write(fd) on the port while it is held open; a write that fails
// (write's errno, 0 when it did not) drops the port and the rest of a frame begun.
template <typename Write>
void writeOnPort(Write write)
{
    int failed = 0;
    {
        PortUse use;
        if (!use)
            return;   // let go meanwhile: the last word stands
        const int fd = gHandle.load();
        if (fd < 0)
            return;
        failed = write(fd);
    }
    if (failed) {
        gRest.size = 0;
        dropPort("a write", failed);
    }
}

} // namespace

ComSent ComSend(int command, int value, bool dropQueued)
{
    ComSent sent;
    if (!ensureOpen())
        return sent;
    writeOnPort([&](int fd) {
        int failed = 0;
        const bool word = (command & 0xFF) == 1;
        // Frames the line could not carry yet are stale once a newer word is due
        // (never dropped before a poll: the word written before it in the same
        // turn would go with them). The rest of a frame begun goes with them.
        if (word && (dropQueued || lineQueued(fd) > kMaxPendingWrite)) {
            lineFlush(fd);
            gRest.size = 0;
            sent.flushed = true;
        }
        unsigned char f[kCommandFrameSize];
        fillFrame(f, command, value);
        // The port does not block: what the driver has no room for waits for the
        // next send (a half frame is finished before anything else goes).
        failed = writeRest(fd);
        if (!failed && gRest.size == 0) {
            const long n = lineWrite(fd, f, kCommandFrameSize);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failed = errno;
            } else if (n > 0) {
                sent.started = true;
                sent.whole = n == kCommandFrameSize;
                gRest.size = kCommandFrameSize - int(n);
                std::memcpy(gRest.bytes, f + n, size_t(gRest.size));
            }
        }
        if (!sent.whole && !failed && !gPort.sendFailureLogged) {
            gPort.sendFailureLogged = true;
            RtSay::log(QtWarningMsg, "IO board port %s: a frame found no room in the driver and waits",
                       qPrintable(gPort.name));
        }
        if (sent.whole && word)
            gLastSentWord.store(value & 0xFFFF);
        return failed;
    });
    return sent;
}

void ComSendRest()
{
    if (gRest.size == 0 || !ComOpen())
        return;
    writeOnPort(writeRest);
}

int ComReceive(char* buffer, int maxSize, int waitMs)
{
    if (maxSize <= 0 || !ensureOpen())
        return 0;
    const int fd = gHandle.load();
    if (fd < 0)
        return 0;
    // The port object reads by itself only on a thread with an event loop (its
    // notifier): never on the IO thread, but a caller that drives the turns from
    // such a thread (a test) finds the answers there first.
    if (gpCom->bytesAvailable() > 0) {
        const qint64 n = gpCom->read(buffer, maxSize);
        return n > 0 ? static_cast<int>(n) : 0;
    }
    // Read straight from the descriptor (no buffer of the port object's, which
    // would allocate on this thread); up to waitMs for the first byte.
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    const int ready = ::poll(&p, 1, waitMs < 0 ? 0 : waitMs);
    if (ready <= 0)
        return 0;
    const ssize_t n = ::read(fd, buffer, size_t(maxSize));
    if (n > 0)
        return int(n);
    if (gLetGo.load())
        return 0;   // the descriptor points at /dev/null now
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        dropPort("a read", errno);
    else if (n == 0 && (p.revents & (POLLHUP | POLLERR)))
        dropPort("a read", EIO);   // the line hung up
    return 0;
}

void ComClose()
{
    gRest.size = 0;
    {
        // after a let-go under way (the end of the program: no edge waits now)
        QMutexLocker lock(&gLetGoMutex);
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
    QMutexLocker lock(&gLetGoMutex);
    gLetGo.store(true);
    // an open, write or close the IO thread has under way ends first (it looks
    // at gLetGo before the next one)
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kLetGoWaitsForPortMs);
    while (gPortBusy.load() && SteadyClock::now() < deadline)
        ::usleep(200);
    if (gPortBusy.load()) {
        // told on the standard error: the let-go may run at the process's end, the logger gone
        static const char kOutlasted[] =
            "IO board port: the IO thread's open, write or close outlasted the let-go's wait; the last word goes now\n";
        (void)!::write(STDERR_FILENO, kOutlasted, sizeof kOutlasted - 1);
    }
    struct Done
    {
        ~Done() { gLetGoDone.store(true); }
    } done;
    const int handle = gHandle.load();
    if (handle < 0)
        return;
    const int endWord = ComEndWord();
    if (endWord >= 0)
        writeLastWord(handle, endWord);
    // Closed: the descriptor number stays valid (on /dev/null) for the IO thread,
    // which may be inside a read on it. The exclusive flag was dropped at the
    // open; one set now is another program's.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup3(null, handle, O_CLOEXEC);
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
void setLineOps(LineOps ops) { gLineOps = std::move(ops); }
}
