#include "statistics/ResStatisticsParam.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QSqlError>
#include <QTextStream>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/stores/StoreInUse.h"
#include "app/stores/StoreWriter.h"
#include "statistics/StoreFiles.h"
#include "ui/boxes/WarnBox.h"

namespace {
constexpr quint32 kDaySeconds = 86400;
constexpr int kLanDatabaseError = 544;  // "Res statistics file error, please ... contact supplier"
// The faults told while the counts cannot be written: the file or the disk
// fails (at once), or another program holds the file (only once it stays held).
const char* const kFaultKey = ResStatisticsParam::kFaultKey;
const char* const kInUseKey = ResStatisticsParam::kInUseFaultKey;
// The notices of the counts' writes.
StoreNotice& notice()
{
    static StoreNotice n(kFaultKey, kInUseKey);
    return n;
}
// A newer day-state replaces a waiting older one.
const char* const kCountsJob = "counts";

// Kinds of the statistics' jobs kept at the end of the program.
const char* const kCountsKind = "statistics-counts";
const char* const kDayKind = "statistics-day";

QString rowName(int camera, int step) { return QString("C%1_D%2").arg(camera).arg(step); }

// The shared warning box, run modally (logged as well).
void warnModal(const QString& text)
{
    qCritical().noquote() << text;
    if (!gpWarnBox)
        return;
    gpWarnBox->execText(text);
}
}

StoreWriter::Job ResStatisticsParam::countsJob(const QString& file, const QVector<Row>& rows)
{
    return countsJob(file, [rows] { return rows; });
}

StoreWriter::Job ResStatisticsParam::countsJob(const QString& file, std::function<QVector<Row>()> rows)
{
    // The operator is told once, until a write succeeds again: of a failing file
    // or disk at once, of a file another program holds only when it stays held
    // kInUseNoticeMs (a backup's or a shell's moment passes within a retry).
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    const QString failingText = gaLanStr[kNotSavedRow][lan];
    const QString inUseText = gaLanStr[kInUseRow][lan];
    return [=](QString* why) {
        bool inUse = false;
        const bool ok =
            StoreWriter::withConnection(file, [&](QSqlDatabase& db) { return writeRows(db, rows(), why, &inUse); });
        notice().after(ok, inUse, failingText, inUseText);
        return ok;
    };
}

StoreWriter::Job ResStatisticsParam::dayJob(const DayEnd& day, std::function<void()> archived)
{
    return [day, archived](QString*) {
        // An archive of the same day (clock set back, repeated start) is kept; the
        // closing day then gets a numbered name beside it.
        const StoreCheck::Store fresh{day.live, kTable, day.templateFile, &createTemplate};
        const QString done = StoreFiles::archive(day.live, QDir(day.archiveDir), day.closing);
        if (!done.isEmpty() || !QFileInfo::exists(day.live))
            StoreCheck::repair(fresh);
        else
            qCritical() << "closing statistics day" << day.closing << "could not be archived; its counts are reset";
        if (!done.isEmpty())
            qInfo() << "statistics of" << day.closing << "archived as" << done;
        writeTime(day.timeFile, day.time);
        if (archived)
            archived();
        return true;
    };
}

namespace {
// The rows of a kept counts job; false when the data is not usable.
bool rowsFromJson(const QJsonObject& data, QVector<ResStatisticsParam::Row>* rows)
{
    for (const QJsonValue& v : data.value("rows").toArray()) {
        const QJsonArray r = v.toArray();
        if (r.size() != 3)
            return false;
        rows->append({r.at(0).toString(), r.at(1).toString(), r.at(2).toString()});
    }
    return true;
}

QJsonObject rowsToJson(const QVector<ResStatisticsParam::Row>& rows)
{
    QJsonArray list;
    for (const ResStatisticsParam::Row& r : rows)
        list.append(QJsonArray{r.name, r.ok, r.ng});
    return {{"rows", list}};
}

// What the next start makes of the statistics' kept jobs.
const bool kKindsKnown = [] {
    StoreWriter::registerKind(kCountsKind, [](const QString& store, const QJsonObject& data) -> StoreWriter::Job {
        QVector<ResStatisticsParam::Row> rows;
        if (!rowsFromJson(data, &rows))
            return {};
        return ResStatisticsParam::countsJob(store, rows);
    });
    StoreWriter::registerKind(kDayKind, [](const QString& store, const QJsonObject& d) {
        ResStatisticsParam::DayEnd day;
        day.live = store;
        day.archiveDir = d.value("archiveDir").toString();
        day.closing = d.value("closing").toString();
        day.timeFile = d.value("timeFile").toString();
        day.time = quint32(d.value("time").toString().toULong());
        day.templateFile = d.value("templateFile").toString();
        return ResStatisticsParam::dayJob(day, nullptr);
    });
    return true;
}();
}  // namespace

