#include "inspection/io/IOThread.h"

#include <QMutex>
#include <QMutexLocker>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/IOBoard.h"
#include "inspection/io/ControlPort.h"

namespace {
constexpr int kTenBits = 0x3FF;
constexpr qint64 kStaleWarningIntervalMs = 1000;
}

IOThread::IOThread() : QThread(nullptr) {}

void IOThread::stampLiveness() { protectTiming.store(Clock::monotonicMs()); }

void IOThread::run()
{
    stampLiveness();   // the first ten seconds are granted without a pass
    while (!isInterruptionRequested())
        msleep(static_cast<unsigned long>(pollOnce()));
    ComClose();
}

int IOThread::pollOnce(int readWaitMs)
{
    const qint64 now = Clock::monotonicMs();
    if (now - protectTiming.load() > kLivenessLimitMs) {
        if (lastStaleWarningMs_ < 0 || now - lastStaleWarningMs_ >= kStaleWarningIntervalMs) {
            qWarning("controlport_thread - main_thread > 10s will timeout exit");
            lastStaleWarningMs_ = now;
        }
        return kPollMs;
    }
    lastStaleWarningMs_ = -1;

    int wanted;
    {
        QMutexLocker lock(pMutexIO);
        wanted = gDataOut;
    }
    if (gIOID == 0)
        return kPollMs;

    const int n = ComReceive(reinterpret_cast<char*>(readBuffer_), kReadSize, readWaitMs);
    scanner_.append(readBuffer_, n);
    bool resend = false;
    scanner_.scan([&](const unsigned char* f) { handleAnswer(f, wanted, &resend); });
    if (resend)
        ComSend(1, wanted);
    ComSend(schedule_.next(), 0);
    return kPollMs;
}

void IOThread::handleAnswer(const unsigned char* f, int wanted, bool* resend)
{
    switch (f[1]) {
    case 2: {
        const int in = f[2] | ((f[3] & 0x03) << 8);
        // This thread is the only writer of gDataIn: comparing without the lock is safe.
        if (in != gDataIn) {
            {
                QMutexLocker lock(pMutexIO);
                gDataIn = in;
            }
            emit sigIOChange();
        }
        const int echo = f[4] | ((f[5] & 0x03) << 8);
        if (echo != (wanted & kTenBits))
            *resend = true;
        break;
    }
    case 3:
    case 4: {
        const qint32 value = static_cast<qint32>(static_cast<quint32>(f[2]) | (static_cast<quint32>(f[3]) << 8)
                                                 | (static_cast<quint32>(f[4]) << 16)
                                                 | (static_cast<quint32>(f[5]) << 24));
        const int slot = schedule_.takeTemperatureSlot();
        if (slot >= 0)
            gFTemp[slot] = value;
        break;
    }
    default:
        break;   // other answers are consumed and ignored
    }
}
