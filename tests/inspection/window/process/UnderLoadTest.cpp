// The moulding machine on the board simulator, run as a process of its own on a
// board that reads the line slowly (100 bytes a second), then on a poor line
// (every other poll lost, the rest 20-80 ms late), beside heavy load:
// busy loops on every core and more, and writers that fsync what they write. The
// program runs as a process on its own screen, with the real-time priority its IO
// thread asks for (ctest entry test_inspection_window_UnderLoad: a private network
// namespace without a user namespace of its own, as root; skipped elsewhere).
//
// What must hold, counted on the simulator's own lines: no opening's pulse ends
// with the clamp free (the machine would close the mould unjudged), every
// opening closes after the lock was on, and the machine moulds on. The operator
// taps the notice's Judge Mould while it asks and the mould stands open waiting.
//
// MOLDMONITOR_UNDER_LOAD_SLOW_SECONDS (the slow reader, default 30),
// MOLDMONITOR_UNDER_LOAD_SECONDS (the poor line, default 120), _BUSY (busy loops,
// default 12) and _WRITERS (default 3) set the run.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sched.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include "app/device/DeviceGate.h"
#include "app/lang/UiTextTable.h"
#include "tests/inspection/window/fixtures/FullHdScreen.h"
#include "tests/inspection/window/fixtures/PanelOperator.h"
#include "tests/inspection/window/fixtures/ProgramRun.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

constexpr quint16 kVncPort = 5934;
constexpr int kPulseMs = 300;
constexpr int kClosedMs = 1000;

using SteadyClock = std::chrono::steady_clock;

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}

int countIn(const QByteArray& text, const char* what) { return text.count(what); }

// The board simulator as a process: its device, its lines, its control.
class SimulatorProcess
{
public:
    ~SimulatorProcess()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.terminate();
            if (!p_.waitForFinished(3000))
                p_.kill();
            p_.waitForFinished(3000);
        }
    }
    bool start()
    {
        QString program = qEnvironmentVariable("MOLDMONITOR_TEST_IOBOARD_SIM");
        if (program.isEmpty())
            program = TempProgramFolder::builtAppDir() + "/../tools/ioboard-sim/ioboard-sim";
        p_.setProcessChannelMode(QProcess::SeparateChannels);
        p_.start(program, QStringList());
        if (!p_.waitForStarted(10000))
            return false;
        testsupport::waitUntil([&] { return read().contains('\n'); }, 10000);
        device_ = QString::fromUtf8(out_.left(out_.indexOf('\n'))).trimmed();
        return !device_.isEmpty();
    }
    const QString& device() const { return device_; }
    void say(const char* line)
    {
        p_.write(QByteArray(line) + '\n');
        p_.waitForBytesWritten(1000);
    }
    // Everything it printed so far.
    const QByteArray& read()
    {
        p_.waitForReadyRead(0);   // (no event loop runs meanwhile)
        out_ += p_.readAllStandardOutput();
        return out_;
    }

private:
    QProcess p_;
    QByteArray out_;
    QString device_;
};

// Busy loops and writers that fsync, as processes of their own.
class HeavyLoad
{
public:
    HeavyLoad(int busy, int writers, const QString& folder)
    {
        for (int i = 0; i < busy; ++i)
            run("while :; do :; done");
        for (int i = 0; i < writers; ++i)
            run(QString("while :; do dd if=/dev/zero of='%1/load-%2' bs=1M count=256 conv=fsync 2>/dev/null; done")
                    .arg(folder)
                    .arg(i));
    }
    ~HeavyLoad()
    {
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    void run(const QString& script)
    {
        running_.push_back(std::make_unique<QProcess>());
        running_.back()->start("/bin/sh", {"-c", script});
        running_.back()->waitForStarted(5000);
    }
    std::vector<std::unique_ptr<QProcess>> running_;
};

// The machine's openings as the simulator's lines tell them.
struct Openings
{
    int opened = 0;
    int pulsesOver = 0;
    int freeAtPulseEnd = 0;
    int closed = 0;
    int neverLocked = 0;
    QStringList free;   // the lines of the openings whose clamp was free

    static Openings of(const QByteArray& lines)
    {
        Openings o;
        for (const QByteArray& line : lines.split('\n')) {
            if (!line.contains(" opening "))
                continue;
            o.opened += line.endsWith(" opened");
            o.pulsesOver += line.contains(" pulse over,");
            if (line.contains("clamp FREE")) {
                ++o.freeAtPulseEnd;
                o.free << QString::fromUtf8(line);
            }
            o.closed += line.contains(" closed");
            o.neverLocked += line.contains("never locked");
        }
        return o;
    }
    // The last opening's pulse is over and it has not closed: the mould stands open waiting.
    bool standing() const { return pulsesOver > closed; }
};

} // namespace

