// Inspection cycle bench.
//
// 1. Saver lock: eight 1920 x 1080 cameras hand NG and OK pictures to the
//    running picture saver as fast as it takes them; a probe thread measures
//    how long it has to wait for pMutexSaveFail. Printed beside the time of one
//    frame copy. Target: the longest wait stays within one frame copy (the
//    saver holds the lock only for its copy, never for the JPEG or the disk);
//    the 99th percentile is the figure, the worst shows preemption on a loaded machine.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/Globals.h"
#include "inspection/SaveFialImageThread.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr size_t kFrame = size_t(kW) * kH * 4;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void benchSaverLock()
{
    constexpr int kCameras = 8;
    constexpr int kSteps = 2;
    constexpr int kRunMs = 4000;
    QTemporaryDir dir;
    gDNum = kSteps;
    gPicNumNG = 20;
    gPicNumOK = 20;
    std::vector<std::vector<unsigned char>> buffers;
    buffers.reserve(kCameras * kSteps * kFailSlots);
    for (int c = 0; c < kCameras; ++c)
        for (int s = 0; s < kSteps; ++s)
            for (int k = 0; k < kFailSlots; ++k) {
                buffers.emplace_back(kFrame, static_cast<unsigned char>(40 * k + c));
                gpFailImage[c][s][k] = buffers.back().data();
            }

    // One frame copy alone, from slots that are not in the cache (as the saver's).
    std::vector<unsigned char> target(kFrame, 1);
    std::vector<double> copyMs;
    for (size_t i = 0; i < 2 * buffers.size(); ++i) {
        QElapsedTimer t;
        t.start();
        std::memcpy(target.data(), buffers[i % buffers.size()].data(), kFrame);
        copyMs.push_back(t.nsecsElapsed() / 1e6);
    }

    SaveFialImageThread::Hooks h;
    h.cameraCount = [] { return kCameras; };
    h.pictureSize = [](int) { return QSize(kW, kH); };
    h.folder = [&dir](int c, int s, int slot) {
        const QString path = dir.filePath(QString("camera%1/detect%2/%3").arg(c + 1).arg(s + 1).arg(slot ? "OK" : "NG"));
        QDir().mkpath(path);
        return path;
    };
    h.sleep = [](int) {};   // no pacing: as much lock traffic as the saver can make
    std::atomic<int> written{0};
    h.send = [&written](const QJsonObject&, const QString&) { ++written; };
    SaveFialImageThread saver(h);
    saver.start();

    std::atomic<bool> stop{false};
    std::vector<double> waits;
    std::thread probe([&] {
        while (!stop) {
            QElapsedTimer t;
            t.start();
            pMutexSaveFail->lock();
            waits.push_back(t.nsecsElapsed() / 1e6);
            pMutexSaveFail->unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    // The producer: as the verdict does, raise every flag whose picture was taken.
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < kRunMs) {
        {
            QMutexLocker lock(pMutexSaveFail);
            for (int c = 0; c < kCameras; ++c)
                for (int s = 0; s < kSteps; ++s)
                    gisSaveFail[c][s][(c + s) & 1] = 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    probe.join();
    saver.requestInterruption();
    saver.wait();
    for (auto& a : gpFailImage)
        for (auto& b : a)
            for (auto& p : b)
                p = nullptr;

    const double copy = median(copyMs);
    const double worst = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    std::printf("saver lock, %d cameras %dx%d, %d pictures in %d ms:\n", kCameras, kW, kH, written.load(), kRunMs);
    std::printf("  one frame copy        %8.3f ms (median)\n", copy);
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
    std::printf("  probe wait            %8.3f ms median, %8.3f ms 99th, %8.3f ms worst of %zu\n", median(waits),
                p99, worst, waits.size());
    const auto over = [&waits](double ms) { return std::count_if(waits.begin(), waits.end(), [ms](double w) { return w > ms; }); };
    std::printf("  waits over 1 / 5 / 20 ms: %ld / %ld / %ld\n", long(over(1)), long(over(5)), long(over(20)));
    std::printf("  99th wait / copy      %8.2f   (target <= 1)\n", copy > 0 ? p99 / copy : 0);
    std::printf("  worst wait / copy     %8.2f   (a thread preempted while holding the lock; grows with the load)\n",
                copy > 0 ? worst / copy : 0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pMutexSaveFail = new QMutex();
    pMutexIO = new QMutex();
    benchSaverLock();
    return 0;
}
