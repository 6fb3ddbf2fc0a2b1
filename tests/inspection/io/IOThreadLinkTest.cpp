// The IO thread's turns driven one by one against the board simulator on a
// real pseudo-terminal: what it reads, what it sends, when it keeps quiet.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>

#include "IOBoardSim.h"
#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/device/IOBoard.h"
#include "inspection/io/IOLinkWatch.h"
#include "inspection/io/IOOutputRule.h"
#include "inspection/io/IOThread.h"
#include "inspection/io/OutputWords.h"
#include "tests/inspection/cycle/CycleTestSupport.h"
#include "tests/inspection/io/IOBoardTestSupport.h"
#include "tests/support/LineRoom.h"
#include "tests/support/files/TempProgramFolder.h"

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
        thread_->deliver();   // what the turn said, as the relay passes it on
        return received(sent);
    }

    // Turns until one polls (a board back from a silence first has what it was
    // sent meanwhile read out: the line quiet a while); what they sent.
    std::vector<int> turnsUntilAPoll(bool answersWaiting = true)
    {
        std::vector<int> sent;
        for (int i = 0; i < 4 * IOLinkWatch::kAnswerWaitTurns; ++i) {
            const std::vector<int> codes = turn(0, answersWaiting && i == 0);
            sent.insert(sent.end(), codes.begin(), codes.end());
            if (std::find(codes.begin(), codes.end(), 2) != codes.end())
                break;
        }
        return sent;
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
    EXPECT_EQ(turn(2, false), Codes({1, 2})) << "the first turn sends the outputs, then polls";
    board({a.begin(), a.begin() + 5});
    EXPECT_EQ(turn(0), Codes()) << "half an answer: the poll is still awaited";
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

// The output word goes out when it changes; an echo counts only when its poll
// went out after the last output frame, and differing echoes of one read ask for
// one resend after the whole read.
TEST_F(IOThreadLink, OutputsGoOutOnChangeAndOnCountedWrongEchoes)
{
    struct Step { const char* what; int wanted; std::vector<int> echoes; Codes sent; };
    const Step steps[] = {
        {"a new word goes out at once, then the poll", 0x105, {}, {1, 2}},
        {"the answer echoes it", 0x105, {0x105}, {2}},
        {"no answer: the poll is awaited, nothing goes out", 0x105, {}, {}},
        {"a late answer, then the word changes: sent at once", 0x106, {0x105}, {1, 2}},
        {"the next change while the poll is out: sent, no poll", 0x107, {}, {1}},
        {"an answer to a poll older than the word: its echo does not count", 0x107, {0x106}, {2}},
        {"two wrong echoes in one read: one resend after both", 0x107, {0x001, 0x001}, {1, 2}},
        {"the echo matches", 0x107, {0x107}, {2}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        IOLinkEnvironment::setOutputs(s.wanted);
        IOBoardSim::Bytes bytes;
        for (int e : s.echoes) {
            const auto a = IOBoardSim::statusAnswer(0, e);
            bytes.insert(bytes.end(), a.begin(), a.end());
        }
        if (!bytes.empty())
            board(bytes);
        EXPECT_EQ(turn(s.sent.size(), !bytes.empty()), s.sent);
    }
    EXPECT_EQ(sim_.outputWord(), 0x107);
}

// The status polls stop for a poll the board does not answer and go out again
// after ten turns; a board that answers every poll is polled every turn, with
// the temperature commands at polls 200 and 210 of each block.
TEST_F(IOThreadLink, PollsWaitForTheirAnswers)
{
    EXPECT_EQ(turn(2, false), Codes({1, 2}));
    for (int i = 1; i < IOLinkWatch::kAnswerWaitTurns; ++i)
        EXPECT_EQ(turn(0, false), Codes()) << "turn " << i;
    EXPECT_EQ(turn(1, false), Codes({2})) << "an unanswered poll is repeated";
}

TEST_F(IOThreadLink, TemperaturePollsFillTheChannels)
{
    for (int ch = 0; ch < 16; ++ch)
        sim_.setTemperature(ch, ch < 8 ? -100 * ch - 5 : 70000 + ch);
    sim_.setSilent(false);
    sim_.start();
    Codes codes;
    for (int i = 0; i < 2 * IOPollSchedule::kBlock; ++i) {
        const size_t before = sim_.commandCount();
        thread_->pollOnce(kAnswerWaitMs);
        for (int k = 0; k < 100 && sim_.commandCount() == before; ++k)
            QThread::msleep(1);
    }
    sim_.stop();
    for (const auto& c : sim_.commands())
        if (c.command != 1)
            codes.push_back(c.command);
    ASSERT_GE(codes.size(), size_t(2 * IOPollSchedule::kBlock - 1));
    for (size_t i = 0; i < codes.size(); ++i) {
        const size_t poll = i % IOPollSchedule::kBlock + 1;
        ASSERT_EQ(codes[i], poll == 200 ? 3 : poll == 210 ? 4 : 2) << "poll " << i + 1;
    }
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(gFTemp[ch].load(), -100 * ch - 5) << ch;
        EXPECT_EQ(gFTemp[8 + ch].load(), 70008 + ch) << 8 + ch;
    }
}

// A GUI thread that stops stamping: the clamp lock goes out once, then nothing
// until the next stamp. What the board said before the stall is dropped, and the
// lock stays in the word until the board has answered a poll sent after it.
TEST_F(IOThreadLink, StaleGuiStampLocksTheClampAndStopsTrafficUntilTheNextStamp)
{
    FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    WarningCapture warnings;
    const QString text = "controlport_thread - main_thread > 10s will timeout exit";
    thread_->stampLiveness();
    clock.advanceMs(10000);
    EXPECT_EQ(turn(2, false), Codes({1, 2})) << "ten seconds are still granted";
    EXPECT_EQ(sim_.outputWord(), 0);
    board(IOBoardSim::statusAnswer(0, 0));
    EXPECT_EQ(turn(1), Codes({2}));

    clock.advanceMs(1000);
    EXPECT_EQ(turn(1, false), Codes({1})) << "11 s without a stamp: the clamp lock, then nothing";
    EXPECT_EQ(sim_.outputWord(), 0x001);
    EXPECT_EQ(turn(0, false), Codes()) << "nothing is sent";
    board(IOBoardSim::statusAnswer(0x001, 0x001));
    EXPECT_EQ(turn(0, true), Codes()) << "and nothing is read";
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0);
    EXPECT_EQ(warnings.count(text), 1) << "once a second";
    clock.advanceMs(999);
    EXPECT_EQ(thread_->pollOnce(), IOThread::kPollMs);
    thread_->deliver();
    EXPECT_EQ(warnings.count(text), 1);
    clock.advanceMs(1);
    thread_->pollOnce();
    thread_->deliver();
    EXPECT_EQ(warnings.count(text), 2);

    thread_->stampLiveness();
    EXPECT_EQ(turn(1, true), Codes({2})) << "the first turn after a stamp polls again; the lock stays";
    EXPECT_EQ(IOLinkEnvironment::inputs(), 0) << "an answer from before the stall is dropped";
    EXPECT_TRUE(thread_->stallHeld());
    board(IOBoardSim::statusAnswer(0x000, 0x001));
    EXPECT_EQ(turn(2), Codes({1, 2})) << "the board answered: the wanted word goes out again";
    EXPECT_EQ(sim_.outputWord(), 0);
    EXPECT_FALSE(thread_->stallHeld());
}

