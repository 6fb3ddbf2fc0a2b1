#include "statistics/TemperatureChartData.h"

#include <QFileInfo>
#include <QListWidgetItem>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cmath>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/stores/StoreCheck.h"
#include "ui/boxes/WarnBox.h"
#include "statistics/StoreFiles.h"

TemperatureChartData* TemperatureChartData::instance = nullptr;

void TemperatureChartData::checkStore()
{
    constexpr int kLanTemperatureStoreDamaged = 650;
    const StoreCheck::State state = StoreCheck::inspect(kLiveFile, kTable);
    if (state == StoreCheck::State::Intact)
        return;
    if (state == StoreCheck::State::Damaged) {
        const QString message = gaLanStr[kLanTemperatureStoreDamaged][gLan];
        qCritical().noquote() << message;
        if (gpWarnBox)
            gpWarnBox->execText(message);
    }
    StoreCheck::repair(liveStore());
}

namespace {
constexpr const char* kArchiveConnection = "TemperatureArchive";
constexpr int kStepColumns = 11;  // step time + 10 channels

int columnOf(int step, int channel) { return kStepColumns * step + 2 + channel; }
}

TemperatureChartData::TemperatureChartData()
{
    dataDir = QDir(kArchiveDir);
    if (!dataDir.exists())
        QDir().mkpath(kArchiveDir);
    // A missing or damaged store (a damaged one kept aside) is the empty template
    // again; the history has no operator message of its own, the log says it.
    if (!StoreCheck::intact(kLiveFile, kTable))
        StoreCheck::repair(liveStore());
    database = QSqlDatabase::addDatabase("QSQLITE", kConnection);
    database.setDatabaseName(kLiveFile);
    todayDate = Clock::now().date().toString("yyyy-MM-dd");
    init();
}

TemperatureChartData::~TemperatureChartData()
{
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
    if (instance == this)
        instance = nullptr;
}

bool TemperatureChartData::openLive()
{
    if (StoreFiles::openLive(database))
        return true;
    qWarning() << "temperature database does not open:" << database.lastError().text();
    return false;
}

void TemperatureChartData::init()
{
    if (!openLive())
        return;
    readData(database, todayData);
    for (CameraSeries& camera : todayData)
        for (Series& series : camera)
            trim(series);
}

void TemperatureChartData::readData(QSqlDatabase& db, QList<CameraSeries>& out)
{
    out.clear();
    const int cameras = std::clamp(numCamera, 0, int(kMaxCamera));
    const int steps = std::clamp(gDNum, 0, int(kMaxStep));
    QString keys[kMaxStep][kChannels];
    for (int j = 0; j < steps; ++j)
        for (int c = 0; c < kChannels; ++c)
            keys[j][c] = funcNumberToQString(j, c);

    for (int n = 1; n <= cameras; ++n) {
        CameraSeries map;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QString("select * from camera%1").arg(n))) {
            const int columns = q.record().count();
            while (q.next()) {
                const double t = double(q.value(0).toLongLong());
                for (int j = 0; j < steps; ++j)
                    for (int c = 0; c < kChannels && columnOf(j, c) < columns; ++c) {
                        const QVariant cell = q.value(columnOf(j, c));
                        if (cell.isNull())
                            continue;
                        bool ok = false;
                        const double y = cell.toDouble(&ok);
                        if (ok)
                            map[keys[j][c]].append(QPointF(t, y));
                    }
            }
        } else {
            qWarning() << "temperature table camera" << n << "not read:" << q.lastError().text();
        }
        out.append(map);
    }
}

void TemperatureChartData::trim(Series& series) const
{
    const double cutoff = double(Clock::currentMSecsSinceEpoch() - kHistorySpanMs);
    while (!series.isEmpty() && series.first().x() < cutoff)
        series.removeFirst();
    while (series.size() > kMaxPoints)
        series.removeFirst();
}

void TemperatureChartData::insertDataBase(int camera, int step, const QVector<int>& channels,
                                          const QVector<long>& times, const QVector<double>& temperatures)
{
    QVector<qint64> t;
    t.reserve(times.size());
    for (long v : times)
        t.append(v);
    insertDataBase(camera, step, channels, t, temperatures);
}

