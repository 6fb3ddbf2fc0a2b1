// The running IO thread locks the clamp at a mould-open edge within one poll
// while an ordinary thread holds, for longer than a lock may take, whatever the
// IO thread could wait for: the wall clock's hook, the log's sink, the GUI
// thread itself, and a GUI side halted amid the words it shares with the IO
// thread. Told on the board's own words (the board simulator on a thread of its
// own, at the IO thread's priority).

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "IOBoardSim.h"
#include "app/Clock.h"
#include "app/Globals.h"
#include "inspection/io/ControlPort.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/io/IOBoardTestSupport.h"
#include "tests/support/ThreadHalt.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
// A hold outlasts any stand-still a busy machine gives a real-time thread here
// (a pseudo-terminal's poll waits for the kernel's ordinary worker that moves
// its bytes: up to about 0.8 s beside twelve busy loops and three fsync writers).
constexpr int kHoldMs = 2000;
// One poll is 5 ms; a lock that comes later than this came after the holder let go.
constexpr qint64 kLockedWithinMs = kHoldMs / 2;

qint64 msBetween(SteadyClock::time_point a, SteadyClock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// An ordinary thread that holds something for kHoldMs: started, it holds; the
// test goes on once the hold has begun.
class Holder
{
public:
    explicit Holder(std::function<void(std::function<void()> begun)> hold)
    {
        thread_ = std::thread([this, hold] {
            hold([this] {
                std::lock_guard<std::mutex> l(m_);
                begun_ = true;
                cv_.notify_all();
            });
        });
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return begun_; });
    }
    ~Holder() { thread_.join(); }

private:
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool begun_ = false;
};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A log sink that writes one message at a time, as a file does; one message
// takes kHoldMs to write while `slow` is set.
std::mutex gSinkMutex;
std::atomic<bool> gSinkSlow{false};
std::atomic<std::thread::id> gSlowWriter;
QtMessageHandler gPreviousHandler = nullptr;
void slowSink(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard<std::mutex> l(gSinkMutex);
    if (gSinkSlow.load() && std::this_thread::get_id() == gSlowWriter.load())
        sleepMs(kHoldMs);
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

class IOThreadWaitsForNobody : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(link_.start());
        port_->updateThreadProtectTiming();
        port_->SetEdgeLock(1 << 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                judgedOk();   // (a doubt's hold, should one have come on a busy machine)
                return sim_->commandCount() > 20 && (sim_->outputWord() & 1) == 0;
            },
            3000))
            << "the board polled, the clamp free";
        gPreviousHandler = qInstallMessageHandler(slowSink);
    }
    void TearDown() override
    {
        qInstallMessageHandler(gPreviousHandler);
        Clock::setNowFunction(nullptr);
        link_.stop();
    }

    // The input 0 rises at once. Returns how long the board waited for the
    // clamp lock after it, and how many polls it answered after the answer
    // that told the rise before the lock came (0: the lock came before the
    // next poll; -1 when no answer told it).
    std::pair<qint64, int> riseAndLock(const std::function<void()>& meanwhile = nullptr)
    {
        const size_t from = sim_->commandCount();
        const auto rise = SteadyClock::now();
        sim_->setInputs(0x001);
        if (meanwhile)
            meanwhile();
        (void)QTest::qWaitFor([&] { return (sim_->outputWord() & 1) != 0; }, 3000);
        const auto all = sim_->commands();
        for (size_t i = std::min(from, all.size()); i-- > 0;) {
            if (all[i].command == 1) {
                if (all[i].value & 1)
                    return {0, 0};   // the board held the lock already when the input rose
                break;
            }
        }
        size_t lock = from;
        while (lock < all.size() && !(all[lock].command == 1 && (all[lock].value & 1)))
            ++lock;
        if (lock == all.size())
            return {-1, -1};
        const auto answers = sim_->statusAnswers();
        const auto told = std::find_if(answers.begin(), answers.end(),
                                       [&](const IOBoardSim::Answer& a) { return a.at >= rise && (a.inputs & 1); });
        if (told == answers.end())
            return {msBetween(rise, all[lock].at), -1};
        int polls = 0;
        for (size_t i = from; i < lock; ++i)
            polls += all[i].command == 2 && all[i].at > told->at;
        return {msBetween(rise, all[lock].at), polls};
    }

    // The longest the board went without a command between from and now.
    qint64 longestSilenceSince(size_t from) const
    {
        const auto all = sim_->commands();
        qint64 longest = 0;
        for (size_t i = from + 1; i < all.size(); ++i)
            longest = std::max(longest, msBetween(all[i - 1].at, all[i].at));
        return longest;
    }

    // As after a cycle judged OK: the holds it ends (a doubt's, should one have
    // come) and the clamp free in the published word.
    void judgedOk()
    {
        port_->ReleaseStartAndLinkHolds();
        port_->IOSetOut(0, 0);
        port_->IOFlashOut();
    }

    // The input falls, the IO thread sees it fall (so that the next rise is one),
    // the edge is dealt with as a pass deals with it and the clamp goes free again.
    void settle()
    {
        sim_->setInputs(0x000);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const bool fell = (IOLinkEnvironment::inputs() & 1) == 0;
                judgedOk();
                port_->ReleaseEdgeHold(port_->EdgeMark());
                return fell && (sim_->outputWord() & 1) == 0;
            },
            3000))
            << "the fall seen and the clamp free";
        port_->updateThreadProtectTiming();
    }

    // Checks a rise and its lock as riseAndLock told them, and that the IO
    // thread polled on meanwhile (from: the board's command count before).
    // withinMs: less than the hold, more than the machine may stand still.
    void expectLockedWithinOnePoll(const std::pair<qint64, int>& locked, size_t from,
                                   qint64 withinMs = kLockedWithinMs) const
    {
        EXPECT_GE(locked.first, 0) << "the board got the clamp lock";
        EXPECT_LT(locked.first, withinMs) << "the lock came " << locked.first << " ms after the rise";
        EXPECT_EQ(locked.second, 0) << "the board got the lock before the poll after the answer that told the rise";
        EXPECT_LT(longestSilenceSince(from), withinMs) << "the IO thread kept polling through the hold";
    }

    LiveLink link_;
    std::unique_ptr<IOBoardSim>& sim_ = link_.sim;
    std::unique_ptr<ControlPort>& port_ = link_.port;
};

} // namespace

