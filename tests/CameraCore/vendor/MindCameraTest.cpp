// The MindVision driver on the MindVision stand-in: enumeration, the integer
// steps of its settings, automatic exposure, colour and grey sensors, loss,
// restart and close.
#include <gtest/gtest.h>

#include <memory>

#include "CameraCore/vendor/MindCamera.h"
#include "app/params/WizardPara.h"
#include "platform/mindvision/MindSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"
#include "tests/support/EventWait.h"

using namespace vendortest;

namespace {

class MindCameraTest : public ::testing::Test
{
protected:
    void SetUp() override { mindsim::Reset(); }
    void TearDown() override
    {
        cameras.clear();
        mindsim::Reset();
    }

    MindCamera* openFirst(bool color = false, bool start = true)
    {
        const QList<cameraInfo> found = prototype.FindCameras();
        if (found.isEmpty())
            return nullptr;
        cameras.emplace_back(static_cast<MindCamera*>(prototype.CreateNewCamera(found.first())));
        MindCamera* c = cameras.back().get();
        c->setColor(color);
        if (!c->CameraOpen() || (start && !c->CameraStart()))
            return nullptr;
        return c;
    }

    MindCamera prototype;
    std::vector<std::unique_ptr<MindCamera>> cameras;
};

TEST_F(MindCameraTest, AtMostTwelveCamerasAreListed)
{
    for (int i = 0; i < 13; ++i)
        mindsim::Sim().add(Device("MV" + std::to_string(10 + i)));
    const QList<cameraInfo> found = prototype.FindCameras();
    ASSERT_EQ(found.size(), 12);
    EXPECT_EQ(found.last().index, 11);
    EXPECT_STREQ(found.last().sn, "MV21");
    EXPECT_EQ(found.last().iid, "mindcamera_IID");
    EXPECT_EQ(prototype.FindCamerasCount(false), 12);
}

TEST_F(MindCameraTest, SettingsUseIntegerSteps)
{
    mindsim::Sim().add(Device("MV10"));
    mindsim::SetRange("MV10", "Sharpness", 0, 255);
    mindsim::SetRange("MV10", "Contrast", 10, 610);
    mindsim::SetRange("MV10", "Gamma", 0, 249);   // narrower than 250: no step
    mindsim::SetRange("MV10", "AnalogGain", 16, 400);
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    const std::pair<int, int> sharp[] = {{100, 200}, {50, 100}};
    for (const auto& s : sharp) {
        c->SetSharp(s.first);
        EXPECT_EQ(mindsim::Current("MV10").sharpness, s.second) << s.first;
    }
    c->SetContrast(100);
    EXPECT_EQ(mindsim::Current("MV10").contrast, 310);
    c->SetGamma(200);
    EXPECT_EQ(mindsim::Current("MV10").gamma, 0);
    c->SetAdjustPlus(32);   // 16 + 384 x 32 / 64
    EXPECT_EQ(mindsim::Current("MV10").analogGain, 208);
    c->SetExposeTime(4);
    EXPECT_DOUBLE_EQ(mindsim::Current("MV10").exposureUs, 4000.0);
}

TEST_F(MindCameraTest, ColourModeAsksOneFrameSpeedMore)
{
    for (bool color : {true, false}) {
        mindsim::Reset();
        mindsim::Sim().add(Device("MV10", 64, 48, true));
        MindCamera* c = openFirst(color);
        ASSERT_TRUE(c);
        c->CameraSetSpeed(1);
        EXPECT_EQ(mindsim::Current("MV10").frameSpeed, color ? 2 : 1);
        cameras.clear();
    }
}

TEST_F(MindCameraTest, OneShotExposureReportsGainOnTheSettingScale)
{
    mindsim::Sim().add(Device("MV10"));
    mindsim::SetRange("MV10", "AnalogGain", 16, 400);
    mindsim::SetAutoExposure("MV10", 23456.0, 112);   // (112 - 16) / 6 = 16
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->setOnceExposeTime(true).isEmpty());
    EXPECT_EQ(mindsim::Current("MV10").aeState, 1);
    EXPECT_EQ(mindsim::Current("MV10").aeTarget, 120);
    const QJsonObject settled = c->setOnceExposeTime(false);
    EXPECT_DOUBLE_EQ(settled.value("ExposureTime").toDouble(), 23456.0);
    EXPECT_EQ(settled.value("Gain").toInt(), 16);
    EXPECT_EQ(mindsim::Current("MV10").aeState, 0);

    MindCamera unopened;
    EXPECT_TRUE(unopened.setOnceExposeTime(false).isEmpty());
}

