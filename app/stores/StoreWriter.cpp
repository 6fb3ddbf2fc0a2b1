/*
 * Runs queued store writes one at a time on a background thread and carries those left at the end
 * of the program over to the next start. post() queues under mutex_ and wakes run(), which runs a
 * job with the mutex released and reports its outcome to the queue; flush() sleeps on done_ until
 * the jobs it waits for are settled. keepUnwritten() first ends the thread, then writes what still
 * waits into kept files, which takeKeptLocked() later queues ahead of a store's new jobs.
 * Registered kinds and loss notes are shared by the whole process, under mutexes of their own.
 */
#include "app/stores/StoreWriter.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <chrono>
#include <exception>

#include "app/Globals.h"
#include "app/stores/KeptFile.h"
#include "app/stores/KeptReplay.h"

namespace {
// Steady time, so that setting the system clock neither delays nor hastens a retry.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A store that stays held is named in the log at its first failure and then every 60th.
constexpr int kLogEveryFailures = 60;
// A flush looks for failed jobs to try again this often.
constexpr int kFlushRetrySliceMs = 50;

// How kept jobs of each kind are written again, registered while the program
// loads (other files' static objects: made on first use).
struct KindWriter
{
    // Set by registerKind(), which leaves write and told empty; registerRowKind() does the
    // reverse, and its told may be empty as well.
    StoreWriter::Maker make;
    StoreWriter::RowWrite write;
    StoreWriter::RowTold told;
};

QMutex& kindsMutex()
{
    static QMutex mutex;
    return mutex;
}
QHash<QString, KindWriter>& kinds()
{
    static QHash<QString, KindWriter> writers;
    return writers;
}

// Copies the functions out under the lock, so that they are called later without kindsMutex held.
// A kind nobody registered gives a Kind with all three functions empty.
KeptReplay::Kind kindOf(const QString& kind)
{
    KindWriter w;
    {
        QMutexLocker lock(&kindsMutex());
        w = kinds().value(kind);
    }
    KeptReplay::Kind k;
    k.write = w.write;
    k.told = w.told;
    k.make = w.make;
    return k;
}

// The kept writes lost, not yet told, and who is told that one came.
struct LossNote
{
    QString store;
    qint64 written;
    QString aside;
};
QMutex& lossMutex()
{
    static QMutex mutex;
    return mutex;
}
QList<LossNote>& lossNotes()
{
    static QList<LossNote> notes;
    return notes;
}
std::function<void()>& lossListener()
{
    static std::function<void()> listener;
    return listener;
}

// The text row told when a kept file could not be read whole: the store, the
// jobs written, the copy of the file.
constexpr int kKeptLostRow = 871;

// Reached from replayKept() on the writer's thread and from keepStore() on the thread that ends
// the program. The note is stored before the listener is called, so a listener that asks
// takeLossNotes() finds it.
void tellLoss(const QString& store, const KeptReplay::Loss& loss)
{
    qCritical().noquote() << "store" << store << ": the writes kept at the last end of the program cannot all be read ("
                          << loss.damage << "):" << loss.written << "are written, the rest is lost; the file is kept as"
                          << loss.aside;
    std::function<void()> listener;
    {
        QMutexLocker lock(&lossMutex());
        lossNotes() << LossNote{store, loss.written, loss.aside};
        listener = lossListener();
    }
    // Called with lossMutex released: the mutex is not recursive, and a listener that calls
    // takeLossNotes() or setLossListener() would otherwise lock itself out.
    if (listener)
        listener();
}
}  // namespace

StoreWriter::StoreWriter(int retryMs) : queue_(retryMs) {}

StoreWriter::~StoreWriter() { stop(); }

StoreWriter& StoreWriter::shared()
{
    // Never destroyed: a job may still be posted while static objects go. The
    // thread is flushed and stopped when the application object goes.
    static StoreWriter* writer = [] {
        auto* w = new StoreWriter();
        qAddPostRoutine([] {
            StoreWriter& s = StoreWriter::shared();
            // The flush comes first, so that only what could not be written within its bound goes
            // into the kept files.
            s.flush(kFlushMs);
            s.keepUnwritten();
        });
        return w;
    }();
    return *writer;
}

QString StoreWriter::storeOf(const QString& file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); }

void StoreWriter::registerKind(const QString& kind, Maker maker)
{
    QMutexLocker lock(&kindsMutex());
    // A kind registered again replaces its earlier entry, whichever of the two functions made
    // that.
    kinds().insert(kind, {std::move(maker), nullptr, nullptr});
}

