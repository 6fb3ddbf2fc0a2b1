// Inspection cycle bench.
//
// 1. Mould opening to the words at the board: the main window with 2 and then 8
//    fake 1920 x 1080 cameras, the IO thread on a pseudo-terminal and the board
//    simulator. The steps as the factory settings have them (the product step
//    and the mould step), each with one defect region over most of the picture,
//    step delays 0 and no debounce. The cameras run at the stand-in's 30 frames
//    a second, from a thread of their own (as a grab thread delivers), with
//    pictures of a generated mould that differ from the template as a camera's
//    do: noise and shifts of a pixel or so. The board raises the mould-open
//    input; the bench times, at the board, the arrival of the clamp lock and of
//    the release that the mould step's verdict sends (median, 95th percentile,
//    worst). Beside them: the bare detection of both steps (their cameras as the
//    cycle runs them: side by side, then every camera's Inspect) and the floor,
//    one frame copy per camera; and where the time goes, from the cycle trace:
//    the edge read by the IO thread, the lock sent, the edge taken by the pass,
//    the arrival of the frames judged, the verdicts, the release flushed and sent.
//    Targets: the IO thread sends the lock within one IO poll period of
//    reading the edge (printed also as it reaches the board, across the
//    pseudo-terminal and the simulator); the cycle adds at most one IO poll period, one pass
//    period and one frame period (the wait for a picture taken after the edge)
//    to the bare detection (worst added / bound <= 1). A block in which no cycle
//    reached a release says so and gives no ratio. The core count is printed;
//    run it also under `taskset -c 0,1` or beside busy loops.
//
//    A third block runs 2 cameras at a board that reads the line at 100 bytes a
//    second (a frame every 60 ms): the edge to the lock at the board there is
//    bounded by one poll and one frame at that rate, plus the poll period.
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

#include <opencv2/core.hpp>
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
#include "inspection/cycle/CycleTrace.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/cycle/SaveFialImageThread.h"
#include "tools/fixtures/Scenes.h"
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