StoreCheck::Store ResStatisticsParam::liveStore()
{
    return {kLiveFile, kTable, kTemplateFile, &ResStatisticsParam::createTemplate};
}

void ResStatisticsParam::checkStore()
{
    const StoreCheck::State state = StoreCheck::inspect(kLiveFile, kTable);
    if (state == StoreCheck::State::Missing) {
        StoreCheck::repair(liveStore());
    } else if (state == StoreCheck::State::Damaged) {
        warnModal(gaLanStr[kLanDatabaseError][gLan]);
        if (StoreCheck::repair(liveStore()) == StoreCheck::Repair::Restored)
            DeviceGate::run("reboot");
    }
}

ResStatisticsParam::ResStatisticsParam() : store_(StoreWriter::storeOf(kLiveFile))
{
    // What an earlier owner of the file queued, or the last end of the program
    // kept, reaches it before the day is read. Where it still waits (the file
    // held, a slow disk), the day is read from the newest of it: each write
    // holds the whole day, so a day read from the file would undo them all
    // with this run's first count.
    const bool flushed = StoreWriter::shared().flush(store_, StoreWriter::kFlushMs);
    checkStore();

    database = QSqlDatabase::addDatabase("QSQLITE", kConnection);
    database.setDatabaseName(kLiveFile);
    if (!openDatabase()) {
        qCritical() << "statistics database does not open:" << database.lastError().text();
        warnModal(gaLanStr[kLanDatabaseError][gLan]);
        DeviceGate::run("reboot");
    }
    initStuCountAllCamera(findCount);
    initStuCountAllCamera(curCount);
    KeptFile::Job waiting;
    if (!flushed && StoreWriter::shared().newestWaiting(store_, {kCountsKind, kDayKind}, &waiting)) {
        qWarning() << "statistics: earlier writes are still queued; the day is read from the newest of them";
        QHash<QString, Row> rows;
        QVector<Row> list;
        if (waiting.kind == kCountsKind && rowsFromJson(waiting.data, &list))
            for (const Row& r : qAsConst(list))
                rows.insert(r.name, r);
        // a closed day waiting to be archived: the new one starts empty
        loadCount(curCount, [&rows](const QString& name, QString* ok, QString* ng) {
            const auto r = rows.constFind(name);
            if (r == rows.constEnd())
                return false;
            *ok = r->ok;
            *ng = r->ng;
            return true;
        });
    } else if (database.isOpen()) {
        loadCount(curCount, query);
    }
    // From here on only the writer's thread touches the file.
    query = QSqlQuery();
    database.close();
    readTime();
}

ResStatisticsParam::~ResStatisticsParam()
{
    // The queued writes carry their counts with them: those that do not reach
    // the file within the bound stay queued and are written when it frees.
    if (!flush(StoreWriter::kFlushMs))
        qWarning() << "statistics: writes still queued when the store closed; written when the file frees";
    query = QSqlQuery();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
}

bool ResStatisticsParam::openDatabase()
{
    if (database.isOpen())
        return true;
    if (!StoreFiles::openLive(database))
        return false;
    query = QSqlQuery(database);
    return true;
}

int ResStatisticsParam::camerasInUse() { return std::clamp(numCamera, 0, int(kMaxCamera)); }
int ResStatisticsParam::stepsInUse() { return std::clamp(gDNum, 0, int(kMaxStep)); }

// ---------------------------------------------------------------- day and time

QDateTime ResStatisticsParam::productionDayStart(const QDateTime& t)
{
    QDate day = t.date();
    if (t.time().hour() < 8)
        day = day.addDays(-1);
    return QDateTime(day, QTime(8, 0));
}

void ResStatisticsParam::readTime()
{
    QFile f(kTimeFile);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        quint32 t = 0;
        in >> t;
        resTime = in.status() == QTextStream::Ok ? t : 0;
    } else {
        resTime = quint32(productionDayStart(Clock::now()).toSecsSinceEpoch());
        writeTime(kTimeFile, resTime);
    }
    resDate = QDateTime::fromSecsSinceEpoch(resTime).date().toString("yyyy-MM-dd");
}

void ResStatisticsParam::writeTime(const QString& file, quint32 time)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(QByteArray::number(time));
    if (!f.commit())
        qWarning() << "cannot write" << file << f.errorString();
}