// A rise of an input that opens the mould puts the clamp lock into the word sent
// in the turn that reads it, whatever the GUI thread does; the lock stays after
// the input falls, until the pass releases the edge.
TEST_F(IOThreadLink, MouldOpenEdgeLocksTheClampInTheTurnThatReadsIt)
{
    // takenAtOnce: a pass takes the edge and lets its hold go while this thread
    // is between reading the answer and sending its word (a preempted IO thread).
    struct Case { const char* what; int lockInputs; int rising; bool locks; bool takenAtOnce; };
    const Case cases[] = {
        {"mould open while detection runs", 0x001, 0x001, true, false},
        {"detection stopped", 0x000, 0x001, false, false},
        {"another input rises", 0x001, 0x002, false, false},
        {"turntable's second start input", 0x009, 0x008, true, false},
        {"a pass takes the edge as it is read", 0x001, 0x001, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        thread_ = std::make_unique<IOThread>();
        thread_->stampLiveness();
        IOLinkEnvironment::setOutputs(0);   // the clamp is free: the last cycle was judged OK
        thread_->setEdgeLock(c.lockInputs);
        EXPECT_EQ(turn(2, false), Codes({1, 2}));
        board(IOBoardSim::statusAnswer(c.rising, 0));
        // a pass that takes the edge the moment it is read, before the turn's word is decided
        if (c.takenAtOnce)
            thread_->setTurnSeam([this](IOThread::TurnPoint p) {
                if (p == IOThread::TurnPoint::AnswersRead)
                    thread_->releaseEdgeHold(thread_->edgeSequence());
            });
        EXPECT_EQ(turn(c.locks ? 2 : 1), c.locks ? Codes({1, 2}) : Codes({2}));
        EXPECT_EQ(sim_.outputWord(), c.locks ? 0x001 : 0x000);
        if (c.takenAtOnce) {
            thread_->setTurnSeam(nullptr);
            continue;   // the pass's own word holds the clamp from here on
        }
        const unsigned mark = thread_->edgeSequence();
        board(IOBoardSim::statusAnswer(0, c.locks ? 0x001 : 0));
        EXPECT_EQ(turn(1), Codes({2})) << "the input fell: the lock stays";
        EXPECT_EQ(thread_->edgeHeld(), c.locks);
        thread_->releaseEdgeHold(mark);
        board(IOBoardSim::statusAnswer(0, c.locks ? 0x001 : 0));
        EXPECT_EQ(turn(c.locks ? 2 : 1), c.locks ? Codes({1, 2}) : Codes({2})) << "released: the wanted word";
        EXPECT_EQ(sim_.outputWord(), 0);
    }
}

// The real inspection pass (InspectionCycle on the cycle test host, with a real
// ControlPort) takes the mould-open edge the IO thread latched, publishes the
// cycle's own word (the clamp lock and the ejector) and lets the edge hold go.
// The IO thread's turns run by hand against the board: the pass runs at a point
// of the turn that reads the edge or of the next one, or a turn runs inside the
// pass at the moment it lets the hold go. Whatever the interleaving, no word
// without the lock reaches the board between the lock at the edge and the
// cycle's own word. (Each case has a board and a cycle of its own; the
// fixture's thread and board stay idle.)
TEST_F(IOThreadLink, NoWordWithoutTheLockBetweenTheEdgeAndTheCyclesOwnLock)
{
    using Point = IOThread::TurnPoint;
    constexpr int kEdgeTurn = 2;   // the first turn polls, the second reads the edge
    const struct
    {
        const char* what;
        int passTurn;   // the turn the pass runs in; 0: a turn runs inside the pass
        Point point;
    } cases[] = {
        {"the pass runs once the turn that reads the edge has read it", kEdgeTurn, Point::AnswersRead},
        {"the pass runs once the turn that reads the edge has decided its word", kEdgeTurn, Point::WordDecided},
        {"the pass runs as the next turn begins", kEdgeTurn + 1, Point::Begun},
        {"the pass runs once the next turn has read its answers", kEdgeTurn + 1, Point::AnswersRead},
        {"the pass runs once the next turn has decided its word", kEdgeTurn + 1, Point::WordDecided},
        {"a turn runs as the pass lets the edge hold go", 0, Point::Begun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IOBoardSim sim;
        ASSERT_TRUE(sim.open());
        sim.setSilent(true);   // the test writes the board's answers
        CycleRig rig(1, 0, QString::fromStdString(sim.path()));
        rig.para().shakeEraseTime = 0;   // the pass takes the edge at once
        auto* link = new IOThread();     // never started: its turns run here; the port deletes it
        rig.port->pIOThread = link;
        link->stampLiveness();
        rig.cycle->StartDetect();        // the clamp is free, the mould-open edge locks it
        ASSERT_EQ(link->edgeLock(), 0x001);

        int turnNo = 0;
        // Every output word the board has received, once it has read the polls of
        // the turns so far (each turn below polls, after its word).
        const auto words = [&] {
            const auto polls = [&] {
                int n = 0;
                for (const auto& cmd : sim.commands())
                    n += cmd.command == 2;
                return n;
            };
            for (int i = 0; i < 100 && polls() < turnNo; ++i)
                sim.serviceOnce(20);
            std::vector<int> out;
            for (const auto& cmd : sim.commands())
                if (cmd.command == 1)
                    out.push_back(cmd.value);
            return out;
        };
        bool passed = false;
        const auto pass = [&] {
            passed = true;
            rig.cycle->Run();
        };
        // one turn; the board's answer (the mould open, the echo of its word) waits on the line
        const auto turn = [&](bool answer) {
            if (answer)
                ASSERT_TRUE(sim.writeRaw(IOBoardSim::statusAnswer(0x001, sim.outputWord())));
            ++turnNo;
            link->pollOnce(answer ? kAnswerWaitMs : 0);
        };
        bool turnedInside = false;
        if (c.passTurn == 0) {
            link->setReleaseSeam([&] {
                if (turnedInside)
                    return;
                turnedInside = true;
                link->pollOnce(0);
            });
        } else {
            link->setTurnSeam([&](Point at) {
                if (!passed && turnNo == c.passTurn && at == c.point)
                    pass();
            });
        }

        turn(false);
        const size_t before = words().size();
        ASSERT_EQ(sim.outputWord(), 0) << "the clamp is free before the edge";
        for (int t = kEdgeTurn; t < kEdgeTurn + 4; ++t) {
            turn(true);
            if (t == kEdgeTurn && c.passTurn == 0)
                pass();
        }
        link->setTurnSeam({});
        link->setReleaseSeam({});
        ASSERT_TRUE(passed);
        ASSERT_TRUE(c.passTurn != 0 || turnedInside) << "the pass let no hold go";
        const std::vector<int> all = words();
        const std::vector<int> fromEdge(all.begin() + long(before), all.end());
        ASSERT_FALSE(fromEdge.empty());
        for (int w : fromEdge)
            EXPECT_TRUE(w & 0x001) << "word " << w << " frees the clamp before the cycle's verdict; words "
                                   << ::testing::PrintToString(fromEdge);
        EXPECT_TRUE(IOLinkEnvironment::outputs() & 0x001) << "the cycle's own word holds the clamp";
        EXPECT_EQ(sim.outputWord(), IOLinkEnvironment::outputs()) << "the board holds the cycle's own word";
    }
}

// A board that stops answering is held within a few polls, long before it is
// reported lost: once two polls in a row were given up, every poll is preceded by
// the word with the clamp lock (not the alarm: the operator is told at the loss).
// When the answers come back the lock stays until the GUI thread ends the hold.
TEST_F(IOThreadLink, BoardWhoseAnswersGoMissingIsHeldWithinAFewPolls)
{
    FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));   // a second never passes
    QSignalSpy held(thread_.get(), &IOThread::sigLinkHeld);
    EXPECT_EQ(turn(2, false), Codes({1, 2}));
    board(IOBoardSim::statusAnswer(0, 0));
    EXPECT_EQ(turn(1), Codes({2}));
    ASSERT_EQ(sim_.outputWord(), 0);

    // silent: the poll waits its turns, is given up, again, and then the lock goes out
    int turns = 0;
    while (sim_.outputWord() == 0 && turns < 4 * IOLinkWatch::kAnswerWaitTurns) {
        turn(0, false);
        ++turns;
    }
    EXPECT_EQ(sim_.outputWord(), 0x001) << "after " << turns << " turns";
    EXPECT_LE(turns, (IOLinkWatch::kDoubtAfterGivenUp + 1) * IOLinkWatch::kAnswerWaitTurns);
    EXPECT_EQ(held.count(), 1);
    EXPECT_FALSE(thread_->linkAnswers());
    EXPECT_FALSE(thread_->linkLost()) << "not yet lost: the operator is told at the second";
    EXPECT_FALSE(FaultNotice::standing(IOThread::kLinkLostFault));
    // two polls unanswered: the older is written off only after twice the wait,
    // and the poll then goes after the held word
    Codes sent;
    for (int i = 0; i < 4 * IOLinkWatch::kAnswerWaitTurns; ++i) {
        const Codes codes = turn(0, false);
        sent.insert(sent.end(), codes.begin(), codes.end());
    }
    EXPECT_EQ(sent, Codes({1, 2, 1, 2})) << "no pile of polls at the board, the held word before each";

    board(IOBoardSim::statusAnswer(0, 0x001));
    turn(1);
    EXPECT_TRUE(thread_->linkAnswers());
    EXPECT_TRUE(thread_->linkHeld()) << "the lock stays until a judged OK";
    board(IOBoardSim::statusAnswer(0, 0x001));
    turn(1);
    EXPECT_EQ(sim_.outputWord(), 0x001);
    // a verdict that read the holds' count before this doubt began ends none of it
    thread_->releaseLinkHold(thread_->linkHoldSequence() - 1);
    EXPECT_TRUE(thread_->linkHeld()) << "a hold begun after the verdict looked stands";
    thread_->releaseLinkHold(thread_->linkHoldSequence());
    board(IOBoardSim::statusAnswer(0, 0x001));
    EXPECT_EQ(turnsUntilAPoll(), Codes({1, 2})) << "the release, and the next poll once the line is quiet";
    EXPECT_EQ(sim_.outputWord(), 0);
}

