#include <gtest/gtest.h>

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
