// The Hikvision MVS driver on the MVS stand-in: which devices it takes, how it
// binds and opens them, its settings, colour frames, loss and restart.
#include <gtest/gtest.h>

#include <memory>

#include "CameraCore/vendor/HikCamera.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "platform/mvs/MvsSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

using namespace vendortest;

namespace {

camsim::DeviceSetup MvsSetup(const std::string& serial, const QString& maker = "Hikvision", bool usb = false,
                           int w = 64, int h = 48, bool color = false, const QString& pictures = QString())
{
    camsim::DeviceSetup s = Device(serial, w, h, color, pictures);
    s.extra.insert("manufacturer", maker);
    if (usb)
        s.extra.insert("transport", "usb");
    return s;
}

class HikCameraTest : public ::testing::Test
{
protected:
    void SetUp() override { mvssim::Reset(); }
    void TearDown() override
    {
        cameras.clear();
        mvssim::Reset();
    }

    // The cameras the driver finds now.
    QList<cameraInfo> find() { return prototype.FindCameras(); }
    // A camera of the record found with serial sn (or of the given record).
    HikCamera* make(const cameraInfo& record)
    {
        cameras.emplace_back(static_cast<HikCamera*>(prototype.CreateNewCamera(record)));
        return cameras.back().get();
    }
    HikCamera* makeBySerial(const QByteArray& sn)
    {
        for (const cameraInfo& r : find())
            if (r.snText() == sn)
                return make(r);
        return nullptr;
    }
    HikCamera* openStarted(const QByteArray& sn, bool color = false)
    {
        HikCamera* c = makeBySerial(sn);
        if (!c)
            return nullptr;
        c->setColor(color);
        if (!c->CameraOpen() || !c->CameraStart())
            return nullptr;
        return c;
    }

    HikCamera prototype;
    std::vector<std::unique_ptr<HikCamera>> cameras;
};

TEST_F(HikCameraTest, TakesDevicesWhoseMakerSaysHikOrGev)
{
    struct Case
    {
        const char* serial;
        const char* maker;
        bool usb;
        bool taken;
    };
    const Case cases[] = {
        {"SN-HIK-0001", "Hikvision", false, true},
        {"SN-GEV-0002", "Generic GEV Camera", false, true},
        {"SN-LOW-0003", "hikrobot", false, false},
        {"SN-OTH-0004", "Basler", false, false},
        // a USB device is judged by its USB record
        {"SN-USB-000000000005", "Hikvision", true, true},
    };
    for (const Case& c : cases)
        mvssim::Sim().add(MvsSetup(c.serial, c.maker, c.usb));

    QList<QByteArray> found;
    for (const cameraInfo& r : find()) {
        EXPECT_EQ(r.iid, "hikcamera_IID");
        EXPECT_EQ(r.index, found.size());
        found << r.snText();
    }
    QList<QByteArray> expected;
    for (const Case& c : cases)
        if (c.taken)
            expected << c.serial;
    EXPECT_EQ(found, expected);
    EXPECT_EQ(m_stDevList.nDeviceNum, unsigned(expected.size()));
    EXPECT_EQ(prototype.FindCamerasCount(true), 12);
}

TEST_F(HikCameraTest, ShortSerialOpensTheFirstDeviceThatOpensExclusively)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    mvssim::Sim().add(MvsSetup("DA0000002"));
    ASSERT_EQ(find().size(), 2);
    HikCamera* other = makeBySerial("DA0000001");   // a long serial binds its own device
    ASSERT_TRUE(other->CameraOpen());

    cameraInfo shortRecord;
    shortRecord.index = 0;
    shortRecord.iid = "hikcamera_IID";
    shortRecord.setSn("ABCDEFGH");
    HikCamera* camera = make(shortRecord);
    LogCapture log;
    ASSERT_TRUE(camera->CameraOpen());
    EXPECT_EQ(camera->GetSN(), "DA0000002");
    // the refused code as Qt writes a negative number in hexadecimal
    EXPECT_EQ(log.count("camera open error : ffffffff80000203"), 1) << log.lines().join("\n").toStdString();
    EXPECT_EQ(mvssim::LiveHandles(), 2) << "the refused handle was given back";
}