void StoreWriter::registerRowKind(const QString& kind, RowWrite write, RowTold told)
{
    QMutexLocker lock(&kindsMutex());
    kinds().insert(kind, {nullptr, std::move(write), std::move(told)});
}

QStringList StoreWriter::takeLossNotes()
{
    QList<LossNote> notes;
    {
        QMutexLocker lock(&lossMutex());
        // The swap empties the shared list under the lock, so a note is handed out once even when
        // two threads ask; the texts are built after the lock is released.
        notes.swap(lossNotes());
    }
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    QStringList texts;
    for (const LossNote& n : notes)
        texts << gaLanStr[kKeptLostRow][lan]
                     .arg(QFileInfo(n.store).fileName())
                     .arg(n.written)
                     .arg(QFileInfo(n.aside).fileName());
    return texts;
}

void StoreWriter::setLossListener(std::function<void()> listener)
{
    bool waiting;
    {
        QMutexLocker lock(&lossMutex());
        lossListener() = listener;
        // Read under the same lock that sets the listener: a note stored before is announced
        // below, one stored later by tellLoss(), so none falls between the two.
        waiting = !lossNotes().isEmpty();
    }
    if (listener && waiting)
        listener();
}

void StoreWriter::startLocked()
{
    // Not joinable before the first job and after endThread() has moved the thread out, so a post
    // after stop() starts a new one. The quit flags must be reset before that, or run() would
    // return at once.
    if (!thread_.joinable()) {
        quit_ = false;
        quitting_ = false;
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void StoreWriter::post(const QString& store, const QString& key, Job job, Kept kept)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) {
        qWarning().noquote() << "store" << store << "write after the end of the program not done";
        return;
    }
    // Must come before the new job is queued: the kept writes are older, and the queue runs the
    // jobs of a store in the order they came.
    takeKeptLocked(store);
    queue_.post(store, key, std::move(job), std::move(kept));
    startLocked();
}

void StoreWriter::takeKeptLocked(const QString& store)
{
    // An empty name stands for all stores in flush() and has no kept file. A store is marked as
    // looked at whether or not a file is found, so the disk is asked once per store until stop()
    // clears the set.
    if (store.isEmpty() || looked_.contains(store))
        return;
    looked_.insert(store);
    if (!QFileInfo::exists(keptFile(store))) {
        QFile::remove(KeptReplay::markFile(store));   // a mark whose file was written to its end
        return;
    }
    auto replay = std::make_shared<KeptReplay>(store, &kindOf);
    // keepStore() needs this same object when the program ends before the kept file is written
    // through.
    replays_.insert(store, replay);
    queue_.post(
        store, QString(), [this, replay, store](QString* why) { return replayKept(replay, store, why); },
        Kept::keptFile());
    qInfo().noquote() << "store" << store << ": the writes kept at the last end of the program are written first";
    startLocked();
}

bool StoreWriter::replayKept(const std::shared_ptr<KeptReplay>& replay, const QString& store, QString* why)
{
    // One slice per call. quitting_ is handed in as a callback because mutex_ is not held here,
    // and it lets a long replay notice that the thread is to end.
    const KeptReplay::Step step = replay->run(why, [this] { return quitting_.load(); });
    if (std::optional<KeptReplay::Loss> loss = replay->takeLoss())
        tellLoss(store, *loss);
    switch (step) {
    case KeptReplay::Step::Done:
        qInfo().noquote() << "store" << store << ": the writes kept at the last end of the program are written";
        if (replay->unusable() > 0)
            qWarning().noquote() << "store" << store << ":" << replay->unusable()
                                 << "kept writes of no known kind are lost";
        return true;
    case KeptReplay::Step::Again:
        // Tells run() that this false is progress and not a failure, so no warning is logged and
        // the queue gets the outcome Again.
        again_ = true;
        return false;
    case KeptReplay::Step::Failed:
    case KeptReplay::Step::Died:
        break;
    }
    return false;
}