// A board whose echo differs from the word it has taken (the answer to a poll
// written after the word), also after the word went again, is in doubt: the
// clamp lock goes with every word, a
// judged OK releases nothing until the echo agrees, and the operator is told
// after the resends. Once the echo agrees, the next judged OK ends the hold.
TEST_F(IOThreadLink, AWrongEchoHoldsTheClampUntilItAgrees)
{
    QSignalSpy held(thread_.get(), &IOThread::sigLinkHeld);
    QSignalSpy back(thread_.get(), &IOThread::sigLinkBack);
    // the verdict's end of the link's hold, as the output side does it
    const auto judgedOk = [this] {
        const unsigned sequence = thread_->linkHoldSequence();
        if (thread_->linkAnswers())
            thread_->releaseLinkHold(sequence);
    };
    EXPECT_EQ(turn(2, false), Codes({1, 2}));
    board(IOBoardSim::statusAnswer(0, 0));
    turn(1);
    ASSERT_TRUE(thread_->linkAnswers());

    board(IOBoardSim::statusAnswer(0, 0x004));
    EXPECT_EQ(turn(2), Codes({1, 2})) << "the word again";
    EXPECT_TRUE(thread_->linkAnswers()) << "one differing echo alone may be an answer miscounted";
    board(IOBoardSim::statusAnswer(0, 0x004));
    turn(2);
    EXPECT_FALSE(thread_->linkAnswers()) << "the board does not hold what it took";
    EXPECT_EQ(held.count(), 1);
    EXPECT_EQ(sim_.outputWord(), 0x001) << "the lock goes out";
    for (int i = 0; i <= IOOutputRule::kEchoResends; ++i) {
        board(IOBoardSim::statusAnswer(0, 0x004));
        turn(1);
        judgedOk();
        EXPECT_TRUE(thread_->linkHeld()) << "answer " << i;
        EXPECT_EQ(sim_.outputWord(), 0x001) << "answer " << i << ": no release while the echo disagrees";
    }
    EXPECT_TRUE(FaultNotice::standing(IOThread::kEchoFault)) << "the operator is told";
    EXPECT_EQ(held.count(), 1) << "one doubt";

    board(IOBoardSim::statusAnswer(0, 0x001));
    turn(1);
    EXPECT_TRUE(thread_->linkAnswers()) << "the echo agrees";
    EXPECT_EQ(back.count(), 1);
    EXPECT_TRUE(thread_->linkHeld()) << "the lock stays until a judged OK";
    judgedOk();
    board(IOBoardSim::statusAnswer(0, 0x001));
    EXPECT_EQ(turn(2), Codes({1, 2}));
    EXPECT_EQ(sim_.outputWord(), 0);
    FaultNotice::reset();
}

