#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <random>
#include <vector>

#include "IOBoardSim.h"
#include "inspection/io/IOFrameScanner.h"
#include "inspection/io/IOLinkWatch.h"
#include "inspection/io/IOPollSchedule.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds the chunks one by one, scanning after each, and returns the answers found.
std::vector<Bytes> scanChunks(IOFrameScanner& s, const std::vector<Bytes>& chunks)
{
    std::vector<Bytes> found;
    for (const Bytes& c : chunks) {
        s.append(c.data(), int(c.size()));
        s.scan([&](const unsigned char* f) { found.emplace_back(f, f + 8); });
    }
    return found;
}

} // namespace

TEST(IOThreadFrameScanner, FindsAnswersAmongNoiseAndSplits)
{
    const Bytes a = IOBoardSim::statusAnswer(0x123, 0x045);
    const Bytes b = IOBoardSim::temperatureAnswer(3, -250);
    Bytes badSum = a;
    badSum[6] ^= 0x01;
    Bytes badTail = a;
    badTail[7] = 0x00;
    const Bytes noise = {0x00, 0xF5, 0x5F, 0x5F, 0x02, 0x13};   // false starts included

    struct Case { const char* name; std::vector<Bytes> chunks; std::vector<Bytes> answers; int left; };
    const Case cases[] = {
        {"one answer", {a}, {a}, 0},
        {"two in one read", {cat({a, b})}, {a, b}, 0},
        {"split 5 + 3", {Bytes(a.begin(), a.begin() + 5), Bytes(a.begin() + 5, a.end())}, {a}, 0},
        {"split byte by byte", {{a[0]}, {a[1]}, {a[2]}, {a[3]}, {a[4]}, {a[5]}, {a[6]}, {a[7]}}, {a}, 0},
        {"noise in front", {cat({noise, a})}, {a}, 0},
        {"wrong checksum dropped", {cat({badSum, b})}, {b}, 0},
        {"wrong trailer dropped", {cat({badTail, b})}, {b}, 0},
        {"partial answer waits", {cat({a, Bytes(b.begin(), b.begin() + 6)})}, {a}, 6},
        {"short noise stays", {Bytes{0x01, 0x02, 0x03}}, {}, 3},
    };
    for (const Case& c : cases) {
        IOFrameScanner s;
        EXPECT_EQ(scanChunks(s, c.chunks), c.answers) << c.name;
        EXPECT_EQ(s.size(), c.left) << c.name;
    }
}

TEST(IOThreadFrameScanner, FloodNeverPassesTheBufferAndRecovers)
{
    IOFrameScanner s;
    const Bytes flood(3000, 0xAA);
    EXPECT_TRUE(scanChunks(s, {flood}).empty());
    EXPECT_LE(s.size(), 7) << "noise is consumed down to a possible partial answer";

    // One read bigger than the buffer: the excess is dropped, the rest is parsed.
    const Bytes a = IOBoardSim::statusAnswer(0x001, 0);
    Bytes big;
    for (int i = 0; i < 200; ++i)
        big.insert(big.end(), a.begin(), a.end());   // 1600 bytes
    IOFrameScanner t;
    t.append(big.data(), int(big.size()));
    EXPECT_EQ(t.size(), IOFrameScanner::kCapacity);
    int found = 0;
    t.scan([&](const unsigned char*) { ++found; });
    EXPECT_EQ(found, IOFrameScanner::kCapacity / 8);
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(scanChunks(t, {a}).size(), 1u);
}

TEST(IOThreadPollSchedule, TemperaturePollsAtTwoHundredAndTwoHundredTen)
{
    IOPollSchedule s;
    for (int block = 0; block < 3; ++block) {
        for (int poll = 1; poll <= IOPollSchedule::kBlock; ++poll) {
            const int expected = poll == 200 ? 3 : poll == 210 ? 4 : 2;
            ASSERT_EQ(s.next(), expected) << "block " << block << " poll " << poll;
        }
    }
}

TEST(IOThreadPollSchedule, TemperatureSlotsFollowTheLastTemperaturePoll)
{
    IOPollSchedule s;
    while (s.next() != 3) {
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.takeTemperatureSlot(), i);
    while (s.next() != 4) {
    }
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(s.takeTemperatureSlot(), i);
    EXPECT_EQ(s.takeTemperatureSlot(), -1) << "answers beyond slot 15 are dropped";
    while (s.next() != 3) {
    }
    EXPECT_EQ(s.takeTemperatureSlot(), 0);
}

