#include "inspection/io/IOThread.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "inspection/cycle/CycleTrace.h"
#include "inspection/io/ControlPort.h"

namespace {
constexpr qint64 kStaleWarningIntervalMs = 1000;
// Above every normal thread, below the kernel's own real-time threads.
constexpr int kRealTimePriority = 20;
constexpr int kRaisedNice = -10;
// The relay looks at the outbox at least this often (it is woken by every record).
constexpr int kRelayPeriodMs = 50;
// A new longest gap between turns from this long on is logged.
constexpr qint64 kGapLoggedMs = 20;

// The turns' signals, as events in the outbox.
enum Event : int { kInputsChanged = 1, kLinkHeld, kLinkLost, kLinkBack, kStallEnded, kStoodStillEnded };

using SteadyClock = std::chrono::steady_clock;
}

IOThread::IOThread() : QThread(nullptr) {}

void IOThread::stampLiveness()
{
    protectTiming.store(Clock::monotonicMs());
    passesBegan_.store(true);
    RtSay::setLanguage(gLan);   // (a pass: the GUI thread's language for the faults told meanwhile)
}

void IOThread::wake() { wake_.wake(); }

void IOThread::deliver()
{
    outbox_.drain([this](const RtOutbox::Record& r) {
        switch (r.a) {
        case kInputsChanged: emit sigIOChange(); break;
        case kLinkHeld: emit sigLinkHeld(); break;
        case kLinkLost: emit sigLinkLost(); break;
        case kLinkBack: emit sigLinkBack(); break;
        case kStallEnded: emit sigStallEnded(r.b, false); break;
        case kStoodStillEnded: emit sigStallEnded(r.b, true); break;
        default: break;
        }
    });
}

bool IOThread::raisePriority()
{
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        RtSay::log(QtInfoMsg, "IO thread: real-time priority %d", kRealTimePriority);
        return true;
    }
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kRaisedNice) == 0) {
        RtSay::log(QtInfoMsg, "IO thread: nice %d", kRaisedNice);
        return true;
    }
    return false;   // an unprivileged run: the thread keeps the normal priority
}

void IOThread::run()
{
    // The relay: an ordinary thread (made before this one is raised, so it
    // does not inherit the priority) takes the outbox out as records come.
    std::atomic<bool> relayEnds{false};
    std::thread relay([this, &relayEnds] {
        while (!relayEnds.load()) {
            outbox_.waitUntil(SteadyClock::now() + std::chrono::milliseconds(kRelayPeriodMs));
            if (!relayHeld_.load())
                deliver();
        }
        deliver();
    });
    tid_.store(long(::syscall(SYS_gettid)));
    {
        RtOutbox::Scope says(&outbox_);
        raisePriority();
        // The polls keep their period: a turn a new word brings early leaves the
        // next timed turn where it was.
        bool woken = false;
        auto due = SteadyClock::now();
        while (!isInterruptionRequested()) {
            const int waitMs = pollOnce(0, woken);
            if (!woken)
                due = SteadyClock::now() + std::chrono::milliseconds(waitMs);
            woken = wake_.waitUntil(due);
        }
        ComClose();
    }
    relayEnds.store(true);
    outbox_.nudge();
    relay.join();
}

void IOThread::releaseLinkHold(unsigned sequence)
{
    // Only the GUI thread releases; a sequence older than the one released is no news.
    const unsigned released = linkHoldReleased_.load();
    if (static_cast<int>(sequence - released) > 0)
        linkHoldReleased_.store(sequence);
}

void IOThread::noteBlind(qint64 ms)
{
    // one writer (this thread); the GUI thread takes the value and leaves 0
    qint64 seen = blindMaxMs_.load();
    while (ms > seen && !blindMaxMs_.compare_exchange_weak(seen, ms)) {
    }
}

void IOThread::noteSent(int word, const OutputOverlay& held, qint64 now)
{
    const bool holds = (word & held.mask) == held.bits;
    (void)now;
    if (!holds && lastSentHeld_)
        releases_.fetch_add(1);
    lastSentHeld_ = holds;
}

bool IOThread::sendWord(int word, const OutputOverlay& held, qint64 now, bool dropQueued)
{
    const ComSent sent = ComSend(1, word, dropQueued);
    if (sent.flushed) {
        // the polls still in the driver went with the flush: none of them is awaited
        watch_.dropped();
        output_.abandoned();
    }
    if (!sent.whole)
        return false;   // not sent: the next turn sends it again
    watch_.wrote();
    output_.sent(word, now);
    noteSent(word, held, now);
    return true;
}

