// The running IO thread against the board simulator on its own thread: the
// road from the board's inputs to the GUI thread and from IOFlashOut to the
// board, and boards that misbehave.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "IOBoardSim.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/realtime/RtOutbox.h"
#include "inspection/io/ControlPort.h"
#include "inspection/io/IOLinkWatch.h"
#include "inspection/io/IOOutputRule.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/io/IOBoardTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

constexpr int kTimeoutMs = 3000;

// The scheduling policy and real-time priority of one of this process's
// threads, as the kernel has them (/proc; {-1, -1} when it is gone).
std::pair<int, int> scheduling(long tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t name = stat.rfind(')');
    if (name == std::string::npos)
        return {-1, -1};
    std::istringstream fields(stat.substr(name + 2));   // from field 3 (state) on
    std::string field;
    int policy = -1, priority = -1;
    for (int n = 3; fields >> field && n <= 41; ++n) {
        if (n == 40)
            priority = std::stoi(field);
        if (n == 41)
            policy = std::stoi(field);
    }
    return {policy, priority};
}

std::set<long> threads()
{
    std::set<long> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                ids.insert(std::stol(e->d_name));
        ::closedir(dir);
    }
    return ids;
}

class IOThreadLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(link_.start());
        // Counted on the GUI thread, as the main window's pass sees them.
        QObject::connect(port_->pIOThread, &IOThread::sigIOChange, &guiSide_, [this] { ++changes_; },
                         Qt::QueuedConnection);
    }
    void TearDown() override { link_.stop(); }

    // Commands the board has received since `from`.
    std::vector<IOBoardSim::Command> commandsSince(size_t from) const
    {
        const auto all = sim_->commands();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }

    LiveLink link_;
    std::unique_ptr<IOBoardSim>& sim_ = link_.sim;
    std::unique_ptr<IOLinkEnvironment>& env_ = link_.env;
    std::unique_ptr<ControlPort>& port_ = link_.port;
    QObject guiSide_;
    int changes_ = 0;
};

} // namespace

TEST_F(IOThreadLive, BoardInputsReachTheInspectionPass)
{
    sim_->setInputs(0x001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes_ == 1; }, kTimeoutMs));
    EXPECT_TRUE(port_->IOInTrigger(0));
    QTest::qWait(50);
    EXPECT_EQ(changes_, 1) << "the same word repeated signals nothing";
    sim_->setInputs(0x000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes_ == 2; }, kTimeoutMs));
    EXPECT_FALSE(port_->IOInTrigger(0));
}

TEST_F(IOThreadLive, FlushedOutputsReachTheBoard)
{
    port_->IOSetOut(0, 1);
    port_->IOSetOut(6, 1);
    port_->IOFlashOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0x041; }, kTimeoutMs));

    // A board that lost its outputs gets them again from the echo rule.
    const size_t mark = sim_->commandCount();
    sim_->setWrongEcho(0x000);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& c : commandsSince(mark))
            if (c.command == 1)
                return true;
        return false;
    }, kTimeoutMs));
    sim_->setWrongEcho(-1);
    EXPECT_EQ(sim_->outputWord(), 0x041);
}

TEST_F(IOThreadLive, MisbehavingBoardsNeverStopTheLink)
{
    // Silent: the thread keeps polling and the GUI side sees nothing.
    sim_->setSilent(true);
    sim_->setInputs(0x3FF);
    size_t mark = sim_->commandCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsSince(mark).size() >= 20; }, kTimeoutMs));
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0);

    // Noise and split answers: the inputs still get through.
    sim_->setSilent(false);
    sim_->setGarbage(300);
    sim_->setSplitAnswers(true, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return IOLinkEnvironment::inputs() == 0x3FF; }, kTimeoutMs));
    sim_->setSplitAnswers(false);
    sim_->setGarbage(0);

    // Unplugged: the line goes away under the running thread.
    sim_.reset();
    QTest::qWait(100);
    port_->IOSetOut(1, 1);
    port_->IOFlashOut();
    QTest::qWait(50);
    EXPECT_TRUE(port_->pIOThread->isRunning());
}