void ResStatisticsParam::checkDate()
{
    const QDateTime now = Clock::now();
    const quint32 elapsed = quint32(now.toSecsSinceEpoch()) - resTime;
    if (elapsed < kDaySeconds)
        return;
    const QDateTime start = productionDayStart(now);
    qInfo() << "production day" << resDate << "ends";
    resTime = quint32(start.toSecsSinceEpoch());
    NextDay(start.date().toString("yyyy-MM-dd"));
    emit dayChanged();
}

void ResStatisticsParam::NextDay(const QString& day)
{
    // Queued in this order, so no count lands in the other day's file: the
    // closing day's counts, its archive and the empty live file, the new day's
    // start time, the new day's counts. The writer holds no connection between
    // its jobs, so the file is moved closed. Should the program end in between,
    // the start time still names the closing day and the next start rolls the
    // day over again.
    save();
    DayEnd end;
    end.live = store_;
    end.archiveDir = QDir(kArchiveDir).absolutePath();
    end.closing = resDate;
    end.timeFile = QFileInfo(kTimeFile).absoluteFilePath();
    end.time = resTime;
    end.templateFile = QFileInfo(kTemplateFile).absoluteFilePath();
    const QPointer<ResStatisticsParam> self(this);
    // the page lists the archives again (on the store's thread, while the store lives)
    const auto archived = [self] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self] {
                    if (self)
                        emit self->dayArchived();
                },
                Qt::QueuedConnection);
    };
    const QJsonObject kept{{"archiveDir", end.archiveDir}, {"closing", end.closing}, {"timeFile", end.timeFile},
                           {"time", QString::number(end.time)}, {"templateFile", end.templateFile}};
    StoreWriter::shared().post(store_, QString(), dayJob(end, archived), {kDayKind, [kept] { return kept; }});

    resDate = day;
    initStuCountAllCamera();
    save();
}

bool ResStatisticsParam::Add(int hour, bool ok, int camera, int step)
{
    checkDate();
    CountDetect* r = record(curCount, camera, step);
    if (!r || hour < 0 || hour >= kHours) {
        qWarning() << "statistics count out of range: hour" << hour << "camera" << camera << "step" << step;
        return false;
    }
    ++(ok ? r->okList : r->ngList)[hour];
    save();
    emit counted();
    return true;
}

// ---------------------------------------------------------------- records

void ResStatisticsParam::initStuCount(sCount& c) { c = sCount(); }

void ResStatisticsParam::initStuCountDetect(CountDetect& r)
{
    r.okList = QList<int>();
    r.ngList = QList<int>();
    r.okList.reserve(kHours);
    r.ngList.reserve(kHours);
    for (int h = 0; h < kHours; ++h) {
        r.okList.append(0);
        r.ngList.append(0);
    }
    initStuCount(r.morning);
    initStuCount(r.night);
    initStuCount(r.total);
}

void ResStatisticsParam::initStuCountCamera(CountCamera& c)
{
    initStuCountDetect(c);
    CountDetect zero;
    initStuCountDetect(zero);
    c.detects = QList<CountDetect>();
    for (int s = 0; s < kMaxStep; ++s)
        c.detects.append(zero);
}

void ResStatisticsParam::initStuCountAllCamera(CountAllCamera& a)
{
    initStuCountCamera(a);
    CountCamera zero;
    initStuCountCamera(zero);
    a.cameras = QList<CountCamera>();
    for (int c = 0; c < kMaxCamera; ++c)
        a.cameras.append(zero);
}

void ResStatisticsParam::initStuCountAllCamera() { initStuCountAllCamera(curCount); }

CountDetect* ResStatisticsParam::record(CountAllCamera& set, int camera, int step)
{
    if (camera < 0 || camera > kSum || step < 0 || step > kSum)
        return nullptr;
    CountCamera& cam = camera == kSum ? static_cast<CountCamera&>(set) : set.cameras[camera];
    return step == kSum ? static_cast<CountDetect*>(&cam) : &cam.detects[step];
}

const CountDetect* ResStatisticsParam::record(const CountAllCamera& set, int camera, int step)
{
    if (camera < 0 || camera > kSum || step < 0 || step > kSum)
        return nullptr;
    const CountCamera& cam = camera == kSum ? static_cast<const CountCamera&>(set) : set.cameras.at(camera);
    return step == kSum ? static_cast<const CountDetect*>(&cam) : &cam.detects.at(step);
}

// ---------------------------------------------------------------- sums

