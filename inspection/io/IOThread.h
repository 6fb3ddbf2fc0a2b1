#pragma once
// The IO board's polling thread. Every 5 ms it reads the board's answers, keeps
// the input word and the edges (gInputs, signalling each change), sends the output word when it
// changes or the board's echo differs (IOOutputRule), and sends the next poll
// command once the last one was answered (IOLinkWatch: so few polls are in
// flight that a word written now reaches the board after at most one poll). A word counts as sent
// only once the driver took it whole; its rest goes first next turn, ahead of
// any poll, and the rest of any frame begun goes on in every turn. While the published words are silent (the
// outputs' levels are not known) it sends no output word at all, not even a
// lock, and polls on. A word the GUI thread publishes wakes it, so the word goes
// out at once rather than at the next turn.
//
// A board whose echo differs from the word it has taken (an answer to a poll
// written after the word) is in doubt as one whose answers went missing: the
// clamp lock goes into every word from then on, the GUI side learns of the hold,
// and linkAnswers() is false until an echo agrees again; the hold then ends as
// the link's does (a judged OK). The operator is told after kEchoResends resends
// (the echo fault).
//
// A board whose answers go missing (two polls in a row given up, IOLinkWatch:
// about 100 ms): nothing is known of its inputs any more, so the clamp lock goes
// into every word from then on, and every poll is preceded by that word, so that
// a board that still listens but cannot answer obeys; sigLinkHeld goes to the
// GUI thread. A lost board (no valid answer for a second): the operator is told
// (FaultNotice; a port that does not open is told by IOBoard instead, naming the
// port), sigLinkLost goes to the GUI thread, and every poll is preceded
// by the output word with the clamp lock and the alarm on. The clamp lock stays
// in every word sent, also after the answers return, until the GUI thread ends
// the hold (releaseLinkHold: a judged OK). The first valid answer clears the
// fault, emits sigLinkBack and sends the outputs again.
//
// The word of a turn is decided after the turn's answers are read, from one view
// of the holds and the pass's word, taken in that order: the pass publishes its
// word before it lets an edge hold go, so a hold seen released comes with a word
// at least as new as the one that released it (never an older word without the
// lock).
//
// Edges: every input word that differs from the last is recorded in gInputs
// (counts and times of each input's rises and falls), so a pass that comes late
// still takes a pulse that has come and gone. While detection runs, the GUI
// thread names the inputs whose rise opens the mould (setEdgeLock): such a rise
// puts the clamp lock into the word sent in the same turn, before any pass has
// seen it, and the lock stays in every word until the pass that took the edge
// has the lock in its own word or has dropped the edge (releaseEdgeHold).
//
// Liveness: the GUI thread stamps protectTiming on every inspection pass; the
// watch begins with the first stamp (a start, however long it takes, is no
// stand-still: the start-up's hold keeps the clamp locked meanwhile). While
// the stamp is more than ten seconds old the thread sends and reads nothing and
// logs a warning once a second; it resumes on the first turn after a new stamp.
// Before it falls silent it sends the word with the clamp lock on (a GUI thread
// that hangs must not leave the mould running uninspected); after it resumes the
// lock stays in the word until the board's first answer to a new poll has been
// read, so an edge that came meanwhile is latched before anything is released.
// The GUI thread learns how long it stood still (sigStallEnded) when it runs again,
// and whether this thread stood still with it (the whole program was stopped:
// nothing was sent, the lock neither): a turn that comes more than
// kStoodStillMs after the one before tells so, also when the stop was shorter
// than the liveness limit.
//
// What the board's words were: how often the board was sent the clamp released
// after a word that held it (releases), and the longest time between two
// status answers since the GUI thread last asked (takeBlindMs): for so long the
// inputs were not seen, and a mould-open pulse shorter than that may have come
// and gone unseen.
//
// The thread asks for a real-time priority (SCHED_FIFO, the panel runs as root),
// else a raised nice value, else it runs as it is: the lock at an edge must not
// wait for busy cameras.
//
// It waits for nobody. A turn takes no lock that an ordinary thread can hold,
// writes no file and posts nothing that can block: the output words it reads
// in one atomic load (gOutputs), the inputs and their edges it publishes
// without waiting for a reader (gInputs, a sequence lock whose only writer it
// is), the holds and counts it shares are atomics, the clock it reads is the
// steady one (or the tests' number), and a new word wakes it through a futex
// with a timeout (WakeSignal). What it has to say (its log lines, its signals)
// goes into its outbox (RtOutbox, a ring of fixed records) which an ordinary
// thread, the relay, takes out: it writes the lines and emits the signals. A
// full ring drops records, so what must not be lost is state: the link's holds,
// doubt and loss, its return and a stand-still are published as atomics and
// LinkNews, which the GUI thread reads on every pass (the signals only prompt
// it), and the faults it wants told are kept in the outbox's fault table,
// which the relay and the GUI thread tell (tellFaults). The serial port
// is read and written straight on its descriptor (non-blocking); the only
// file work, opening the port, happens while no port is open.

