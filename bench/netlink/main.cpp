// What the server link costs the GUI thread.
//
// 1. A dead companion: every tick of the link timer fails to reconnect and
//    restarts the companion (kill and start on the worker thread, then connect,
//    rebuild the video share and thread in the GUI thread). Measured: GUI-thread
//    time per tick, i.e. per second of a dead companion, with the video switch on.
// 2. The main-window grab of the video feed (1920 x 1080) beside the 80 ms grab
//    period: the share of GUI time a grab every 80 ms would take.
// 3. One picture written to shared memory (BGRA to I420 and the copy) in the
//    video thread, and the part of it under the semaphore.
//
// Device commands are recorded, not run (sandbox mode of the device gate).
// Usage: bench_netlink [ticks]   (default 50)

#include "app/device/DeviceGate.h"
#include "network/ORV_NETMN.h"
#include "network/VideoThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <opencv2/imgproc.hpp>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const int ticks = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    DeviceGate::setPanelModeOverride(0);
    QDir().mkpath("cnt_net");
    {
        QFile f("cnt_net/config.json");
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"device_worknetfunc", true}, {"device_workvideo", true}}).toJson());
    }
    const int key = 0x5e000000 + (int(QCoreApplication::applicationPid()) & 0xffff) * 4;
    qputenv("MOLDMONITOR_SHM_KEY", QByteArray::number(key));
    qputenv("MOLDMONITOR_COMPANION_PORT", QByteArray::number(closedPort()));
    ORV_NETMN::setTickIntervalMs(3600 * 1000); // ticks are driven below

    // --- 1. dead companion ---
    std::vector<double> perTick;
    double connectMs = 0, feedMs = 0;
    {
        ORV_NETMN link;
        link.InitStart();
        while (link.isRestartPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QElapsedTimer t;
        for (int i = 0; i < ticks; ++i) {
            double gui = 0;
            t.start();
            link.SlotTimersndHB();
            gui += t.nsecsElapsed() / 1e6;
            // The completion of the restart runs from the event loop; time only
            // the event handling, not the waiting for the worker.
            while (link.isRestartPending()) {
                t.start();
                QCoreApplication::processEvents();
                gui += t.nsecsElapsed() / 1e6;
                QThread::usleep(200);
            }
            perTick.push_back(gui);
        }
        // Where the time goes: the connect attempt and the rebuilt video feed.
        std::vector<double> connect, feed;
        for (int i = 0; i < 20; ++i) {
            t.start();
            link.startReactor(QHostAddress(QHostAddress::LocalHost), ORV_NETMN::companionPort());
            connect.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            link.createVideoShare(0, 1920, 1080);
            link.startVideo(true);
            feed.push_back(t.nsecsElapsed() / 1e6);
        }
        connectMs = median(connect);
        feedMs = median(feed);
        link.setWorkTask(false, false);
        link.InitStart();
    }
    for (int k = key; k < key + 2; ++k) {
        const int shm = ::shmget(k, 0, 0);
        if (shm != -1)
            ::shmctl(shm, IPC_RMID, nullptr);
        const int sem = ::semget(k, 0, 0);
        if (sem != -1)
            ::semctl(sem, 0, IPC_RMID);
    }
    const double tickMs = median(perTick);
    const double worstMs = *std::max_element(perTick.begin(), perTick.end());
    std::printf("dead companion, video on: GUI thread %.3f ms per tick (median of %d, worst %.3f ms)"
                " = %.2f%% of each second\n",
                tickMs, ticks, worstMs, tickMs / 10.0);
    std::printf("  of which: one failed connect %.3f ms (two per tick), video share and thread rebuilt %.3f ms\n",
                connectMs, feedMs);

    // --- 2. main-window grab ---
    QWidget window;
    window.resize(1920, 1080);
    window.setStyleSheet("background: rgb(40,40,40);");
    window.show();
    QCoreApplication::processEvents();
    std::vector<double> grabs;
    QElapsedTimer t;
    for (int i = 0; i < 20; ++i) {
        t.start();
        const QImage picture = window.grab().toImage();
        grabs.push_back(t.nsecsElapsed() / 1e6);
        if (picture.isNull())
            return 1;
    }
    const double grabMs = median(grabs);
    std::printf("grab of a 1920x1080 window: %.2f ms; every 80 ms that is %.1f%% of the GUI thread"
                " (grabbed only while the server asks for video)\n",
                grabMs, grabMs / 80.0 * 100.0);

    // --- 3. one picture into shared memory ---
    const int w = 1920, h = 1080, size = w * h * 3 / 2;
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(QColor(10, 120, 200));
    std::vector<unsigned char> segment(size_t(size), 0);
    std::vector<double> convert, copy;
    for (int i = 0; i < 20; ++i) {
        t.start();
        const cv::Mat bgra(h, w, CV_8UC4, const_cast<uchar*>(frame.constBits()), size_t(frame.bytesPerLine()));
        cv::Mat i420;
        cv::cvtColor(bgra, i420, cv::COLOR_BGRA2YUV_I420);
        convert.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        std::memcpy(segment.data(), i420.data, size_t(size));
        copy.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("picture to shared memory (video thread): conversion %.2f ms, copy under the semaphore %.2f ms"
                " (%.0f%% of the write holds the semaphore)\n",
                median(convert), median(copy), median(copy) / (median(convert) + median(copy)) * 100.0);
    return 0;
}
