// The IO thread's turns driven one by one against the board simulator on a
// real pseudo-terminal: what it reads, what it sends, when it keeps quiet.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "IOBoardSim.h"
#include "app/Clock.h"
#include "inspection/io/IOThread.h"
#include "tests/inspection/io/IOBoardTestSupport.h"
#include "tests/support/TempProgramFolder.h"

namespace {

constexpr int kAnswerWaitMs = 500;   // answers already written are read at once; this only bounds a failure

class IOThreadLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim_.open());
        sim_.setSilent(true);   // the tests write the board's answers themselves
        env_ = std::make_unique<IOLinkEnvironment>(QString::fromStdString(sim_.path()));
        gIOID = 1;
        thread_ = std::make_unique<IOThread>();
        thread_->stampLiveness();
        spy_ = std::make_unique<QSignalSpy>(thread_.get(), &IOThread::sigIOChange);
    }
    void TearDown() override
    {
        spy_.reset();
        thread_.reset();
        env_.reset();
    }

    void board(const IOBoardSim::Bytes& bytes) { ASSERT_TRUE(sim_.writeRaw(bytes)); }

    // One turn; answersWaiting when the board's bytes are already on the line.
    // Returns the commands the board received from it, waiting for `sent` of them.
    std::vector<int> turn(size_t sent, bool answersWaiting = true)
    {
        sim_.clearCommands();
        thread_->pollOnce(answersWaiting ? kAnswerWaitMs : 0);
        return received(sent);
    }

    // Commands the board has received since the last turn started.
    std::vector<int> received(size_t atLeast)
    {
        for (int i = 0; i < 50 && sim_.commandCount() < atLeast; ++i)
            sim_.serviceOnce(20);
        sim_.serviceOnce(10);   // and nothing more
        std::vector<int> codes;
        for (const auto& c : sim_.commands())
            codes.push_back(c.command);
        return codes;
    }

    IOBoardSim sim_;
    std::unique_ptr<IOLinkEnvironment> env_;
    std::unique_ptr<IOThread> thread_;
    std::unique_ptr<QSignalSpy> spy_;
};

using Codes = std::vector<int>;

} // namespace

TEST_F(IOThreadLink, AnswerSplitAcrossReadsIsParsedOnce)
{
    const auto a = IOBoardSim::statusAnswer(0x005, 0);
    board({a.begin(), a.begin() + 5});
    EXPECT_EQ(turn(1), Codes({2}));
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0);
    board({a.begin() + 5, a.end()});
    EXPECT_EQ(turn(1), Codes({2}));
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0x005);
    EXPECT_EQ(spy_->count(), 1);
}

TEST_F(IOThreadLink, GarbageInFrontIsSkippedAndBadChecksumsDropped)
{
    IOBoardSim::Bytes bad = IOBoardSim::statusAnswer(0x3FF, 0);
    bad[6] ^= 0x40;
    IOBoardSim::Bytes bytes = {0x13, 0x5F, 0xF5, 0x5F, 0x02, 0x00};
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    board(bytes);
    turn(1);
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0) << "a wrong checksum must not reach the inputs";
    board(IOBoardSim::statusAnswer(0x201, 0));
    turn(1);
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0x201);
    EXPECT_EQ(spy_->count(), 1);
}

TEST_F(IOThreadLink, InputChangeSignalsOnce)
{
    for (int word : {0x002, 0x002, 0x002, 0x003, 0x003}) {
        board(IOBoardSim::statusAnswer(word, 0));
        turn(1);
    }
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0x003);
    EXPECT_EQ(spy_->count(), 2);
}

TEST_F(IOThreadLink, WrongEchoesCauseOneResendAfterTheScan)
{
    gDataOut = 0x105;
    const auto wrong = IOBoardSim::statusAnswer(0, 0x001);
    IOBoardSim::Bytes two = wrong;
    two.insert(two.end(), wrong.begin(), wrong.end());
    board(two);
    EXPECT_EQ(turn(2), Codes({1, 2}));
    EXPECT_EQ(sim_.outputWord(), 0x105);

    board(IOBoardSim::statusAnswer(0, 0x105));
    EXPECT_EQ(turn(1), Codes({2})) << "a matching echo needs no resend";
    EXPECT_EQ(turn(1, false), Codes({2})) << "no answer, no resend";
}

TEST_F(IOThreadLink, TemperaturePollsFillTheChannels)
{
    Codes codes;
    for (int i = 0; i < 199; ++i)
        thread_->pollOnce();
    EXPECT_EQ(received(199).size(), 199u);
    EXPECT_EQ(turn(1, false), Codes({3}));
    IOBoardSim::Bytes temps;
    for (int ch = 0; ch < 8; ++ch) {
        const auto t = IOBoardSim::temperatureAnswer(3, -100 * ch - 5);
        temps.insert(temps.end(), t.begin(), t.end());
    }
    board(temps);
    sim_.clearCommands();
    for (int i = 0; i < 10; ++i)
        thread_->pollOnce(i == 0 ? kAnswerWaitMs : 0);
    for (int c : received(10))
        codes.push_back(c);
    EXPECT_EQ(codes, Codes({2, 2, 2, 2, 2, 2, 2, 2, 2, 4}));
    temps.clear();
    for (int ch = 0; ch < 9; ++ch) {   // one answer too many: dropped
        const auto t = IOBoardSim::temperatureAnswer(4, 70000 + ch);
        temps.insert(temps.end(), t.begin(), t.end());
    }
    board(temps);
    EXPECT_EQ(turn(1), Codes({2}));
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(gFTemp[ch].load(), -100 * ch - 5) << ch;
        EXPECT_EQ(gFTemp[8 + ch].load(), 70000 + ch) << 8 + ch;
    }
}

TEST_F(IOThreadLink, StaleGuiStampStopsTrafficUntilTheNextStamp)
{
    FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    WarningCapture warnings;
    const QString text = "controlport_thread - main_thread > 10s will timeout exit";
    thread_->stampLiveness();
    clock.advanceMs(10000);
    EXPECT_EQ(turn(1, false), Codes({2})) << "ten seconds are still granted";

    clock.advanceMs(1000);
    EXPECT_EQ(turn(0, false), Codes()) << "11 s without a stamp: nothing is sent";
    board(IOBoardSim::statusAnswer(0x001, 0));
    EXPECT_EQ(turn(0, true), Codes()) << "and nothing is read";
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0);
    EXPECT_EQ(warnings.count(text), 1) << "once a second";
    clock.advanceMs(999);
    EXPECT_EQ(thread_->pollOnce(), IOThread::kPollMs);
    EXPECT_EQ(warnings.count(text), 1);
    clock.advanceMs(1);
    thread_->pollOnce();
    EXPECT_EQ(warnings.count(text), 2);

    thread_->stampLiveness();
    EXPECT_EQ(turn(1, true), Codes({2})) << "the first turn after a stamp polls again";
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0x001);
}

TEST_F(IOThreadLink, NothingGoesOutWhileThePortIsNotReady)
{
    gIOID = 0;
    EXPECT_EQ(turn(0, false), Codes());
    gIOID = 1;
    EXPECT_EQ(turn(1, false), Codes({2}));
}
