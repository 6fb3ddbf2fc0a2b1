#include "inspection/window/RecordWriter.h"

#include <QDebug>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <functional>

#include "app/Globals.h"
#include "app/stores/StoreInUse.h"
#include "app/stores/StoreNotice.h"
#include "app/stores/StoreWriter.h"
#include "inspection/window/OperationRecord.h"

namespace {
QString text(int row)
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

// The notices of the record's writes: a failing file or disk at once, a file
// another program holds once it stayed held (StoreNotice).
StoreNotice& notice()
{
    static StoreNotice n(RecordWriter::kFaultKey, RecordWriter::kInUseFaultKey);
    return n;
}

// What the operator is told after a write, in the language of the moment the
// write was asked for.
void tell(bool written, const QSqlError& error, const QString& failing, const QString& inUse)
{
    notice().after(written, !written && StoreInUse::error(error), failing, inUse);
}

// Kinds of the record's jobs kept at the end of the program.
const char* const kLineKind = "record-line";
const char* const kClearKind = "record-clear";
const char* const kArchiveKind = "record-archive";

// A job that runs work on a connection of the writer's own to store.
StoreWriter::Job onConnection(const QString& store, const char* what,
                              std::function<bool(QSqlDatabase&, QSqlError*)> work)
{
    const QString failing = text(RecordWriter::kNotSavedRow), inUse = text(RecordWriter::kInUseRow);
    return [store, failing, inUse, what, work](QString* why) {
        QSqlError error;
        const bool ok = StoreWriter::withConnection(store, [&](QSqlDatabase& db) { return work(db, &error); });
        tell(ok, error, failing, inUse);
        if (!ok)
            *why = QString("record: %1 failed: %2").arg(what, error.text());
        return ok;
    };
}

StoreWriter::Job lineJob(const QString& store, const QString& time, const QString& level, const QString& remarks)
{
    return onConnection(store, "line", [time, level, remarks](QSqlDatabase& db, QSqlError* error) {
        return OperationRecord::append(db, time, level, remarks, error);
    });
}

StoreWriter::Job clearJob(const QString& store)
{
    return onConnection(store, "clearing",
                        [](QSqlDatabase& db, QSqlError* error) { return OperationRecord::clear(db, error); });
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
// Lines and clearings are rows of the store: written again in batches, each in
// one transaction with the mark of how far the kept file is written.
const bool kKindsKnown = [] {
    const auto told = [](bool written, const QSqlError& error) {
        tell(written, error, text(RecordWriter::kNotSavedRow), text(RecordWriter::kInUseRow));
    };
    StoreWriter::registerRowKind(
        kLineKind,
        [](QSqlDatabase& db, const QJsonObject& d, QSqlError* error) {
            return OperationRecord::append(db, d.value("time").toString(), d.value("level").toString(),
                                           d.value("remarks").toString(), error);
        },
        told);
    StoreWriter::registerRowKind(
        kClearKind, [](QSqlDatabase& db, const QJsonObject&, QSqlError* error) { return OperationRecord::clear(db, error); },
        told);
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
