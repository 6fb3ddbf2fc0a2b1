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
    QVector<Standing> standing;   // oldest first
    FaultNotice::Sink* sink = nullptr;
};
Notices& notices()
{
    static Notices* all = new Notices;
    return *all;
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
    Sink* sink;
    {
        QMutexLocker lock(&notices().mutex);
        if (IndexOf(key) >= 0)
            return false;
        notices().standing.push_back({key, text});
        sink = notices().sink;
    }
    qWarning().noquote() << "fault" << key << "raised:" << text;
    if (sink)
        sink->faultRaised(key, text);
    return true;
}

bool FaultNotice::retell(const QString& key, const QString& text)
{
    Sink* sink;
    {
        QMutexLocker lock(&notices().mutex);
        const int i = IndexOf(key);
        if (i < 0)
            return false;
        if (notices().standing[i].text == text)
            return true;
        notices().standing[i].text = text;
        sink = notices().sink;
    }
    qInfo().noquote() << "fault" << key << "now:" << text;
    if (sink)
        sink->faultRetold(key, text);
    return true;
}

bool FaultNotice::clear(const QString& key)
{
    Sink* sink;
    QString text;
    {
        QMutexLocker lock(&notices().mutex);
        const int i = IndexOf(key);
        if (i < 0)
            return false;
        text = std::move(notices().standing[i].text);
        notices().standing.remove(i);
        sink = notices().sink;
    }
    qInfo().noquote() << "fault" << key << "cleared";
    if (sink)
        sink->faultCleared(key, text);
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
