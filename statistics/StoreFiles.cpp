#include "statistics/StoreFiles.h"

#include "app/stores/StoreCheck.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

QString StoreFiles::safeDayName(const QString& day)
{
    QString name;
    for (const QChar ch : day)
        if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' || ch == '_')
            name += ch;
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

QString StoreFiles::freeArchivePath(const QDir& dir, const QString& day)
{
    const QString base = safeDayName(day);
    QString path = dir.absoluteFilePath(base + ".db");
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = dir.absoluteFilePath(QString("%1_%2.db").arg(base).arg(n));
    return path;
}

QString StoreFiles::archive(const QString& liveFile, const QDir& dir, const QString& day)
{
    if (!QFileInfo::exists(liveFile))
        return QString();
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        qCritical() << "cannot create archive folder" << dir.absolutePath();
        return QString();
    }
    const QString target = freeArchivePath(dir, day);
    if (QFile::rename(liveFile, target))
        return target;
    // Another file system: copy, then drop the live file.
    if (StoreCheck::copyFile(liveFile, target)) {
        QFile::remove(liveFile);
        return target;
    }
    qCritical() << "cannot archive" << liveFile << "as" << target;
    return QString();
}

bool StoreFiles::openLive(QSqlDatabase& db)
{
    if (db.isOpen())
        return true;
    if (!db.open())
        return false;
    QSqlQuery q(db);
    if (!q.exec("PRAGMA journal_mode=TRUNCATE"))
        qWarning() << "journal mode of" << db.databaseName() << "not set:" << q.lastError().text();
    return true;
}

bool StoreFiles::buildDatabase(const QString& path, const std::function<bool(QSqlDatabase&)>& fill)
{
    static QAtomicInt serial;
    const QString part = path + ".part";
    QFile::remove(part);
    const QString connection = QString("storeBuild%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(part);
        if (db.open() && db.transaction()) {
            ok = fill(db);
            ok = ok ? db.commit() : (db.rollback(), false);
            if (!ok)
                qWarning() << "cannot build" << path << db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}