// A board is in doubt once two polls in a row were given up without an answer
// (nothing is known of its inputs: the clamp is held), and lost only when a
// second passed since its last answer AND several polls went unanswered: a jump
// of the clock or a thread that was held up is not a loss. The first answer ends
// either.
TEST(IOThreadLinkWatch, InDoubtAfterTwoPollsGivenUpLostAfterASecond)
{
    using Event = IOLinkWatch::Event;
    struct Case { const char* what; int polls; qint64 silentMs; Event expected; };
    const Case cases[] = {
        {"a second of polls", 20, IOLinkWatch::kLostAfterMs + 1, Event::Lost},
        {"exactly a second", 20, IOLinkWatch::kLostAfterMs, Event::Doubt},
        {"one poll given up, the clock jumped", 2, 5000, Event::None},
        {"two polls given up", 3, 100, Event::Doubt},
        {"polls unanswered for a short while", 50, 300, Event::Doubt},
    };
    for (const Case& c : cases) {
        IOLinkWatch w;
        w.restart(1000);
        for (int i = 0; i < c.polls; ++i) {
            while (!w.mayPoll()) {
            }
            w.polled(1);
        }
        EXPECT_EQ(w.check(1000 + c.silentMs), c.expected) << c.what;
        EXPECT_EQ(w.check(1000 + c.silentMs), Event::None) << c.what << ": reported once";
        EXPECT_EQ(w.doubtful(), c.expected != Event::None) << c.what;
        EXPECT_EQ(w.answered(2000 + c.silentMs), c.expected != Event::None ? Event::Back : Event::None) << c.what;
        EXPECT_FALSE(w.lost()) << c.what;
        EXPECT_FALSE(w.doubtful()) << c.what;
    }
    // A board in doubt that stays silent is lost at its second.
    IOLinkWatch w;
    w.restart(0);
    for (int i = 0; i < 20; ++i) {
        while (!w.mayPoll()) {
        }
        w.polled(1);
    }
    EXPECT_EQ(w.check(200), Event::Doubt);
    EXPECT_EQ(w.check(IOLinkWatch::kLostAfterMs + 1), Event::Lost);
    EXPECT_TRUE(w.lost());
}

// The polls in flight: the next once the last is answered; one more after a
// wait (the first may have been lost on the line); none beyond those two. A
// board that answered and then falls silent has both written off once the newer
// one has waited long, and what it may still have to read is read out before
// the next poll; a lost board gets one now and then.
TEST(IOThreadLinkWatch, NoMoreThanTwoPollsInFlightNoPileForALostBoard)
{
    const int wait = IOLinkWatch::kAnswerWaitTurns;
    IOLinkWatch w;
    w.restart(0);
    int polls = 0, mostInFlight = 0;
    const auto turns = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (w.mayPoll()) {
                w.polled(1);
                ++polls;
            }
            mostInFlight = std::max(mostInFlight, w.pollsInFlight());
            w.check(0);
        }
    };
    turns(1);
    EXPECT_EQ(polls, 1);
    w.answered(5);
    turns(1);
    EXPECT_EQ(polls, 2) << "answered: the next one";
    turns(wait - 1);
    EXPECT_EQ(polls, 2) << "awaited";
    turns(1);
    EXPECT_EQ(polls, 3) << "given up: one more";
    EXPECT_EQ(w.pollsInFlight(), 2);

    // silent: never more than two in flight, both written off after a wait and
    // the line read out before the next: two polls every three waits at most
    constexpr int kSilentTurns = 400;
    polls = 0;
    turns(kSilentTurns);
    EXPECT_TRUE(w.doubtful());
    EXPECT_EQ(mostInFlight, 2);
    EXPECT_GE(polls, 2) << "the silent board is polled on";
    EXPECT_LE(polls, 2 * kSilentTurns / (3 * wait) + 2) << "no pile at a silent board";
    w.answered(100);
    EXPECT_FALSE(w.losesPolls()) << "a silence is no loss of polls";

    // lost: the polls in flight are written off, one goes now and then
    turns(20 * wait);
    ASSERT_EQ(w.check(IOLinkWatch::kLostAfterMs + 300), IOLinkWatch::Event::Lost);
    EXPECT_EQ(w.pollsInFlight(), 0);
    polls = 0;
    turns(4 * IOLinkWatch::kLostRepollTurns);
    EXPECT_EQ(polls, 4) << "one every " << IOLinkWatch::kLostRepollTurns << " turns";
}