// A board whose echo never matches the outputs: a few resends, then the operator
// is told and the word goes out again once a second, not with every answer. A
// matching echo ends the fault.
TEST_F(IOThreadLive, EchoThatNeverMatchesIsResentBoundedAndTold)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    FaultNotice::reset();
    port_->IOSetOut(0, 1);
    port_->IOFlashOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0x001; }, kTimeoutMs));

    sim_->setWrongEcho(0x2AA);
    const size_t mark = sim_->commandCount();
    auto outputFrames = [&] {
        int n = 0;
        for (const auto& c : commandsSince(mark))
            n += c.command == 1;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([] { return FaultNotice::standing(IOThread::kEchoFault); }, kTimeoutMs))
        << "the operator is told";
    EXPECT_TRUE(FaultNotice::standingTexts().contains(gaLanStr[kIoEchoFaultRow][gLan]));
    const int burst = outputFrames();
    EXPECT_GE(burst, 1);
    EXPECT_LE(burst, 5);
    const size_t polled = commandsSince(mark).size();
    testsupport::settle(300);
    EXPECT_GT(commandsSince(mark).size(), polled + 10) << "polling goes on";
    EXPECT_EQ(outputFrames(), burst) << "no resend with every answer";
    clock.advanceMs(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputFrames() == burst + 1; }, kTimeoutMs)) << "one a second";
    testsupport::settle(100);
    EXPECT_EQ(outputFrames(), burst + 1);

    sim_->setWrongEcho(-1);
    const size_t matching = sim_->commandCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsSince(matching).size() >= 4; }, kTimeoutMs))
        << "answers with a matching echo";
    EXPECT_TRUE(FaultNotice::standing(IOThread::kEchoFault)) << "one matching echo is not yet the end";
    clock.advanceMs(IOOutputRule::kEchoSettleMs);
    ASSERT_TRUE(QTest::qWaitFor([] { return !FaultNotice::standing(IOThread::kEchoFault); }, kTimeoutMs))
        << "echoes that match for a while end the fault";
    EXPECT_EQ(sim_->outputWord(), 0x001);
}

// A board whose echo is stuck at 0x000, a word the monitor wants after every OK:
// it does not hold the lock it has taken, so the lock stays in every word, a
// judged OK releases nothing, and the fault is one episode through six cycles.
// Once the board takes the outputs again, the next judged OK releases and the
// fault ends.
TEST_F(IOThreadLive, EchoStuckAtAWordTheMonitorSometimesWantsIsOneEpisode)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    FaultNotice::reset();
    WarningCapture warnings;
    sim_->setWrongEcho(0x000);
    auto want = [&](int clamp) {
        port_->updateThreadProtectTiming();   // the inspection passes stamp as the clock moves on
        port_->IOSetOut(0, clamp);
        port_->IOFlashOut();
    };
    want(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 1; }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return FaultNotice::standing(IOThread::kEchoFault); }, kTimeoutMs));
    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle + 1);
        clock.advanceMs(1500);
        port_->ReleaseStartAndLinkHolds();   // a judged OK
        want(0);
        const size_t mark = sim_->commandCount();
        ASSERT_TRUE(QTest::qWaitFor([&] { return commandsSince(mark).size() >= 4; }, kTimeoutMs));
        EXPECT_EQ(sim_->outputWord(), 1) << "no release while the echo disagrees";
        EXPECT_FALSE(port_->pIOThread->linkAnswers());
        clock.advanceMs(IOOutputRule::kEchoSettleMs + 500);
        want(1);
        EXPECT_TRUE(FaultNotice::standing(IOThread::kEchoFault)) << "the stuck echo matched, the fault stands";
    }
    EXPECT_EQ(warnings.count("the echo of the outputs differs after"), 1) << "one episode, one report";

    sim_->setWrongEcho(-1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port_->pIOThread->linkAnswers(); }, kTimeoutMs)) << "the echo agrees";
    QTest::qWait(50);   // the link's signals reach the port
    port_->ReleaseStartAndLinkHolds();   // a judged OK after the echo agreed
    want(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0; }, kTimeoutMs)) << "released";
    const size_t mark = sim_->commandCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsSince(mark).size() >= 4; }, kTimeoutMs));
    clock.advanceMs(IOOutputRule::kEchoSettleMs + 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return !FaultNotice::standing(IOThread::kEchoFault); }, kTimeoutMs))
        << "the board takes the outputs again: the episode ends";
}