bool StoreWriter::flush(const QString& store, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_)
        takeKeptLocked(store);
    // Taken after the kept file was queued, so the wait covers its job too. Jobs posted during the
    // wait have higher numbers and cannot prolong it.
    const quint64 upTo = queue_.lastNumber();
    const auto settled = [&] { return queue_.settled(upTo, store); };
    if (settled())
        return true;
    // On the writer's own thread the wait would be for the very job that is calling; without a
    // thread nothing would finish.
    if (std::this_thread::get_id() == thread_.get_id() || !thread_.joinable())
        return false;
    // While someone waits, a failed job is tried again every kFlushRetrySliceMs
    // (its connection waits kBusyTimeoutMs for the lock), not after the retry interval.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    auto nextRetry = Clock::now();
    // With a timeout of 120 ms and a store that stays held, retries are asked for at about 0, 50
    // and 100 ms, and false is returned at 120. A timeout of zero or less returns false before the
    // first retry. A wake for another store's job only repeats the check.
    while (!settled()) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        if (now >= nextRetry) {
            queue_.retryNow();
            wake_.notify_one();
            nextRetry = now + std::chrono::milliseconds(kFlushRetrySliceMs);
        }
        done_.wait_until(lock, std::min(deadline, nextRetry));
    }
    return true;
}

int StoreWriter::pending(const QString& store) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.pending(store);
}

QHash<QString, int> StoreWriter::pendingByStore() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.pendingByStore();
}

bool StoreWriter::newestWaiting(const QString& store, const QStringList& kinds, KeptFile::Job* newest)
{
    // Only the list is copied under the lock; the data() calls and the reading of the file come
    // after it, so a long kept file holds up no post.
    QList<Kept> queued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ended_)
            takeKeptLocked(store);
        queued = queue_.keptOf(store);
    }
    bool keptFileWaits = false;
    // Goes from the newest job to the oldest. The job of the kept file was queued before the posts
    // of this run, so reaching it means that none of those matched.
    for (auto job = queued.crbegin(); job != queued.crend(); ++job) {
        if (job->isKeptFile()) {
            keptFileWaits = true;
            break;
        }
        if (kinds.contains(job->kind) && job->data) {
            *newest = {job->kind, job->data()};
            return true;
        }
    }
    if (!keptFileWaits)
        return false;
    // Written to its end and gone meanwhile: the store holds what it held.
    KeptFile::Reader reader(keptFile(store));
    if (!reader.open())
        return false;
    bool found = false;
    KeptFile::Job job;
    // Later jobs stand further back in the file, so the last match wins. Anything but a readable
    // job ends the loop, and a match found before it still counts.
    while (reader.next(&job) == KeptFile::Reader::Next::Job)
        if (kinds.contains(job.kind)) {
            *newest = job;
            found = true;
        }
    return found;
}

void StoreWriter::endThread(bool ended)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        quitting_ = true;
        // Once set it stays set: a stop() after keepUnwritten() does not let posts in again.
        ended_ = ended_ || ended;
        // Moved out under the lock but joined after it, since run() needs mutex_ to finish its job
        // and see quit_. A second call finds thread_ empty and joins nothing.
        thread = std::move(thread_);
        wake_.notify_all();
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

int StoreWriter::keepUnwritten()
{
    // Must come before the queue is emptied, so that no job is still running while its kept form
    // is written to the file.
    endThread(true);
    QHash<QString, QList<Kept>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting = queue_.takeWaiting();
        done_.notify_all();
    }
    int keptTotal = 0;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        int lost = 0;
        const int kept = keepStore(it.key(), it.value(), &lost);
        // The result is -1 when nothing could be kept and must not enter the total; those jobs are
        // counted in lost.
        if (kept > 0) {
            keptTotal += kept;
            qWarning().noquote() << "store" << it.key() << ":" << kept
                                 << "writes not done by the end of the program, kept in" << keptFile(it.key())
                                 << "for the next start";
        }
        if (lost > 0)
            qWarning().noquote() << "store" << it.key() << ":" << lost
                                 << "writes not done by the end of the program are lost";
    }
    return keptTotal;
}

