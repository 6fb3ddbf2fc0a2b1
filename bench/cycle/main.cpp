// Inspection cycle bench.
//
// 1. Trigger to output: the main window with 2 and then 8 fake 1920 x 1080
//    cameras (one defect region over most of the picture on the product step,
//    whose delay is 0), the IO thread on a pseudo-terminal and the board
//    simulator. The board raises the mould-open input and times the arrival of
//    the product verdict's output word; median and worst of 100 cycles, printed
//    beside the bare detection time of the same step (the step's cameras as
//    the cycle runs them: side by side, then RunAlgorithm on every camera) and
//    the floor, one frame copy per camera. Target: the cycle adds at most one IO
//    poll period plus one pass period of the inspection pass to the detection
//    time. The cameras stream a new picture every 10 ms for the whole run (a
//    100 fps camera), so a step always finds a picture taken after it was armed. The core count is printed; run it also
//    under `taskset -c 0,1`.
//
// 2. Saver lock: eight 1920 x 1080 cameras hand NG and OK pictures to the
//    running picture saver as fast as it takes them; a probe thread measures
//    how long it has to wait for pMutexSaveFail. Printed beside the time of one
//    frame copy. Target: the longest wait stays within one frame copy (the
//    saver holds the lock only for its copy, never for the JPEG or the disk);
//    the 99th percentile is the figure, the worst shows preemption on a loaded machine.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "CameraCore/CameraDiscovery.h"
#include "IOBoardSim.h"
#include "app/device/DeviceGate.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/params/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/engine/StepFanOut.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/view/ViewPreparation.h"
#include "inspection/io/ControlPort.h"
#include "inspection/io/IOThread.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/cycle/SaveFialImageThread.h"
#include "tools/fixtures/StubCamera.h"
#include "tools/fixtures/WindowGlobals.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr size_t kFrame = size_t(kW) * kH * 4;

using Steady = std::chrono::steady_clock;

