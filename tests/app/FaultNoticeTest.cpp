#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

#include "app/FaultNotice.h"

namespace {
struct RecordingSink final : FaultNotice::Sink
{
    QStringList events;
    void faultRaised(const QString& key, const QString& text) override { events << "raised " + key + ": " + text; }
    void faultCleared(const QString& key, const QString& text) override { events << "cleared " + key + ": " + text; }
};

struct FaultNoticeTest : ::testing::Test
{
    RecordingSink sink;
    void SetUp() override
    {
        FaultNotice::reset();
        FaultNotice::setSink(&sink);
    }
    void TearDown() override
    {
        FaultNotice::setSink(nullptr);
        FaultNotice::reset();
    }
};
}

// The operator hears of a fault once per episode, however often it is raised,
// and a new episode after it cleared is heard again.
TEST_F(FaultNoticeTest, OnceAnEpisode)
{
    EXPECT_TRUE(FaultNotice::raise("io", "board silent"));
    EXPECT_FALSE(FaultNotice::raise("io", "board silent"));
    EXPECT_TRUE(FaultNotice::raise("disk", "disk full"));
    EXPECT_EQ(FaultNotice::standingTexts(), QStringList({"board silent", "disk full"}));
    EXPECT_TRUE(FaultNotice::clear("io"));
    EXPECT_FALSE(FaultNotice::clear("io"));
    EXPECT_FALSE(FaultNotice::standing("io"));
    EXPECT_TRUE(FaultNotice::standing("disk"));
    EXPECT_TRUE(FaultNotice::raise("io", "board silent again"));
    EXPECT_EQ(sink.events, QStringList({"raised io: board silent", "raised disk: disk full", "cleared io: board silent",
                                        "raised io: board silent again"}));
}

// Raises and clears from several threads at once leave one consistent state.
TEST_F(FaultNoticeTest, ThreadsRaiseAndClearTogether)
{
    FaultNotice::setSink(nullptr);
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 2000; ++i) {
                FaultNotice::raise(QString::number(t), "fault");
                FaultNotice::clear(QString::number(t));
            }
            FaultNotice::raise(QString::number(t), "fault");
        });
    for (QThread* th : threads)
        th->start();
    for (QThread* th : threads) {
        th->wait();
        delete th;
    }
    EXPECT_EQ(FaultNotice::standingTexts().size(), 4);
}
