#pragma once
// The IO board's polling thread. Every 5 ms it reads the board's answers, keeps
// the input word gDataIn (signalling each change), sends the output word when it
// changes or the board's echo differs (IOOutputRule), and sends the next poll
// command once the last one was answered (IOLinkWatch).
//
// A lost board (no valid answer for a second, IOLinkWatch): the operator is told
// (FaultNotice), sigLinkLost goes to the GUI thread, and every poll is preceded
// by the output word with the clamp lock and the alarm on, so that a board that
// still listens obeys. From the loss on the clamp lock stays in every word sent,
// also after the answers return, until the GUI thread ends the hold
// (releaseLinkHold: a judged OK). The first valid answer clears the fault, emits
// sigLinkBack and sends the outputs again.
//
// Liveness: the GUI thread stamps protectTiming on every inspection pass. While
// the stamp is more than ten seconds old the thread sends and reads nothing and
// logs a warning once a second; it resumes on the first turn after a new stamp.

#include <QThread>
#include <atomic>

#include "inspection/io/IOFrameScanner.h"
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
    // (the loop itself never waits).
    int pollOnce(int readWaitMs = 0);

    // Whether the board is lost now (read on any thread).
    bool linkLost() const { return linkLost_.load(); }
    // Ends the clamp hold the last loss began (GUI thread).
    void releaseLinkHold() { linkHold_.store(false); }
    bool linkHeld() const { return linkHold_.load(); }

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

    IOFrameScanner scanner_;
    IOPollSchedule schedule_;
    IOLinkWatch watch_;
    IOOutputRule output_;
    bool watching_ = false;    // the watch runs (a port is configured and polling)
    std::atomic<bool> linkLost_{false};
    std::atomic<bool> linkHold_{false};
    unsigned char readBuffer_[kReadSize];
    qint64 lastStaleWarningMs_ = -1;
};
