#include "inspection/window/OperationRecord.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include "app/stores/FactoryDefaults.h"
#include "app/Globals.h"

namespace {
const char* const kDateFormat = "yyyy-MM-dd";
const char* const kArchiveConnection = "recordArchive";

bool ensureOpen(QSqlDatabase& db)
{
    if (db.isOpen())
        return true;
    return db.isValid() && db.open();
}
}  // namespace

QString OperationRecord::levelText(int loginLevel) { return levelText(loginLevel, gLan); }

QString OperationRecord::levelText(int loginLevel, int lan)
{
    const int row = loginLevel == 2 ? 154 : loginLevel == 1 ? 155 : 156;
    return gaLanStr[row][lan >= 0 && lan < kLanCols ? lan : 0];
}

QString OperationRecord::timeText(const QDateTime& t) { return t.toString("hh.mm.ss"); }

QString OperationRecord::dateText(const QDate& d) { return d.toString(kDateFormat); }

bool OperationRecord::append(QSqlDatabase& db, const QString& time, const QString& level, const QString& remarks,
                             QSqlError* error)
{
    if (!ensureOpen(db)) {
        if (error)
            *error = db.lastError();
        return false;
    }
    QSqlQuery q(db);
    // A file another program holds exclusively fails already here (its schema
    // cannot be read): that error tells so, the one of a statement never
    // prepared would not.
    if (!q.prepare("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)")) {
        if (error)
            *error = q.lastError();
        return false;
    }
    q.addBindValue(time);
    q.addBindValue(level);
    q.addBindValue(remarks);
    const bool ok = q.exec();
    if (!ok && error)
        *error = q.lastError();
    return ok;
}

bool OperationRecord::clear(QSqlDatabase& db, QSqlError* error)
{
    if (!ensureOpen(db)) {
        if (error)
            *error = db.lastError();
        return false;
    }
    QSqlQuery q(db);
    const bool ok = q.exec("delete from RECORD");
    if (!ok && error)
        *error = q.lastError();
    return ok;
}

QString OperationRecord::readRecordDate(const QDate& today, const QString& dateFile)
{
    QFile f(dateFile);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream ts(&f);
        QString word;
        ts >> word;
        // Only a real date may name an archive; anything else counts as a missing file.
        if (QDate::fromString(word, kDateFormat).isValid())
            return word;
        qWarning() << dateFile << "holds no date:" << word.left(40) << "- starting from today";
    }
    const QString date = dateText(today);
    writeRecordDate(date, dateFile);
    return date;
}

bool OperationRecord::writeRecordDate(const QString& date, const QString& dateFile)
{
    QSaveFile f(dateFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(date.toUtf8());
    return f.commit();
}

bool OperationRecord::appendArchive(const QString& archiveFile, const QString& liveFile)
{
    bool ok = false;
    {
        QSqlDatabase a = QSqlDatabase::addDatabase("QSQLITE", kArchiveConnection);
        a.setDatabaseName(archiveFile);
        if (a.open()) {
            QSqlQuery q(a);
            q.prepare("attach database ? as live");
            q.addBindValue(liveFile);
            if (q.exec()) {
                ok = a.transaction();
                ok = ok && q.exec("create table if not exists RECORD (recordtime text, recordpassword text, remarks text)");
                ok = ok && q.exec("insert into RECORD (recordtime, recordpassword, remarks) "
                                  "select recordtime, recordpassword, remarks from live.RECORD");
                if (ok)
                    ok = a.commit();
                else {
                    qWarning() << "record archive" << archiveFile << "not extended:" << q.lastError().text();
                    a.rollback();
                }
                q.exec("detach database live");
            }
            a.close();
        }
    }
    QSqlDatabase::removeDatabase(kArchiveConnection);
    return ok;
}

void OperationRecord::startEmptyRecord()
{
    QFile::remove(kRecordFile);
    if (QFile::copy(kEmptyRecordFile, kRecordFile)) {
        // A read-only template must not make the live record read-only.
        QFile copy(kRecordFile);
        copy.setPermissions(copy.permissions() | QFile::WriteOwner);
        return;
    }
    // Without the template the record would drop every line from now on.
    qWarning() << kEmptyRecordFile << "missing: creating an empty" << kRecordFile;
    const QString conn = "recordCreate";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(kRecordFile);
        if (db.open())
            FactoryDefaults::createRecordDb(conn);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

QString OperationRecord::archive(QSqlDatabase& db, const QString& recordDate, const QDir& archiveDir)
{
    db.close();
    const QString live = QFileInfo(kRecordFile).absoluteFilePath();
    QString target = QDir(archiveDir.absolutePath()).absoluteFilePath(recordDate + ".db");
    bool moved = false;
    if (QFile::exists(target)) {
        moved = QFile::exists(live) && appendArchive(target, live);
        if (moved)
            QFile::remove(live);
        for (int n = 1; !moved; ++n) {
            const QString other = QDir(archiveDir.absolutePath()).absoluteFilePath(QString("%1-%2.db").arg(recordDate).arg(n));
            if (!QFile::exists(other)) {
                target = other;
                break;
            }
        }
    }
    if (!moved) {
        QDir().mkpath(archiveDir.absolutePath());
        moved = QFile::rename(live, target);
        if (!moved && QFile::copy(live, target)) {
            QFile::remove(live);
            moved = true;
        }
    }
    startEmptyRecord();
    return moved ? target : QString();
}
