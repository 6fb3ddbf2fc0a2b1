#pragma once
// Production statistics of the current production day (08:00 to 07:59): OK and
// NG counts per camera, detection step and clock hour, kept in "ResStatistics.db"
// and archived into "./ResStatistics" when the day ends.
//
// Cameras and steps are addressed 0 to 7; index 8 selects the sum over all
// cameras or all steps. Only the rows of the cameras (numCamera) and steps
// (gDNum) in use are read and written.
//
// The store knows no page: it signals a new day and every counted result, and
// the statistics page follows it (FollowStatisticsStore).
//
// The counts live in memory (curCount); the file is written by the store
// writer (StoreWriter) on its own thread, so counting never waits for the
// file: every change queues the whole day, and a newer day-state replaces one
// still waiting. A day-state that cannot be written (the file held by someone
// else, a full disk) stays queued and is tried again every second until it is
// written; meanwhile the operator is told: at once of a file or disk that fails
// (FaultNotice "statistics"), and of a file another program holds only once it
// has stayed held kInUseNoticeMs (FaultNotice "statistics in use"; StoreNotice). The day's
// roll-over is queued in the same order: the closing day's counts, its archive,
// the new day's start. What is still queued when the program ends in order is
// kept beside the store and written at the next start, before the day is read.

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <atomic>

#include "app/stores/StoreNotice.h"

#include <QVector>
#include <functional>

#include "app/stores/StoreCheck.h"
#include "app/stores/StoreWriter.h"
#include "statistics/ResStatisticsCount.h"

class QDateTime;

class ResStatisticsParam : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kConnection = "dbResStatistics";
    static constexpr const char* kLiveFile = "ResStatistics.db";
    static constexpr const char* kTable = "resstatistics";
    static constexpr const char* kTemplateFile = "ResStatisticsNULL.db";
    static constexpr const char* kTimeFile = "restime.txt";
    static constexpr const char* kArchiveDir = "./ResStatistics";
    static constexpr int kHours = 24;
    static constexpr int kSum = 8;  // camera or step index of a sum
    // Text row told to the operator while the counts cannot be saved (the file
    // or the disk fails), and its fault key.
    static constexpr int kNotSavedRow = 654;
    static constexpr const char* kFaultKey = "statistics";
    // Text row told while another program holds the file past kInUseNoticeMs,
    // and its fault key. A hold shorter than that is told nothing: the counts
    // wait and are written at a retry.
    static constexpr int kInUseRow = 803;
    static constexpr const char* kInUseFaultKey = "statistics in use";
    static constexpr qint64 kInUseNoticeMs = StoreNotice::kInUseNoticeMs;

    ResStatisticsParam();
    // A missing store becomes the empty template. A damaged or emptied one would
    // stop the counting without a word: the operator is told, the file kept
    // aside, the store restored and the machine restarted once (a store built
    // fresh because its template is damaged too goes on without a restart).
    // The window runs it early, before its threads start, so that a restart
    // leaves nothing half built; construction runs it again (then a no-op).
    static void checkStore();
    ~ResStatisticsParam() override;
    ResStatisticsParam(const ResStatisticsParam&) = delete;
    ResStatisticsParam& operator=(const ResStatisticsParam&) = delete;

    // Counts one result in the given clock hour (0..23) and queues the day's
    // save; rolls the day over first when it has ended. camera and step 0..8.
    // Returns false for an index out of range (nothing counted). Never waits for
    // the file.
    bool Add(int hour, bool ok, int camera, int step);
    // Rolls the production day over when 24 hours have passed since its start or
    // the clock stands before it.
    void checkDate();
    // Queues the archive of the closing day under resDate (after its last
    // counts) and starts day with zero counts; the start time file gets resTime
    // once the archive is done.
    void NextDay(const QString& day);
    // Queues the rows in use of the live counts, written in one transaction.
    // While they cannot be written (the file held, a full disk) they stay queued
    // and the operator is told (FaultNotice "statistics") until a write succeeds.
    void save();
    // Waits at most timeoutMs until the saves and roll-overs queued so far are in
    // the files. False when the bound passed: they stay queued and are written
    // when the file frees.
    bool flush(int timeoutMs) const;
    // The writer's name of the live store (the file's absolute path).
    const QString& storeName() const { return store_; }
    // One stored row: its name ("C<camera>_D<step>", 8 for a sum) and the stored
    // form of its OK and NG hours.
    struct Row
    {
        QString name;
        QString ok;
        QString ng;
    };
    // The rows in use of set (cameras, steps).
    static QVector<Row> rowsOf(const CountAllCamera& set, int cameras, int steps);
    // Writes rows into db in one transaction, opening db first. False (why says
    // what failed) when the file does not open or a row cannot be written; then
    // nothing is written, and inUse says whether it failed because another
    // program holds the file.
    static bool writeRows(QSqlDatabase& db, const QVector<Row>& rows, QString* why, bool* inUse = nullptr);
    // The closing of a production day, as the store writer does it: the live file
    // archived under closing into archiveDir (a fresh one from templateFile in its
    // place), then time into timeFile.
    struct DayEnd
    {
        QString live;
        QString archiveDir;
        QString closing;
        QString timeFile;
        quint32 time = 0;
        QString templateFile;
    };
    // The store writer's jobs: the rows into file (the operator told while they
    // cannot be written), and a day's closing (archived: run when it is done).
    // Kept at the end of the program and made again at the next start.
    static StoreWriter::Job countsJob(const QString& file, const QVector<Row>& rows);
    // (rows made when the job runs)
    static StoreWriter::Job countsJob(const QString& file, std::function<QVector<Row>()> rows);
    static StoreWriter::Job dayJob(const DayEnd& day, std::function<void()> archived);

    // View set: the live counts, or a day read through query (an archive file),
    // with every sum computed.
    void setFindCount();
    void setFindCount(QSqlQuery query);
    // Hourly counts of a shift from the view set: Morning hours 8..19, Night
    // 20..23 then 0..7, Total 0..23.
    QList<int> getRes(ShiftType shift, bool ok, int camera, int step) const;
    int getCount(ShiftType shift, bool ok, int camera, int step) const;

    quint32 resTime = 0;  // start of the current production day, Unix seconds
    QString resDate;      // its local date, "yyyy-MM-dd"

    // Stored form of 24 hourly counts: each count in decimal followed by a space.
    static QString formatHours(const QList<int>& hours);
    // Reads up to 24 counts separated by white space; missing or unreadable ones are 0.
    static QList<int> parseHours(const QString& text);
    // Writes an empty statistics database (all 81 rows at zero) to path.
    static bool createTemplate(const QString& path);
    // The live store as StoreCheck repairs it (from the empty template, or built fresh).
    static StoreCheck::Store liveStore();
    // Start (08:00 local) of the production day that contains t.
    static QDateTime productionDayStart(const QDateTime& t);

