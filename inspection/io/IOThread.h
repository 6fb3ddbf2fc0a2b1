#pragma once
// The IO board's polling thread. Every 5 ms it reads the board's answers, keeps
// the input word gDataIn (signalling each change), sends the output word when it
// changes or the board's echo differs (IOOutputRule), and sends the next poll
// command once the last one was answered (IOLinkWatch). A word the GUI thread
// publishes wakes it, so the word goes out at once rather than at the next turn.
//
// A lost board (no valid answer for a second, IOLinkWatch): the operator is told
// (FaultNotice; a port that does not open is told by IOBoard instead, naming the
// port), sigLinkLost goes to the GUI thread, and every poll is preceded
// by the output word with the clamp lock and the alarm on, so that a board that
// still listens obeys. From the loss on the clamp lock stays in every word sent,
// also after the answers return, until the GUI thread ends the hold
// (releaseLinkHold: a judged OK). The first valid answer clears the fault, emits
// sigLinkBack and sends the outputs again.
//
// Edges: every input word that differs from the last is recorded in gInputEdges
// (counts and times of each input's rises and falls), so a pass that comes late
// still takes a pulse that has come and gone. While detection runs, the GUI
// thread names the inputs whose rise opens the mould (setEdgeLock): such a rise
// puts the clamp lock into the word sent in the same turn, before any pass has
// seen it, and the lock stays in every word until the pass that took the edge
// has the lock in its own word or has dropped the edge (releaseEdgeHold).
//
// Liveness: the GUI thread stamps protectTiming on every inspection pass. While
// the stamp is more than ten seconds old the thread sends and reads nothing and
// logs a warning once a second; it resumes on the first turn after a new stamp.
// Before it falls silent it sends the word with the clamp lock on (a GUI thread
// that hangs must not leave the mould running uninspected); after it resumes the
// lock stays in the word until the board's first answer to a new poll has been
// read, so an edge that came meanwhile is latched before anything is released.

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "inspection/io/IOFrameScanner.h"
#include "inspection/io/InputEdges.h"
#include "inspection/io/IOLinkWatch.h"
#include "inspection/io/IOOutputRule.h"
#include "inspection/io/IOPollSchedule.h"

// Operator texts of the link's faults (rows of gaLanStr).
constexpr int kIoLinkLostRow = 651;   // the board gives no valid answer
constexpr int kIoEchoFaultRow = 652;  // the board's echo never matches the outputs

class IOThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 5;
    static constexpr qint64 kLivenessLimitMs = 10000;
    static constexpr int kReadSize = 1024;
    // FaultNotice keys of the link's faults.
    static constexpr const char* kLinkLostFault = "io-link-lost";
    static constexpr const char* kEchoFault = "io-echo";

    IOThread();

    // Liveness stamp: Clock::monotonicMs() of the GUI thread's last pass.
    std::atomic<qint64> protectTiming{0};
    void stampLiveness();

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

    // Whether the board is lost now (read on any thread).
    bool linkLost() const { return linkLost_.load(); }
    // Ends the clamp hold the last loss began (GUI thread).
    void releaseLinkHold() { linkHold_.store(false); }
    bool linkHeld() const { return linkHold_.load(); }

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

signals:
    void sigIOChange();
    void sigLinkLost();
    void sigLinkBack();

protected:
    // Polls until interruption is requested (in the program: never).
    void run() override;

private:
    void handleAnswer(const unsigned char* frame, qint64 now);
    void linkEvent(IOLinkWatch::Event event);
    // The GUI thread stopped stamping: the clamp lock goes out once, then nothing.
    void stall(qint64 now);
    // Polling resumes after a stall: the answers to polls sent before it are dropped.
    void resume();

    IOFrameScanner scanner_;
    IOPollSchedule schedule_;
    IOLinkWatch watch_;
    IOOutputRule output_;
    bool watching_ = false;    // the watch runs (a port is configured and polling)
    std::atomic<bool> linkLost_{false};
    std::atomic<bool> linkHold_{false};
    std::atomic<int> edgeLockInputs_{0};
    std::atomic<unsigned> edgeSeq_{0};
    std::atomic<unsigned> edgeReleased_{0};
    std::atomic<bool> stallHold_{false};
    // A locking edge was read in this turn: its word carries the lock even when
    // a pass has taken the edge and let its hold go meanwhile.
    bool edgeThisTurn_ = false;
    bool stalled_ = false;
    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
    unsigned char readBuffer_[kReadSize];
    qint64 lastStaleWarningMs_ = -1;
};
