#pragma once
// The picture link of one smart camera: while running it keeps a client on the
// camera's port 10402, asks for a picture at most 20 times a second (500 ms
// wait each), hands each picture to the camera's image callback, drops the link
// when its session dies or a request brings no picture, and reconnects on the
// next pass (after a failed connection, not before kReconnectWaitMs). A statistics line every 100 requests.

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class KelCamera;
class TcpManager_Client;

class ImageThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kFps = 20;
    static constexpr int kPictureWaitMs = 500;
    static constexpr int kPicturePort = 10402;
    static constexpr int kStatsEvery = 100;
    // Pause after a failed connection on the picture link before the next attempt.
    static constexpr int kReconnectWaitMs = 1000;

    explicit ImageThread(KelCamera* camera);
    // Clears running and waits until the loop has ended.
    ~ImageThread() override;

    // The statistics line's rate: requests per second over the last 100 requests
    // that took intervalMs; 0 when the interval is not positive.
    static double statsRate(qint64 intervalMs);

    std::atomic<bool> running{false};
    KelCamera* camera;

    // Shared by every image thread, never reset; for the statistics line.
    static std::atomic<int> reconnect;  // connection attempts on the picture link
    static std::atomic<int> nullimg;    // requests that brought no picture

protected:
    void run() override;

private:
    std::shared_ptr<TcpManager_Client> client;  // the running loop's picture link
};
