// The store writer: its order rules as a plain queue driven by a made-up clock
// (a table of scripts), and the thread that runs them: a caller never waits for
// a job, a failing job is tried again until it succeeds with nothing lost or
// reordered, and a flush waits no longer than its bound.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "app/stores/StoreJobQueue.h"
#include "app/stores/StoreWriter.h"
#include "tests/support/LogCapture.h"

namespace {

// One job of a script: posted before the run numbered `before` is taken (0:
// before the first) or while that run goes on (`during`); fails `failures`
// times, then succeeds.
struct Post
{
    int before;
    bool during;
    const char* store;
    const char* key;
    const char* label;
    int failures;
};

struct Script
{
    const char* rule;
    std::vector<Post> posts;
    // Every attempt in order: label, '!' when it failed, '@' the time it ran.
    QStringList runs;
};

// Drives a queue (retry 1000 ms) through a script: each attempt takes the job
// that may run now, or waits until one may.
QStringList drive(const Script& script, StoreJobQueue& queue)
{
    std::map<QString, int> failuresLeft;
    QStringList runs;
    qint64 now = 0;
    const auto postAt = [&](int run, bool during) {
        for (const Post& p : script.posts)
            if (p.before == run && p.during == during) {
                const QString label = p.label;
                failuresLeft[label] = p.failures;
                queue.post(p.store, p.key, [label, &failuresLeft, &runs, &now](QString* why) {
                    const bool ok = failuresLeft[label]-- <= 0;
                    runs << QString("%1%2@%3").arg(label, ok ? "" : "!").arg(now);
                    if (!ok)
                        *why = "scripted failure";
                    return ok;
                });
            }
    };
    for (int run = 1; run < 100; ++run) {
        postAt(run - 1, false);
        StoreJobQueue::Taken job;
        if (!queue.take(now, &job)) {
            const qint64 next = queue.nextRun(now);
            if (next < 0)
                break;
            now = next;
            if (!queue.take(now, &job))
                break;
        }
        postAt(run, true);
        QString why;
        queue.finish(job.store, job.run(&why), now);
    }
    return runs;
}

TEST(StoreJobQueue, OrderRetryAndReplacement)
{
    const Script scripts[] = {
        {"one store keeps its order; the stores take turns in the order posted",
         {{0, false, "s", "", "a1", 0}, {0, false, "t", "", "b1", 0}, {0, false, "s", "", "a2", 0},
          {0, false, "t", "", "b2", 0}, {0, false, "s", "", "a3", 0}},
         {"a1@0", "b1@0", "a2@0", "b2@0", "a3@0"}},
        {"a failing job is tried again a second later and holds back its store alone",
         {{0, false, "s", "", "a1", 2}, {0, false, "s", "", "a2", 0}, {0, false, "t", "", "b1", 0},
          {2, false, "t", "", "b2", 0}},
         {"a1!@0", "b1@0", "b2@0", "a1!@1000", "a1@2000", "a2@2000"}},
        {"a newer state replaces the waiting ones of its key",
         {{0, false, "s", "counts", "c1", 0}, {0, false, "s", "counts", "c2", 0}, {0, false, "s", "counts", "c3", 0}},
         {"c3@0"}},
        {"a running job is never replaced: the newer state comes after it",
         {{0, false, "s", "counts", "c1", 0}, {1, true, "s", "counts", "c2", 0}},
         {"c1@0", "c2@0"}},
        {"a job of no key in between keeps the states on either side",
         {{0, false, "s", "counts", "day1", 0}, {0, false, "s", "", "archive", 0}, {0, false, "s", "counts", "day2a", 0},
          {0, false, "s", "counts", "day2b", 0}},
         {"day1@0", "archive@0", "day2b@0"}},
        {"a failed state waiting for its retry is replaced by a newer one, which keeps the retry time",
         {{0, false, "s", "counts", "c1", 1}, {1, false, "s", "counts", "c2", 0}, {1, false, "t", "", "line", 0}},
         {"c1!@0", "line@0", "c2@1000"}},
        {"lines of one store are each kept, in order, through failures",
         {{0, false, "r", "", "l1", 1}, {0, false, "r", "", "l2", 2}, {1, true, "r", "", "l3", 0},
          {2, false, "r", "", "l4", 0}},
         {"l1!@0", "l1@1000", "l2!@1000", "l2!@2000", "l2@3000", "l3@3000", "l4@3000"}},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.rule);
        StoreJobQueue queue(1000);
        EXPECT_EQ(drive(s, queue), s.runs);
        EXPECT_EQ(queue.pending(), 0) << "a job is left";
        EXPECT_TRUE(queue.settled(queue.lastNumber()));
    }
}