namespace {

// A board at the end of a line, turn by turn as the IO thread sees it: what is
// written waits in the line in order; the board reads it at its own pace and
// answers the polls it reads. Slow: a frame takes turnsPerFrame turns to read.
// Poor: every loseEvery-th poll goes unanswered and the rest are answered
// lateMin..lateMax turns after they were read, the board reading nothing
// meanwhile. Silent: from turn silentFrom on for silentTurns turns it reads
// and answers nothing. Held up: in a turn the board stops for up to stallTurns
// turns with the chance stallPerMille, and so does the IO thread (the board
// reads on meanwhile, its answers wait).
struct BoardKind
{
    const char* what;
    int turnsPerFrame;
    int loseEvery;
    int lateMin, lateMax;
    int silentFrom = -1, silentTurns = 0;
    int stallPerMille = 0, stallTurns = 0;
};

class LineModel
{
public:
    explicit LineModel(const BoardKind& k) : k_(k) {}
    // The board reads and answers as `k` from now on; its line stays.
    void become(const BoardKind& k) { k_ = k; }

    void write(bool poll) { line_.push_back(poll); }
    bool silent(int turn) const { return turn >= k_.silentFrom && turn < k_.silentFrom + k_.silentTurns; }
    // Whether the IO thread runs in this turn (it is not held up).
    bool threadRuns()
    {
        if (threadStall_ > 0)
            return --threadStall_, false;
        if (k_.stallPerMille > 0 && chance(k_.stallPerMille))
            threadStall_ = std::uniform_int_distribution<int>(1, k_.stallTurns)(random_);
        return true;
    }
    // The board's turn; the answers it gave during it.
    int turn(int now)
    {
        if (silent(now))
            return 0;
        if (boardStall_ > 0)
            return --boardStall_, 0;
        if (k_.stallPerMille > 0 && chance(k_.stallPerMille))
            boardStall_ = std::uniform_int_distribution<int>(1, k_.stallTurns)(random_);
        int answers = 0;
        if (late_ > 0 && --late_ == 0)
            ++answers;
        while (late_ == 0 && !line_.empty()) {
            if (++reading_ < k_.turnsPerFrame)
                break;
            reading_ = 0;
            const bool poll = line_.front();
            line_.pop_front();
            if (!poll || (k_.loseEvery > 0 && ++polls_ % unsigned(k_.loseEvery) == 0))
                continue;
            late_ = std::uniform_int_distribution<int>(k_.lateMin, k_.lateMax)(random_);
            if (late_ == 0)
                ++answers;
            if (k_.turnsPerFrame > 0)
                break;
        }
        return answers;
    }
    // What the board has still to read: frames, and polls among them.
    int frames() const { return int(line_.size()); }
    int polls() const { return int(std::count(line_.begin(), line_.end(), true)); }

private:
    bool chance(int perMille) { return std::uniform_int_distribution<int>(0, 999)(random_) < perMille; }

    BoardKind k_;
    std::deque<bool> line_;   // true: a poll, false: a word
    int reading_ = 0;
    int late_ = 0;
    int boardStall_ = 0;
    int threadStall_ = 0;
    unsigned polls_ = 0;
    std::mt19937 random_{20261218};
};

} // namespace

