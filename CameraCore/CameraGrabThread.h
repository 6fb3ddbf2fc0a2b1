#pragma once
// The grab thread of the drivers that poll their device: after 300 ms it asks its
// camera for one frame, pauses (50 ms unless the driver says otherwise) and
// repeats until it is told to stop. A stop
// wakes the pauses at once, so a waiting caller never sits out a whole pause.

#include <QThread>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>

class CameraBase;

class CameraGrabThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 300;
    static constexpr int kPauseMs = 50;

    // The camera is the parent.
    explicit CameraGrabThread(CameraBase* camera, int pauseMs = kPauseMs);
    ~CameraGrabThread() override;

    // Sets the run flag and starts the thread with the inherited priority. A run
    // that was told to stop but has not ended yet is waited for first.
    void Begin();
    // Clears the run flag and wakes the thread; with wait, returns once it ended.
    void End(bool wait);

    CameraBase* pCamera;
    std::atomic<bool> isRun{false};

protected:
    void run() override;

private:
    // Sleeps ms milliseconds or until End; returns the run flag.
    bool Pause(int ms);

    const int pauseMs;
    QMutex sleepMutex;
    QWaitCondition sleepCond;
};