int IOThread::publishInputs(int in, qint64 now)
{
    // the only writer: the copy read here is the one published last
    InputEdges edges = gInputs.read();
    if (in == edges.word())
        return 0;
    const int rose = edges.record(in, now);
    gInputs.write(edges);
    outbox_.event(kInputsChanged);
    return rose;
}

int IOThread::pollOnce(int readWaitMs, bool woken)
{
    RtOutbox::Scope says(&outbox_);   // what the port's code has to say goes out through the relay too
    const qint64 now = Clock::monotonicMs();
    seam(TurnPoint::Begun);
    // The port was let go with the board's last word: nothing more is sent or
    // watched (the end of the program may be taking its globals down meanwhile).
    if (ComLetGone()) {
        lastTurnMs_ = -1;
        return kPollMs;
    }
    // A turn long after the one before: this thread stood still too (the whole
    // program, or the system, was stopped), so nothing was sent or seen meanwhile.
    // Measured on the steady clock: the thread's own turns, whatever the program's
    // clock says.
    qint64 stoodStill = 0;
    const qint64 turnMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (lastTurnMs_ >= 0 && turnMs - lastTurnMs_ > longestGapMs_.load()) {
        longestGapMs_.store(turnMs - lastTurnMs_);
        if (turnMs - lastTurnMs_ >= kGapLoggedMs)
            outbox_.log(QtInfoMsg, "IO thread: longest gap between turns so far %lld ms",
                        static_cast<long long>(turnMs - lastTurnMs_));
    }
    if (lastTurnMs_ >= 0 && turnMs - lastTurnMs_ >= kStoodStillMs) {
        stoodStill = turnMs - lastTurnMs_;
        outbox_.log(QtWarningMsg, "IO thread: no turn for %lld ms; the board got no word meanwhile",
                    static_cast<long long>(stoodStill));
        if (lastStatusMs_ >= 0)
            noteBlind(std::max(now - lastStatusMs_, stoodStill));
    }
    lastTurnMs_ = turnMs;
    if (passesBegan_.load() && now - protectTiming.load() > kLivenessLimitMs) {
        if (lastStaleWarningMs_ < 0 || now - lastStaleWarningMs_ >= kStaleWarningIntervalMs) {
            outbox_.log(QtWarningMsg, "controlport_thread - main_thread > 10s will timeout exit");
            lastStaleWarningMs_ = now;
        }
        if (!stalled_) {
            ownStillMs_ = stoodStill;
            stall(now);
        }
        watching_ = false;   // nothing is polled, so nothing can be missing
        return kPollMs;
    }
    lastStaleWarningMs_ = -1;
    if (stalled_)
        resume(now);
    else if (stoodStill > 0)
        tellStillEnded(stoodStill, true);   // shorter than the liveness limit

    if (gIOID == 0) {
        watching_ = false;
        return kPollMs;
    }
    if (!watching_) {
        watch_.restart(now);
        watching_ = ComConfigured();   // no port at all (sandbox): nothing to lose
        lastStatusMs_ = -1;            // what went unseen before a stall or the start is told by them
    }

    // The rest of a frame the driver took in part goes on at once, whatever this
    // turn sends: the board reads nothing behind half a frame.
    ComSendRest();
    const int n = ComReceive(reinterpret_cast<char*>(readBuffer_), kReadSize, readWaitMs);
    scanner_.append(readBuffer_, n);
    scanner_.scan([&](const unsigned char* f) { handleAnswer(f, now); });
    seam(TurnPoint::AnswersRead);

    bool abandoned = false;
    const bool poll = !woken && watch_.mayPoll(&abandoned);
    if (abandoned)
        output_.abandoned();

    // The word of this turn, now that its answers are read (a mould-open edge
    // among them holds the clamp): the holds first, then the pass's word. The
    // pass publishes its word before it lets an edge hold go, so a hold seen
    // released here comes with that word or a newer one.
    const bool hold = linkHeld() || edgeHeld() || stallHold_.load() || edgeThisTurn_;
    const OutputWords out = gOutputs.read();
    const int wanted = out.word;
    const OutputOverlay held = out.clamp;
    const OutputOverlay lost = out.lost;
    const bool boardLost = watch_.lost();
    const int word = boardLost ? lost.on(wanted) : hold ? held.on(wanted) : wanted;
    seam(TurnPoint::WordDecided);
    bool wordWhole = true;
    if (out.silent) {
        // the outputs' levels are not known: any word could release the clamp
    } else if (boardLost) {
        // Every poll carries the lock: a board that listens but cannot answer
        // obeys. What still waits in the driver is dropped first: a board that
        // returns finds the lock, not a pile of old frames.
        if (poll)
            wordWhole = sendWord(word, held, now, true);
    } else if (output_.shouldSend(word, now) || (poll && abandoned && watch_.doubtful())) {
        // (a board whose answers went missing gets the word before every poll
        // that goes while one is still unanswered)
        wordWhole = sendWord(word, held, now, false);
        if (wordWhole && CycleTrace::enabled()) {
            if ((word & held.mask) == held.bits)
                CycleTrace::mark(CycleTrace::LockSent);
            else if (CycleTrace::at(CycleTrace::LockSent))
                CycleTrace::mark(CycleTrace::ReleaseSent);
        }
    }
    edgeThisTurn_ = false;
    // A word the driver did not take whole goes first next turn (its rest, then
    // the word again): no poll goes ahead of it. Without an open port nothing
    // goes anywhere: the poll is counted all the same (a board behind a port
    // that does not open is as silent as one that does not answer).
    if (poll && (wordWhole || !ComOpen())) {
        const int command = schedule_.peek();
        const bool written = ComSend(command, 0).started;
        if (written)
            schedule_.next();
        // A poll the port could not carry (no port opens, a line that takes
        // nothing) goes unanswered as one the board missed: the watch counts it
        // all the same, so such a board is doubted and lost as a silent one is.
        if (command == IOPollSchedule::kStatusCommand) {
            watch_.polled(1);
            if (written)
                output_.polled();
        } else {
            watch_.polled(IOPollSchedule::kTemperatureAnswers);
        }
    }
    if (watching_)
        linkEvent(watch_.check(now), now);
    return kPollMs;
}

