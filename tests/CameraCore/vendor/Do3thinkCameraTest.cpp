// The Do3think DVP driver on the DVP stand-in: enumeration, settings, the grab
// thread's frames, loss, restart and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "CameraCore/vendor/Do3thinkCamera.h"
#include "app/params/WizardPara.h"
#include "platform/dvp/DvpSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

using namespace vendortest;

namespace {

class Do3thinkCameraTest : public ::testing::Test
{
protected:
    void SetUp() override { dvpsim::Reset(); }
    void TearDown() override
    {
        cameras.clear();
        dvpsim::Reset();
    }

    Do3thinkCamera* make(const cameraInfo& record)
    {
        cameras.emplace_back(static_cast<Do3thinkCamera*>(prototype.CreateNewCamera(record)));
        return cameras.back().get();
    }
    // The first camera found, opened and started.
    Do3thinkCamera* openFirst(bool color = false)
    {
        const QList<cameraInfo> found = prototype.FindCameras();
        if (found.isEmpty())
            return nullptr;
        Do3thinkCamera* c = make(found.first());
        c->setColor(color);
        return c->CameraOpen() && c->CameraStart() ? c : nullptr;
    }

    Do3thinkCamera prototype;
    std::vector<std::unique_ptr<Do3thinkCamera>> cameras;
};

TEST_F(Do3thinkCameraTest, AtMostSixteenCamerasAreEnumerated)
{
    for (int i = 0; i < 20; ++i)
        dvpsim::Sim().add(Device("D3T" + std::to_string(100 + i)));
    const QList<cameraInfo> found = prototype.FindCameras();
    ASSERT_EQ(found.size(), 16);
    EXPECT_EQ(found.last().index, 15);
    EXPECT_STREQ(found.last().sn, "D3T115");
    EXPECT_EQ(found.first().iid, "do3thinkcamera_IID");
    EXPECT_EQ(dvpsim::Sim().count("dvpEnum"), 16);
    EXPECT_EQ(prototype.FindCamerasCount(false), 20);
}

TEST_F(Do3thinkCameraTest, FailingEnumerationIsSkippedAndIndexesStayConsecutive)
{
    for (const char* sn : {"D3T-A", "D3T-B", "D3T-C"})
        dvpsim::Sim().add(Device(sn));
    dvpsim::Sim().failNext("dvpEnum 1", DVP_STATUS_IO_ERROR);
    LogCapture log;
    const QList<cameraInfo> found = prototype.FindCameras();
    ASSERT_EQ(found.size(), 2);
    EXPECT_STREQ(found[0].sn, "D3T-A");
    EXPECT_EQ(found[0].index, 0);
    EXPECT_STREQ(found[1].sn, "D3T-C");
    EXPECT_EQ(found[1].index, 1);
    EXPECT_EQ(log.count("Enumerate fail!"), 1);

    // the second camera's record is the one at its index
    Do3thinkCamera* c = make(found[1]);
    ASSERT_TRUE(c->CameraOpen());
    EXPECT_EQ(dvpsim::Sim().count("dvpOpenByName DVP-D3T-C 1"), 1);
}

TEST_F(Do3thinkCameraTest, RefreshFailureFindsNothing)
{
    dvpsim::Sim().add(Device("D3T-A"));
    dvpsim::Sim().failNext("dvpRefresh", DVP_STATUS_IO_ERROR);
    LogCapture log;
    EXPECT_TRUE(prototype.FindCameras().isEmpty());
    EXPECT_EQ(log.count("find camera fail"), 1);
}

TEST_F(Do3thinkCameraTest, TriggerSourceIsOneBothWays)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    c->CameraChangeTrig(true);
    EXPECT_TRUE(dvpsim::TriggerState("D3T-A"));
    EXPECT_EQ(dvpsim::TriggerSource("D3T-A"), 1);
    c->CameraChangeTrig(false);
    EXPECT_FALSE(dvpsim::TriggerState("D3T-A"));
    EXPECT_EQ(dvpsim::TriggerSource("D3T-A"), 1);
}

TEST_F(Do3thinkCameraTest, SettingsMapOntoTheCameraRanges)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    dvpsim::SetGainRange("D3T-A", 1.0f, 17.0f);
    dvpsim::SetIntRange("D3T-A", "Sharpness", 0, 200);
    dvpsim::SetIntRange("D3T-A", "Contrast", -50, 50);
    dvpsim::SetIntRange("D3T-A", "Gamma", 1, 1001);
    dvpsim::Sim().clearCalls();
    c->SetExposeTime(7);
    c->SetAdjustPlus(16);   // 1 + 16 x 16 / 64
    c->SetSharp(50);        // 100
    c->SetContrast(100);    // -50 + 100 x 0.5
    c->SetGamma(125);       // 1 + 125 x 4
    c->SetWDR(true);
    for (const char* call : {"dvpSetExposure 7000", "dvpSetAnalogGain 5", "dvpSetSharpness 100", "dvpSetContrast 0",
                             "dvpSetGamma 501", "dvpSetConfigString HdrEnable true"})
        EXPECT_EQ(dvpsim::Sim().count(call), 1) << call;
}

