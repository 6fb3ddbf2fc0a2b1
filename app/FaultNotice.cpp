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

QMutex gMutex;
QVector<Standing> gStanding;   // oldest first
FaultNotice::Sink* gSink = nullptr;

int IndexOf(const QString& key)
{
    for (int i = 0; i < gStanding.size(); ++i)
        if (gStanding[i].key == key)
            return i;
    return -1;
}
}

bool FaultNotice::raise(const QString& key, const QString& text)
{
    Sink* sink;
    {
        QMutexLocker lock(&gMutex);
        if (IndexOf(key) >= 0)
            return false;
        gStanding.push_back({key, text});
        sink = gSink;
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
        QMutexLocker lock(&gMutex);
        const int i = IndexOf(key);
        if (i < 0)
            return false;
        if (gStanding[i].text == text)
            return true;
        gStanding[i].text = text;
        sink = gSink;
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
        QMutexLocker lock(&gMutex);
        const int i = IndexOf(key);
        if (i < 0)
            return false;
        text = std::move(gStanding[i].text);
        gStanding.remove(i);
        sink = gSink;
    }
    qInfo().noquote() << "fault" << key << "cleared";
    if (sink)
        sink->faultCleared(key, text);
    return true;
}

bool FaultNotice::standing(const QString& key)
{
    QMutexLocker lock(&gMutex);
    return IndexOf(key) >= 0;
}

QStringList FaultNotice::standingTexts()
{
    QMutexLocker lock(&gMutex);
    QStringList texts;
    for (const Standing& s : gStanding)
        texts << s.text;
    return texts;
}

void FaultNotice::setSink(Sink* sink)
{
    QMutexLocker lock(&gMutex);
    gSink = sink;
}

FaultNotice::Sink* FaultNotice::sink()
{
    QMutexLocker lock(&gMutex);
    return gSink;
}

void FaultNotice::reset()
{
    QMutexLocker lock(&gMutex);
    gStanding.clear();
}
