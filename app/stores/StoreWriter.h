#pragma once
// Writes the stores of the moulding cycle (production statistics, operation
// record, cycle counters) on a thread of its own, so that a store someone else
// holds (a backup, a shell, an export) or a slow disk never holds up the thread
// that judges the moulds: post() only queues the job and returns.
//
// The order rules are StoreJobQueue's: the jobs of one store (named by its
// file's absolute path, storeOf()) keep their order; a newer whole state may
// replace a waiting older one of the same key; a job that fails is kept and
// tried again every retry interval until it succeeds, and nothing behind it in
// its store runs before. While the program runs no job is dropped.
//
// A job opens the SQLite connections it needs on the writer's thread with
// withConnection(): created, used and closed there, within the job, so the
// writer never keeps a store open between its jobs (a file can be moved or
// replaced once the jobs before it are done). Such a connection waits at most
// kBusyTimeoutMs for a lock, so a held store delays the other stores' jobs
// little; the held one is tried again later.
//
// flush() waits, with a bound, until the jobs posted so far are done. A flush
// that runs out of time leaves them queued: they are written when their store
// frees. The writer of the program (shared()) lives until the end of the
// process; it is flushed (kFlushMs) and what is left kept (keepUnwritten) when
// the application object goes, and every end of the program (the orderly stop,
// a restart, the settings' Exit) waits for it with a bound and keeps the rest.
//
// Nothing is lost at an orderly end: the jobs not done are written beside their
// store (keptFile(), "<store>.unwritten", replaced whole, never half-written) in
// their kept form (StoreJobQueue::Kept: a kind and its data), one job at a time
// (KeptFile). The first post, flush or pending() of that store in the next run
// queues one job ahead of anything else that writes them again (KeptReplay):
// read a part at a time, kinds that write rows of the store (registerRowKind) in
// batches of one transaction each that also mark in the store how far the file
// is written, the other kinds through their maker (registerKind). So a kill
// while they are written neither writes one twice nor loses one; the file goes
// once they are all written. Jobs of a run that ends before the kept ones are
// written are added behind them in the file. A kept file that cannot be read
// whole is copied aside and its readable jobs are written; the operator is told
// what was lost (takeLossNotes). A kill (SIGKILL, a power cut) loses what was
// queued and not yet kept, as before.

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QSqlError>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/stores/KeptFile.h"
#include "app/stores/StoreJobQueue.h"

class KeptReplay;

class StoreWriter
{
public:
    using Job = StoreJobQueue::Run;
    using Kept = StoreJobQueue::Kept;
    // Makes a kept job of its kind again from its data, for store; an empty job
    // when the data is not usable.
    using Maker = std::function<Job(const QString& store, const QJsonObject& data)>;

    static constexpr int kRetryMs = 1000;
    static constexpr int kBusyTimeoutMs = 250;
    // The bound of a flush on the GUI thread: a held store never hangs the window longer.
    static constexpr int kFlushMs = 2000;

    explicit StoreWriter(int retryMs = kRetryMs);
    // Stops (see stop()).
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // The program's writer.
    static StoreWriter& shared();
    // The name of the store kept in file: its absolute path.
    static QString storeOf(const QString& file);
    // The file beside store that keeps its jobs not done when the program ended.
    static QString keptFile(const QString& store) { return store + QStringLiteral(".unwritten"); }
    // Writes a kept job of a row kind on the store's connection, inside the
    // transaction of the start that writes the kept jobs again.
    using RowWrite = std::function<bool(QSqlDatabase& db, const QJsonObject& data, QSqlError* error)>;
    // Told after each batch of kept jobs of the kind: written or not, and the error.
    using RowTold = std::function<void(bool written, const QSqlError& error)>;

