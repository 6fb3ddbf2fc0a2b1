// The running IO thread locks the clamp at a mould-open edge within one poll
// while an ordinary thread holds, for half a second, whatever the IO thread
// could wait for: the wall clock's hook, what it shares with the GUI thread, the
// log's sink, the GUI thread itself. Told on the board's own words (the board
// simulator on a thread of its own, at the IO thread's priority).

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

#include "IOBoardSim.h"
#include "app/Clock.h"
#include "app/Globals.h"
#include "inspection/io/ControlPort.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/io/IOBoardTestSupport.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kHoldMs = 500;
// One poll is 5 ms; a lock that comes later than this came after the holder let go.
constexpr qint64 kLockedWithinMs = 150;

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
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->commandCount() > 20 && (sim_->outputWord() & 1) == 0; }, 3000))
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

    // The edge is dealt with as a pass deals with it, the input falls and the
    // clamp goes free again.
    void settle()
    {
        sim_->setInputs(0x000);
        // (a doubt's hold reaches this thread a moment after the doubt)
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                port_->ReleaseStartAndLinkHolds();
                port_->IOSetOut(0, 0);
                port_->IOFlashOut();
                port_->ReleaseEdgeHold(port_->EdgeMark());
                return (sim_->outputWord() & 1) == 0;
            },
            3000));
        port_->updateThreadProtectTiming();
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
        std::function<void()> before;                            // on the test's thread, once the hold began
    };
    std::mutex hookGate;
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
         nullptr},
        {"what the GUI thread shares with it, read and published without a pause",
         [](std::function<void()> begun) {
             begun();
             // the pass's side: the inputs and their edges read, the output word published
             const auto end = SteadyClock::now() + std::chrono::milliseconds(kHoldMs);
             while (SteadyClock::now() < end) {
                 const InputEdges seen = gInputs.read();
                 gOutputs.publishWord(gOutputs.read().word);
                 (void)seen;
             }
         },
         nullptr},
        {"the log's sink, while the board's answers go missing and come back",
         [](std::function<void()> begun) {
             gSlowWriter = std::this_thread::get_id();
             gSinkSlow = true;
             begun();
             qInfo("a line the sink takes half a second to write");
             gSinkSlow = false;
         },
         [&] {
             sim_->setSilentFor(150);   // the IO thread has doubts to log meanwhile
             sleepMs(250);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t from = sim_->commandCount();
        std::pair<qint64, int> locked;
        {
            Holder holder(row.hold);
            if (row.before)
                row.before();
            locked = riseAndLock();
        }
        EXPECT_GE(locked.first, 0) << "the board got the clamp lock";
        EXPECT_LT(locked.first, kLockedWithinMs) << "the lock came " << locked.first << " ms after the rise";
        EXPECT_EQ(locked.second, 0) << "the board got the lock before the poll after the answer that told the rise";
        EXPECT_LT(longestSilenceSince(from), kLockedWithinMs) << "the IO thread kept polling through the hold";
        settle();
    }

    SCOPED_TRACE("the GUI thread stopped");
    const auto locked = riseAndLock([] { sleepMs(kHoldMs); });
    EXPECT_GE(locked.first, 0);
    EXPECT_LT(locked.first, kLockedWithinMs);
    EXPECT_EQ(locked.second, 0);
    settle();
}