TEST_F(IOThreadWaitsForNobody, ARiseIsLockedWithinOnePollWhateverAnOrdinaryThreadHolds)
{
    struct Row
    {
        const char* what;
        std::function<void(std::function<void()> begun)> hold;   // on an ordinary thread
        // on the test's thread once the hold began: the rise, returning the lock as riseAndLock tells it
        std::function<std::pair<qint64, int>()> rise;
    };
    std::mutex hookGate;
    std::atomic<bool> sinkTaken{false};
    const Row rows[] = {
        {"the wall clock's hook blocking",
         [&](std::function<void()> begun) {
             std::unique_lock<std::mutex> gate(hookGate);
             Clock::setNowFunction([&] {
                 std::lock_guard<std::mutex> wait(hookGate);
                 return QDateTime::currentDateTime();
             });
             std::thread reader([] { Clock::now(); });   // stuck in the hook for the hold
             sleepMs(20);
             begun();
             sleepMs(kHoldMs);
             gate.unlock();
             reader.join();
             Clock::setNowFunction(nullptr);
         },
         [&] { return riseAndLock(); }},
        {"the log's sink, while the IO thread has a line to write in the turn that reads the rise",
         [&](std::function<void()> begun) {
             gSlowWriter = std::this_thread::get_id();
             begun();
             while (!sinkTaken.load())
                 sleepMs(1);
             gSinkSlow = true;
             qInfo("a line the sink takes two seconds to write");
             gSinkSlow = false;
         },
         [&] {
             // The IO thread stands still a little longer than ever before: its
             // first turn after says so (a new longest gap between turns), then
             // reads the answer that tells the rise. The sink is taken just
             // before. The board answers throughout: only the edge locks the clamp.
             IOThread* link = port_->pIOThread;
             const qint64 still = std::max<qint64>(40, link->longestTurnGapMs() + 20);
             std::pair<qint64, int> locked;
             {
                 ThreadHalt halt(link->systemId());
                 EXPECT_TRUE(halt.halted());
                 sleepMs(int(still));
                 sinkTaken = true;
                 sleepMs(20);
                 locked = riseAndLock([&] { halt.release(); });
             }
             EXPECT_GE(link->longestTurnGapMs(), still) << "the IO thread had its gap to tell";
             return locked;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t from = sim_->commandCount();
        std::pair<qint64, int> locked;
        {
            Holder holder(row.hold);
            locked = row.rise();
        }
        expectLockedWithinOnePoll(locked, from);
        settle();
    }

    SCOPED_TRACE("the GUI thread stopped");
    const size_t from = sim_->commandCount();
    expectLockedWithinOnePoll(riseAndLock([] { sleepMs(kHoldMs); }), from);
    settle();
}

// The GUI side reads the inputs and publishes the output words without a
// pause, and the system halts it wherever it stands, in the middle of the
// shared words or not, for longer than a lock may take: again and again, each
// time with a rise meanwhile. The IO thread waits for none of it.
TEST_F(IOThreadWaitsForNobody, ARiseIsLockedWithinOnePollWhileTheGuiSideStandsStillAmidTheSharedWords)
{
    // A halt lands amid the words about one time in three where they are
    // guarded by a lock: twenty halts miss such a lock about once in 3000 runs.
    constexpr int kHalts = 20;
    constexpr int kHaltMs = 1000;   // longer than a lock may take, and than the machine stands still
    for (int i = 0; i < kHalts; ++i) {
        SCOPED_TRACE(testing::Message() << "halt " << i);
        std::atomic<long> tid{0};
        std::atomic<bool> done{false};
        std::thread gui([&] {
            tid = long(::syscall(SYS_gettid));
            while (!done.load()) {
                const InputEdges seen = gInputs.read();
                gOutputs.publishWord(gOutputs.read().word);
                (void)seen;
            }
        });
        while (tid.load() == 0)
            std::this_thread::yield();
        sleepMs(5);   // hammering by now
        const size_t from = sim_->commandCount();
        std::pair<qint64, int> locked;
        {
            ThreadHalt halt(tid.load());
            ASSERT_TRUE(halt.halted());
            locked = riseAndLock([&] {
                sleepMs(kHaltMs);
                halt.release();
            });
        }
        done = true;
        gui.join();
        expectLockedWithinOnePoll(locked, from, kHaltMs * 3 / 4);
        settle();
    }
}
