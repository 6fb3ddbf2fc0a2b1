#include "app/stores/StoreWriter.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <exception>

namespace {
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A store that stays held is named in the log at its first failure and then every 60th.
constexpr int kLogEveryFailures = 60;
// A flush looks for failed jobs to try again this often.
constexpr int kFlushRetrySliceMs = 50;

// The makers of kept jobs, registered while the program loads (other files'
// static objects: made on first use).
QMutex& kindsMutex()
{
    static QMutex mutex;
    return mutex;
}
QHash<QString, StoreWriter::Maker>& kinds()
{
    static QHash<QString, StoreWriter::Maker> makers;
    return makers;
}

StoreWriter::Maker makerOf(const QString& kind)
{
    QMutexLocker lock(&kindsMutex());
    return kinds().value(kind);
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
    kinds().insert(kind, std::move(maker));
}

void StoreWriter::startLocked()
{
    if (!thread_.joinable()) {
        quit_ = false;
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
    takeKeptLocked(store);
    queue_.post(store, key, std::move(job), std::move(kept));
    startLocked();
}

void StoreWriter::takeKeptLocked(const QString& store)
{
    if (store.isEmpty() || looked_.contains(store))
        return;
    looked_.insert(store);
    const QString file = keptFile(store);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    f.close();
    if (error.error != QJsonParseError::NoError)
        qWarning().noquote() << "store" << store << "kept writes not readable:" << error.errorString();
    int queued = 0, unknown = 0;
    const QJsonArray jobs = doc.object().value("jobs").toArray();
    for (const QJsonValue& entry : jobs) {
        const QString kind = entry.toObject().value("kind").toString();
        const QJsonObject data = entry.toObject().value("data").toObject();
        const Maker maker = makerOf(kind);
        Job job = maker ? maker(store, data) : Job();
        if (!job) {
            ++unknown;
            continue;
        }
        queue_.post(store, QString(), std::move(job), Kept{kind, [data] { return data; }});
        ++queued;
    }
    // The file goes once every job it held is written (or kept again at the next end).
    queue_.post(
        store, QString(),
        [file](QString* why) {
            if (!QFile::exists(file) || QFile::remove(file))
                return true;
            *why = "kept writes: " + file + " not removed";
            return false;
        },
        Kept::redoneAtStart());
    qInfo().noquote() << "store" << store << ":" << queued << "writes kept at the last end of the program queued again";
    if (unknown > 0)
        qWarning().noquote() << "store" << store << ":" << unknown << "kept writes of no known kind are lost";
    startLocked();
}

bool StoreWriter::flush(const QString& store, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_)
        takeKeptLocked(store);
    const quint64 upTo = queue_.lastNumber();
    const auto settled = [&] { return queue_.settled(upTo, store); };
    if (settled())
        return true;
    if (std::this_thread::get_id() == thread_.get_id() || !thread_.joinable())
        return false;
    // While someone waits, a failed job is tried again every kFlushRetrySliceMs
    // (its connection waits kBusyTimeoutMs for the lock), not after the retry interval.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    auto nextRetry = Clock::now();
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

void StoreWriter::endThread(bool ended)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        ended_ = ended_ || ended;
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
    endThread(true);
    QHash<QString, QList<Kept>> waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting = queue_.takeWaiting();
        done_.notify_all();
    }
    int keptTotal = 0;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        QJsonArray jobs;
        int lost = 0;
        for (const Kept& k : it.value()) {
            if (k.keepable())
                jobs.append(QJsonObject{{"kind", k.kind}, {"data", k.data ? k.data() : QJsonObject()}});
            else if (k.lostWhenDropped())
                ++lost;
        }
        const QString file = keptFile(it.key());
        if (jobs.isEmpty()) {
            QFile::remove(file);   // what an earlier end kept is written by now
        } else {
            QSaveFile out(file);
            const QByteArray text = QJsonDocument(QJsonObject{{"store", it.key()}, {"jobs", jobs}}).toJson();
            if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit()) {
                keptTotal += jobs.size();
                qWarning().noquote() << "store" << it.key() << ":" << jobs.size()
                                     << "writes not done by the end of the program, kept in" << file
                                     << "for the next start";
            } else {
                lost += jobs.size();
                qCritical().noquote() << "store" << it.key() << ": writes not done by the end of the program"
                                      << "cannot be kept in" << file << ":" << out.errorString();
            }
        }
        if (lost > 0)
            qWarning().noquote() << "store" << it.key() << ":" << lost
                                 << "writes not done by the end of the program are lost";
    }
    return keptTotal;
}

int StoreWriter::stop()
{
    endThread(false);
    int dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped = queue_.dropWaiting();
        done_.notify_all();
    }
    if (dropped > 0)
        qWarning() << dropped << "store writes not done are dropped";
    return dropped;
}

void StoreWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        const qint64 now = nowMs();
        StoreJobQueue::Taken job;
        if (!queue_.take(now, &job)) {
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
        try {
            ok = job.run(&why);
        } catch (const std::exception& e) {
            why = QString::fromLocal8Bit(e.what());
        } catch (...) {
            why = QStringLiteral("unknown exception");
        }
        if (!ok && job.failures % kLogEveryFailures == 0)
            qWarning().noquote() << "store" << job.store << "not written, kept and tried again:" << why
                                 << QString("(attempt %1)").arg(job.failures + 1);
        else if (ok && job.failures > 0)
            qInfo().noquote() << "store" << job.store << "written after" << job.failures + 1 << "attempts";
        lock.lock();
        queue_.finish(job.store, ok, nowMs());
        done_.notify_all();
    }
}

bool StoreWriter::withConnection(const QString& file, const std::function<bool(QSqlDatabase&)>& work)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("storeWriter%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        ok = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
