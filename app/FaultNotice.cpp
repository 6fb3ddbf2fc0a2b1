#include "app/FaultNotice.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>
#include <utility>

namespace {
struct Standing
{
    QString key;
    QString text;
};

// Never destroyed: a thread that is still running while the process exits
// (a camera's, the IO thread's) may yet ask for a notice.
struct Notices
{
    QMutex mutex;
    // Held while the sink is told, and by setSink: once another sink (or none)
    // is set, no call to the old one is under way, so a window may go while
    // another thread raises a fault. (Recursive: a sink may raise in turn.)
    QMutex sinkCalls{QMutex::Recursive};
    QVector<Standing> standing;   // oldest first
    FaultNotice::Sink* sink = nullptr;
};
Notices& notices()
{
    static Notices* all = new Notices;
    return *all;
}

// Tells the sink in place, if any, under sinkCalls.
template <typename Tell>
void tellSink(Tell tell)
{
    QMutexLocker calls(&notices().sinkCalls);
    FaultNotice::Sink* sink;
    {
        QMutexLocker lock(&notices().mutex);
        sink = notices().sink;
    }
    if (sink)
        tell(sink);
}

int IndexOf(const QString& key)
{
    for (int i = 0; i < notices().standing.size(); ++i)
        if (notices().standing[i].key == key)
            return i;
    return -1;
}
}

bool FaultNotice::raise(const QString& key, const QString& text)
{
    {
        QMutexLocker lock(&notices().mutex);
        if (IndexOf(key) >= 0)
            return false;
        notices().standing.push_back({key, text});
    }
    qWarning().noquote() << "fault" << key << "raised:" << text;
    tellSink([&](Sink* sink) { sink->faultRaised(key, text); });
    return true;
}

bool FaultNotice::retell(const QString& key, const QString& text)
{
    {
        QMutexLocker lock(&notices().mutex);
        const int i = IndexOf(key);
        if (i < 0)
            return false;
        if (notices().standing[i].text == text)
            return true;
        notices().standing[i].text = text;
    }
    qInfo().noquote() << "fault" << key << "now:" << text;
    tellSink([&](Sink* sink) { sink->faultRetold(key, text); });
    return true;
}

bool FaultNotice::clear(const QString& key)
{
    QString text;
    {
        QMutexLocker lock(&notices().mutex);
        const int i = IndexOf(key);
        if (i < 0)
            return false;
        text = std::move(notices().standing[i].text);
        notices().standing.remove(i);
    }
    qInfo().noquote() << "fault" << key << "cleared";
    tellSink([&](Sink* sink) { sink->faultCleared(key, text); });
    return true;
}

bool FaultNotice::standing(const QString& key)
{
    QMutexLocker lock(&notices().mutex);
    return IndexOf(key) >= 0;
}

QStringList FaultNotice::standingTexts()
{
    QMutexLocker lock(&notices().mutex);
    QStringList texts;
    for (const Standing& s : notices().standing)
        texts << s.text;
    return texts;
}

void FaultNotice::setSink(Sink* sink)
{
    QMutexLocker calls(&notices().sinkCalls);   // (no call to the sink before is under way)
    QMutexLocker lock(&notices().mutex);
    notices().sink = sink;
}

FaultNotice::Sink* FaultNotice::sink()
{
    QMutexLocker lock(&notices().mutex);
    return notices().sink;
}

void FaultNotice::reset()
{
    QMutexLocker lock(&notices().mutex);
    notices().standing.clear();
}
