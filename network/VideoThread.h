#pragma once
// Copies the main window picture into the shared-memory segments of the video
// shares for the companion program's video program.
//
// The object lives in the GUI thread: its timer grabs the main window into a
// picture cache every 80 ms (only while the link would send video), and run()
// converts the cached picture to I420 and copies it into the segment under the
// share's semaphore, at most once every 80 ms.

#include "network/VideoShareInfo.h"

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

class QTimer;
class ORV_NETMN;

class VideoThread : public QThread
{
    Q_OBJECT
public:
    using FrameSource = std::function<QImage()>;

    // parent: the server link whose state decides whether video is sent.
    VideoThread(QMap<int, VideoShareInfo> shares, QObject* parent);
    ~VideoThread() override;

    // Converts one picture (any size; it is scaled to the share's size) and
    // copies it into the share's segment. False when nothing was written.
    bool UpdateMemory(int camera, const QImage& picture);
    // Stops the timer and the thread and waits for the thread's end.
    void idestory();

    // Where the main window picture comes from. The main window may set its own
    // grab; empty restores the default (grab of the main window, nothing without one).
    static void setFrameSource(FrameSource source);
    static QImage grabFrame();

    // Microseconds to sleep after a loop that took elapsedUs: the rest of 80 ms,
    // or none when the loop took 80 ms or more.
    static qint64 sleepAfterLoopUs(qint64 elapsedUs);

    static constexpr int kGrabPeriodMs = 80;
    static constexpr int kIdlePollMs = 50;
    static constexpr qint64 kLoopPeriodUs = 80000;

public slots:
    void updateData_main2cache();

protected:
    void run() override;

private:
    // True while the link is ready and the server asks for video.
    bool wanted() const;
    // Sleeps up to ms, returns early when the thread is being stopped.
    void pause(qint64 us);

    std::atomic<bool> _running{true};
    QMap<int, VideoShareInfo> _shares;
    QMap<int, QImage> _cache;
    QMutex _mutex;           // over _cache
    QMutex _wakeMutex;
    QWaitCondition _wake;
    QTimer* _timer = nullptr;
    ORV_NETMN* _link = nullptr;
};
