#pragma once
// The order rules of the store writer, without its thread. A store is named by
// its file; each store keeps its jobs in the order they were posted:
//   - a job of a store runs only after every earlier job of that store
//     succeeded, one job at a time; among the stores whose first job may run,
//     the job posted first runs first;
//   - a job that fails stays first in its store and may run again retryMs
//     later; nothing behind it in that store runs before it succeeds, the other
//     stores go on;
//   - a job posted with a key replaces the store's last job when that job waits
//     (does not run) and has the same key: a newer whole state of the same
//     content. It takes that job's place, its retry time and its number;
//   - a job that did a part of its work and has more (finish with Again) stays
//     first in its store and may run again at once, after the jobs of other
//     stores that wait.
// Jobs are numbered from 1 in the order they are posted; settled() tells
// whether every job up to a number is done. Times are milliseconds of any
// monotonic clock the caller passes. Not thread-safe: the writer guards it.
//
// A job may carry what it writes in a form that outlives the process (Kept): a
// kind and the data, made only when asked for (the program ends before the job
// is done), so that the next start can make the job again.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <deque>
#include <functional>

class StoreJobQueue
{
public:
    // A job: true when it reached its store; false (with why, for the log) when
    // it must be tried again.
    using Run = std::function<bool(QString* why)>;

    // What a job writes, for a start after the program ended before it was done.
    struct Kept
    {
        // Empty: nothing is kept, the job is lost when the program ends before it
        // is done. kRedoneAtStart: nothing to keep, the next start does it again
        // by itself. Else the name the next start makes the job again by.
        QString kind;
        // The job's data, made when the job is kept (not when it is posted).
        std::function<QJsonObject()> data;

        static constexpr const char* kRedoneAtStart = "-";
        // The jobs of the store's kept file not written yet: kept where they are.
        static constexpr const char* kKeptFile = "=";
        static Kept redoneAtStart() { return {QString::fromLatin1(kRedoneAtStart), nullptr}; }
        static Kept keptFile() { return {QString::fromLatin1(kKeptFile), nullptr}; }
        bool keepable() const
        {
            return !kind.isEmpty() && kind != QLatin1String(kRedoneAtStart) && !isKeptFile();
        }
        bool isKeptFile() const { return kind == QLatin1String(kKeptFile); }
        bool lostWhenDropped() const { return kind.isEmpty(); }
    };

    struct Taken
    {
        QString store;
        Run run;
        int failures = 0;  // earlier attempts of this job that failed
    };

    explicit StoreJobQueue(qint64 retryMs = 1000) : retryMs_(retryMs) {}

    // Queues run for store; returns the job's number. A replacing job brings its own kept form.
    quint64 post(const QString& store, const QString& key, Run run, Kept kept = Kept());
    // The job that may run at nowMs, marked running until finish(); false when none may.
    bool take(qint64 nowMs, Taken* job);
    // How a job that ran ended.
    enum class Outcome { Done, Failed, Again };
    // The running job of store is done, failed and waits retryMs, or did a part
    // and runs again after the other stores' waiting jobs.
    void finish(const QString& store, Outcome outcome, qint64 nowMs);
    void finish(const QString& store, bool ok, qint64 nowMs) { finish(store, ok ? Outcome::Done : Outcome::Failed, nowMs); }
    // When a job may run next: nowMs when one may run now, the earliest retry time
    // of a failed one, or -1 when no job waits.
    qint64 nextRun(qint64 nowMs) const;
    // Failed jobs may run again at once.
    void retryNow();

    // Every job numbered up to upTo (of store; of every store when store is empty) is done.
    bool settled(quint64 upTo, const QString& store = QString()) const;
    // The number of the last job posted (0 before the first).
    quint64 lastNumber() const { return last_; }
    // Jobs not done (of store; of every store when store is empty).
    int pending(const QString& store = QString()) const;
    // Jobs not done, per store that has some.
    QHash<QString, int> pendingByStore() const;
    // The kept forms of the jobs of store not done (the running one too), in their order.
    QList<Kept> keptOf(const QString& store) const;
    // Drops every job that does not run; returns how many.
    int dropWaiting();
    // Takes every job that does not run out of the queue: per store, the kept
    // forms of its jobs in their order (empty kinds for jobs that keep nothing).
    QHash<QString, QList<Kept>> takeWaiting();

private:
    struct Entry
    {
        quint64 first = 0;  // the smallest number this entry stands for
        quint64 turn = 0;   // its place among the stores' first jobs (its number, later after an Again)
        QString key;
        Run run;
        Kept kept;
        qint64 notBefore = 0;
        int failures = 0;
        bool running = false;
    };

    qint64 retryMs_;
    quint64 last_ = 0;
    quint64 turns_ = 0;
    QHash<QString, std::deque<Entry>> stores_;
};
