#pragma once
// Temperature history of the thermal camera's temperature regions. Every
// measurement is a row of "TemperatureData.db" (table "camera<n>", n = camera + 1)
// and a point of the in-memory series of the current day; the main window
// archives the file into "./TemperatureData" once a day.
//
// A series is named by camera (0-based) and the key "D<step>_T<channel>"; a point
// is (time in ms since the epoch, temperature). Created on first use through
// `instance`, never freed; GUI thread only.

#include <QDir>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include "app/stores/StoreCheck.h"

class QListWidgetItem;

class TemperatureChartData : public QObject
{
    Q_OBJECT
public:
    using Series = QList<QPointF>;
    using CameraSeries = QMap<QString, Series>;

    static constexpr const char* kConnection = "Temperature";
    static constexpr const char* kLiveFile = "TemperatureData.db";
    static constexpr const char* kTable = "camera1";
    static constexpr const char* kTemplateFile = "TemperatureDataNULL.db";
    static constexpr const char* kArchiveDir = "./TemperatureData";
    static constexpr int kChannels = 10;  // channel columns per step in the file
    // The current day keeps the points of the last day in memory (the longest
    // span a live chart shows), and at most kMaxPoints per series.
    static constexpr qint64 kHistorySpanMs = 86400LL * 1000;
    static constexpr int kMaxPoints = 100000;

    static TemperatureChartData* instance;

    TemperatureChartData();
    ~TemperatureChartData() override;

    // Writes one row: the readings of one camera and step taken at times[0]
    // (parallel lists of channel, time in ms, temperature). Channels outside 0..9
    // have no column and are left out of the row.
    void insertDataBase(int camera, int step, const QVector<int>& channels, const QVector<qint64>& times,
                        const QVector<double>& temperatures);
    void insertDataBase(int camera, int step, const QVector<int>& channels, const QVector<long>& times,
                        const QVector<double>& temperatures);
    // Appends a live point to the current day's series of camera and key.
    void insertData(int camera, const QString& key, const QPointF& point);
    // The series of the day shown (current day while isToday), empty when none.
    QList<QPointF> getData(int camera, const QString& key) const;
    // Whether the day shown holds a temperature of any camera and channel: none
    // means no thermal camera gave any (the page says so).
    bool hasData() const;
    // Archives the live file as day (never replacing an archive of that day),
    // starts a fresh one and makes the current date the current day.
    void moveDataBase(const QString& day);
    // Loads the current day from the live file.
    void init();

    // Writes an empty temperature database (tables camera1 to camera8) to path.
    static bool createTemplate(const QString& path);
    // The start-up check of the live store, as for the other stores: a missing
    // one is made from the template; a damaged one is kept aside, the operator
    // is told (modal warning box) and the store starts anew. No restart: the
    // store is opened only when the first temperature comes.
    static void checkStore();
    // The live store as StoreCheck repairs it (from the empty template, or built fresh).
    static StoreCheck::Store liveStore();

    QDir dataDir;
    QString todayDate;     // "yyyy-MM-dd"; the day entry that means the current day
    bool isToday = false;  // the page shows the current day

signals:
    // A live point arrived (insertData).
    void pointAdded();

public slots:
    // Shows the day of the entry: the current day when its text is todayDate,
    // else the archive file of that name.
    void UpdateRecord(QListWidgetItem* item);

private:
    bool openLive();
    // Fills out with the series of the cameras and steps in use read from an
    // opened database.
    static void readData(QSqlDatabase& db, QList<CameraSeries>& out);
    bool readArchive(const QString& day, QList<CameraSeries>& out);
    void trim(Series& series) const;

    QSqlDatabase database;  // the live file; kept open between inserts
    QList<CameraSeries> showData;
    QList<CameraSeries> todayData;
    QSet<QString> reportedChannels;  // channels without a column, reported once
};
