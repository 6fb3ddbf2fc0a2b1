#include "app/Clock.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {
std::function<QDateTime()> gNow;
std::function<qint64()> gMono;
QMutex gClockMutex;
}

QDateTime Clock::now()
{
    QMutexLocker lock(&gClockMutex);
    if (gNow)
        return gNow();
    return QDateTime::currentDateTime();
}

qint64 Clock::currentMSecsSinceEpoch() { return now().toMSecsSinceEpoch(); }

qint64 Clock::monotonicMs()
{
    {
        QMutexLocker lock(&gClockMutex);
        if (gMono)
            return gMono();
    }
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.elapsed();
}

void Clock::setNowFunction(std::function<QDateTime()> fn)
{
    QMutexLocker lock(&gClockMutex);
    gNow = std::move(fn);
}

void Clock::setMonotonicFunction(std::function<qint64()> fn)
{
    QMutexLocker lock(&gClockMutex);
    gMono = std::move(fn);
}
