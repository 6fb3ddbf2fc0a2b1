#include "inspection/window/TeachingLoss.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "app/Globals.h"

namespace {
constexpr char kLostLine[] = "PARAM.db built fresh, no region taught since\n";
constexpr char kPendingLine[] = "record line not written yet\n";
} // namespace

bool TeachingLoss::mark(bool recordPending, const QString& path)
{
    QSaveFile f(path);
    const QByteArray text = QByteArray(kLostLine) + (recordPending ? kPendingLine : "");
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit())
        return true;
    qWarning().noquote() << "the lost teaching cannot be marked in" << path << f.errorString();
    return false;
}

bool TeachingLoss::marked(const QString& path) { return QFile::exists(path); }

bool TeachingLoss::recordPending(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4096).contains(kPendingLine);
}

void TeachingLoss::recorded(const QString& path)
{
    if (recordPending(path))
        mark(false, path);
}

bool TeachingLoss::unmark(const QString& path)
{
    if (!QFile::exists(path) || QFile::remove(path))
        return true;
    qWarning().noquote() << "the marker" << path << "cannot be removed";
    return false;
}

TeachingLoss::Set TeachingLoss::untaught(const QSqlDatabase& db, int cameras, int stepMask)
{
    Set missing = 0;
    QSqlQuery q(db);
    for (int c = 0; c < cameras && c < kMaxCamera; ++c)
        for (int s = 0; s < kMaxStep; ++s) {
            if (!(stepMask & (1 << s)))
                continue;
            int count = 0;
            if (db.isOpen() && q.exec(QString("select value from cammer%1 where name='detect%2'").arg(c).arg(s))
                && q.next()) {
                const QStringList words = q.value(0).toString().split(' ', Qt::SkipEmptyParts);
                bool ok = false;
                count = words.isEmpty() ? 0 : words[0].toInt(&ok);
                if (!ok || count > kMaxRegion)
                    count = 0;
            }
            if (count <= 0)
                missing |= bit(c, s);
        }
    return missing;
}

QString TeachingLoss::notice(Set untaught, int lan)
{
    QStringList places;
    for (int c = 0; c < kMaxCamera; ++c)
        for (int s = 0; s < kMaxStep; ++s)
            if (untaught & bit(c, s))
                places << gaLanStr[kCameraStepRow][lan].arg(c + 1).arg(s + 1);
    // a list in the language's own way
    const QString separator = lan == 1 ? QStringLiteral("; ") : lan == 3 ? QStringLiteral("、") : QStringLiteral("；");
    QString text = gaLanStr[kNoticeRow][lan];
    if (!places.isEmpty())
        text += "\n" + gaLanStr[kStillUntaughtRow][lan].arg(places.join(separator));
    return text;
}
