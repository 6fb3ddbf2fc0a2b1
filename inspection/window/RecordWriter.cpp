#include "inspection/window/RecordWriter.h"

#include <QDebug>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <functional>

#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/stores/StoreWriter.h"
#include "inspection/window/OperationRecord.h"

namespace {
// The text told while the record cannot be written, in the language of the moment.
QString notSavedText()
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[RecordWriter::kNotSavedRow][lan];
}

// Kinds of the record's jobs kept at the end of the program.
const char* const kLineKind = "record-line";
const char* const kClearKind = "record-clear";
const char* const kArchiveKind = "record-archive";

// A job that runs work on a connection of the writer's own to store.
StoreWriter::Job onConnection(const QString& store, const char* what, std::function<bool(QSqlDatabase&)> work)
{
    const QString told = notSavedText();
    return [store, told, what, work](QString* why) {
        QString error;
        const bool ok = StoreWriter::withConnection(store, [&](QSqlDatabase& db) {
            const bool done = work(db);
            if (!done)
                error = db.lastError().text();
            return done;
        });
        if (ok) {
            FaultNotice::clear(RecordWriter::kFaultKey);
            return true;
        }
        *why = QString("record: %1 failed: %2").arg(what, error);
        FaultNotice::raise(RecordWriter::kFaultKey, told);
        return false;
    };
}

StoreWriter::Job lineJob(const QString& store, const QString& time, const QString& level, const QString& remarks)
{
    return onConnection(store, "line", [time, level, remarks](QSqlDatabase& db) {
        return OperationRecord::append(db, time, level, remarks);
    });
}

StoreWriter::Job clearJob(const QString& store)
{
    return onConnection(store, "clearing", [](QSqlDatabase& db) { return OperationRecord::clear(db); });
}

StoreWriter::Job archiveJob(const QString& recordDate, const QString& dir, const QString& dateFile,
                            const QString& nextDate)
{
    // As it ran on the GUI thread, but after the lines before it. A file that
    // cannot be moved is not tried again (the new day starts empty, as before).
    return [recordDate, dir, dateFile, nextDate](QString*) {
        QSqlDatabase none;
        if (OperationRecord::archive(none, recordDate, QDir(dir)).isEmpty())
            qWarning() << "operation record of" << recordDate << "not archived";
        if (!OperationRecord::writeRecordDate(nextDate, dateFile))
            qWarning() << "operation record date" << nextDate << "not written";
        return true;
    };
}

StoreWriter::Kept kept(const char* kind, const QJsonObject& data)
{
    return {QString::fromLatin1(kind), [data] { return data; }};
}

// What the next start makes of the record's kept jobs.
const bool kKindsKnown = [] {
    StoreWriter::registerKind(kLineKind, [](const QString& store, const QJsonObject& d) {
        return lineJob(store, d.value("time").toString(), d.value("level").toString(), d.value("remarks").toString());
    });
    StoreWriter::registerKind(kClearKind, [](const QString& store, const QJsonObject&) { return clearJob(store); });
    StoreWriter::registerKind(kArchiveKind, [](const QString&, const QJsonObject& d) {
        return archiveJob(d.value("recordDate").toString(), d.value("dir").toString(), d.value("dateFile").toString(),
                          d.value("nextDate").toString());
    });
    return true;
}();
}  // namespace

void RecordWriter::append(const QString& file, const QString& time, const QString& level, const QString& remarks)
{
    const QString store = StoreWriter::storeOf(file);
    StoreWriter::shared().post(store, QString(), lineJob(store, time, level, remarks),
                               kept(kLineKind, {{"time", time}, {"level", level}, {"remarks", remarks}}));
}

void RecordWriter::appendUnkept(const QString& file, const QString& time, const QString& level,
                                const QString& remarks)
{
    const QString store = StoreWriter::storeOf(file);
    StoreWriter::shared().post(store, QString(), lineJob(store, time, level, remarks),
                               StoreWriter::Kept::redoneAtStart());
}

void RecordWriter::clear(const QString& file)
{
    const QString store = StoreWriter::storeOf(file);
    StoreWriter::shared().post(store, QString(), clearJob(store), kept(kClearKind, {}));
}

void RecordWriter::archive(const QString& file, const QString& recordDate, const QDir& archiveDir,
                           const QString& nextDate)
{
    const QString dir = archiveDir.absolutePath();
    const QString dateFile = StoreWriter::storeOf(OperationRecord::kDateFile);
    StoreWriter::shared().post(
        StoreWriter::storeOf(file), QString(), archiveJob(recordDate, dir, dateFile, nextDate),
        kept(kArchiveKind, {{"recordDate", recordDate}, {"dir", dir}, {"dateFile", dateFile}, {"nextDate", nextDate}}));
}

void RecordWriter::after(const QString& file, std::function<void()> work)
{
    StoreWriter::shared().post(
        StoreWriter::storeOf(file), QString(),
        [work](QString*) {
            work();
            return true;
        },
        StoreWriter::Kept::redoneAtStart());
}

bool RecordWriter::flush(const QString& file, int timeoutMs)
{
    return StoreWriter::shared().flush(StoreWriter::storeOf(file), timeoutMs);
}
