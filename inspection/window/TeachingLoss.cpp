#include "inspection/window/TeachingLoss.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "app/Globals.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/window/editor/EditorRules.h"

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

bool TeachingLoss::markLoss(const QString& path) { return marked(path) || mark(true, path); }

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
    // A region row the store lacks is loaded as a new defect region, which judges.
    const auto judges = [&q](int c, int s, int r) {
        if (!q.exec(QString("select value from cammer%1 where name='ROI%2-%3'").arg(c).arg(s).arg(r)) || !q.next())
            return true;
        const QStringList words = q.value(0).toString().split(' ', Qt::SkipEmptyParts);
        bool ok = false;
        const int func = words.size() > 3 ? words[3].toInt(&ok) : 0;
        return RegionJudges(ok ? func : int(kFuncDefect));
    };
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
            // taught: a region that judges (an ignore or positioning region alone judges nothing)
            bool taught = false;
            for (int r = 0; r < count && !taught; ++r)
                taught = judges(c, s, r);
            if (!taught)
                missing |= bit(c, s);
        }
    return missing;
}

QString TeachingLoss::notice(Set untaught, int lan, int detectMode)
{
    QStringList places;
    for (int c = 0; c < kMaxCamera; ++c)
        for (int s = 0; s < kMaxStep; ++s)
            if (untaught & bit(c, s))
                // each camera and step whole on its line: no break at its blanks
                places << gaLanStr[kCameraStepRow][lan]
                              .arg(c + 1)
                              .arg(gaLanStr[EditorRules::StepNameRow(detectMode, s)][lan])
                              .replace(QLatin1Char(' '), QChar(0x00A0));
    // a list in the language's own way
    const QString separator = lan == 1 ? QStringLiteral("; ") : lan == 3 ? QStringLiteral("、") : QStringLiteral("；");
    QString text = gaLanStr[kNoticeRow][lan];
    if (!places.isEmpty())
        text += "\n" + gaLanStr[kStillUntaughtRow][lan].arg(places.join(separator));
    return text;
}