double msBetween(Steady::time_point a, Steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A program folder with the built default stores, as the program finds it.
bool preparePogramFolder(const QString& folder)
{
    const QDir app(MOLDMONITOR_APP_DIR);
    for (const char* file : {"PARAM.db", "SN.db", "RECORD.db", "RECORDNULL.db", "ResStatisticsNULL.db",
                             "TemperatureDataNULL.db"})
        if (!QFile::copy(app.filePath(file), QDir(folder).filePath(file)))
            return false;
    for (const char* dir : {"paraGroup/default"}) {
        QDir().mkpath(QDir(folder).filePath(dir));
        for (const QFileInfo& f : QDir(app.filePath(dir)).entryInfoList(QDir::Files))
            QFile::copy(f.absoluteFilePath(), QDir(folder).filePath(QString(dir) + "/" + f.fileName()));
    }
    return QDir::setCurrent(folder);
}

// Runs the event loop until pred holds or ms pass.
template <class Pred>
bool waitFor(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void benchLatency(int cameras)
{
    constexpr int kCycles = 100;
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    if (!preparePogramFolder(dir.path())) {
        std::printf("cycle latency: cannot lay out a program folder from %s\n", MOLDMONITOR_APP_DIR);
        return;
    }
    IOBoardSim sim;
    std::string error;
    if (!sim.open(&error)) {
        std::printf("cycle latency: %s\n", error.c_str());
        return;
    }
    std::mutex m;
    std::vector<std::pair<int, Steady::time_point>> received;
    sim.setOutputListener([&](const IOBoardSim::Command& c) {
        std::lock_guard<std::mutex> lock(m);
        received.emplace_back(c.value, c.at);
    });
    sim.start();
    qputenv("MOLDMONITOR_SERIAL_DEVICE", sim.path().c_str());

    // N cameras of 1920 x 1080 grey pixels; the bench delivers their pictures
    CameraPrototypeFactories factories;
    factories.analog = [cameras] {
        auto* prototype = new StubCamera("benchcamera_IID", kW, kH);
        prototype->setFound(StubCamera::Records("benchcamera_IID", cameras, "BENCH-"));
        return prototype;
    };
    cameraPrototypeFactories() = factories;
    cameraList.clear();
    cameraTypeList.clear();

    RoVaRudazo::overrideScreenSize(QSize(kW, kH));
    auto* win = new RoVaRudazo(nullptr);
    ViewPreparation::FinishAll();   // the cycles, not the start-up

    // a textured picture, its template and one defect region over most of it
    std::vector<unsigned char> frame(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            frame[size_t(y) * kW + x] = static_cast<unsigned char>(60 + ((x / 16 + y / 16) % 2) * 90 + (x * 7 + y * 3) % 23);
    for (int i = 0; i < numCamera; ++i)
        if (auto* camera = static_cast<StubCamera*>(static_cast<CammerWidget*>(win->pages[i])->pCamera))
            camera->Deliver(frame);
    gpWPara->trigInDelay[0] = 0;   // the product step fires inside the pass
    gpWPara->trigInDelay[1] = 1;
    gpWPara->motionCorrect = -1;
    for (int i = 0; i < numCamera; ++i) {
        auto* view = static_cast<CammerWidget*>(win->pages[i]);
        view->UpdateImage();
        view->SaveReTrainImage(0);
        CammerSingleton& b = *view->pLiveBlock;
        b.SetDefaultRegion(0, 0);
        b.roiCount[0] = 1;
        b.rect[0][0].showRect = QRect(QPoint(100, 100), QPoint(kW - 100, kH - 100));
        b.BuildRegion(0, 0, CammerSingleton::MaskTarget{view->fullScaleX, view->fullScaleY, view->roiMask});
        view->pRecong->CreateShape(0);
        view->pRecong->CreateHomoShape(0);
        view->pRecong->VarTrain(0);
    }

    // bare detection of the product step on every camera
    std::vector<double> detectMs, copyMs;
    std::vector<unsigned char> copy(size_t(kW) * kH);
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        // the cycle's detection of the step (StepFanOut, then every camera's
        // Inspect) without its bookkeeping
        std::vector<CammerRecong*> engines;
        for (int l = 0; l < numCamera; ++l)
            engines.push_back(static_cast<CammerWidget*>(win->pages[l])->pRecong);
        StepFanOut::Ahead(engines, 0);
        for (CammerRecong* e : engines)
            e->Inspect(0);
        detectMs.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        for (int l = 0; l < numCamera; ++l)
            std::memcpy(copy.data(), static_cast<CammerWidget*>(win->pages[l])->pGrabFrame.data(), copy.size());
        copyMs.push_back(t.nsecsElapsed() / 1e6);
    }
    win->StartDetect();
    win->currentStep = 0;
    bool allOk = true;
    for (int l = 0; l < numCamera; ++l)
        allOk = allOk && static_cast<CammerWidget*>(win->pages[l])->cameraOK;

    // The cameras stream at 100 frames a second for the whole run, so the pass
    // that sees the mould open always pulls a picture taken after the previous
    // pass, as a free-running camera gives one.
    QTimer streamer;
    QObject::connect(&streamer, &QTimer::timeout, [&] {
        for (int l = 0; l < numCamera; ++l)
            if (auto* camera = static_cast<StubCamera*>(static_cast<CammerWidget*>(win->pages[l])->pCamera))
                camera->Deliver(frame);
    });
    streamer.start(10);

    gpControlIO->InitIOThread();
    waitFor([&] { return sim.outputWord() == gDataOut; }, 2000);
    waitFor([] { return false; }, 300);   // a few passes with the cameras streaming

    std::vector<double> latencyMs;
    int lost = 0;
    for (int i = 0; i < kCycles; ++i) {
        size_t from;
        {
            std::lock_guard<std::mutex> lock(m);
            from = received.size();
        }
        // the verdict word of the product step: clamp locked, ejector free
        auto arrived = [&](int word, Steady::time_point* at) {
            std::lock_guard<std::mutex> lock(m);
            for (size_t k = from; k < received.size(); ++k)
                if (received[k].first == word) {
                    if (at)
                        *at = received[k].second;
                    return true;
                }
            return false;
        };
        const Steady::time_point raised = Steady::now();
        sim.setInput(0, true);
        Steady::time_point verdict;
        const bool judged = waitFor([&] { return arrived(1, &verdict); }, 3000);
        if (!judged) {
            ++lost;
            sim.setInput(0, false);
            continue;
        }
        latencyMs.push_back(msBetween(raised, verdict));
        // the mould step, armed a pass later, ends the cycle
        waitFor([&] { return arrived(0, nullptr); }, 3000);
        sim.setInput(0, false);
        waitFor([] { return false; }, 150);   // passes see the mould closed
    }
    streamer.stop();

    const double detect = median(detectMs);
    const double worst = latencyMs.empty() ? 0 : *std::max_element(latencyMs.begin(), latencyMs.end());
    const double bound = IOThread::kPollMs + InspectionCycle::kPassMs;
    std::printf("trigger to output, %d cameras %dx%d, product step delay 0, %zu cycles%s:\n", cameras, kW, kH,
                latencyMs.size(), allOk ? "" : " (a camera judged NG)");
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("  cores                %8d\n", cores);
    std::printf("  floor (frame copies) %8.2f ms median\n", median(copyMs));
    std::printf("  bare detection       %8.2f ms median  (ratio to the floor %.1f)\n", detect,
                median(copyMs) > 0 ? detect / median(copyMs) : 0);
    std::printf("  trigger to output    %8.2f ms median, %8.2f ms worst\n", median(latencyMs), worst);
    std::printf("  added by the cycle   %8.2f ms median, %8.2f ms worst  (bound: poll %d ms + pass %d ms = %.0f ms)\n",
                median(latencyMs) - detect, worst - detect, IOThread::kPollMs, InspectionCycle::kPassMs, bound);
    std::printf("  worst added / bound  %8.2f   (%s)\n", (worst - detect) / bound,
                worst - detect <= bound ? "within the allowance" : "OVER the allowance");
    if (lost)
        std::printf("  %d cycles without a verdict word at the board\n", lost);

    delete win;
    ReleaseWindowGlobals();
    sim.stop();
    cameraPrototypeFactories() = defaultCameraPrototypeFactories();
    QDir::setCurrent(oldCwd);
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
    const double copyWorst = *std::max_element(copyMs.begin(), copyMs.end());
    const double worst = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    std::printf("saver lock, %d cameras %dx%d, %d pictures in %d ms:\n", kCameras, kW, kH, written.load(), kRunMs);
    std::printf("  one frame copy        %8.3f ms median, %8.3f ms worst\n", copy, copyWorst);
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
    std::printf("  probe wait            %8.3f ms median, %8.3f ms 99th, %8.3f ms worst of %zu\n", median(waits),
                p99, worst, waits.size());
    const auto over = [&waits](double ms) { return std::count_if(waits.begin(), waits.end(), [ms](double w) { return w > ms; }); };
    std::printf("  waits over 1 / 5 / 20 ms: %ld / %ld / %ld\n", long(over(1)), long(over(5)), long(over(20)));
    std::printf("  99th wait / worst copy %7.2f   (target <= 1)\n", copyWorst > 0 ? p99 / copyWorst : 0);
    std::printf("  worst wait / worst copy %6.2f   (a thread preempted while holding the lock; grows with the load)\n",
                copyWorst > 0 ? worst / copyWorst : 0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pMutexSaveFail = new QMutex();
    pMutexIO = new QMutex();
    DeviceGate::setPanelModeOverride(0);   // nothing reaches the machine
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    LoadUiTextTable();
    benchLatency(2);
    benchLatency(8);
    benchSaverLock();
    return 0;
}