TEST_F(MindCameraTest, RestoreWritesBackAndNarrowRangesReadZero)
{
    mindsim::Sim().add(Device("MV10", 64, 48, true));
    mindsim::SetRange("MV10", "Sharpness", 0, 200);   // step 2
    mindsim::SetRange("MV10", "Contrast", 0, 150);    // narrower than 200: no step
    mindsim::SetRange("MV10", "Gamma", 0, 500);       // step 2
    mindsim::SetRange("MV10", "AnalogGain", 16, 400);
    mindsim::Values factory;
    factory.exposureUs = 33900.0;
    factory.analogGain = 64;   // (64 - 16) / 6 = 8
    factory.sharpness = 40;
    factory.contrast = 90;
    factory.gamma = 300;
    factory.mirror[0] = factory.mirror[1] = 1;
    factory.ispOut = CAMERA_MEDIA_TYPE_MONO8;
    mindsim::SetFactory("MV10", factory);
    MindCamera* c = openFirst(true);
    ASSERT_TRUE(c);
    WizardPara para;
    para.speed = 3;
    c->RestoreDefaultSettings(&para, 2);
    EXPECT_EQ(para.exposeTime[2], 33);
    EXPECT_EQ(para.adjustPlus[2], 8);
    EXPECT_EQ(para.sharp[2], 20);
    EXPECT_EQ(para.contrast[2], 0);
    EXPECT_EQ(para.gamma[2], 150);
    const mindsim::Values now = mindsim::Current("MV10");
    EXPECT_EQ(now.mirror[0], 0);
    EXPECT_EQ(now.mirror[1], 0);
    EXPECT_EQ(now.ispOut, CAMERA_MEDIA_TYPE_RGB8);
    EXPECT_EQ(now.frameSpeed, 4) << "the speed setting, one more in colour mode";
    std::vector<unsigned char> frame(64 * 48 * 4);
    EXPECT_TRUE(WaitFrame(*c, frame)) << "acquisition runs again";
}

TEST_F(MindCameraTest, ColourFramesArriveBlueGreenRedAndGreySensorsGiveGrey)
{
    PictureFolder red({QColor(255, 0, 0)});
    const std::pair<bool, std::vector<int>> cases[] = {{true, {0, 0, 255}}, {false, {76, 76, 76}}};
    for (const auto& c : cases) {
        mindsim::Reset();
        mindsim::Sim().add(Device("MV10", 64, 48, c.first, red.path()));
        MindCamera* camera = openFirst(true);
        ASSERT_TRUE(camera);
        std::vector<unsigned char> frame(64 * 48 * 4, 0xEE);
        ASSERT_TRUE(WaitFrame(*camera, frame));
        EXPECT_EQ(FirstPixel(frame), c.second) << "colour sensor " << c.first;
        EXPECT_EQ(std::vector<int>({frame[frame.size() - 4], frame[frame.size() - 3], frame[frame.size() - 2]}),
                  c.second);
        cameras.clear();
    }
}

TEST_F(MindCameraTest, FrameOfAnotherSizeIsDropped)
{
    mindsim::Sim().add(Device("MV10"));
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    std::vector<unsigned char> frame(64 * 48);
    ASSERT_TRUE(WaitFrame(*c, frame));
    mindsim::SetFrameSize("MV10", 128, 96);
    const int grabs = mindsim::Sim().count("CameraGetImageBuffer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return mindsim::Sim().count("CameraGetImageBuffer") >= grabs + 3; }));
    c->GetImage(frame.data(), frame.size());
    const int now = mindsim::Sim().count("CameraGetImageBuffer");
    ASSERT_TRUE(testsupport::waitUntil([&] { return mindsim::Sim().count("CameraGetImageBuffer") >= now + 3; }));
    EXPECT_FALSE(c->GetImage(frame.data(), frame.size()));
}

TEST_F(MindCameraTest, ConnectionMessagesSetTheConnectionFlag)
{
    mindsim::Sim().add(Device("MV10"));
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    mindsim::Sim().find("MV10")->force(0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !c->IsCameraConnect(); }));
    mindsim::Sim().find("MV10")->force(1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return c->IsCameraConnect(); }));
}

TEST_F(MindCameraTest, LostCameraIsFoundAgainBySerial)
{
    mindsim::Sim().add(Device("MV10"));
    mindsim::Sim().add(Device("MV11"));
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    mindsim::Sim().find("MV10")->force(0);
    c->CameraLost();
    EXPECT_FALSE(c->CameraRestart());
    EXPECT_FALSE(c->IsCameraConnect());
    mindsim::Sim().find("MV10")->force(1);
    EXPECT_TRUE(c->CameraRestart());
    EXPECT_EQ(mindsim::Sim().count("CameraInit"), 2);
    std::vector<unsigned char> frame(64 * 48);
    EXPECT_TRUE(WaitFrame(*c, frame));
}

TEST_F(MindCameraTest, RestartGivesBackTheCameraItStillHolds)
{
    mindsim::Sim().add(Device("MV10"));
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->CameraRestart());
    EXPECT_EQ(mindsim::OpenHandles(), 1);
    c->CameraClose();
    EXPECT_EQ(mindsim::OpenHandles(), 0);
}

TEST_F(MindCameraTest, NoCallbackReachesAClosedCamera)
{
    mindsim::Sim().add(Device("MV10"));
    MindCamera* c = openFirst();
    ASSERT_TRUE(c);
    c->CameraClose();
    mindsim::FireLastConnection("MV10", CAMERA_CONNECTION_LOST);
    EXPECT_TRUE(c->IsCameraConnect());
}

}  // namespace