#include <QThread>
#include <atomic>
#include <functional>

#include "app/realtime/RtOutbox.h"
#include "app/realtime/SeqBox.h"
#include "app/realtime/WakeSignal.h"

#include "inspection/io/IOFrameScanner.h"
#include "inspection/io/InputEdges.h"
#include "inspection/io/IOLinkWatch.h"
#include "inspection/io/IOOutputRule.h"
#include "inspection/io/IOPollSchedule.h"

struct OutputOverlay;

// Operator texts of the link's faults (rows of gaLanStr).
constexpr int kIoLinkLostRow = 651;   // the board gives no valid answer
constexpr int kIoEchoFaultRow = 652;  // the board's echo never matches the outputs
constexpr int kIoStallRow = 770;      // the inspection stood still, the clamp was locked
constexpr int kIoStoodStillRow = 823; // the whole monitor stood still, the board got no word

class IOThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 5;
    static constexpr qint64 kLivenessLimitMs = 10000;
    static constexpr int kReadSize = 1024;
    // A turn this long after the one before: the thread itself stood still (the
    // whole program was stopped, or the system was).
    static constexpr qint64 kStoodStillMs = 2000;
    // FaultNotice keys of the link's faults.
    static constexpr const char* kLinkLostFault = "io-link-lost";
    static constexpr const char* kEchoFault = "io-echo";

    IOThread();

    // Liveness stamp: Clock::monotonicMs() of the GUI thread's last pass.
    std::atomic<qint64> protectTiming{0};
    // An inspection pass ran (any thread): the first stamp begins the watch.
    void stampLiveness();
    bool livenessWatched() const { return passesBegan_.load(); }
    // The longest time between two turns so far (steady clock): how long the
    // board could have waited for a word.
    qint64 longestTurnGapMs() const { return longestGapMs_.load(); }
    // The system's id of the running thread (0 before it runs).
    long systemId() const { return tid_.load(); }

    // One turn of the polling loop; returns the milliseconds to wait before the
    // next turn. readWaitMs lets a caller wait for answers already on their way
    // (the loop itself never waits). A turn that wake() brought early (woken)
    // reads the answers and sends the word but polls nothing: the polls keep
    // their period, so the wait for an answer lasts as long however often the
    // word changes.
    int pollOnce(int readWaitMs = 0, bool woken = false);

    // A new output word was published: the next turn comes at once instead of
    // at the end of the poll period (any thread).
    void wake();

    // Takes out what the turns posted (log lines, signals) and deals with it
    // on the calling thread, then tells the faults: the relay does so while the
    // thread runs; a test that drives the turns itself calls it after them.
    void deliver();
    // The records the turns could not post for want of room (log lines and
    // signals: what must not be lost is state, below).
    unsigned undelivered() const { return outbox_.dropped(); }
    // Raises and clears the link's faults (the board lost, the echo, the port)
    // in FaultNotice as the turns want them now (any ordinary thread: the relay,
    // and the GUI thread on every pass, so that a relay that does not run
    // delays no notice).
    void tellFaults() { outbox_.tellFaults(); }
    // Tests only: while held, the relay takes nothing out (a relay the
    // scheduler does not run); its outbox fills and drops.
    void holdRelay(bool held) { relayHeld_.store(held); }

    // What the GUI side must learn of the link, whatever becomes of the
    // signals: published as state after every change (any thread reads it), the
    // signals only prompt a reading. Times on Clock::monotonicMs().
    struct LinkNews
    {
        qint64 heldMs = -1;      // when the last hold of the link began (a doubt or a loss)
        unsigned losses = 0;     // how often the board was found lost
        qint64 backMs = -1;      // when the board last answered again after a doubt or a loss
        unsigned stalls = 0;     // how often the program ran again after it stood still
        qint64 stoodMs = 0;      // the last time: for so long
        bool wordless = false;   // and this thread stood still with it (the board got no word)
    };
    LinkNews linkNews() const { return newsBoard_.read(); }

    // Whether the board is lost now (read on any thread).
    bool linkLost() const { return linkLost_.load(); }
    // Whether the board answers its polls (not in doubt, not lost; any thread).
    bool linkAnswers() const { return !linkDoubt_.load() && !echoDoubt_.load(); }
    // The count of the link's holds begun so far (a doubt or a loss each); read
    // before linkAnswers() by the one that ends the hold. A hold's news
    // (heldMs) is published before its count.
    unsigned linkHoldSequence() const { return linkHoldSet_.load(); }
    // Ends the clamp hold of the link up to sequence (GUI thread, after a judged
    // OK while the board answers). A hold begun after sequence was read stands.
    void releaseLinkHold(unsigned sequence);
    bool linkHeld() const { return linkHoldSet_.load() != linkHoldReleased_.load(); }
    // How often the board was sent the clamp released after a word that held it.
    unsigned releases() const { return releases_.load(); }
    // The longest time the inputs went unseen (between two status answers, or
    // from the last one to a turn that found the thread itself held up) since
    // the last call; 0 when none was longer than a turn (GUI thread).
    qint64 takeBlindMs() { return blindMaxMs_.exchange(0); }

    // The raw inputs (bits) whose rise locks the clamp at once; 0: none (detection
    // stopped, or a mode whose trigger does not lock). GUI thread.
    void setEdgeLock(int inputs) { edgeLockInputs_.store(inputs); }
    int edgeLock() const { return edgeLockInputs_.load(); }
    // Counts the locking edges seen so far; read by the pass before it takes the
    // edges (GUI thread).
    unsigned edgeSequence() const { return edgeSeq_.load(); }
    // The pass has dealt with every locking edge up to sequence: its own word holds
    // the clamp, or the edges were dropped. Later edges stay held (GUI thread).
    // True when this ended a hold.
    bool releaseEdgeHold(unsigned sequence);
    // Whether a locking edge is held now, or the link holds the clamp after a stall.
    bool edgeHeld() const { return edgeSeq_.load() != edgeReleased_.load(); }
    bool stallHeld() const { return stallHold_.load(); }

    // Points of a turn where a test may run the other threads' work: the turn
    // has begun; the answers are read; the word to send is decided.
    enum class TurnPoint { Begun, AnswersRead, WordDecided };
    // Called on this thread at each point of every turn (tests only; empty: none).
    void setTurnSeam(std::function<void(TurnPoint)> seam) { seam_ = std::move(seam); }
    // Called on the releasing thread right after releaseEdgeHold let a hold go,
    // before the caller goes on (tests only; empty: none): a turn run there is
    // one that comes between the release and the pass's next step.
    void setReleaseSeam(std::function<void()> seam) { releaseSeam_ = std::move(seam); }

    // Asks the system for the thread's raised priority (called by run()); false
    // when the system allows none (the thread runs on as it is).
    static bool raisePriority();