TEST_F(Do3thinkCameraTest, RestoreLeavesTheParametersAndKeepsStreaming)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    WizardPara para;
    para.speed = 3;
    para.exposeTime[0] = 42;
    const WizardPara before = para;
    c->RestoreDefaultSettings(&para, 0);
    EXPECT_TRUE(para == before);
    std::vector<unsigned char> frame(64 * 48);
    EXPECT_TRUE(WaitFrame(*c, frame));
}

TEST_F(Do3thinkCameraTest, ColourFramesArriveBlueGreenRed)
{
    PictureFolder red({QColor(255, 0, 0)});
    dvpsim::Sim().add(Device("D3T-A", 64, 48, true, red.path()));
    Do3thinkCamera* c = openFirst(true);
    ASSERT_TRUE(c);
    EXPECT_EQ(dvpsim::TargetFormat("D3T-A"), DVP_FORMAT_RGB24);
    std::vector<unsigned char> frame(64 * 48 * 4, 0xEE);
    ASSERT_TRUE(WaitFrame(*c, frame));
    EXPECT_EQ(FirstPixel(frame), std::vector<int>({0, 0, 255}));
    EXPECT_EQ(frame[frame.size() - 2], 255);
}

TEST_F(Do3thinkCameraTest, FrameOfAnotherFormatOrSizeIsNotANewFrame)
{
    dvpsim::Sim().add(Device("D3T-A", 64, 48, true));
    Do3thinkCamera* c = openFirst(true);
    ASSERT_TRUE(c);
    std::vector<unsigned char> frame(64 * 48 * 4);
    ASSERT_TRUE(WaitFrame(*c, frame));

    const dvpsim::FrameOverride wrong[] = {{DVP_FORMAT_MONO8, 0, 0}, {0, 32, 24}};
    for (const dvpsim::FrameOverride& o : wrong) {
        dvpsim::SetFrameOverride("D3T-A", o);
        const int grabs = dvpsim::Sim().count("dvpGetFrame");
        ASSERT_TRUE(testsupport::waitUntil([&] { return dvpsim::Sim().count("dvpGetFrame") >= grabs + 3; }));
        c->GetImage(frame.data(), frame.size());   // a frame grabbed before the change
        const int now = dvpsim::Sim().count("dvpGetFrame");
        ASSERT_TRUE(testsupport::waitUntil([&] { return dvpsim::Sim().count("dvpGetFrame") >= now + 3; }));
        EXPECT_FALSE(c->GetImage(frame.data(), frame.size())) << o.format << " " << o.width;
    }
}

TEST_F(Do3thinkCameraTest, CloseReturnsAfterTheGrabThreadEnded)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    ASSERT_TRUE(testsupport::waitUntil([] { return dvpsim::Sim().count("dvpGetFrame") >= 2; }));
    c->CameraClose();
    EXPECT_EQ(dvpsim::OpenHandles(), 0);
    const std::vector<std::string> calls = dvpsim::Sim().calls();
    const auto close = std::find(calls.begin(), calls.end(), "dvpClose");
    ASSERT_NE(close, calls.end());
    EXPECT_EQ(std::find(close, calls.end(), "dvpGetFrame"), calls.end()) << "no grab after the handle went";
    EXPECT_FALSE(c->CameraStart()) << "only an open makes a new grab thread";
}

TEST_F(Do3thinkCameraTest, LostCameraIsReopenedByName)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    dvpsim::Sim().find("D3T-A")->force(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !c->IsCameraConnect(); }));
    c->CameraLost();
    EXPECT_FALSE(c->CameraRestart());
    dvpsim::Sim().find("D3T-A")->force(1);
    EXPECT_TRUE(c->CameraRestart());
    EXPECT_TRUE(c->IsCameraConnect());
    std::vector<unsigned char> frame(64 * 48);
    EXPECT_TRUE(WaitFrame(*c, frame));
}

TEST_F(Do3thinkCameraTest, RestartGivesBackTheHandleItStillHolds)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->CameraRestart());
    EXPECT_EQ(dvpsim::OpenHandles(), 1);
}

TEST_F(Do3thinkCameraTest, NoEventReachesAClosedCamera)
{
    dvpsim::Sim().add(Device("D3T-A"));
    Do3thinkCamera* c = openFirst();
    ASSERT_TRUE(c);
    c->CameraClose();
    dvpsim::FireLastEvent("D3T-A", DVP_EVENT_DISCONNECTED);
    EXPECT_TRUE(c->IsCameraConnect());
}

}  // namespace