void ResStatisticsParam::clcCount(CountDetect& r)
{
    initStuCount(r.morning);
    initStuCount(r.night);
    initStuCount(r.total);
    for (int h = 0; h < r.okList.size(); ++h) {
        const int v = r.okList.at(h);
        (h >= 8 && h <= 19 ? r.morning : r.night).okNum += v;
        r.total.okNum += v;
    }
    for (int h = 0; h < r.ngList.size(); ++h) {
        const int v = r.ngList.at(h);
        (h >= 8 && h <= 19 ? r.morning : r.night).ngNum += v;
        r.total.ngNum += v;
    }
}

void ResStatisticsParam::updateCountAllDetect(CountCamera& c)
{
    for (int h = 0; h < kHours; ++h) {
        int ok = 0, ng = 0;
        for (const CountDetect& d : qAsConst(c.detects)) {
            ok += d.okList.value(h);
            ng += d.ngList.value(h);
        }
        c.okList[h] = ok;
        c.ngList[h] = ng;
    }
}

void ResStatisticsParam::clcCount(CountCamera& c)
{
    for (CountDetect& d : c.detects)
        clcCount(d);
    updateCountAllDetect(c);
    clcCount(static_cast<CountDetect&>(c));
}

void ResStatisticsParam::updateCountAllCamera(int step)
{
    CountDetect& all = findCount.detects[step];
    for (int h = 0; h < kHours; ++h) {
        int ok = 0, ng = 0;
        for (const CountCamera& c : qAsConst(findCount.cameras)) {
            ok += c.detects.at(step).okList.value(h);
            ng += c.detects.at(step).ngList.value(h);
        }
        all.okList[h] = ok;
        all.ngList[h] = ng;
    }
}

void ResStatisticsParam::clcCount()
{
    for (CountCamera& c : findCount.cameras)
        clcCount(c);
    for (int s = 0; s < kMaxStep; ++s)
        updateCountAllCamera(s);
    clcCount(static_cast<CountCamera&>(findCount));
}

// ---------------------------------------------------------------- stored form

QString ResStatisticsParam::formatHours(const QList<int>& hours)
{
    QString text;
    text.reserve(kHours * 4);
    for (int h = 0; h < kHours; ++h) {
        text += QString::number(hours.value(h));
        text += QLatin1Char(' ');
    }
    return text;
}

QList<int> ResStatisticsParam::parseHours(const QString& text)
{
    QList<int> hours;
    hours.reserve(kHours);
    const QVector<QStringRef> words = text.splitRef(QRegExp("\\s+"), Qt::SkipEmptyParts);
    for (int i = 0; i < kHours; ++i) {
        bool ok = false;
        const int v = i < words.size() ? words.at(i).toInt(&ok) : 0;
        hours.append(ok ? v : 0);
    }
    return hours;
}

void ResStatisticsParam::save()
{
    // The whole day in one job, with what it needs: it does not read this object,
    // which may be gone by the time the file frees. While the job fails the
    // counts stay queued (and in memory) and every cycle is still judged. The
    // rows are made on the writer's thread (or when the job is kept at the end
    // of the program).
    const auto set = std::make_shared<const CountAllCamera>(curCount);
    const int cameras = camerasInUse(), steps = stepsInUse();
    const auto rows = [=] { return rowsOf(*set, cameras, steps); };
    StoreWriter::shared().post(store_, kCountsJob, countsJob(store_, rows), {kCountsKind, [=] { return rowsToJson(rows()); }});
}

bool ResStatisticsParam::flush(int timeoutMs) const { return StoreWriter::shared().flush(store_, timeoutMs); }

QVector<ResStatisticsParam::Row> ResStatisticsParam::rowsOf(const CountAllCamera& set, int cameras, int steps)
{
    QVector<Row> rows;
    rows.reserve((cameras + 1) * (steps + 1));
    const auto add = [&](const CountCamera& c, int camera) {
        for (int s = 0; s < steps; ++s)
            rows.append({rowName(camera, s), formatHours(c.detects.at(s).okList), formatHours(c.detects.at(s).ngList)});
        rows.append({rowName(camera, kSum), formatHours(c.okList), formatHours(c.ngList)});
    };
    for (int c = 0; c < cameras; ++c)
        add(set.cameras.at(c), c);
    add(set, kSum);
    return rows;
}