// A flush waits for the jobs posted before it: one replaced by a newer state is
// done only when the newer one is; a store's flush does not wait for another.
TEST(StoreJobQueue, SettledCountsReplacedJobsAndStores)
{
    StoreJobQueue queue(1000);
    const auto ok = [](QString*) { return true; };
    const quint64 first = queue.post("s", "counts", ok);
    const quint64 line = queue.post("t", "", ok);
    const quint64 second = queue.post("s", "counts", ok);
    EXPECT_EQ(queue.pending(), 2);
    EXPECT_FALSE(queue.settled(first));
    EXPECT_FALSE(queue.settled(first, "s"));
    EXPECT_TRUE(queue.settled(line, "u"));

    StoreJobQueue::Taken job;
    ASSERT_TRUE(queue.take(0, &job));
    EXPECT_EQ(job.store, "s");
    queue.finish(job.store, job.run(nullptr), 0);
    EXPECT_TRUE(queue.settled(second, "s"));
    EXPECT_TRUE(queue.settled(first));
    EXPECT_FALSE(queue.settled(line)) << "the line of t is not done";
    EXPECT_FALSE(queue.settled(line, "t"));
    ASSERT_TRUE(queue.take(0, &job));
    queue.finish(job.store, true, 0);
    EXPECT_TRUE(queue.settled(second));
    EXPECT_EQ(queue.nextRun(0), -1);
}

// Jobs that record themselves.
struct Log
{
    std::mutex mutex;
    QStringList done;
    void add(const QString& s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done << s;
    }
    QStringList all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

// The caller never waits for a job: a job stuck in its store (as a commit waits
// for a held file) holds neither post() nor, beyond its bound, flush(); once it
// goes on, everything posted meanwhile is done, each store in its order.
TEST(StoreWriter, PostNeverWaitsAndFlushKeepsItsBound)
{
    StoreWriter writer(20);
    Log log;
    QSemaphore stuck, entered;
    writer.post("s", [&](QString*) {
        entered.release();
        stuck.acquire();
        log.add("first");
        return true;
    });
    ASSERT_TRUE(entered.tryAcquire(1, 5000)) << "the job did not start";
    // posted while the writer is stuck: each post returns
    for (int i = 0; i < 50; ++i)
        writer.post(i % 2 ? "s" : "t", [&log, i](QString*) {
            log.add(QString::number(i));
            return true;
        });
    EXPECT_TRUE(log.all().isEmpty());
    EXPECT_FALSE(writer.flush(150)) << "the flush did not keep its bound";
    EXPECT_FALSE(writer.flush("t", 50));
    EXPECT_EQ(writer.pending("s"), 26);
    EXPECT_EQ(writer.pending("t"), 25);

    stuck.release();
    ASSERT_TRUE(writer.flush(5000));
    QStringList s, t;
    for (const QString& done : log.all())
        (done == "first" || done.toInt() % 2 ? s : t) << done;
    QStringList expectedS{"first"}, expectedT;
    for (int i = 0; i < 50; ++i)
        (i % 2 ? expectedS : expectedT) << QString::number(i);
    EXPECT_EQ(s, expectedS);
    EXPECT_EQ(t, expectedT);
    EXPECT_EQ(writer.pending(), 0);
}

// Failing jobs (a held store, a full disk) are kept and tried again until they
// succeed: nothing is lost or reordered, and a newer whole state still replaces
// a waiting one. A flush tries them again at once.
TEST(StoreWriter, FailingJobsAreKeptUntilTheySucceed)
{
    StoreWriter writer(30);
    Log log;
    std::atomic<int> blocked{1};  // while set, every job of "held" fails
    std::atomic<int> attempts{0};
    for (int i = 0; i < 20; ++i)
        writer.post("held", [&, i](QString* why) {
            ++attempts;
            if (blocked) {
                *why = "held";
                return false;
            }
            log.add("line " + QString::number(i));
            return true;
        });
    for (int i = 0; i < 5; ++i)
        writer.post("held", "counts", [&, i](QString*) {
            if (blocked)
                return false;
            log.add("counts " + QString::number(i));
            return true;
        });
    writer.post("free", [&](QString*) {
        log.add("free");
        return true;
    });
    ASSERT_TRUE(writer.flush("free", 5000));
    ASSERT_FALSE(writer.flush("held", 200));
    EXPECT_GE(attempts.load(), 2) << "tried again within the flush";
    EXPECT_LE(attempts.load(), 40) << "a failing store is tried again without a pause";
    EXPECT_EQ(writer.pending("held"), 21) << "twenty lines and one state of the counts";
    EXPECT_EQ(log.all(), QStringList{"free"});

    blocked = 0;
    ASSERT_TRUE(writer.flush(5000));
    QStringList expected{"free"};
    for (int i = 0; i < 20; ++i)
        expected << "line " + QString::number(i);
    expected << "counts 4";
    EXPECT_EQ(log.all(), expected);
}

// The thread ends with stop(): the job it runs finishes, the queued ones are
// dropped and counted; a later post starts it again.
TEST(StoreWriter, StopDropsWhatIsQueuedAndAPostStartsAgain)
{
    StoreWriter writer(20);
    Log log;
    QSemaphore stuck, entered;
    writer.post("s", [&](QString*) {
        entered.release();
        stuck.acquire();
        log.add("running");
        return true;
    });
    ASSERT_TRUE(entered.tryAcquire(1, 5000));
    writer.post("s", [&](QString*) {
        log.add("queued");
        return true;
    });
    stuck.release();
    const int dropped = writer.stop();
    EXPECT_LE(dropped, 1);
    EXPECT_EQ(log.all().size() + dropped, 2);
    EXPECT_EQ(writer.pending(), 0);
    writer.post("s", [&](QString*) {
        log.add("again");
        return true;
    });
    ASSERT_TRUE(writer.flush(5000));
    EXPECT_EQ(log.all().last(), "again");
}

// Lines appended to a file by a kind of kept job, refused while their store is
// held: what one run of the program (a writer of its own) leaves behind at its
// end is written at the next start (the next writer), ahead of its own jobs.
class KeptAtTheEnd : public ::testing::Test
{
protected:
    static constexpr const char* kKind = "test-line";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StoreWriter::registerKind(kKind, [this](const QString& store, const QJsonObject& data) {
            return lineJob(store, data.value("text").toString());
        });
    }
    QString store(const char* name) const { return StoreWriter::storeOf(dir.filePath(name)); }
    StoreWriter::Job lineJob(const QString& store, const QString& text)
    {
        return [this, store, text](QString* why) {
            if (held.contains(store)) {
                *why = "held";
                return false;
            }
            QFile f(store);
            return f.open(QIODevice::Append) && f.write(text.toUtf8() + ' ') > 0;
        };
    }
    // A line posted as the users post theirs: kept (with its text), redone at the
    // start by its owner, or kept not at all.
    enum class Keep { Kept, Redone, None };
    void post(StoreWriter& writer, const QString& store, const QString& text, Keep keep = Keep::Kept)
    {
        StoreWriter::Kept kept;
        if (keep == Keep::Kept)
            kept = {kKind, [text] { return QJsonObject{{"text", text}}; }};
        else if (keep == Keep::Redone)
            kept = StoreWriter::Kept::redoneAtStart();
        writer.post(store, QString(), lineJob(store, text), kept);
    }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }

    QTemporaryDir dir;
    QSet<QString> held;   // read on the writers' threads only while they are stopped or idle
};