TEST_F(HikCameraTest, RefusedOpenGivesTheHandleBack)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = makeBySerial("DA0000001");
    mvssim::Sim().failNext("MV_CC_OpenDevice", MV_E_NETER);
    EXPECT_FALSE(camera->CameraOpen());
    EXPECT_EQ(mvssim::LiveHandles(), 0);
    mvssim::Sim().failNext("MV_CC_CreateHandle", MV_E_PARAMETER);
    EXPECT_FALSE(camera->CameraOpen());
    EXPECT_TRUE(camera->CameraOpen());
}

TEST_F(HikCameraTest, SpeedIsAFactorOfTheMaximumFrameRate)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    mvssim::SetFloat("DA0000001", "AcquisitionFrameRate", 10.0f, 0.1f, 40.0f);
    const std::pair<int, float> cases[] = {{12, 0.125f}, {-1, 1.0f}, {2, 0.5f}, {5, 0.125f}};
    for (const auto& c : cases) {
        camera->CameraSetSpeed(c.first);
        EXPECT_FLOAT_EQ(mvssim::Float("DA0000001", "AcquisitionFrameRate").fCurValue, c.second * 40.0f) << c.first;
    }
}

TEST_F(HikCameraTest, FreeRunLeavesTheTriggerSource)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    const unsigned before = mvssim::Enum("DA0000001", "TriggerSource");
    camera->CameraChangeTrig(false);
    EXPECT_EQ(mvssim::Enum("DA0000001", "TriggerMode"), 0u);
    EXPECT_EQ(mvssim::Enum("DA0000001", "TriggerSource"), before);
    camera->CameraChangeTrig(true);
    EXPECT_EQ(mvssim::Enum("DA0000001", "TriggerMode"), 1u);
    EXPECT_EQ(mvssim::Enum("DA0000001", "TriggerSource"), 0u);
}

TEST_F(HikCameraTest, SettingsMapOntoTheCameraRanges)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    mvssim::SetFloat("DA0000001", "Gain", 0.0f, 2.0f, 18.0f);
    mvssim::SetInt("DA0000001", "Sharpness", 0, 10, 210);
    mvssim::SetFloat("DA0000001", "Gamma", 0.5f, 0.0f, 4.0f);
    camera->SetExposeTime(12);
    camera->SetAdjustPlus(32);
    camera->SetSharp(50);
    camera->SetGamma(125);
    EXPECT_FLOAT_EQ(mvssim::Float("DA0000001", "ExposureTime").fCurValue, 12000.0f);
    EXPECT_FLOAT_EQ(mvssim::Float("DA0000001", "Gain").fCurValue, 10.0f);   // 2 + 32 x 16 / 64
    EXPECT_EQ(mvssim::Int("DA0000001", "Sharpness").nCurValue, 110u);       // 10 + 50 x 2
    EXPECT_FLOAT_EQ(mvssim::Float("DA0000001", "Gamma").fCurValue, 2.0f);
    EXPECT_EQ(mvssim::Sim().count("MV_CC_SetEnumValue GainAuto 0"), 1);
}