    // The maker of kept jobs of kind (any thread; the users register theirs when
    // the program loads): a job that moves a file or writes one whole, which
    // leaves the same result when it runs twice.
    static void registerKind(const QString& kind, Maker maker);
    // A kind whose kept jobs add rows to an SQLite store: written again in batches
    // in transactions that also mark the store, so none is written twice.
    static void registerRowKind(const QString& kind, RowWrite write, RowTold told = RowTold());

    // The operator's texts about kept writes that were lost (a kept file that
    // could not be read whole), in the panel's language as it is now, taken once.
    static QStringList takeLossNotes();
    // Called (on any thread) when a loss note comes, and at once when notes wait;
    // an empty function removes it.
    static void setLossListener(std::function<void()> listener);

    // Queues job for store and returns at once; the thread starts with the first job.
    void post(const QString& store, Job job) { post(store, QString(), std::move(job)); }
    // As above; job replaces the store's last waiting job when that has the same
    // key. kept: what the job writes, should the program end before it is done
    // (none: the job is lost then).
    void post(const QString& store, const QString& key, Job job, Kept kept = Kept());

    // Waits at most timeoutMs until the jobs posted so far (of store; of every
    // store when store is empty) are done; failed ones are tried again at once.
    // False when the bound passed: the jobs stay queued. A job never waits for the
    // writer's own thread (false at once there).
    bool flush(const QString& store, int timeoutMs);
    bool flush(int timeoutMs) { return flush(QString(), timeoutMs); }
    // Jobs not done yet (of store; of every store when store is empty).
    int pending(const QString& store = QString()) const;
    // Jobs not done yet, per store that has some.
    QHash<QString, int> pendingByStore() const;
    // The newest job of store not done yet whose kind is one of kinds, in its
    // kept form: of those posted in this run, else of those its kept file holds
    // (any of them while the file stands, also one already written again). For
    // a store written as a whole state: what it will hold once the jobs are
    // done, where a flush ran out of time. False when none waits.
    bool newestWaiting(const QString& store, const QStringList& kinds, KeptFile::Job* newest);

    // Ends the thread after the job it runs; the jobs still queued are dropped and
    // their number logged and returned. A later post() starts the thread again.
    int stop();
    // The program ends: ends the thread after the job it runs and writes the jobs
    // still queued, in their kept form, beside their stores for the next start
    // (a store with none left loses its file). Logs per store what was kept, and
    // what was lost (jobs that keep nothing, a file that cannot be written).
    // Returns the number kept. A post afterwards is not done (logged).
    int keepUnwritten();

    // On the writer's thread: runs work on a new connection to file (not yet
    // opened; work opens it), closes and removes the connection afterwards.
    static bool withConnection(const QString& file, const std::function<bool(QSqlDatabase&)>& work);

private:
    // Stops the writer's thread and waits for it (not from the thread itself);
    // ended marks the end of the program: nothing is posted after it.
    void endThread(bool ended);
    void run();
    // Under mutex_: starts the thread when it does not run.
    void startLocked();
    // Under mutex_: the first time store is named in this writer, the jobs an
    // earlier run kept for it are queued again (one job that writes them).
    void takeKeptLocked(const QString& store);
    // On the writer's thread: a slice of the kept jobs of store.
    bool replayKept(const std::shared_ptr<KeptReplay>& replay, const QString& store, QString* why);
    // Writes the jobs waiting for store, behind those of its kept file still to
    // be written, into the kept file; returns how many it holds, -1 when none
    // could be kept.
    int keepStore(const QString& store, const QList<Kept>& waiting, int* lost);

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a job was posted, or a flush asks for a retry
    std::condition_variable done_;  // a job finished
    StoreJobQueue queue_;
    std::thread thread_;
    bool quit_ = false;
    std::atomic<bool> quitting_{false};   // quit_, read by a long job between its parts
    bool again_ = false;     // writer's thread: the job that ran did a part, more is left
    bool ended_ = false;     // keepUnwritten ran
    QSet<QString> looked_;   // stores whose kept file was looked for
    QHash<QString, std::shared_ptr<KeptReplay>> replays_;   // the kept files being written
};