TEST_F(KeptAtTheEnd, WhatIsNotWrittenByTheEndIsWrittenAtTheNextStart)
{
    const QString record = store("RECORD.db"), counts = store("count.txt");
    {
        // the first run: the record held, the counters free
        held = {record};
        StoreWriter run(20);
        for (const char* line : {"l1", "l2", "l3"})
            post(run, record, line);
        post(run, record, "unkept", Keep::None);
        post(run, record, "marker", Keep::Redone);
        post(run, counts, "c1");
        ASSERT_TRUE(run.flush(counts, 5000));
        ASSERT_FALSE(run.flush(record, 100));
        const QHash<QString, int> waiting = run.pendingByStore();
        EXPECT_EQ(waiting.value(record), 5);
        EXPECT_FALSE(waiting.contains(counts));
        LogCapture log(true);
        EXPECT_EQ(run.keepUnwritten(), 3) << "the three kept lines";
        EXPECT_EQ(log.lines().filter("are lost").size(), 1) << log.lines().join("\n").toStdString();
        post(run, record, "after the end");
        EXPECT_EQ(run.pending(), 0) << "a post after the end";
    }
    EXPECT_TRUE(QFileInfo::exists(StoreWriter::keptFile(record)));
    EXPECT_FALSE(QFileInfo::exists(StoreWriter::keptFile(counts))) << "nothing waited for the counters";
    EXPECT_EQ(read(record), "");
    {
        // the next run: the record still held; its new line joins the kept ones.
        // The newest line waiting is the kept file's last, then the run's own.
        StoreWriter run(20);
        KeptFile::Job newest;
        EXPECT_TRUE(run.newestWaiting(record, {kKind}, &newest));
        EXPECT_EQ(newest.data.value("text").toString(), "l3");
        post(run, record, "n1");
        ASSERT_FALSE(run.flush(record, 100));
        EXPECT_TRUE(run.newestWaiting(record, {kKind}, &newest));
        EXPECT_EQ(newest.data.value("text").toString(), "n1");
        EXPECT_FALSE(run.newestWaiting(record, {"another kind"}, &newest));
        EXPECT_FALSE(run.newestWaiting(counts, {kKind}, &newest)) << "nothing waits for the counters";
        EXPECT_EQ(run.keepUnwritten(), 4);
    }
    EXPECT_EQ(read(record), "");
    {
        // the record free: the kept lines first, in their order, then the run's own
        held.clear();
        StoreWriter run(20);
        post(run, record, "n2");
        ASSERT_TRUE(run.flush(record, 5000));
        EXPECT_EQ(read(record), "l1 l2 l3 n1 n2");
        EXPECT_FALSE(QFileInfo::exists(StoreWriter::keptFile(record))) << "removed once written";
        EXPECT_EQ(run.keepUnwritten(), 0);
    }
    EXPECT_EQ(read(counts), "c1");
}

}  // namespace
