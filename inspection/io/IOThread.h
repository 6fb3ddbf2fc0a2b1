#pragma once
// The IO board's polling thread. Every 5 ms it reads the board's answers, keeps
// the input word gDataIn (signalling each change), resends the output word when
// the board's echo differs from gDataOut, and sends the next poll command.
//
// Liveness: the GUI thread stamps protectTiming on every inspection pass. While
// the stamp is more than ten seconds old the thread sends and reads nothing and
// logs a warning once a second; it resumes on the first turn after a new stamp.

#include <QThread>
#include <atomic>

#include "inspection/io/IOFrameScanner.h"
#include "inspection/io/IOPollSchedule.h"

class IOThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 5;
    static constexpr qint64 kLivenessLimitMs = 10000;
    static constexpr int kReadSize = 1024;

    IOThread();

    // Liveness stamp: Clock::monotonicMs() of the GUI thread's last pass.
    std::atomic<qint64> protectTiming{0};
    void stampLiveness();

    // One turn of the polling loop; returns the milliseconds to wait before the
    // next turn. readWaitMs lets a caller wait for answers already on their way
    // (the loop itself never waits).
    int pollOnce(int readWaitMs = 0);

signals:
    void sigIOChange();

protected:
    // Polls until interruption is requested (in the program: never).
    void run() override;

private:
    void handleAnswer(const unsigned char* frame, int wanted, bool* resend);

    IOFrameScanner scanner_;
    IOPollSchedule schedule_;
    unsigned char readBuffer_[kReadSize];
    qint64 lastStaleWarningMs_ = -1;
};
