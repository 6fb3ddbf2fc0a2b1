// The frame path of each vendor driver, measured on its SDK stand-in with a
// 1920 x 1080 camera in grey and in colour mode, printed as ratios to one
// memcpy of the frame (frameSize bytes) measured in the same run:
//   path     one frame from the stand-in to GetImage (the stand-in makes the
//            frame, the driver converts and delivers it, GetImage copies it out)
//   driver   the path without the stand-in's own share (making the frame bytes,
//            and for the thermal camera the player's hand-over)
//   wait     how long GetImage calls spent on the frame lock while the driver's
//            own thread or callback delivered frames (the call's time less one
//            frame copy), the longest and the 99.9th percentile over kWaitMs;
//            target: within one frame copy
// The path figures are medians of kFrames frames once the stand-in made its
// pictures. The longest wait also holds whatever the operating system did to
// the waiting thread meanwhile; the 99.9th percentile shows the lock itself.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "CameraCore/CameraGrabThread.h"
#include "CameraCore/thermal/HikIRCamera.h"
#include "CameraCore/thermal/ThermalLogin.h"
#include "CameraCore/vendor/Do3thinkCamera.h"
#include "CameraCore/vendor/HikCamera.h"
#include "CameraCore/vendor/MindCamera.h"
#include "platform/camsim/MouldPicture.h"
#include "platform/camsim/PixelFormats.h"
#include "platform/dvp/DvpSim.h"
#include "platform/hiknet/HikNetSim.h"
#include "platform/mindvision/MindSim.h"
#include "platform/mvs/MvsSim.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kFrames = 20;
constexpr int kWaitMs = 1500;
constexpr int kPictures = 10;   // the generated pictures of a simulated camera

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeOf(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return ms(Clock::now() - t0);
}

// One copy of the frame between two buffers, as the driver's buffers are
// reused frame after frame.
double memcpyMs(size_t bytes)
{
    std::vector<unsigned char> a(bytes, 1), b(bytes, 0);
    std::vector<double> t;
    for (int i = 0; i < kFrames; ++i)
        t.push_back(timeOf([&] { std::memcpy(b.data(), a.data(), bytes); }));
    return median(t);
}

struct Wait
{
    double longest = -1;
    double p999 = -1;   // 99.9 % of the calls waited no longer
};

// How long GetImage calls waited while `camera` delivers on its own: a call's
// time, less one frame copy when it copied a frame.
Wait lockWait(CameraInterface& camera, size_t frameBytes, double copy)
{
    std::vector<unsigned char> buf(frameBytes);
    std::vector<double> waits;
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    int frames = 0;
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        const bool fresh = camera.GetImage(buf.data(), buf.size());
        const double d = ms(Clock::now() - t0);
        frames += fresh;
        waits.push_back(std::max(0.0, fresh ? d - copy : d));
    }
    if (!frames)
        return Wait();
    std::sort(waits.begin(), waits.end());
    return Wait{waits.back(), waits[size_t(waits.size() * 0.999)]};
}

struct Row
{
    const char* driver;
    bool color;
    double path;
    double standIn;
    Wait wait;
};

void print(const Row& r, double copy, size_t bytes)
{
    const double driver = std::max(0.0, r.path - r.standIn);
    std::printf("%-10s %-6s %5.2f MB  memcpy %6.3f ms  path %7.3f ms = %6.2f x  driver %7.3f ms = %6.2f x  "
                "GetImage wait: longest %6.3f ms = %5.2f x, 99.9 %% %6.3f ms = %5.2f x\n",
                r.driver, r.color ? "colour" : "grey", bytes / 1e6, copy, r.path, r.path / copy, driver, driver / copy,
                r.wait.longest, r.wait.longest / copy, r.wait.p999, r.wait.p999 / copy);
}

camsim::DeviceSetup setup(const char* serial, bool color)
{
    camsim::DeviceSetup s;
    s.serial = serial;
    s.width = kW;
    s.height = kH;
    s.color = color;
    s.extra.insert("manufacturer", "Hikvision");
    return s;
}

// The stand-ins' share: making the frame bytes of one picture.
double standInMs(const std::function<std::vector<unsigned char>(const cv::Mat&)>& make, bool color)
{
    const cv::Mat picture = camsim::MouldPicture(kW, kH, color, 0, 1);
    std::vector<double> t;
    for (int i = 0; i < kFrames; ++i)
        t.push_back(timeOf([&] { make(picture); }));
    return median(t);
}

Row benchMvs(bool color, double copy)
{
    mvssim::Reset();
    mvssim::Sim().add(setup("DA0000001", color));
    mvssim::SetAutoDelivery(false);
    HikCamera prototype;
    std::unique_ptr<CameraInterface> camera(prototype.CreateNewCamera(prototype.FindCameras().value(0)));
    camera->setColor(color);
    camera->CameraOpen();
    camera->CameraStart();
    std::vector<unsigned char> buf(size_t(kW) * kH * (color ? 4 : 1));
    for (int i = 0; i < kPictures; ++i)   // the stand-in makes its pictures once
        mvssim::DeliverFrame("DA0000001");
    std::vector<double> t;
    for (int i = 0; i < kFrames; ++i)
        t.push_back(timeOf([&] {
            mvssim::DeliverFrame("DA0000001");
            camera->GetImage(buf.data(), buf.size());
        }));
    const double standIn = standInMs(color ? camsim::ToBayerRG8 : camsim::ToMono8, color);
    mvssim::SetFloat("DA0000001", "AcquisitionFrameRate", 100.0f, 0.1f, 100.0f);
    mvssim::SetAutoDelivery(true);
    const Wait wait = lockWait(*camera, buf.size(), copy);
    camera->CameraStop();
    camera->CameraClose();
    return Row{"MVS", color, median(t), standIn, wait};
}

