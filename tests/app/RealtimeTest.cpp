// What the real-time IO thread shares without waiting: a value written by one
// thread while others read it, its outbox when nobody takes it out, its wake.

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/FaultNotice.h"
#include "app/realtime/RtOutbox.h"
#include "app/realtime/SeqBox.h"
#include "app/realtime/WakeSignal.h"
#include "tests/support/LogCapture.h"

namespace {
// A value whose parts must agree: a reader that met half a write sees them differ.
struct Parts
{
    long long a = 0;
    long long b[20] = {};
    long long c = 0;
};
} // namespace

// Readers on other threads never see a write half done, however often the
// writer writes (it never waits for them).
TEST(SeqBox, ReadersSeeOnlyWholeWrites)
{
    SeqBox<Parts> box;
    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                const Parts p = box.read();
                bool whole = p.a == p.c;
                for (long long v : p.b)
                    whole = whole && v == p.a;
                torn += !whole;
                ++reads;
            }
        });
    for (long long n = 1; n <= 200000 || reads.load() < 1000; ++n) {
        Parts p;
        p.a = p.c = n;
        for (long long& v : p.b)
            v = n;
        box.write(p);
    }
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

// Nobody takes the outbox out: a full ring drops what comes (and says so once
// it is taken out again) and the poster goes on; what it holds comes out in the
// order it was posted, log lines and faults dealt with, events handed over.
TEST(RtOutbox, AFullRingDropsWithoutWaitingAndKeepsTheOrder)
{
    FaultNotice::reset();
    LogCapture log;
    auto outbox = std::make_unique<RtOutbox>();
    outbox->raiseFault("rt-test", -1, "the fault's own text");
    for (size_t i = 1; i < RtOutbox::kRecords + 10; ++i)
        outbox->event(7, qint64(i));
    EXPECT_EQ(outbox->dropped(), 10u);
    std::vector<qint64> events;
    outbox->drain([&](const RtOutbox::Record& r) { events.push_back(r.b); });
    ASSERT_EQ(events.size(), RtOutbox::kRecords - 1);
    for (size_t i = 0; i < events.size(); ++i)
        ASSERT_EQ(events[i], qint64(i + 1));
    EXPECT_TRUE(FaultNotice::standing("rt-test"));
    EXPECT_TRUE(FaultNotice::standingTexts().contains("the fault's own text"));

    outbox->log(QtWarningMsg, "line %d", 1);
    outbox->clearFault("rt-test");
    outbox->drain(nullptr);
    EXPECT_EQ(log.count("10 of its messages found no room"), 1);
    EXPECT_EQ(log.count("line 1"), 1);
    EXPECT_FALSE(FaultNotice::standing("rt-test"));

    // code below the IO thread says it through the thread's current outbox
    {
        RtOutbox::Scope says(outbox.get());
        RtSay::log(QtWarningMsg, "through the %s", "outbox");
        EXPECT_EQ(log.count("through the outbox"), 0);
    }
    RtSay::log(QtWarningMsg, "straight");
    EXPECT_EQ(log.count("straight"), 1) << "a thread without an outbox logs at once";
    outbox->drain(nullptr);
    EXPECT_EQ(log.count("through the outbox"), 1);
    FaultNotice::reset();
}

TEST(WakeSignal, AWakeBeforeOrDuringTheWaitEndsItAndADeadlineWithout)
{
    using Clock = WakeSignal::SteadyClock;
    WakeSignal s;
    EXPECT_FALSE(s.waitUntil(Clock::now() + std::chrono::milliseconds(20))) << "nobody woke it";
    s.wake();
    EXPECT_TRUE(s.waitUntil(Clock::now() + std::chrono::seconds(30))) << "woken before the wait";
    EXPECT_FALSE(s.take()) << "the wake was taken by the wait";
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.wake();
    });
    EXPECT_TRUE(s.waitUntil(Clock::now() + std::chrono::seconds(30))) << "woken during the wait";
    waker.join();
}