TEST(UnderLoad, OnASlowBoardAndAPoorLineBesideHeavyLoadNoOpeningEndsWithTheClampFree)
{
    if (!DeviceGate::privateNetworkNamespace())
        GTEST_SKIP() << "not in a private network namespace (the program's VNC screen listens on every address)";
    sched_param probe{};
    probe.sched_priority = 1;
    if (sched_setscheduler(0, SCHED_FIFO, &probe) != 0)
        GTEST_SKIP() << "the system gives no real-time priority here (the IO thread would run as an ordinary one)";
    probe.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &probe);   // the test itself runs as an ordinary process
    ASSERT_TRUE(QFileInfo(TempProgramFolder::builtAppDir() + "/moldmonitor").isExecutable());
    LoadUiTextTable();

    const int slowSeconds = setting("MOLDMONITOR_UNDER_LOAD_SLOW_SECONDS", 30);
    const int seconds = setting("MOLDMONITOR_UNDER_LOAD_SECONDS", 120);
    const int busy = setting("MOLDMONITOR_UNDER_LOAD_BUSY", 12);
    const int writers = setting("MOLDMONITOR_UNDER_LOAD_WRITERS", 3);

    SimulatorProcess sim;
    ASSERT_TRUE(sim.start()) << "the board simulator did not start";
    TempProgramFolder folder;
    ProgramRun monitor;
    monitor.start(folder, sim.device(), QString("vnc:size=1920x1080:port=%1").arg(kVncPort));
    ASSERT_TRUE(monitor.process.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim.read().contains(" out 0x") || !monitor.running(); }, 60000)
                && monitor.running())
        << "the program did not reach the board:\n" << folder.programLog().right(3000).toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return folder.programLog().contains("IO thread: real-time priority") || !monitor.running(); }, 10000))
        << "the IO thread runs without its real-time priority";
    const FullHdScreen at;
    PanelOperator op{at, kVncPort, {}, "under-load"};
    ASSERT_TRUE(op.connect());

    sim.say("machine 300 1000");
    ASSERT_TRUE(testsupport::waitUntil([&] { return Openings::of(sim.read()).closed >= 1; }, 60000))
        << "the machine did not mould";
    sim.say("slow-reader 100");
    int taps = 0;
    Openings afterSlow;
    {
        HeavyLoad load(busy, writers, folder.path());
        const auto slowEnd = SteadyClock::now() + std::chrono::seconds(slowSeconds);
        const auto end = slowEnd + std::chrono::seconds(seconds);
        auto standingSince = SteadyClock::time_point{};
        auto lastTap = SteadyClock::time_point{};
        bool slow = true;
        while (SteadyClock::now() < end && monitor.running()) {
            if (slow && SteadyClock::now() >= slowEnd) {
                afterSlow = Openings::of(sim.read());
                sim.say("slow-reader off");
                sim.say("poor on 20 80");
                slow = false;
            }
            const Openings now = Openings::of(sim.read());
            if (!now.standing()) {
                standingSince = {};
            } else if (standingSince == SteadyClock::time_point{}) {
                standingSince = SteadyClock::now();
            } else {
                // the operator reads the notice and looks at the machine before tapping
                const QByteArray log = folder.programLog();
                const bool asked = countIn(log, "fault mould-waits raised") > countIn(log, "fault mould-waits cleared");
                if (asked && SteadyClock::now() - standingSince > std::chrono::milliseconds(500)
                    && SteadyClock::now() - lastTap > std::chrono::seconds(3) && op.tapNoticeAction()) {
                    ++taps;
                    lastTap = SteadyClock::now();
                }
            }
            QThread::msleep(100);
        }
    }
    sim.say("poor off");
    // the last opening is judged and closes, then the machine stops
    testsupport::waitUntil([&] { return !Openings::of(sim.read()).standing() || !monitor.running(); }, 30000);
    sim.say("machine off");
    testsupport::settle(500);
    ASSERT_TRUE(monitor.running()) << folder.programLog().right(3000).toStdString();

    const Openings o = Openings::of(sim.read());
    const QByteArray log = folder.programLog();
    const QRegularExpression gap("longest gap between turns so far (\\d+) ms");
    QString longest = "under 20";
    for (auto m = gap.globalMatch(QString::fromUtf8(log)); m.hasNext();)
        longest = m.next().captured(1);
    std::cout << slowSeconds << " s at a board reading 100 bytes a second: " << afterSlow.opened << " openings, "
              << afterSlow.freeAtPulseEnd << " with the clamp free at the pulse's end, " << afterSlow.neverLocked
              << " closed never locked; then " << seconds << " s on a poor line; in all, beside " << busy
              << " busy loops and " << writers
              << " fsync writers: " << o.opened << " openings, " << o.freeAtPulseEnd
              << " with the clamp free at the pulse's end, " << o.neverLocked << " closed never locked, "
              << countIn(log, "polls in a row unanswered") << " doubts, " << countIn(log, "fault mould-waits raised")
              << " times the operator was asked, " << taps << " taps; the IO thread's longest gap between turns "
              << longest.toStdString() << " ms" << std::endl;
    EXPECT_EQ(o.freeAtPulseEnd, 0) << o.free.join('\n').toStdString();
    EXPECT_EQ(o.neverLocked, 0);
    EXPECT_GE(o.closed, (slowSeconds + seconds) / 10) << "the machine moulded on (an opening every " << kPulseMs + kClosedMs
                                      << " ms and its judgement)";
    EXPECT_GE(o.closed + 1, o.opened);
    monitor.terminate();
}