bool IOThread::releaseEdgeHold(unsigned sequence)
{
    // Only the GUI thread releases; a sequence older than the one released is no news.
    const unsigned released = edgeReleased_.load();
    if (static_cast<int>(sequence - released) <= 0)
        return false;
    const bool wasHeld = edgeHeld();
    edgeReleased_.store(sequence);
    if (wasHeld && releaseSeam_)
        releaseSeam_();
    return wasHeld;
}

void IOThread::stall(qint64 now)
{
    stalled_ = true;
    stallStampMs_ = protectTiming.load();
    stallHold_.store(true);
    const OutputWords out = gOutputs.read();
    if (gIOID == 0 || !ComConfigured() || out.silent)
        return;
    const int word = (watch_.lost() ? out.lost : out.clamp).on(out.word);
    outbox_.log(QtWarningMsg, "IO board: the inspection has stopped; clamp lock sent before polling stops");
    if (ComSend(1, word).whole) {
        output_.sent(word, now);
        lastSentHeld_ = true;
    }
}

void IOThread::resume(qint64 now)
{
    stalled_ = false;
    // the inputs went unseen from the last answer before the stall to the first after it
    if (lastStatusMs_ >= 0)
        noteBlind(now - lastStatusMs_);
    tellStillEnded(now - stallStampMs_, ownStillMs_ > 0);
    ownStillMs_ = 0;
    // What the board answered before the stall tells nothing of the line now.
    char drop[kReadSize];
    for (int i = 0; i < 16 && ComReceive(drop, kReadSize, 0) > 0; ++i) {
    }
    scanner_.clear();
    output_.abandoned();
    outbox_.log(QtInfoMsg, "IO board: the inspection runs again; polling resumes, the clamp lock stays until the board answers");
}

void IOThread::tellStillEnded(qint64 stoodMs, bool wordless)
{
    ++news_.stalls;
    news_.stoodMs = stoodMs;
    news_.wordless = wordless;
    newsBoard_.write(news_);
    outbox_.event(wordless ? kStoodStillEnded : kStallEnded, stoodMs);
}