bool ResStatisticsParam::writeRows(QSqlDatabase& db, const QVector<Row>& rows, QString* why, bool* inUse)
{
    QString failure;
    bool held = false;
    const auto done = [&](bool ok) {
        if (!ok && why)
            *why = "statistics: " + failure;
        if (inUse)
            *inUse = !ok && held;
        return ok;
    };
    if (!StoreFiles::openLive(db)) {
        failure = "database does not open: " + db.lastError().text();
        held = StoreInUse::error(db.lastError());
        return done(false);
    }
    // One transaction per save: one journal commit instead of one per row. It
    // takes the write lock first, so a file held by another writer fails here.
    QSqlQuery control(db);
    if (!control.exec("BEGIN IMMEDIATE")) {
        failure = "transaction does not start: " + control.lastError().text();
        held = StoreInUse::error(control.lastError());
        return done(false);
    }
    QSqlQuery update(db);
    bool ok = update.prepare("update resstatistics set value1 = ?, value2 = ? where name = ?");
    if (!ok)
        failure = update.lastError().text();
    for (int i = 0; ok && i < rows.size(); ++i) {
        update.bindValue(0, rows[i].ok);
        update.bindValue(1, rows[i].ng);
        update.bindValue(2, rows[i].name);
        ok = update.exec();
        if (!ok) {
            failure = "row " + rows[i].name + " not written: " + update.lastError().text();
            held = StoreInUse::error(update.lastError());
        }
    }
    update.finish();
    // a reader's lock keeps the commit from the file: the file is in use
    if (ok && !control.exec("COMMIT")) {
        failure = "not committed: " + control.lastError().text();
        held = StoreInUse::error(control.lastError());
        ok = false;
    }
    if (!ok)
        control.exec("ROLLBACK");
    return done(ok);
}

void ResStatisticsParam::loadCount(CountAllCamera& set, QSqlQuery& query)
{
    query.prepare("select value1 ,value2 from resstatistics where name = ?");
    loadCount(set, [&query](const QString& name, QString* ok, QString* ng) {
        query.bindValue(0, name);
        if (!query.exec() || !query.next())
            return false;
        *ok = query.value(0).toString();
        *ng = query.value(1).toString();
        return true;
    });
    query.finish();
}

void ResStatisticsParam::loadCount(CountAllCamera& set, const RowLookup& row)
{
    initStuCountAllCamera(set);
    for (int c = 0; c < camerasInUse(); ++c)
        loadCountCamera(set.cameras[c], c, row);
    loadCountCamera(set, kSum, row);
}

void ResStatisticsParam::loadCountCamera(CountCamera& c, int camera, const RowLookup& row)
{
    for (int s = 0; s < stepsInUse(); ++s)
        loadCountDetect(c.detects[s], rowName(camera, s), row);
    loadCountDetect(c, rowName(camera, kSum), row);
}

bool ResStatisticsParam::loadCountDetect(CountDetect& r, const QString& name, const RowLookup& row)
{
    QString ok, ng;
    if (!row(name, &ok, &ng))
        return false;
    r.okList = parseHours(ok);
    r.ngList = parseHours(ng);
    return true;
}

bool ResStatisticsParam::createTemplate(const QString& path)
{
    return StoreFiles::buildDatabase(path, [](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec("create table resstatistics(name text primary key, value1 text, value2 text)"))
            return false;
        const QString zeros = formatHours(QList<int>());
        q.prepare("insert into resstatistics(name, value1, value2) values(?, ?, ?)");
        for (int c = 0; c <= kSum; ++c)
            for (int s = 0; s <= kSum; ++s) {
                q.addBindValue(rowName(c, s));
                q.addBindValue(zeros);
                q.addBindValue(zeros);
                if (!q.exec())
                    return false;
            }
        return true;
    });
}

// ---------------------------------------------------------------- view set

void ResStatisticsParam::setFindCount()
{
    findCount = curCount;
    clcCount();
}

void ResStatisticsParam::setFindCount(QSqlQuery query)
{
    loadCount(findCount, query);
    clcCount();
}

QList<int> ResStatisticsParam::getRes(ShiftType shift, bool ok, int camera, int step) const
{
    const CountDetect* r = record(findCount, camera, step);
    if (!r)
        return {};
    const QList<int>& hours = ok ? r->okList : r->ngList;
    switch (shift) {
    case Morning:
        return hours.mid(8, 12);
    case Night:
        return hours.mid(20, 4) + hours.mid(0, 8);
    case Total:
        return hours;
    }
    return {};
}

int ResStatisticsParam::getCount(ShiftType shift, bool ok, int camera, int step) const
{
    const CountDetect* r = record(findCount, camera, step);
    if (!r)
        return 0;
    switch (shift) {
    case Morning:
        return ok ? r->morning.okNum : r->morning.ngNum;
    case Night:
        return ok ? r->night.okNum : r->night.ngNum;
    case Total:
        return ok ? r->total.okNum : r->total.ngNum;
    }
    return 0;
}