// A word the driver takes in part is not sent: nothing goes after its half, and
// the next turn sends its rest, the word again, and only then the poll.
TEST_F(IOThreadLink, AWordTheDriverTakesInPartGoesAgainBeforeAnyPoll)
{
    int room = 3;
    IOBoardHooks::setLineOps({writeWithRoom(room), {}, {}});
    EXPECT_EQ(turn(0, false), Codes()) << "half a word, and no poll after it";
    room = 1000;
    EXPECT_EQ(turn(3, false), Codes({1, 1, 2})) << "the rest first, the word whole, then the poll";
    IOBoardHooks::setLineOps({});
    EXPECT_EQ(sim_.outputWord(), 0);
}

// A poll the driver takes in part is finished by the next turn, though that turn
// sends nothing of its own (the poll is still awaited): the board reads nothing
// behind half a frame.
TEST_F(IOThreadLink, APollTheDriverTakesInPartIsFinishedByTheNextTurn)
{
    EXPECT_EQ(turn(2, false), Codes({1, 2}));
    board(IOBoardSim::statusAnswer(0, 0));
    int room = 3;
    IOBoardHooks::setLineOps({writeWithRoom(room), {}, {}});
    EXPECT_EQ(turn(0), Codes()) << "half a poll";
    room = 1000;
    EXPECT_EQ(turn(1, false), Codes({2})) << "its rest, and nothing else";
    IOBoardHooks::setLineOps({});
}

