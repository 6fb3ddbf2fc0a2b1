// No mould opening goes by unseen. The running monitor (main window, fake
// cameras, the IO thread on a pseudo-terminal) beside a moulding machine that
// obeys the clamp lock (the board simulator's machine: the mould opens for
// 300 ms, closes as soon as the clamp lock is off, opens again 400 ms later).
// Each row holds something up around a release; in every row each opening must
// find the clamp locked before the mould closes again, and every opening must be
// judged. Where a row bounds the release, each opening's release reaches the
// board within that bound of its opening, as the board saw both (unless a true
// doubt of the link came in between: its lock stays until the next judged OK).

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/stores/StoreWriter.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/MainWindowFleetCamera.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/StoreHolder.h"

using testsupport::waitUntil;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kPulseMs = 300;
constexpr int kClosedMs = 400;
constexpr int kClamp = 1;
constexpr int kEjector = 2;

// Another program holding the statistics store `bursts` times, for holdMs each,
// gapMs apart, begun when start() is called (on the GUI thread).
class StoreBursts
{
public:
    StoreBursts(StoreHolder::Kind kind, int bursts, int holdMs, int gapMs)
        : kind_(kind), bursts_(bursts), holdMs_(holdMs), gapMs_(gapMs)
    {
    }
    ~StoreBursts()
    {
        if (thread_.joinable())
            thread_.join();
    }
    void start()
    {
        const QString file = QDir::current().absoluteFilePath(ResStatisticsParam::kLiveFile);
        thread_ = std::thread([this, file] {
            for (int i = 0; i < bursts_; ++i) {
                {
                    // the holder lets go after holdMs, or at once when it goes
                    StoreHolder holder(file, kind_, holdMs_);
                    if (holder.waitHeld()) {
                        ++held_;
                        while (!holder.released())
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs_));
            }
            done_ = true;
        });
    }
    bool done() const { return done_.load(); }
    int held() const { return held_.load(); }

private:
    const StoreHolder::Kind kind_;
    const int bursts_, holdMs_, gapMs_;
    std::atomic<bool> done_{false};
    std::atomic<int> held_{0};
    std::thread thread_;
};

// The results the statistics file holds for the first `cameras` cameras' steps.
int resultsInFile(int cameras)
{
    int total = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mould-opening-check");
        db.setDatabaseName(ResStatisticsParam::kLiveFile);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("select name, value1, value2 from resstatistics");
            while (q.next())
                for (int c = 0; c < cameras; ++c)
                    for (int s = 0; s < gDNum; ++s)
                        if (q.value(0).toString() == QString("C%1_D%2").arg(c).arg(s))
                            for (int v : {1, 2})
                                for (int n : ResStatisticsParam::parseHours(q.value(v).toString()))
                                    total += n;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("mould-opening-check");
    return total;
}

int resultsCounted(int cameras)
{
    int total = 0;
    for (int c = 0; c < cameras; ++c)
        total += gAllNum[c].load();
    return total;
}

// When the hold begins: right after the product step's verdict of the second
// cycle (the mould step's release then comes while it lasts), or right after the
// second cycle's release.
enum class HoldAt { ProductVerdict, Release };

class MouldOpening : public ::testing::Test
{
protected:
    void TearDown() override
    {
        stream_.reset();
        f_.destroy();
        board_.stop();
    }