TEST_F(HikCameraTest, RestoreWritesTheDefaultsBackButKeepsContrast)
{
    mvssim::Sim().add(MvsSetup("DA0000001", "Hikvision", false, 64, 48, true));
    HikCamera* camera = openStarted("DA0000001", true);
    ASSERT_TRUE(camera);
    mvssim::SetFloat("DA0000001", "ExposureTime", 25500.0f, 15.0f, 1000000.0f);
    mvssim::SetFloat("DA0000001", "Gain", 5.0f, 1.0f, 9.0f);      // (5 - 1) / (8 / 64) = 32
    mvssim::SetInt("DA0000001", "Sharpness", 70, 20, 120);          // 50
    mvssim::SetFloat("DA0000001", "Gamma", 1.0f, 0.0f, 2.0f);       // 125
    WizardPara para;
    para.contrast[3] = 77;
    camera->RestoreDefaultSettings(&para, 3);
    EXPECT_EQ(para.exposeTime[3], 25);
    EXPECT_EQ(para.adjustPlus[3], 32);
    EXPECT_EQ(para.sharp[3], 50);
    EXPECT_EQ(para.gamma[3], 125);
    EXPECT_EQ(para.contrast[3], 77);
    EXPECT_EQ(mvssim::Enum("DA0000001", "PixelFormat"), MV_PIXEL_BAYER_RG8) << "colour mode selects the colour format";

    // a range without width has no step: the setting reads 0
    mvssim::SetFloat("DA0000001", "Gain", 4.0f, 4.0f, 4.0f);
    mvssim::SetInt("DA0000001", "Sharpness", 9, 9, 9);
    camera->RestoreDefaultSettings(&para, 3);
    EXPECT_EQ(para.adjustPlus[3], 0);
    EXPECT_EQ(para.sharp[3], 0);
}

TEST_F(HikCameraTest, GreyRestoreSelectsMonoPixels)
{
    mvssim::Sim().add(MvsSetup("DA0000001", "Hikvision", false, 64, 48, true));
    HikCamera* camera = openStarted("DA0000001", false);
    ASSERT_TRUE(camera);
    WizardPara para;
    camera->RestoreDefaultSettings(&para, 0);
    EXPECT_EQ(mvssim::Enum("DA0000001", "PixelFormat"), MV_PIXEL_MONO8);
}

