#include "inspection/window/MouldNote.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include "app/Clock.h"
#include "inspection/cycle/OpeningWatch.h"

void MouldNote::take(OpeningWatch& watch, const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray text = f.read(4096);
        f.close();
        watch.takeNote(text, Clock::currentMSecsSinceEpoch());
        qInfo().noquote() << "the mould at the last end:" << text.simplified();
    }
    if (!QFile::remove(path))
        qWarning().noquote() << "the mould's note" << path << "cannot be removed";
}

bool MouldNote::leave(const OpeningWatch& watch, bool edgeHeld, const QString& path)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(watch.note(edgeHeld, Clock::currentMSecsSinceEpoch())) > 0
        && f.commit())
        return true;
    qWarning().noquote() << "the mould's note cannot be left in" << path << f.errorString();
    return false;
}