    // The monitor runs beside the machine until `openings` openings have closed
    // again; `hold` runs on the GUI thread once, at the moment `at` names.
    // releaseBoundMs: every opening's release reaches the board within this
    // time of the opening (0: not bounded).
    void run(int cameras, HoldAt at, const std::function<void()>& hold, int openings,
             const std::function<bool()>& holdOver = [] { return true; }, int releaseBoundMs = 0)
    {
        std::atomic<int> releases{0};
        std::atomic<int> productVerdicts{0};
        std::mutex wordsMutex;
        std::vector<IOBoardSim::Command> words;
        board_.sim.setOutputListener([&](const IOBoardSim::Command& c) {
            std::lock_guard<std::mutex> lock(wordsMutex);
            if ((c.value & kClamp) == 0)
                ++releases;
            else if (c.value == kClamp && !words.empty() && (words.back().value & kEjector))
                ++productVerdicts;   // the clamp locked, the ejector freed (not a lock added to a release)
            words.push_back(c);
        });
        ASSERT_TRUE(board_.start());
        installFleetCameras(cameras, kW, kH);
        ASSERT_TRUE(f_.build());
        RoVaRudazo* win = f_.win();
        ASSERT_EQ(numCamera, cameras);
        setQuickSteps();
        for (int c = 0; c < cameras; ++c)
            ASSERT_TRUE(teachWhiteSpotStep(*static_cast<CammerWidget*>(win->pages[c])).isEmpty());
        stream_ = std::make_unique<PictureStream>(kW, kH, cameras);
        stream_->start(50);
        gpControlIO->InitIOThread();
        ASSERT_TRUE(board_.holdsPublished());
        const int judgedBefore = gAllNum[0].load();
        const int countedBefore = resultsCounted(cameras);
        const int filedBefore = resultsInFile(cameras);

        // The machine starts; the first cycle's release frees the clamp of the
        // start-up, the second's is followed by the hold.
        board_.sim.setMachine(kPulseMs, kClosedMs);
        bool held = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const int seen = at == HoldAt::Release ? releases.load() : productVerdicts.load();
            if (!held && seen >= 2) {
                held = true;
                hold();
            }
        });
        watch.start(1);
        const bool ran = waitUntil(
            [&] {
                int closed = 0;
                for (const auto& o : board_.sim.openings())
                    closed += o.closedAgain;
                return held && closed >= openings;
            },
            60000);
        watch.stop();
        board_.sim.setMachine(0, 0);
        ASSERT_TRUE(ran) << "the machine did not go on moulding: " << board_.sim.openings().size() << " openings";

        const auto all = board_.sim.openings();
        int closed = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const auto& o = all[i];
            if (!o.closedAgain)
                continue;
            ++closed;
            EXPECT_TRUE(o.lockSeen) << "opening " << i + 1 << " closed again with the clamp free all along";
            if (releaseBoundMs > 0) {
                // the first word after the opening that frees the clamp
                std::lock_guard<std::mutex> lock(wordsMutex);
                const auto release = std::find_if(words.begin(), words.end(), [&](const IOBoardSim::Command& c) {
                    return c.at >= o.opened && (c.value & kClamp) == 0;
                });
                ASSERT_NE(release, words.end()) << "opening " << i + 1;
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(release->at - o.opened).count();
                if (board_.doubts(o.opened, release->at) == 0)
                    EXPECT_LE(ms, releaseBoundMs) << "opening " << i + 1 << " released " << ms << " ms after it opened";
            }
        }
        // Every opening that closed was judged: both steps of each, on camera 1.
        EXPECT_TRUE(waitUntil([&] { return gAllNum[0].load() - judgedBefore >= 2 * closed; }, 10000))
            << closed << " openings closed, " << gAllNum[0].load() - judgedBefore << " step verdicts on camera 1";

        // Once the store is free, it holds every result judged meanwhile (the
        // machine has stopped: no cycle is counted any more).
        ASSERT_TRUE(waitUntil(holdOver, 60000)) << "the store was never let go";
        ASSERT_TRUE(waitUntil([] { return StoreWriter::shared().flush(200); }, 20000));
        EXPECT_EQ(resultsInFile(cameras) - filedBefore, resultsCounted(cameras) - countedBefore);
        EXPECT_GT(resultsCounted(cameras) - countedBefore, 0);
    }

    BoardRig board_{8000};
    MainWindowFixture f_;
    std::unique_ptr<PictureStream> stream_;
};

} // namespace

// The step delays of the quick steps and a margin for the passes and the load,
// far below each row's hold of the store.
constexpr int kReleaseBoundMs = 600 + 900;

// Guards the verdict path against a held statistics store: a reader holds
// ResStatistics.db for 3 s from the second cycle's product verdict on, so the
// commits of that cycle and of the next ones cannot be written meanwhile. Every
// opening is still released within the bound (no verdict waits for the store),
// and once the store is free it holds every result judged meanwhile.
TEST_F(MouldOpening, StatisticsStoreHeldAcrossARelease)
{
    StoreBursts holder(StoreHolder::Kind::Reader, 1, 3000, 0);
    run(1, HoldAt::ProductVerdict, [&] { holder.start(); }, 5, [&] { return holder.done(); }, kReleaseBoundMs);
    EXPECT_EQ(holder.held(), 1) << "the reader did hold the store";
}

// Guards the same with many commits: eight cameras (eight results a step) while
// a writer holds the store in eight bursts of 600 ms from the second cycle's
// product verdict on; each burst makes the commits behind it wait. Every opening
// is released within the bound, and no result is lost.
TEST_F(MouldOpening, EightSlowCommitsInARow)
{
    StoreBursts holder(StoreHolder::Kind::Writer, 8, 600, 20);
    run(8, HoldAt::ProductVerdict, [&] { holder.start(); }, 5, [&] { return holder.done(); }, kReleaseBoundMs);
    EXPECT_EQ(holder.held(), 8);
}

// Guards the openings while the GUI thread itself stops, for 12 s right after a
// release (the IO thread's liveness rule stops polling after ten): the opening
// that comes meanwhile is locked by the IO thread and judged once the window
// runs again. Its release cannot be bounded: nothing judges while the window stands.
TEST_F(MouldOpening, GuiThreadStopsForTwelveSeconds)
{
    run(1, HoldAt::Release, [] { std::this_thread::sleep_for(std::chrono::seconds(12)); }, 3);
}