// A lost board holds the clamp on the GUI side as well: while it is lost a
// judged OK releases nothing; once it answers again the next judged OK does, and
// the free clamp reaches the board.
TEST_F(IOThreadLive, LostLinkHoldEndsWithAJudgedOkAfterTheBoardAnswersAgain)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    FaultNotice::reset();
    port_->IOSetOut(6, 1);
    port_->IOFlashOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0x040; }, kTimeoutMs));

    sim_->setSilent(true);
    const size_t mark = sim_->commandCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsSince(mark).size() >= 6; }, kTimeoutMs));
    clock.advanceMs(IOLinkWatch::kLostAfterMs + 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return FaultNotice::standing(IOThread::kLinkLostFault); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port_->ClampHeld(); }, kTimeoutMs)) << "the GUI side holds the clamp";
    EXPECT_EQ(IOLinkEnvironment::outputs(), 0x041);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0x045; }, kTimeoutMs))
        << "clamp lock and alarm reach a board that listens";

    port_->ReleaseStartAndLinkHolds();   // a cycle judged OK while the board is lost
    port_->IOSetOut(0, 0);
    port_->IOFlashOut();
    EXPECT_TRUE(port_->IOState(1, 0)) << "no cycle releases the clamp while the board is lost";

    sim_->setSilent(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return !FaultNotice::standing(IOThread::kLinkLostFault); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0x041; }, kTimeoutMs))
        << "the outputs are sent again, the clamp lock still on";
    port_->ReleaseStartAndLinkHolds();   // the next cycle judged OK
    port_->IOSetOut(0, 0);
    port_->IOFlashOut();
    EXPECT_FALSE(port_->ClampHeld());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim_->outputWord() == 0x040; }, kTimeoutMs)) << "now the clamp is free";
}

// The relay does not run (the scheduler starves it) and the IO thread's outbox
// is full, so none of its signals reaches the GUI side: what the GUI side must
// know it reads from the IO thread's state on its passes. The board lost is
// told and held on the GUI side too; once the board answers again the fault
// clears and the next judged OK frees the clamp; a stand-still of the passes
// is told when they run again.
TEST(IOThreadFullOutbox, ALossIsToldAndTheLinkHoldEndsAfterItsJudgedOk)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    FaultNotice::reset();
    WarningCapture warnings;
    std::atomic<int> fill{0};
    LiveLink link;
    ASSERT_TRUE(link.start([&](IOThread& thread) {
        // lines the turn posts and nobody takes out
        thread.setTurnSeam([&](IOThread::TurnPoint point) {
            if (point == IOThread::TurnPoint::Begun)
                for (int n = fill.exchange(0); n > 0; --n)
                    RtSay::log(QtInfoMsg, "a line nobody takes out");
        });
    }));
    IOBoardSim& sim = *link.sim;
    ControlPort& port = *link.port;
    IOThread* thread = port.pIOThread;
    port.updateThreadProtectTiming();
    port.IOSetOut(6, 1);
    port.IOFlashOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.outputWord() == 0x040; }, kTimeoutMs));

    thread->holdRelay(true);
    fill = int(RtOutbox::kRecords) + 10;
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->undelivered() > 0; }, kTimeoutMs)) << "the outbox is full";
    // an inspection pass: what the GUI side knows, it read here
    const auto passed = [&](const std::function<bool()>& until) {
        return QTest::qWaitFor(
            [&] {
                port.ReadLinkState();
                port.updateThreadProtectTiming();
                return until();
            },
            kTimeoutMs);
    };

    sim.setSilent(true);
    const size_t mark = sim.commandCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.commandCount() >= mark + 6; }, kTimeoutMs));
    clock.advanceMs(IOLinkWatch::kLostAfterMs + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->linkLost(); }, kTimeoutMs));
    ASSERT_TRUE(passed([] { return FaultNotice::standing(IOThread::kLinkLostFault); })) << "the loss is told";
    EXPECT_TRUE(port.ClampHeld()) << "the GUI side holds the clamp";
    EXPECT_TRUE(port.JudgementHoldStands());
    EXPECT_TRUE(port.TakeLinkLoss()) << "the cycle learns the board was lost";
    EXPECT_EQ(IOLinkEnvironment::outputs(), 0x041);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.outputWord() == 0x045; }, kTimeoutMs));

    port.ReleaseStartAndLinkHolds();   // a cycle judged OK while the board is lost
    port.IOSetOut(0, 0);
    port.IOFlashOut();
    EXPECT_TRUE(port.IOState(1, 0)) << "no cycle releases the clamp while the board is lost";

    sim.setSilent(false);
    ASSERT_TRUE(passed([] { return !FaultNotice::standing(IOThread::kLinkLostFault); })) << "the return is told";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.outputWord() == 0x041; }, kTimeoutMs));
    EXPECT_GE(port.ReleasableHoldSinceMs(), 0) << "the hold is one a judged OK ends now";
    port.ReleaseStartAndLinkHolds();   // the next cycle judged OK
    port.IOSetOut(0, 0);
    port.IOFlashOut();
    EXPECT_FALSE(port.ClampHeld());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.outputWord() == 0x040; }, kTimeoutMs)) << "now the clamp is free";

    // the passes stand still past the liveness limit, then run again
    clock.advanceMs(11000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->stallHeld(); }, kTimeoutMs));
    ASSERT_TRUE(LoadUiTextTable());
    const QString told = gaLanStr[kIoStallRow][gLan].arg(11);
    ASSERT_FALSE(told.isEmpty());
    ASSERT_TRUE(passed([&] { return warnings.count(told) > 0; })) << "the stand-still is told";
    EXPECT_GT(thread->undelivered(), 0u);
    EXPECT_EQ(warnings.count("a line nobody takes out"), 0) << "the relay took nothing out";
}

