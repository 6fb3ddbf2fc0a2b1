// The clamp lock first in line at a board that takes the frames slowly: the
// running IO thread against the board simulator on a pseudo-terminal, a board
// side that reads the line slowly and one that answers late and reads on only
// after answering. After every rise of the mould-open input the board takes the
// lock within one poll and one more frame, counted on the board's side: the
// bytes it read between the poll whose answer told the rise and the lock frame.

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "IOBoardSim.h"
#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/io/IOBoardTestSupport.h"

namespace {

constexpr int kCycles = 12;
constexpr int kWaitMs = 5000;   // bounds a failure only
// One poll ahead of the lock, and one more frame (a word written before the rise was told).
constexpr uint64_t kMostBytesAhead = 2 * kCommandFrameSize;

struct Board
{
    const char* what;
    int slowReaderBps;
    bool poorLine;
};

// Waits (a plain sleep: the IO thread and the board run on threads of their own)
// until pred holds or ms pass.
template <typename Pred>
bool waitFor(Pred pred, int ms)
{
    for (int i = 0; i < ms && !pred(); ++i)
        QThread::msleep(1);
    return pred();
}

// For every rise the board told in an answer: the bytes it read after that
// answer's poll before the first lock frame (0 when it held the lock already).
std::vector<uint64_t> bytesAheadOfTheLock(const IOBoardSim& sim)
{
    const auto answers = sim.statusAnswers();
    const auto commands = sim.commands();
    std::vector<uint64_t> ahead;
    int last = 0;
    for (const auto& a : answers) {
        const bool rose = (a.inputs & 1) && !(last & 1);
        last = a.inputs;
        if (!rose)
            continue;
        bool lockedBefore = false;
        bool found = false;
        for (const auto& c : commands) {
            if (c.command != 1)
                continue;
            if (c.readBytes <= a.readBytes) {
                lockedBefore = (c.value & 1) != 0;
                continue;
            }
            if (c.value & 1) {
                ahead.push_back(lockedBefore ? 0 : c.readBytes - kCommandFrameSize - a.readBytes);
                found = true;
                break;
            }
        }
        if (!found)
            ahead.push_back(lockedBefore ? 0 : UINT64_MAX);
    }
    return ahead;
}

class LockFirstInLine : public ::testing::TestWithParam<Board>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim_.open());
        sim_.setSlowReader(GetParam().slowReaderBps);
        sim_.setPoorLine(GetParam().poorLine, 20, 80);
        sim_.start();
        env_ = std::make_unique<IOLinkEnvironment>(QString::fromStdString(sim_.path()));
        gIOID = 1;
        thread_.stampLiveness();
        thread_.setEdgeLock(1);
        thread_.start();
    }
    void TearDown() override
    {
        thread_.requestInterruption();
        thread_.wait();
        sim_.stop();
        env_.reset();
    }

    // What the inspection pass does with a cycle: it drops the edge and, the
    // board answering, ends the link's hold (a judged OK); its word releases.
    void judgedOk()
    {
        thread_.stampLiveness();
        thread_.releaseEdgeHold(thread_.edgeSequence());
        const unsigned sequence = thread_.linkHoldSequence();
        if (thread_.linkAnswers())
            thread_.releaseLinkHold(sequence);
    }

    IOBoardSim sim_;
    std::unique_ptr<IOLinkEnvironment> env_;
    IOThread thread_;
};

} // namespace

TEST_P(LockFirstInLine, AfterARiseTheBoardTakesTheLockWithinOnePollAndOneFrame)
{
    ASSERT_TRUE(waitFor([&] { return sim_.statusAnswers().size() >= 3; }, kWaitMs)) << "the board answers";
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // the mould closed, the clamp released; a while of polls and words
        ASSERT_TRUE(waitFor([&] { judgedOk(); return (sim_.outputWord() & 1) == 0; }, kWaitMs))
            << "cycle " << cycle << ": the clamp is released";
        QThread::msleep(150 + 37 * (cycle % 5));
        thread_.stampLiveness();
        sim_.setInput(0, true);
        ASSERT_TRUE(waitFor([&] { return (sim_.outputWord() & 1) && (IOLinkEnvironment::inputs() & 1); }, kWaitMs))
            << "cycle " << cycle << ": the monitor reads the rise, the lock reaches the board";
        QThread::msleep(100);
        sim_.setInput(0, false);
        // an answer tells the fall, so that the next rise is one on the board's side too
        ASSERT_TRUE(waitFor([&] { return (IOLinkEnvironment::inputs() & 1) == 0; }, kWaitMs))
            << "cycle " << cycle << ": the monitor reads the fall";
    }
    const auto ahead = bytesAheadOfTheLock(sim_);
    std::ostringstream seen;
    for (uint64_t b : ahead)
        seen << b << ' ';
    std::cout << GetParam().what << ": bytes the board read before the lock, rise by rise: " << seen.str()
              << std::endl;
    ASSERT_EQ(ahead.size(), size_t(kCycles));
    EXPECT_LE(*std::max_element(ahead.begin(), ahead.end()), kMostBytesAhead)
        << GetParam().what << ": bytes the board read before the lock, rise by rise: " << seen.str();
}

INSTANTIATE_TEST_SUITE_P(SlowBoards, LockFirstInLine,
                         ::testing::Values(Board{"a board side that reads 1 byte per 10 ms", 100, false},
                                           Board{"a board that answers 20-80 ms late, reading on after", 0, true}),
                         [](const ::testing::TestParamInfo<Board>& info) {
                             return info.param.poorLine ? std::string("PoorLine") : std::string("SlowReader");
                         });