int StoreWriter::keepStore(const QString& store, const QList<Kept>& waiting, int* lost)
{
    const QString file = keptFile(store);
    std::shared_ptr<KeptReplay> replay;
    QList<const Kept*> jobs;
    // Sorts the jobs three ways: the one that stands for the kept file, those with a kept form,
    // and those that count as lost. A job that is none of these goes uncounted.
    for (const Kept& k : waiting) {
        if (k.isKeptFile())
            replay = replays_.value(store);
        else if (k.keepable())
            jobs << &k;
        else if (k.lostWhenDropped())
            ++*lost;
    }
    QString why;
    const QString sequence = replay ? replay->sequence(&why) : QString();
    if (replay)
        if (std::optional<KeptReplay::Loss> loss = replay->takeLoss())
            tellLoss(store, *loss);
    // Writing now would replace the older jobs that could not be read, so this run's are given up
    // instead. An empty sequence without a reason is no error: the file then gets a new id.
    if (replay && sequence.isEmpty() && !why.isEmpty()) {
        // the kept file is there but cannot be read: it stays as it is
        *lost += jobs.size();
        qCritical().noquote() << "store" << store << ": writes not done by the end of the program cannot be kept:"
                              << why;
        return -1;
    }
    if (jobs.isEmpty()) {
        if (!replay) {
            QFile::remove(file);   // what an earlier end kept is written by now
            return 0;
        }
        return int(replay->jobs());   // the kept file stays as it is
    }
    // The jobs of the kept file first, under its id (the store's mark counts
    // them), then this run's.
    KeptFile::Writer out(file, sequence.isEmpty() ? KeptFile::newId() : sequence, store);
    bool ok = !replay || replay->copyInto(out, &why);
    // After the first failure nothing more is added and commit() is not reached, so an incomplete
    // file does not take the place of the old one.
    for (const Kept* k : jobs)
        ok = ok && out.add(k->kind, k->data ? k->data() : QJsonObject());
    if (ok && out.commit())
        return int(out.jobs());
    *lost += jobs.size();
    qCritical().noquote() << "store" << store << ": writes not done by the end of the program cannot be kept in"
                          << file << ":" << (why.isEmpty() ? out.errorString() : why);
    return -1;
}

int StoreWriter::stop()
{
    endThread(false);
    int dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // looked_ and replays_ must be cleared along with the queue: a dropped job may have been
        // the one that writes a kept file, and a store still in looked_ would not get it queued
        // again.
        dropped = queue_.dropWaiting();
        // a later post takes up the kept files again
        looked_.clear();
        replays_.clear();
        done_.notify_all();
    }
    if (dropped > 0)
        qWarning() << dropped << "store writes not done are dropped";
    return dropped;
}

void StoreWriter::run()
{
    // Held except while a job runs, so posts and flushes go on during a slow write. quit_ is
    // checked between jobs, which is why ending the thread waits for the current one.
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        const qint64 now = nowMs();
        StoreJobQueue::Taken job;
        if (!queue_.take(now, &job)) {
            // Negative when there is no time to wait for, so the thread sleeps until it is
            // notified. Otherwise, with now at 1000 and next at 1600, it sleeps at most 600 ms.
            // After an early wake the loop simply asks the queue again.
            const qint64 next = queue_.nextRun(now);
            if (next < 0)
                wake_.wait(lock);
            else
                wake_.wait_for(lock, std::chrono::milliseconds(next - now));
            continue;
        }
        lock.unlock();
        QString why;
        bool ok = false;
        // An exception that left the thread's function would end the whole program; here it
        // becomes a failed attempt with its text as the reason.
        try {
            ok = job.run(&why);
        } catch (const std::exception& e) {
            why = QString::fromLocal8Bit(e.what());
        } catch (...) {
            why = QStringLiteral("unknown exception");
        }
        // Reset while it is read, so the flag cannot carry over to the next job. It needs no lock,
        // being used on this thread alone.
        const bool again = std::exchange(again_, false);   // a part done, more is left
        // failures counts the attempts before this one: 0, 60 and 120 are logged, as attempts 1,
        // 61 and 121.
        if (!ok && !again && job.failures % kLogEveryFailures == 0)
            qWarning().noquote() << "store" << job.store << "not written, kept and tried again:" << why
                                 << QString("(attempt %1)").arg(job.failures + 1);
        else if (ok && job.failures > 0)
            qInfo().noquote() << "store" << job.store << "written after" << job.failures + 1 << "attempts";
        lock.lock();
        // The clock is read again for the queue, since the job may have run long after now was
        // taken.
        queue_.finish(job.store,
                      ok ? StoreJobQueue::Outcome::Done
                         : again ? StoreJobQueue::Outcome::Again : StoreJobQueue::Outcome::Failed,
                      nowMs());
        // Wakes all waiters, because flushes may be waiting for different stores.
        done_.notify_all();
    }
}

bool StoreWriter::withConnection(const QString& file, const std::function<bool(QSqlDatabase&)>& work)
{
    // Qt knows connections by name, and adding one under a name in use replaces the other, so each
    // call takes a number of its own. It is atomic because writers on different threads share it.
    static QAtomicInt serial;
    const QString name = QStringLiteral("storeWriter%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The block ends the life of db before removeDatabase(), which warns of a connection still
        // in use while a QSqlDatabase object refers to it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Connect options take effect when the connection is opened, so they must be set before
        // work opens it.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        ok = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