double percentile(std::vector<double> v, int p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

double worstOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Negative values are points the trace did not stamp in that cycle: counted apart.
void printRow(const char* what, const std::vector<double>& all)
{
    std::vector<double> v;
    for (double x : all)
        if (x >= 0)
            v.push_back(x);
    std::printf("  %-34s %8.2f ms median %8.2f ms p95 %8.2f ms worst", what, median(v), percentile(v, 95), worstOf(v));
    if (v.size() < all.size())
        std::printf("  (%zu untraced)", all.size() - v.size());
    std::printf("\n");
}

double nsToMs(qint64 ns) { return ns / 1e6; }

qint64 steadyNs(Steady::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Pictures of a generated mould as a camera gives them: the taught one, and
// variants with the camera's noise and shifts of up to a pixel and a half.
struct MouldPictures
{
    std::vector<unsigned char> templ;
    std::vector<std::vector<unsigned char>> variants;
};

std::vector<unsigned char> bytesOf(const cv::Mat& m)
{
    std::vector<unsigned char> v(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        std::memcpy(v.data() + size_t(y) * kW, m.ptr(y), size_t(kW));
    return v;
}

const MouldPictures& mouldPictures()
{
    static const MouldPictures pictures = [] {
        constexpr int kMargin = 64;
        constexpr double kSigma = 2.0;
        const cv::Point origin(kMargin, kMargin);
        const scenes::Stage stage = scenes::MakeStage(cv::Size(kW + 2 * kMargin, kH + 2 * kMargin), origin,
                                                      cv::Size(kW, kH), cv::Point2f(kW / 2.f, kH / 2.f),
                                                      cv::Size(kW * 3 / 5, kH * 3 / 5), 17, 5, 1, kSigma);
        MouldPictures p;
        p.templ = bytesOf(stage.templ);
        const cv::Point2d shifts[] = {{0.4, -0.3}, {-1.2, 0.6}, {0.8, 1.1}, {-0.5, -1.4}, {1.5, 0.2}, {-0.9, -0.7}};
        cv::RNG rng(99);
        for (const cv::Point2d& d : shifts) {
            const cv::Mat posed = scenes::Pose(stage.canvas, origin, cv::Size(kW, kH), {kW / 2.0, kH / 2.0},
                                               d.x * 0.03, d);
            p.variants.push_back(bytesOf(scenes::Noisy(posed, kSigma, rng)));
        }
        return p;
    }();
    return pictures;
}

// The cameras' pictures at a fixed rate from a thread of their own, as their
// grab threads deliver them: a loaded GUI thread does not slow them down.
class CameraFeed
{
public:
    CameraFeed(std::vector<StubCamera*> cameras, int fps) : cameras_(std::move(cameras)), periodNs_(1000000000 / fps) {}
    ~CameraFeed() { stop(); }
    void start()
    {
        running_ = true;
        thread_ = std::thread([this] {
            const auto& variants = mouldPictures().variants;
            auto due = Steady::now();
            for (size_t n = 0; running_; ++n) {
                for (size_t l = 0; l < cameras_.size(); ++l)
                    cameras_[l]->Deliver(variants[(n + l) % variants.size()]);
                due += std::chrono::nanoseconds(periodNs_);
                std::this_thread::sleep_until(due);
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::vector<StubCamera*> cameras_;
    const qint64 periodNs_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// slowReaderBps: the board reads the line at that many bytes a second (0: as fast as it comes).
void benchLatency(int cameras, int slowReaderBps = 0)
{
    constexpr int kCycles = 60;
    constexpr int kGiveUpAfter = 3;   // cycles in a row without a release end the block
    constexpr int kFps = 30;          // the camera stand-in's frame rate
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
    sim.setSlowReader(slowReaderBps);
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
    win->show();                    // the views paint their pictures, as on the panel

    // the taught picture, the factory steps with one defect region over most of it
    const MouldPictures& pictures = mouldPictures();
    std::vector<StubCamera*> stubs;
    for (int i = 0; i < numCamera; ++i)
        if (auto* camera = static_cast<StubCamera*>(static_cast<CammerWidget*>(win->pages[i])->pCamera))
            stubs.push_back(camera);
    for (StubCamera* camera : stubs)
        camera->Deliver(pictures.templ);
    gpWPara->trigInDelay[0] = 0;
    gpWPara->trigInDelay[1] = 0;   // the steps fire inside the pass that takes the edge
    gpWPara->shakeEraseTime = 0;
    std::vector<int> steps;
    for (int k = 0; k < 2; ++k)
        if (InspectionCycle::StepEnabled(k) && (k == 1 || gpWPara->isProdDetect != 0))
            steps.push_back(k);
    for (int i = 0; i < numCamera; ++i) {
        auto* view = static_cast<CammerWidget*>(win->pages[i]);
        view->UpdateImage();
        for (int step : steps) {
            view->SaveReTrainImage(step);
            CammerSingleton& b = *view->pLiveBlock;
            b.SetDefaultRegion(step, 0);
            b.roiCount[step] = 1;
            b.rect[step][0].showRect = QRect(QPoint(100, 100), QPoint(kW - 100, kH - 100));
            b.BuildRegion(step, 0, CammerSingleton::MaskTarget{view->fullScaleX, view->fullScaleY, view->roiMask});
            view->pRecong->CreateShape(step);
            view->pRecong->CreateHomoShape(step);
            view->pRecong->VarTrain(step);
        }
    }

    // bare detection of the steps on every camera, on pictures as the camera gives them
    std::vector<double> detectMs, copyMs;
    std::vector<unsigned char> copy(size_t(kW) * kH);
    bool allOk = true;
    for (int i = 0; i < 30; ++i) {
        for (StubCamera* camera : stubs)
            camera->Deliver(pictures.variants[size_t(i) % pictures.variants.size()]);
        for (int l = 0; l < numCamera; ++l)
            static_cast<CammerWidget*>(win->pages[l])->UpdateImage();
        QElapsedTimer t;
        t.start();
        // the cycle's detection of each step (StepFanOut, then every camera's
        // Inspect) without its bookkeeping
        std::vector<CammerRecong*> engines;
        for (int l = 0; l < numCamera; ++l)
            engines.push_back(static_cast<CammerWidget*>(win->pages[l])->pRecong);
        for (int step : steps) {
            StepFanOut::Ahead(engines, step);
            for (CammerRecong* e : engines)
                e->Inspect(step);
        }
        detectMs.push_back(t.nsecsElapsed() / 1e6);
        for (int l = 0; l < numCamera; ++l)
            allOk = allOk && static_cast<CammerWidget*>(win->pages[l])->cameraOK;
        t.start();
        for (int l = 0; l < numCamera; ++l)
            std::memcpy(copy.data(), static_cast<CammerWidget*>(win->pages[l])->pGrabFrame.data(), copy.size());
        copyMs.push_back(t.nsecsElapsed() / 1e6);
    }
    win->StartDetect();

    CameraFeed feed(stubs, kFps);
    feed.start();
    gpControlIO->InitIOThread();
    waitFor([&] { return sim.outputWord() == gOutputs.read().word; }, 2000);
    waitFor([] { return false; }, 300);   // a few passes with the cameras running
    CycleTrace::setEnabled(true);

    // The word at the board from index `from` on: the first with the clamp lock,
    // and the first after it without.
    auto words = [&](size_t from, Steady::time_point* lock, Steady::time_point* release) {
        std::lock_guard<std::mutex> guard(m);
        bool locked = false;
        for (size_t k = from; k < received.size(); ++k) {
            const bool clamp = received[k].first & 1;
            if (clamp && !locked) {
                locked = true;
                if (lock)
                    *lock = received[k].second;
            } else if (!clamp && locked) {
                if (release)
                    *release = received[k].second;
                return true;
            }
        }
        return false;
    };

    std::vector<double> lockMs, releaseMs, readMs, lockAfterReadMs, lockSentMs, takenMs, arrivedMs, judgedMs, flushedMs, sentMs;
    int lost = 0, lostInARow = 0, run = 0;
    // The first cycle frees the clamp of the start-up; it is not counted.
    for (int i = -1; i < kCycles && lostInARow < kGiveUpAfter; ++i) {
        size_t from;
        {
            std::lock_guard<std::mutex> lock(m);
            from = received.size();
        }
        CycleTrace::reset();
        const Steady::time_point raised = Steady::now();
        sim.setInput(0, true);
        Steady::time_point lockAt, releaseAt;
        const bool judged = waitFor([&] { return words(from, &lockAt, &releaseAt); }, 5000);
        sim.setInput(0, false);
        waitFor([] { return false; }, 120);   // passes see the mould closed
        ++run;
        if (!judged) {
            ++lost;
            ++lostInARow;
            continue;
        }
        lostInARow = 0;
        if (i < 0)
            continue;
        const qint64 r = steadyNs(raised);
        auto since = [](qint64 later, qint64 earlier) { return later && earlier ? nsToMs(later - earlier) : -1.0; };
        lockMs.push_back(msBetween(raised, lockAt));
        releaseMs.push_back(msBetween(raised, releaseAt));
        const qint64 read = CycleTrace::at(CycleTrace::EdgeRead);
        readMs.push_back(since(read, r));
        lockAfterReadMs.push_back(since(steadyNs(lockAt), read));
        lockSentMs.push_back(since(CycleTrace::at(CycleTrace::LockSent), read));
        const qint64 taken = CycleTrace::at(CycleTrace::EdgeTaken);
        takenMs.push_back(since(taken, read));
        arrivedMs.push_back(since(CycleTrace::at(CycleTrace::FramesArrived), read));
        const qint64 flushed = CycleTrace::at(CycleTrace::ReleaseFlushed);
        judgedMs.push_back(since(flushed, taken));
        const qint64 sent = CycleTrace::at(CycleTrace::ReleaseSent);
        flushedMs.push_back(since(sent, flushed));
        sentMs.push_back(since(steadyNs(releaseAt), sent));
    }
    feed.stop();
    CycleTrace::setEnabled(false);

    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    const double detect = median(detectMs);
    const double bound = IOThread::kPollMs + InspectionCycle::kPassMs + 1000.0 / kFps;
    std::printf("%d cameras %dx%d at %d fps, steps %s, delays 0, %d cores: %zu cycles judged of %d run%s\n", cameras,
                kW, kH, kFps, steps.size() == 2 ? "product+mould" : "mould", cores, releaseMs.size(), run - 1,
                allOk ? "" : " (a camera judged NG on the bench pictures)");
    if (slowReaderBps > 0)
        std::printf("  at a board that reads %d bytes a second (a frame every %.0f ms)\n", slowReaderBps,
                    6000.0 / slowReaderBps);
    std::printf("  floor (frame copies) %7.2f ms, bare detection %7.2f ms median\n", median(copyMs), detect);
    if (releaseMs.empty()) {
        std::printf("  NOTHING JUDGED: no cycle reached a release at the board%s\n",
                    lostInARow >= kGiveUpAfter ? " (block ended after 3 cycles in a row without one)" : "");
    } else {
        printRow("edge to lock word", lockMs);
        printRow("edge to release word", releaseMs);
        std::vector<double> added;
        for (double v : releaseMs)
            added.push_back(v - detect);
        printRow("added to bare detection", added);
        printRow("edge read -> edge taken", takenMs);
        printRow("edge read -> judged frames arrived", arrivedMs);
        printRow("edge taken -> release flushed", judgedMs);
        std::vector<double> toBoard;
        for (size_t k = 0; k < flushedMs.size(); ++k)
            toBoard.push_back(flushedMs[k] >= 0 && sentMs[k] >= 0 ? flushedMs[k] + sentMs[k] : -1);
        printRow("release flushed -> at the board", toBoard);
        printRow("edge read -> lock sent", lockSentMs);
        printRow("edge read -> lock at the board", lockAfterReadMs);
        std::printf("  lock sent within one poll of the edge read: %s (worst %.2f ms; at the board %.2f ms, "
                    "the pseudo-terminal and the simulator included)\n",
                    worstOf(lockSentMs) <= IOThread::kPollMs ? "yes" : "NO", worstOf(lockSentMs),
                    worstOf(lockAfterReadMs));
        std::printf("  worst added / bound (poll %d + pass %d + frame %.0f = %.0f ms) %.2f (%s)\n", IOThread::kPollMs,
                    InspectionCycle::kPassMs, 1000.0 / kFps, bound, worstOf(added) / bound,
                    worstOf(added) <= bound ? "within the allowance" : "OVER the allowance");
        if (lost)
            std::printf("  %d cycles without a release at the board\n", lost);
    }
    std::fflush(stdout);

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
    DeviceGate::setPanelModeOverride(0);   // nothing reaches the machine
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    LoadUiTextTable();
    benchLatency(2);
    benchLatency(8);
    benchLatency(2, 100);   // the edge to the lock at a slow board
    benchSaverLock();
    return 0;
}
