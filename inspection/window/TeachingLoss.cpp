#include "inspection/window/TeachingLoss.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "app/Globals.h"

bool TeachingLoss::mark(const QString& path)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write("PARAM.db built fresh, no region taught since\n") > 0 && f.commit())
        return true;
    qWarning().noquote() << "the lost teaching cannot be marked in" << path << f.errorString();
    return false;
}

bool TeachingLoss::marked(const QString& path) { return QFile::exists(path); }

bool TeachingLoss::unmark(const QString& path)
{
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    qWarning().noquote() << "the marker" << path << "cannot be removed";
    return false;
}

bool TeachingLoss::anyTaught(const QSqlDatabase& db, int cameras, int stepMask)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    for (int c = 0; c < cameras && c < kMaxCamera; ++c)
        for (int s = 0; s < kMaxStep; ++s) {
            if (!(stepMask & (1 << s)))
                continue;
            if (!q.exec(QString("select value from cammer%1 where name='detect%2'").arg(c).arg(s)) || !q.next())
                continue;
            const QStringList words = q.value(0).toString().split(' ', Qt::SkipEmptyParts);
            bool ok = false;
            const int count = words.isEmpty() ? 0 : words[0].toInt(&ok);
            if (ok && count > 0 && count <= kMaxRegion)
                return true;
        }
    return false;
}
