#include "statistics/ResStatisticsParam.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QTextStream>
#include <QVariant>
#include <algorithm>

#include "app/Clock.h"
#include "app/device/DeviceGate.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "statistics/StoreFiles.h"
#include "ui/boxes/WarnBox.h"

namespace {
constexpr quint32 kDaySeconds = 86400;
constexpr int kLanDatabaseError = 544;  // "Res statistics file error, please ... contact supplier"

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

ResStatisticsParam::ResStatisticsParam()
{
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
    if (database.isOpen())
        loadCount(curCount, query);
    readTime();
}

ResStatisticsParam::~ResStatisticsParam()
{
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
        writeTime();
    }
    resDate = QDateTime::fromSecsSinceEpoch(resTime).date().toString("yyyy-MM-dd");
}

void ResStatisticsParam::writeTime()
{
    QSaveFile f(kTimeFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(QByteArray::number(resTime));
    if (!f.commit())
        qWarning() << "cannot write" << kTimeFile << f.errorString();
}

void ResStatisticsParam::checkDate()
{
    const QDateTime now = Clock::now();
    const quint32 elapsed = quint32(now.toSecsSinceEpoch()) - resTime;
    if (elapsed < kDaySeconds)
        return;
    const QDateTime start = productionDayStart(now);
    qInfo() << "production day" << resDate << "ends";
    NextDay(start.date().toString("yyyy-MM-dd"));
    resTime = quint32(start.toSecsSinceEpoch());
    writeTime();
    emit dayChanged();
}

void ResStatisticsParam::NextDay(const QString& day)
{
    save();
    query = QSqlQuery();
    database.close();

    // An archive of the same day (clock set back, repeated start) is kept; the
    // closing day then gets a numbered name beside it.
    const QDir archiveDir(QDir(kArchiveDir).absolutePath());
    const QString archived = StoreFiles::archive(kLiveFile, archiveDir, resDate);
    if (!archived.isEmpty() || !QFileInfo::exists(kLiveFile))
        StoreCheck::repair(liveStore());
    else
        qCritical() << "closing statistics day" << resDate << "could not be archived; its counts are reset";
    if (!archived.isEmpty())
        qInfo() << "statistics of" << resDate << "archived as" << archived;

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
    if (!save())
        qWarning() << "statistics count kept in memory only";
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

bool ResStatisticsParam::save()
{
    // A count that cannot be written stays in memory and the cycle goes on; the
    // operator is told once, until a save succeeds again.
    constexpr const char* kFaultKey = "statistics";
    if (saveCount(curCount)) {
        FaultNotice::clear(kFaultKey);
        return true;
    }
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    FaultNotice::raise(kFaultKey, gaLanStr[kNotSavedRow][lan]);
    return false;
}

bool ResStatisticsParam::saveCount(const CountAllCamera& set)
{
    if (!openDatabase()) {
        qWarning() << "statistics database does not open:" << database.lastError().text();
        return false;
    }
    // One transaction per save: one journal commit instead of one per row.
    if (!database.transaction()) {
        qWarning() << "statistics transaction does not start:" << database.lastError().text();
        return false;
    }
    QSqlQuery update(database);
    update.prepare("update resstatistics set value1 = ?, value2 = ? where name = ?");
    for (int c = 0; c < camerasInUse(); ++c)
        saveCountCamera(set.cameras.at(c), c, update);
    saveCountCamera(set, kSum, update);
    update.finish();
    if (!database.commit()) {
        qWarning() << "statistics not saved:" << database.lastError().text();
        database.rollback();
        return false;
    }
    return true;
}

void ResStatisticsParam::saveCountCamera(const CountCamera& c, int camera, QSqlQuery& update)
{
    for (int s = 0; s < stepsInUse(); ++s)
        saveCountDetect(c.detects.at(s), rowName(camera, s), update);
    saveCountDetect(c, rowName(camera, kSum), update);
}

void ResStatisticsParam::saveCountDetect(const CountDetect& r, const QString& name, QSqlQuery& update)
{
    update.bindValue(0, formatHours(r.okList));
    update.bindValue(1, formatHours(r.ngList));
    update.bindValue(2, name);
    if (!update.exec())
        qWarning() << "statistics row" << name << "not written:" << update.lastError().text();
}

void ResStatisticsParam::loadCount(CountAllCamera& set, QSqlQuery& query)
{
    initStuCountAllCamera(set);
    query.prepare("select value1 ,value2 from resstatistics where name = ?");
    for (int c = 0; c < camerasInUse(); ++c)
        loadCountCamera(set.cameras[c], c, query);
    loadCountCamera(set, kSum, query);
    query.finish();
}

void ResStatisticsParam::loadCountCamera(CountCamera& c, int camera, QSqlQuery& select)
{
    for (int s = 0; s < stepsInUse(); ++s)
        loadCountDetect(c.detects[s], rowName(camera, s), select);
    loadCountDetect(c, rowName(camera, kSum), select);
}

bool ResStatisticsParam::loadCountDetect(CountDetect& r, const QString& name, QSqlQuery& select)
{
    select.bindValue(0, name);
    if (!select.exec() || !select.next())
        return false;
    r.okList = parseHours(select.value(0).toString());
    r.ngList = parseHours(select.value(1).toString());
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