TEST_F(HikCameraTest, GeometryComesFromTheLoadedUserSet)
{
    mvssim::Sim().add(MvsSetup("DA0000001", "Hikvision", false, 64, 48));
    mvssim::SetUserSetInt("DA0000001", "Width", 32);
    mvssim::SetUserSetInt("DA0000001", "Height", 16);
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    int w = 0, h = 0;
    camera->GetImageResolution(w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    std::vector<unsigned char> frame(32 * 16, 0xEE);
    EXPECT_TRUE(WaitFrame(*camera, frame)) << "frames of the user set's size arrive";
}

TEST_F(HikCameraTest, ShortFrameCopiesOnlyItsBytes)
{
    PictureFolder pictures({QColor(10, 10, 10), QColor(200, 200, 200)});
    mvssim::Sim().add(MvsSetup("DA0000001", "Hikvision", false, 64, 48, false, pictures.path()));
    mvssim::SetAutoDelivery(false);
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    std::vector<unsigned char> frame(64 * 48, 0);
    ASSERT_TRUE(mvssim::DeliverFrame("DA0000001"));
    ASSERT_TRUE(camera->GetImage(frame.data(), frame.size()));
    EXPECT_EQ(frame.front(), 10);
    EXPECT_EQ(frame.back(), 10);

    mvssim::SetFrameOverride("DA0000001", mvssim::FrameOverride{0, 0, 0, 64 * 8});
    ASSERT_TRUE(mvssim::DeliverFrame("DA0000001"));
    ASSERT_TRUE(camera->GetImage(frame.data(), frame.size()));
    EXPECT_EQ(frame[64 * 40 - 1], 200);
    EXPECT_EQ(frame[64 * 40], 10) << "the rest keeps the previous frame";
}

TEST_F(HikCameraTest, ColourFramesArriveBlueGreenRed)
{
    PictureFolder red({QColor(255, 0, 0)});
    struct Case
    {
        const char* serial;
        bool colourSensor;
        unsigned pixelType;
        std::vector<int> pixel;
    };
    const Case cases[] = {
        {"DA0000001", true, MV_PIXEL_BAYER_RG8, {0, 0, 255}},
        {"DA0000002", true, MV_PIXEL_RGB8_PACKED, {0, 0, 255}},
        {"DA0000003", false, MV_PIXEL_MONO8, {76, 76, 76}},   // a grey sensor: grey B = G = R
    };
    for (const Case& c : cases) {
        mvssim::Sim().add(MvsSetup(c.serial, "Hikvision", false, 64, 48, c.colourSensor, red.path()));
        HikCamera* camera = makeBySerial(c.serial);
        camera->setColor(true);
        ASSERT_TRUE(camera->CameraOpen());
        mvssim::SetFrameOverride(c.serial, mvssim::FrameOverride{0, 0, c.pixelType, 0});
        ASSERT_TRUE(camera->CameraStart());
        std::vector<unsigned char> frame(64 * 48 * 4, 0xEE);
        ASSERT_TRUE(WaitFrame(*camera, frame)) << c.serial;
        const std::vector<unsigned char> last(frame.end() - 4, frame.end() - 1);
        EXPECT_EQ(FirstPixel(frame), c.pixel) << c.serial;
        EXPECT_EQ(std::vector<int>(last.begin(), last.end()), c.pixel) << c.serial;
    }
}

TEST_F(HikCameraTest, ColourFrameOfAnotherSizeIsDropped)
{
    mvssim::Sim().add(MvsSetup("DA0000001", "Hikvision", false, 64, 48, true));
    mvssim::SetAutoDelivery(false);
    HikCamera* camera = openStarted("DA0000001", true);
    ASSERT_TRUE(camera);
    mvssim::SetFrameOverride("DA0000001", mvssim::FrameOverride{128, 96, 0, 0});
    ASSERT_TRUE(mvssim::DeliverFrame("DA0000001"));
    std::vector<unsigned char> frame(64 * 48 * 4);
    EXPECT_FALSE(camera->GetImage(frame.data(), frame.size()));
    int frames = 0;
    EXPECT_FALSE(camera->CheckFPS(frames));
}

TEST_F(HikCameraTest, LostCameraIsFoundAgainBySerial)
{
    mvssim::Sim().add(MvsSetup("DA0000009"));
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    std::vector<unsigned char> frame(64 * 48);
    ASSERT_TRUE(WaitFrame(*camera, frame));

    LogCapture log;
    mvssim::Sim().find("DA0000001")->force(0);
    // the SDK's thread drops the flag, then writes the line
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !camera->IsCameraConnect() && log.count("camera DA0000001 disconnect") > 0; }));
    EXPECT_EQ(log.count("camera DA0000001 disconnect"), 1);

    camera->CameraLost();
    EXPECT_FALSE(camera->CameraRestart()) << "still away";
    EXPECT_FALSE(camera->IsCameraConnect());

    // back, now second in the list: the restart finds it by its serial
    mvssim::Sim().find("DA0000009")->force(0);
    mvssim::Sim().find("DA0000001")->force(1);
    mvssim::Sim().find("DA0000009")->force(1);
    EXPECT_TRUE(camera->CameraRestart());
    EXPECT_TRUE(camera->IsCameraConnect());
    EXPECT_EQ(camera->GetSN(), "DA0000001");
    EXPECT_TRUE(WaitFrame(*camera, frame));
}

TEST_F(HikCameraTest, RestartGivesBackTheHandleItStillHolds)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    // restarts without a loss in between (the main window's restart pass)
    EXPECT_TRUE(camera->CameraRestart());
    EXPECT_TRUE(camera->CameraRestart());
    EXPECT_EQ(mvssim::LiveHandles(), 1);
    camera->CameraClose();
    EXPECT_EQ(mvssim::LiveHandles(), 0);
    camera->CameraClose();   // twice is harmless
}

TEST_F(HikCameraTest, NoCallbackReachesAClosedCamera)
{
    mvssim::Sim().add(MvsSetup("DA0000001"));
    HikCamera* camera = openStarted("DA0000001");
    ASSERT_TRUE(camera);
    camera->CameraStop();
    camera->CameraClose();
    std::vector<unsigned char> frame(64 * 48);
    camera->GetImage(frame.data(), frame.size());
    int frames = 0;
    camera->CheckFPS(frames);

    mvssim::FireLastCallbacks("DA0000001", true, MV_EXCEPTION_DEV_DISCONNECT);
    EXPECT_FALSE(camera->GetImage(frame.data(), frame.size()));
    EXPECT_FALSE(camera->CheckFPS(frames));
    EXPECT_TRUE(camera->IsCameraConnect());
}

}  // namespace