void TemperatureChartData::insertDataBase(int camera, int step, const QVector<int>& channels,
                                          const QVector<qint64>& times, const QVector<double>& temperatures)
{
    if (camera < 0 || camera >= kMaxCamera || step < 0 || step >= kMaxStep) {
        qWarning() << "temperature reading of camera" << camera << "step" << step << "has no table";
        return;
    }
    if (times.isEmpty())
        return;

    // One value per channel that has a column; the first reading of a channel wins.
    QMap<int, double> values;
    const int n = std::min(channels.size(), temperatures.size());
    for (int i = 0; i < n; ++i) {
        const int channel = channels.at(i);
        if (channel < 0 || channel >= kChannels) {
            const QString id = QString("%1/%2/%3").arg(camera).arg(step).arg(channel);
            if (!reportedChannels.contains(id)) {
                reportedChannels.insert(id);
                qWarning() << "temperature region" << channel << "of camera" << camera << "step" << step
                           << "is kept in memory only (no column in the history file)";
            }
            continue;
        }
        if (!values.contains(channel))
            values.insert(channel, temperatures.at(i));
    }
    if (values.isEmpty())
        return;

    if (!openLive())
        return;
    const QString table = QString("camera%1").arg(camera + 1);
    if (!database.tables().contains(table)) {
        qWarning() << "temperature table" << table << "missing";
        return;
    }

    QString columns = QString("insertTime,D%1Time").arg(step);
    QString marks = "?,?";
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns += QString(",D%1T%2").arg(step).arg(it.key());
        marks += ",?";
    }
    QSqlQuery q(database);
    q.prepare(QString("INSERT INTO %1(%2) VALUES(%3)").arg(table, columns, marks));
    const QVariant time = QVariant(qlonglong(times.first()));
    q.addBindValue(time);
    q.addBindValue(time);
    for (const double v : values) {
        // Stored with six significant digits; a reading that is not a number stays null.
        if (std::isfinite(v))
            q.addBindValue(QString::number(v, 'g', 6).toDouble());
        else
            q.addBindValue(QVariant(QVariant::Double));
    }
    if (!q.exec())
        qWarning() << "temperature row of" << table << "not written:" << q.lastError().text();
}

void TemperatureChartData::insertData(int camera, const QString& key, const QPointF& point)
{
    if (camera < 0 || camera >= kMaxCamera)
        return;
    while (todayData.size() <= camera)
        todayData.append(CameraSeries());
    Series& series = todayData[camera][key];
    series.append(point);
    trim(series);
    emit pointAdded();
}

bool TemperatureChartData::hasData() const
{
    for (const CameraSeries& camera : isToday ? todayData : showData)
        for (const Series& series : camera)
            if (!series.isEmpty())
                return true;
    return false;
}

QList<QPointF> TemperatureChartData::getData(int camera, const QString& key) const
{
    const QList<CameraSeries>& days = isToday ? todayData : showData;
    if (camera < 0 || camera >= days.size())
        return {};
    return days.at(camera).value(key);
}

void TemperatureChartData::UpdateRecord(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString text = item->text();
    if (text == todayDate) {
        isToday = true;
        showData = todayData;
        return;
    }
    isToday = false;
    readArchive(text, showData);
}

bool TemperatureChartData::readArchive(const QString& day, QList<CameraSeries>& out)
{
    out.clear();
    // Only names of files inside the archive folder.
    if (day.isEmpty() || StoreFiles::safeDayName(day) != day)
        return false;
    const QString path = QDir(dataDir.absolutePath()).absoluteFilePath(day + ".db");
    if (!QFileInfo(path).isFile())
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kArchiveConnection);
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            readData(db, out);
            ok = true;
        } else {
            qWarning() << "temperature archive" << path << "does not open:" << db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kArchiveConnection);
    return ok;
}

void TemperatureChartData::moveDataBase(const QString& day)
{
    database.close();
    const QString archived = StoreFiles::archive(kLiveFile, QDir(dataDir.absolutePath()), day);
    if (!archived.isEmpty() || !QFileInfo::exists(kLiveFile))
        StoreCheck::repair(liveStore());
    else
        qCritical() << "temperature history of" << day << "could not be archived; it stays in" << kLiveFile;
    if (!archived.isEmpty())
        qInfo() << "temperature history of" << day << "archived as" << archived;
    todayDate = Clock::now().date().toString("yyyy-MM-dd");
}

StoreCheck::Store TemperatureChartData::liveStore()
{
    return {kLiveFile, kTable, kTemplateFile, &TemperatureChartData::createTemplate};
}

bool TemperatureChartData::createTemplate(const QString& path)
{
    return StoreFiles::buildDatabase(path, [](QSqlDatabase& db) {
        QStringList columns{"insertTime integer"};
        for (int s = 0; s < kMaxStep; ++s) {
            columns << QString("D%1Time integer").arg(s);
            for (int c = 0; c < kChannels; ++c)
                columns << QString("D%1T%2 real").arg(s).arg(c);
        }
        QSqlQuery q(db);
        for (int n = 1; n <= kMaxCamera; ++n)
            if (!q.exec(QString("create table camera%1(%2)").arg(n).arg(columns.join(','))))
                return false;
        return true;
    });
}