// The watch against boards that read slowly, lose polls and answer late, fall
// silent for a while, or are held up now and then (and the IO thread with
// them), each after a quick start: at every answer (the moment a rise would be
// told) a lock written then is the next frame the board takes after at most
// one poll and one word, and after a few more where board and thread are held
// up (but for the first answers after a silence: what the board was sent
// meanwhile is read out before any new poll); a board that answers is seldom
// doubted and never lost; a board that loses polls is told from one that reads
// slowly.
TEST(IOThreadLinkWatch, TheLockStandsBehindAtMostOnePollAndTheAnsweringBoardIsSeldomDoubted)
{
    constexpr int kQuickTurns = 2000;   // a quick board first
    constexpr int kTurns = 32000;
    struct Case
    {
        BoardKind board;
        int mostPollsAhead;   // (and a word more, two where the board is held up)
        double mostInDoubt;   // share of the turns
        bool losesPolls;
        int leastAnswers;
    };
    const Case cases[] = {
        {{"a board that reads a frame in 12 turns", 12, 0, 0, 0}, 1, 0.03, false, 2500},
        // (at half the pace of the board above, one more poll while it learns the pace)
        {{"a board that reads a frame in 24 turns", 24, 0, 0, 0}, 2, 0.30, false, 2000},
        {{"every other poll lost, the rest answered 4-16 turns late", 0, 2, 4, 16}, 1, 0.15, true, 2000},
        {{"every third poll lost, the rest answered 0-6 turns late", 0, 3, 0, 6}, 1, 0.05, true, 3000},
        {{"a quick board", 0, 0, 0, 1}, 1, 0.0, false, 15000},
        {{"a quick board that loses every 50th poll", 0, 50, 0, 1}, 1, 0.03, false, 10000},
        {{"a quick board silent for 150 turns", 0, 0, 0, 1, 5000, 150}, 1, 0.01, false, 15000},
        {{"a board reading a frame in 12 turns, silent for 150", 12, 0, 0, 0, 5000, 150}, 1, 0.03, false, 2500},
        {{"every other poll lost, silent for 150", 0, 2, 4, 16, 5000, 150}, 1, 0.15, true, 2000},
        {{"a board reading a frame in 12 turns, held up", 12, 0, 0, 0, -1, 0, 30, 20}, 3, 0.10, false, 2000},
        {{"a board reading a frame in 24 turns, held up", 24, 0, 0, 0, -1, 0, 30, 20}, 4, 0.30, false, 1500},
        {{"every other poll lost, held up", 0, 2, 4, 16, -1, 0, 30, 20}, 4, 0.25, true, 1500},
        {{"a quick board, held up", 0, 0, 0, 1, -1, 0, 30, 20}, 1, 0.01, false, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board.what);
        LineModel board(BoardKind{"quick", 0, 0, 0, 1});
        IOLinkWatch w;
        w.restart(0);
        int answers = 0, inDoubt = 0, losses = 0, mostPollsAhead = 0, mostFramesAhead = 0, pileOnReturn = 0;
        int answersSinceSilence = 0, pending = 0;
        for (int turn = 1; turn <= kTurns; ++turn) {
            if (turn == kQuickTurns)
                board.become(c.board);
            if (c.board.silentTurns > 0 && board.silent(turn))
                answersSinceSilence = 0;
            pending += board.turn(turn);
            if (!board.threadRuns())
                continue;
            for (; pending > 0; --pending) {
                w.answered(turn * 5);
                ++answers;
                if (c.board.silentTurns > 0 && answersSinceSilence++ == 0 && turn > c.board.silentFrom)
                    pileOnReturn = board.polls();
                // (the polls the silent board was sent are read out first)
                if (c.board.silentTurns == 0 || turn < c.board.silentFrom || answersSinceSilence > pileOnReturn + 1) {
                    mostPollsAhead = std::max(mostPollsAhead, board.polls());
                    mostFramesAhead = std::max(mostFramesAhead, board.frames());
                }
            }
            bool abandoned = false;
            const bool poll = w.mayPoll(&abandoned);
            // a word now and then, and before every poll that goes beside one
            // unanswered to a board in doubt
            if (turn % 200 == 0 || (poll && abandoned && w.doubtful())) {
                w.wrote();
                board.write(false);
            }
            if (poll) {
                w.polled(1);
                board.write(true);
            }
            losses += w.check(turn * 5) == IOLinkWatch::Event::Lost;
            inDoubt += turn >= kQuickTurns && w.doubtful();
        }
        EXPECT_GE(answers, c.leastAnswers);
        EXPECT_LE(mostPollsAhead, c.mostPollsAhead) << "polls the board had still to read at an answer";
        EXPECT_LE(mostFramesAhead, c.mostPollsAhead + (c.board.stallTurns > 0 ? 2 : 1))
            << "frames the board had still to read at an answer";
        EXPECT_LE(inDoubt, c.mostInDoubt * (kTurns - kQuickTurns)) << "turns in doubt";
        EXPECT_EQ(losses, 0) << "an answering board lost";
        EXPECT_EQ(w.losesPolls(), c.losesPolls);
        if (c.board.silentTurns > 0)
            EXPECT_LE(pileOnReturn, c.board.silentTurns / (2 * IOLinkWatch::kAnswerWaitTurns) + 1)
                << "polls sent to the silent board, read on its return";
        std::cout << c.board.what << ": " << answers << " answers, " << inDoubt << " turns in doubt, at most "
                  << mostPollsAhead << " polls and " << mostFramesAhead << " frames ahead" << std::endl;
    }
}
