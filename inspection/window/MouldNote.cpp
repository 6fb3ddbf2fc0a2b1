#include "inspection/window/MouldNote.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include "app/Clock.h"
#include "inspection/cycle/OpeningWatch.h"

void MouldNote::take(OpeningWatch& watch, int openingInputs, int steps, const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray text = f.read(4096);
        f.close();
        const bool believed = watch.takeNote(text, Clock::currentMSecsSinceEpoch(), openingInputs, steps);
        if (believed)
            qInfo().noquote() << "the mould at the last end:" << text.simplified();
        else
            qWarning().noquote() << "the note of the last end does not hold together for this mode, or is older than "
                                    "a restart: the mould is not known:"
                                 << text.simplified();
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