// The board's stand-in answers at the IO thread's priority, whatever else the
// computer runs: its service thread takes the real-time priority the IO thread
// takes here (and, where the system refuses it, runs as the IO thread does).
TEST(IOBoardSimService, ServesAtTheIOThreadsPriority)
{
    std::pair<int, int> io;
    std::thread probe([&] {
        IOThread::raisePriority();
        io = scheduling(::syscall(SYS_gettid));
    });
    probe.join();

    IOBoardSim sim;
    ASSERT_TRUE(sim.open());
    const std::set<long> before = threads();
    sim.start();
    long service = -1;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (long id : threads())
            if (!before.count(id))
                service = id;
        return service >= 0 && scheduling(service) == io;
    }, kTimeoutMs)) << "the IO thread runs at policy " << io.first << " priority " << io.second
                    << ", the board's service thread at " << scheduling(service).first << " "
                    << scheduling(service).second;
    sim.stop();
}

// Polls given up on a slow line (the answers late beyond the wait) still have
// their answers coming, ahead of the new polls' answers. A frame sent after
// them makes them stale like the awaited ones: their echo of the word before is
// no reason to resend. Whether the late answer comes or was lost, the echo of
// a poll sent after the frame is counted again soon after.
TEST(IOOutputRuleLate, AnswersToGivenUpPollsAreStaleAfterTheNextFrame)
{
    struct Case
    {
        const char* what;
        bool lateAnswerComes;
    };
    for (const Case c : {Case{"the late answer comes", true}, Case{"the board had missed the poll", false}}) {
        SCOPED_TRACE(c.what);
        IOOutputRule rule;
        rule.sent(0x001, 0);
        rule.polled();          // its answer will come late
        rule.abandoned();       // the wait ran out: a new poll goes
        rule.polled();
        rule.sent(0x003, 10);   // a new word, after both polls
        rule.polled();
        if (c.lateAnswerComes) {
            EXPECT_EQ(rule.echo(0x001, 30), IOOutputRule::Echo::Unchanged);
            EXPECT_FALSE(rule.shouldSend(0x003, 30)) << "a late echo of the word before asked for a resend";
        }
        EXPECT_EQ(rule.echo(0x001, 31), IOOutputRule::Echo::Unchanged);   // the poll sent before the frame
        EXPECT_FALSE(rule.shouldSend(0x003, 31));
        // the echo of a poll sent after the frame counts (sooner when the late answer never came)
        for (int i = 0; i < 3 && !rule.shouldSend(0x003, 40); ++i) {
            rule.polled();
            rule.echo(0x002, 40);
        }
        EXPECT_TRUE(rule.shouldSend(0x003, 40)) << "a wrong echo after the frame asks for a resend";
    }
}

// A start that keeps the GUI thread busy longer than the liveness limit (a clock
// sync with the plant server, a slow store): the IO thread polls on with the
// start-up's lock, and the first pass tells no stand-still.
TEST(IOLinkStart, ASlowStartIsNoStandStill)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    IOBoardSim sim;
    ASSERT_TRUE(sim.open());
    sim.start();
    IOLinkEnvironment env(QString::fromStdString(sim.path()));
    WarningCapture warnings;
    ControlPort port;
    port.HoldClampForStartUp();
    port.IOFlashOut();
    port.StartLink();
    QSignalSpy stood(port.pIOThread, &IOThread::sigStallEnded);
    // 70 s of start, the GUI thread never back at its events meanwhile
    for (int s = 0; s < 70; ++s) {
        clock.advanceMs(1000);
        QThread::msleep(10);
    }
    const size_t mark = sim.commandCount();
    QThread::msleep(100);
    EXPECT_GT(sim.commandCount(), mark) << "the board is polled all through the start";
    EXPECT_EQ(sim.outputWord() & 1, 1) << "the start-up's lock";
    port.InitIOThread();
    port.updateThreadProtectTiming();   // the first pass
    QTest::qWait(300);
    EXPECT_EQ(stood.count(), 0);
    EXPECT_EQ(warnings.count("stood still"), 0) << warnings.lines().join("\n").toStdString();
    port.StopIOThread();
}