// DVP and MindVision: the grab thread's step, run here while the thread rests.
template <typename Camera, typename Sim>
Row benchGrabbing(const char* name, bool color, double copy,
                  const std::function<std::vector<unsigned char>(const cv::Mat&)>& make)
{
    Sim::Reset();
    Sim::Sim().add(setup("SN-BENCH-01", color));
    Sim::SetFrameInterval(0);
    Camera prototype;
    std::unique_ptr<Camera> camera(static_cast<Camera*>(prototype.CreateNewCamera(prototype.FindCameras().value(0))));
    camera->setColor(color);
    camera->CameraOpen();
    camera->CameraStart();
    camera->GrabThread()->End(true);
    std::vector<unsigned char> buf(size_t(kW) * kH * (color ? 4 : 1));
    for (int i = 0; i < kPictures; ++i)
        camera->GrabOnce();
    std::vector<double> t;
    for (int i = 0; i < kFrames; ++i)
        t.push_back(timeOf([&] {
            camera->GrabOnce();
            camera->GetImage(buf.data(), buf.size());
        }));
    const double standIn = standInMs(make, color);
    camera->GrabThread()->Begin();
    const Wait wait = lockWait(*camera, buf.size(), copy);
    camera->CameraClose();
    Sim::Reset();
    return Row{name, color, median(t), standIn, wait};
}

struct DvpSim
{
    static void Reset() { dvpsim::Reset(); }
    static camsim::SimVendor& Sim() { return dvpsim::Sim(); }
    static void SetFrameInterval(int ms) { dvpsim::SetFrameInterval(ms); }
};
struct MindSim
{
    static void Reset() { mindsim::Reset(); }
    static camsim::SimVendor& Sim() { return mindsim::Sim(); }
    static void SetFrameInterval(int ms) { mindsim::SetFrameInterval(ms); }
};

Row benchThermal(bool color, double copy)
{
    hiknetsim::Reset();
    hiknetsim::SetLocalAddresses({"10.0.30.2"});
    camsim::DeviceSetup s = setup("TH-BENCH-01", color);
    s.extra.insert("address", "192.168.30.64");
    s.extra.insert("resolution_code", 255);
    hiknetsim::Sim().add(s);
    hiknetsim::SetAutoDelivery(false);
    HikIRCamera prototype;
    std::unique_ptr<HikIRCamera> camera(
        static_cast<HikIRCamera*>(prototype.CreateNewCamera(prototype.FindCameras().value(0))));
    camera->setColor(color);
    camera->CameraOpen();   // no resolution code: 1920 x 1080
    camera->CameraStart();
    camera->GrabThread()->End(true);
    std::vector<unsigned char> buf(size_t(kW) * kH * (color ? 4 : 1));
    for (int i = 0; i < kPictures; ++i) {
        hiknetsim::SendPicture("TH-BENCH-01");
        while (!camera->GrabOnce()) {
        }
    }
    std::vector<double> path;
    for (int i = 0; i < kFrames; ++i)
        path.push_back(timeOf([&] {
            hiknetsim::SendPicture("TH-BENCH-01");
            while (!camera->GrabOnce()) {   // the player hands the picture over on its thread
            }
            camera->GetImage(buf.data(), buf.size());
        }));
    // the stand-in's share: the YV12 picture, its stream packets and the player
    const double yv12 = standInMs(camsim::ToYV12, color);
    camera->GrabThread()->Begin();
    hiknetsim::SetAutoDelivery(true);
    const Wait wait = lockWait(*camera, buf.size(), copy);
    camera->CameraClose();
    hiknetsim::Reset();
    while (HikNetSdkUsers() > 0)
        ReleaseHikNetSdk();
    return Row{"thermal", color, median(path), yv12, wait};
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    QFile ini("thermal.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[General]\npassword=bench-only\n");
    ini.close();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    std::printf("camera frame paths, %d x %d, medians of %d frames; ratios to one memcpy of the frame\n", kW, kH,
                kFrames);
    for (bool color : {false, true}) {
        const size_t bytes = size_t(kW) * kH * (color ? 4 : 1);
        const double copy = memcpyMs(bytes);
        print(benchMvs(color, copy), copy, bytes);
        print(benchGrabbing<Do3thinkCamera, DvpSim>("DVP", color, copy, color ? camsim::ToRgb24 : camsim::ToMono8),
              copy, bytes);
        print(benchGrabbing<MindCamera, MindSim>("MindVision", color, copy,
                                                 color ? camsim::ToBayerRG8 : camsim::ToMono8),
              copy, bytes);
        print(benchThermal(color, copy), copy, bytes);
    }
    return 0;
}