void IOThread::linkEvent(IOLinkWatch::Event event, qint64 now)
{
    // A port that does not open is told as such (IOBoard's port fault), not as a
    // board that does not answer; one that opens later while the board stays
    // silent is told as the board's once it has been open as long as a loss takes.
    // (The fault is kept as state in the outbox: told once a telling takes it.)
    const auto tellSilent = [this] {
        if (ComOpenForMs() >= IOLinkWatch::kLostAfterMs)
            lostTold_ = outbox_.raiseFault(kLinkLostFault, kIoLinkLostRow);
    };
    // the news before the count and the flags: one that sees them finds it
    const auto holdBegins = [this, now] {
        news_.heldMs = now;
        newsBoard_.write(news_);
        linkHoldSet_.fetch_add(1);
    };
    switch (event) {
    case IOLinkWatch::Event::None:
        if (linkLost_.load() && !lostTold_)
            tellSilent();
        return;
    case IOLinkWatch::Event::Doubt:
        // the doubt first: one that reads the sequence and then finds the board
        // answering cannot end a hold begun after its reading
        linkDoubt_.store(true);
        holdBegins();
        outbox_.log(QtWarningMsg, "IO board: %d polls in a row unanswered: clamp lock sent with every poll",
                    IOLinkWatch::kDoubtAfterGivenUp);
        outbox_.event(kLinkHeld);
        return;
    case IOLinkWatch::Event::Lost:
        linkDoubt_.store(true);
        linkLost_.store(true);
        ++news_.losses;
        holdBegins();
        outbox_.log(QtWarningMsg,
                    "IO board: no valid answer for %lld ms (%d polls): clamp lock and alarm sent with every poll",
                    static_cast<long long>(IOLinkWatch::kLostAfterMs), watch_.unansweredPolls());
        tellSilent();
        outbox_.event(kLinkLost);
        return;
    case IOLinkWatch::Event::Back:
        news_.backMs = now;
        newsBoard_.write(news_);
        if (linkLost_.load())
            output_.forget();   // the outputs go out again this turn (the echo tells after a doubt)
        linkLost_.store(false);
        linkDoubt_.store(false);
        outbox_.log(QtInfoMsg, "IO board answers again; the clamp lock stays until a cycle is judged OK");
        if (lostTold_)
            outbox_.clearFault(kLinkLostFault);
        lostTold_ = false;
        outbox_.event(kLinkBack);
        return;
    }
}

void IOThread::echoDoubt(bool disagrees, qint64 now)
{
    if (disagrees == echoDoubt_.load())
        return;
    if (disagrees) {
        // the board does not hold the word it has taken: it is in doubt like a
        // board whose answers went missing (the doubt first, as there; the
        // news before the count)
        echoDoubt_.store(true);
        news_.heldMs = now;
        newsBoard_.write(news_);
        linkHoldSet_.fetch_add(1);
        outbox_.log(QtWarningMsg, "IO board: the echo of the outputs differs from the word it has taken: "
                                  "clamp lock sent with every word");
        outbox_.event(kLinkHeld);
        return;
    }
    echoDoubt_.store(false);
    news_.backMs = now;
    newsBoard_.write(news_);
    outbox_.log(QtInfoMsg, "IO board: the echo of the outputs agrees again; the clamp lock stays until a cycle is judged OK");
    outbox_.event(kLinkBack);
}

void IOThread::handleAnswer(const unsigned char* f, qint64 now)
{
    linkEvent(watch_.answered(now), now);
    switch (f[1]) {
    case 2: {
        const int in = f[2] | ((f[3] & 0x03) << 8);
        if (lastStatusMs_ >= 0)
            noteBlind(now - lastStatusMs_);
        lastStatusMs_ = now;
        // counted after the edge is published: a pass that read this sequence
        // finds the edge in the counts
        const int rose = publishInputs(in, now);
        if (rose & edgeLockInputs_.load()) {
            edgeSeq_.fetch_add(1);
            edgeThisTurn_ = true;
        }
        if (rose & 1)
            CycleTrace::mark(CycleTrace::EdgeRead);
        // an answer to a poll sent after a stall: the edges are latched now
        stallHold_.store(false);
        const IOOutputRule::Echo echo = output_.echo(f[4] | ((f[5] & 0x03) << 8), now);
        echoDoubt(output_.disagrees(), now);
        switch (echo) {
        case IOOutputRule::Echo::Unchanged:
            break;
        case IOOutputRule::Echo::Fault:
            outbox_.log(QtWarningMsg, "IO board: the echo of the outputs differs after %d resends",
                        IOOutputRule::kEchoResends);
            outbox_.raiseFault(kEchoFault, kIoEchoFaultRow);
            break;
        case IOOutputRule::Echo::Matches:
            outbox_.log(QtInfoMsg, "IO board: the echo of the outputs matches again");
            outbox_.clearFault(kEchoFault);
            break;
        }
        break;
    }
    case 3:
    case 4: {
        const qint32 value = static_cast<qint32>(static_cast<quint32>(f[2]) | (static_cast<quint32>(f[3]) << 8)
                                                 | (static_cast<quint32>(f[4]) << 16)
                                                 | (static_cast<quint32>(f[5]) << 24));
        const int slot = schedule_.takeTemperatureSlot();
        if (slot >= 0)
            gFTemp[slot] = value;
        break;
    }
    default:
        break;   // other answers are consumed and ignored
    }
}