// Once the port is let go with the board's last word, the thread's turns send
// nothing and doubt nothing: the board is no longer the program's, and the end
// may be taking the program's globals (the notices among them) down meanwhile.
TEST_F(IOThreadLink, AfterTheLetGoATurnSendsAndWatchesNothing)
{
    EXPECT_EQ(turn(2, false), Codes({1, 2}));
    sim_.clearCommands();
    ComLetGo();
    EXPECT_EQ(received(1), Codes({1})) << "the last word";
    EXPECT_EQ(sim_.outputWord() & 0x001, 0x001) << "the lock";
    for (int i = 0; i < 4 * IOLinkWatch::kAnswerWaitTurns; ++i)
        EXPECT_EQ(turn(0, false), Codes()) << "turn " << i;
    EXPECT_TRUE(thread_->linkAnswers()) << "no doubt of a board let go";
    EXPECT_FALSE(FaultNotice::standing(IOThread::kLinkLostFault));
}

TEST_F(IOThreadLink, NothingGoesOutWhileThePortIsNotReady)
{
    gIOID = 0;
    EXPECT_EQ(turn(0, false), Codes());
    gIOID = 1;
    EXPECT_EQ(turn(2, false), Codes({1, 2}));
}

// While the published words are silent (the outputs' levels are not known), no
// output word goes to the board at all, neither the word nor a lock: not on a
// change, not before the polls of a board whose answers go missing, not at a
// stall, not as the last word when the port is let go. The polls go on.
TEST_F(IOThreadLink, SilentWordsSendNoOutputWhilePollsGoOn)
{
    FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    const auto silent = [](bool on, int word) {
        OutputWords w = gOutputs.read();
        w.word = word;
        w.silent = on;
        gOutputs.publish(w);
        ComPublishOutputs(on ? -1 : word, w.clamp.mask, w.clamp.bits);
    };
    silent(true, 0x104);
    EXPECT_EQ(turn(1, false), Codes({2})) << "the poll alone";
    board(IOBoardSim::statusAnswer(0, 0x0FF));
    EXPECT_EQ(turn(1), Codes({2})) << "a wrong echo asks for nothing";
    silent(true, 0x105);
    EXPECT_EQ(turn(0, false), Codes()) << "a new word goes nowhere";

    // the answers go missing: doubted, then lost; still no word before the polls
    for (int i = 0; i < 4 * IOLinkWatch::kAnswerWaitTurns; ++i) {
        for (int code : turn(0, false))
            EXPECT_EQ(code, 2) << "turn " << i;
    }
    EXPECT_FALSE(thread_->linkAnswers()) << "doubted";
    board(IOBoardSim::statusAnswer(0, 0x0FF));
    turn(1);
    EXPECT_TRUE(thread_->linkAnswers());

    // a stall: no lock goes out before the turns fall silent
    clock.advanceMs(IOThread::kLivenessLimitMs + 1000);
    EXPECT_EQ(turn(0, false), Codes());
    thread_->stampLiveness();
    board(IOBoardSim::statusAnswer(0, 0x0FF));
    for (int code : turn(1, true))
        EXPECT_EQ(code, 2);
    board(IOBoardSim::statusAnswer(0, 0x0FF));
    for (int code : turn(1, true))
        EXPECT_EQ(code, 2);
    EXPECT_EQ(sim_.outputWord(), 0) << "the board was never sent a word";

    // the levels known again: the word goes out
    silent(false, 0x105);
    board(IOBoardSim::statusAnswer(0, 0x0FF));
    EXPECT_EQ(turnsUntilAPoll(), Codes({1, 2}));
    EXPECT_EQ(sim_.outputWord(), 0x105);

    // and silent again up to the let-go: no last word
    silent(true, 0x104);
    sim_.clearCommands();
    ComLetGo();
    EXPECT_EQ(received(0), Codes()) << "no last word";
    EXPECT_EQ(sim_.outputWord(), 0x105);
}
