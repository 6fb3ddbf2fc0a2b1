// What the camera page's live tuning does to the pictures of the stand-in
// cameras, through each driver's own setters: a plain grey scene, and the mean
// and spread of the next pictures after each change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <opencv2/core.hpp>

#include "CameraCore/vendor/Do3thinkCamera.h"
#include "CameraCore/vendor/HikCamera.h"
#include "CameraCore/vendor/MindCamera.h"
#include "platform/dvp/DvpSim.h"
#include "platform/mindvision/MindSim.h"
#include "platform/mvs/MvsSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"

using namespace vendortest;

namespace {

constexpr int kW = 64, kH = 48;
constexpr int kScene = 20;   // grey of the scene at the reference exposure and gain

template <class Driver>
std::unique_ptr<CameraInterface> openFirst()
{
    static Driver prototype;
    const QList<cameraInfo> found = prototype.FindCameras();
    if (found.isEmpty())
        return nullptr;
    std::unique_ptr<CameraInterface> c(prototype.CreateNewCamera(found.first()));
    c->setColor(false);
    if (!c->CameraOpen() || !c->CameraStart())
        return nullptr;
    return c;
}

struct Vendor
{
    const char* name;
    std::function<void()> reset;
    std::function<void(const camsim::DeviceSetup&)> add;
    std::function<std::unique_ptr<CameraInterface>()> open;
    bool autoExposure;   // the driver runs the camera's one-shot automatic exposure
    int refMs = 10;      // the exposure and gain the stand-in's pictures are made at
    int refGain = 0;
};

struct Grey
{
    double mean = 0, spread = 0, max = 0;
};

// A picture made after the last change (the one after the next: a frame may be
// on its way while the setting changes).
Grey next(CameraInterface& c)
{
    std::vector<unsigned char> frame(size_t(kW) * kH);
    EXPECT_TRUE(WaitFrame(c, frame));
    EXPECT_TRUE(WaitFrame(c, frame));
    const cv::Mat m(kH, kW, CV_8UC1, frame.data());
    cv::Scalar mean, spread;
    cv::meanStdDev(m, mean, spread);
    double max = 0;
    cv::minMaxLoc(m, nullptr, &max);
    return {mean[0], spread[0], max};
}

} // namespace

TEST(StandInTuning, PicturesFollowExposureGainAndAutomaticExposure)
{
    const Vendor vendors[] = {
        {"MVS", [] { mvssim::Reset(); }, [](const camsim::DeviceSetup& s) { mvssim::Sim().add(s); },
         openFirst<HikCamera>, false, 30, 32},
        {"DVP", [] { dvpsim::Reset(); }, [](const camsim::DeviceSetup& s) { dvpsim::Sim().add(s); },
         openFirst<Do3thinkCamera>, false},
        {"MindVision", [] { mindsim::Reset(); }, [](const camsim::DeviceSetup& s) { mindsim::Sim().add(s); },
         openFirst<MindCamera>, true},
    };
    PictureFolder scene({QColor(kScene, kScene, kScene)}, kW, kH);
    for (const Vendor& v : vendors) {
        SCOPED_TRACE(v.name);
        v.reset();
        camsim::DeviceSetup setup = Device(std::string("TUNE-") + v.name, kW, kH, false, scene.path());
        setup.extra.insert("manufacturer", "Hikvision");
        v.add(setup);
        std::unique_ptr<CameraInterface> c = v.open();
        ASSERT_TRUE(c);

        c->SetExposeTime(v.refMs);   // the reference
        c->SetAdjustPlus(v.refGain);
        const Grey base = next(*c);
        EXPECT_NEAR(base.mean, kScene, 1.0);

        c->SetExposeTime(3 * v.refMs);
        const Grey longer = next(*c);
        EXPECT_NEAR(longer.mean, 3 * kScene, 2.0) << "three times the light";

        c->SetExposeTime(10 * v.refMs);
        EXPECT_NEAR(next(*c).mean, 10 * kScene, 6.0);
        c->SetAdjustPlus(64);
        EXPECT_EQ(next(*c).mean, 255) << "clipped at white";

        c->SetExposeTime(v.refMs);
        c->SetAdjustPlus(v.refGain + 8);
        const Grey gain8 = next(*c);
        c->SetAdjustPlus(v.refGain + 16);
        const Grey gain16 = next(*c);
        EXPECT_GT(gain8.mean, base.mean + 3);
        EXPECT_GT(gain16.mean, gain8.mean + 3);
        EXPECT_GT(gain8.spread, base.spread + 0.2) << "gain brings noise";
        EXPECT_GT(gain16.spread, gain8.spread) << "more gain, more noise";
        EXPECT_LT(gain16.max, 255);

        if (v.autoExposure) {
            c->SetAdjustPlus(0);
            c->SetExposeTime(60);
            EXPECT_GT(next(*c).mean, 5 * kScene);
            c->setOnceExposeTime(true);   // the page's "AutoExpos"
            EXPECT_NEAR(next(*c).mean, kScene, 2.0) << "the automatic exposure finds the scene's brightness";
            c->setOnceExposeTime(false);
            EXPECT_NEAR(next(*c).mean, kScene, 2.0) << "and stays where it settled";
        }
        c->CameraStop();
        c->CameraClose();
        c.reset();
        v.reset();
    }
}