signals:
    void sigIOChange();
    // The board's answers went missing: the clamp is held from now on.
    void sigLinkHeld();
    void sigLinkLost();
    void sigLinkBack();
    // The program ran again after it stood still for stoodMs: the GUI thread
    // alone (the IO thread held the clamp), or with this thread (wordless: the
    // board got no word meanwhile).
    void sigStallEnded(qint64 stoodMs, bool wordless);

protected:
    // Polls until interruption is requested (in the program: never).
    void run() override;

private:
    void handleAnswer(const unsigned char* frame, qint64 now);
    void linkEvent(IOLinkWatch::Event event, qint64 now);
    // The GUI thread stopped stamping: the clamp lock goes out once, then nothing.
    void stall(qint64 now);
    // Polling resumes after a stall: the answers to polls sent before it are dropped.
    void resume(qint64 now);
    // The program runs again after it stood still for stoodMs (wordless: this
    // thread with it): published in the news, then signalled.
    void tellStillEnded(qint64 stoodMs, bool wordless);
    // A word went out at now: notes a release of the clamp.
    void noteSent(int word, const OutputOverlay& held, qint64 now);
    // Sends the word of the turn (dropQueued: after what the driver still holds
    // is dropped); true when it went out whole and is recorded as sent.
    bool sendWord(int word, const OutputOverlay& held, qint64 now, bool dropQueued);
    // Whether the board's counted echo disagrees with the word it has taken:
    // begins or ends the echo's doubt.
    void echoDoubt(bool disagrees, qint64 now);
    // The inputs went unseen for ms.
    void noteBlind(qint64 ms);
    void seam(TurnPoint point)
    {
        if (seam_)
            seam_(point);
    }
    // Publishes an input word read from the board at now: its edges are
    // recorded; returns the bits that rose (0 when the word is the same).
    int publishInputs(int in, qint64 now);

    IOFrameScanner scanner_;
    IOPollSchedule schedule_;
    IOLinkWatch watch_;
    IOOutputRule output_;
    bool watching_ = false;    // the watch runs (a port is configured and polling)
    std::atomic<bool> linkLost_{false};
    std::atomic<bool> linkDoubt_{false};
    std::atomic<bool> echoDoubt_{false};   // the echo disagrees with the word the board has taken
    std::atomic<unsigned> linkHoldSet_{0};
    std::atomic<unsigned> linkHoldReleased_{0};
    std::atomic<unsigned> releases_{0};
    std::atomic<qint64> blindMaxMs_{0};
    bool lastSentHeld_ = true;    // the last word sent held the clamp (the first one does)
    qint64 lastStatusMs_ = -1;    // when the last status answer was read; -1 none since the link began
    qint64 lastTurnMs_ = -1;      // when the last turn began (steady clock)
    qint64 ownStillMs_ = 0;       // this thread stood still so long before the stall began
    std::atomic<int> edgeLockInputs_{0};
    std::atomic<unsigned> edgeSeq_{0};
    std::atomic<unsigned> edgeReleased_{0};
    std::atomic<bool> stallHold_{false};
    std::atomic<bool> passesBegan_{false};
    std::atomic<long> tid_{0};
    std::atomic<qint64> longestGapMs_{0};
    bool lostTold_ = false;    // the board's loss is wanted told (this episode)
    LinkNews news_;              // this thread's copy of what newsBoard_ holds
    SeqBox<LinkNews> newsBoard_;
    std::atomic<bool> relayHeld_{false};
    // A locking edge was read in this turn: its word carries the lock even when
    // a pass has taken the edge and let its hold go meanwhile.
    bool edgeThisTurn_ = false;
    bool stalled_ = false;
    qint64 stallStampMs_ = 0;   // the GUI thread's last stamp when polling stopped
    std::function<void(TurnPoint)> seam_;
    std::function<void()> releaseSeam_;
    WakeSignal wake_;
    RtOutbox outbox_;
    unsigned char readBuffer_[kReadSize];
    qint64 lastStaleWarningMs_ = -1;
};