signals:
    // The production day rolled over: the live day is a new one.
    void dayChanged();
    // The closing day's archive reached the archive folder.
    void dayArchived();
    // A result was counted on the live day.
    void counted();

private:
    void readTime();
    static void writeTime(const QString& file, quint32 time);
    bool openDatabase();

    static void initStuCount(sCount& c);
    static void initStuCountDetect(CountDetect& r);
    static void initStuCountCamera(CountCamera& c);
    static void initStuCountAllCamera(CountAllCamera& a);
    void initStuCountAllCamera();

    static CountDetect* record(CountAllCamera& set, int camera, int step);
    static const CountDetect* record(const CountAllCamera& set, int camera, int step);

    static void clcCount(CountDetect& r);
    static void clcCount(CountCamera& c);
    void clcCount();
    static void updateCountAllDetect(CountCamera& c);
    void updateCountAllCamera(int step);

    // The stored OK and NG hours of the row named name; false when there is none.
    using RowLookup = std::function<bool(const QString& name, QString* ok, QString* ng)>;
    static void loadCount(CountAllCamera& set, QSqlQuery& query);
    static void loadCount(CountAllCamera& set, const RowLookup& row);
    static void loadCountCamera(CountCamera& c, int camera, const RowLookup& row);
    static bool loadCountDetect(CountDetect& r, const QString& name, const RowLookup& row);

    static int camerasInUse();
    static int stepsInUse();

    CountAllCamera curCount;   // live counts; only the records Add addresses change
    CountAllCamera findCount;  // view set with every sum computed
    QSqlDatabase database;     // reads the day at start, on the owner's thread
    QSqlQuery query;
    QString store_;            // absolute path of the live file
};
