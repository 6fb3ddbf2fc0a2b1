// The thermal camera driver on the network SDK and player stand-ins: finding
// cameras from the local addresses, the login password setting, the picture
// path, the thermometry rules and temperatures, loss and the SDK's use count.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <cstring>
#include <memory>

#include "CameraCore/thermal/HikIRCamera.h"
#include "CameraCore/thermal/HikIRFinder.h"
#include "CameraCore/thermal/ThermalLogin.h"
#include "platform/hiknet/HikNetSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

using namespace vendortest;

namespace {

const char* const kPassword = "Tc8q-7Lw";

// 352 x 288 is a size the camera reports by its resolution code (1).
constexpr int kW = 352;
constexpr int kH = 288;

camsim::DeviceSetup Thermal(const std::string& serial, const QString& address, int w = kW, int h = kH,
                           bool color = false, const QString& pictures = QString())
{
    camsim::DeviceSetup s = Device(serial, w, h, color, pictures);
    s.extra.insert("address", address);
    s.extra.insert("password", kPassword);
    return s;
}

class HikIRCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        while (HikNetSdkUsers() > 0)
            ReleaseHikNetSdk();
        hiknetsim::Reset();
        folder.writeFile("thermal.ini", QByteArray("[General]\npassword=") + kPassword + "\n");
        hiknetsim::SetLocalAddresses({"10.20.30.40"});
    }
    void TearDown() override
    {
        cameras.clear();
        hiknetsim::Reset();
        while (HikNetSdkUsers() > 0)
            ReleaseHikNetSdk();
    }

    QList<cameraInfo> find() { return prototype.FindCameras(); }
    HikIRCamera* make(const cameraInfo& record, bool color = false)
    {
        cameras.emplace_back(static_cast<HikIRCamera*>(prototype.CreateNewCamera(record)));
        cameras.back()->setColor(color);
        return cameras.back().get();
    }
    HikIRCamera* openFirst(bool color = false, bool start = true)
    {
        const QList<cameraInfo> found = find();
        if (found.isEmpty())
            return nullptr;
        HikIRCamera* c = make(found.first(), color);
        if (!c->CameraOpen() || (start && !c->CameraStart()))
            return nullptr;
        return c;
    }
    static int temperature(HikIRCamera* c, int step, int region)
    {
        QJsonObject request;
        request.insert("detect", step);
        request.insert("funcNO", region);
        QVariant answer(0);
        c->GetParams(QVariant(request), answer, GET_PARAMS_TEMPERATURE);
        return answer.toInt();
    }
    static ThermalRegion region(int step, int r, int func = kThermalRegionFunc, int shape = kThermalRectShape)
    {
        ThermalRegion t;
        t.step = step;
        t.region = r;
        t.funcType = func;
        t.shapeType = shape;
        t.x1 = 10;
        t.y1 = 8;
        t.x2 = 31;
        t.y2 = 23;
        t.minWH = 95;                // emissivity 0.95
        t.area = (246 << 8) | 60;    // reflection -10 degrees
        return t;
    }

    TempProgramFolder folder{false};
    HikIRCamera prototype;
    std::vector<std::unique_ptr<HikIRCamera>> cameras;
};

TEST_F(HikIRCameraTest, CameraIsLookedForInTheSubnetOfTheLocalAddress)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].index, 0);
    EXPECT_EQ(found[0].iid, "hikircamera_IID");
    EXPECT_STREQ(found[0].sn, "TH-0001");
    EXPECT_STREQ(found[0].ip, "192.168.30.64");
    EXPECT_EQ(hiknetsim::Sim().count("NET_DVR_Login_V40 192.168.30.64 8000 admin"), 1);
    EXPECT_EQ(hiknetsim::Sessions(), 0) << "the probe logs out";
    EXPECT_TRUE(hiknetsim::Initialised()) << "a camera found keeps the SDK up";
    EXPECT_EQ(prototype.FindCamerasCount(true), 3);
}

TEST_F(HikIRCameraTest, OnlyTheAddressesThatLeadToACameraGiveRecords)
{
    // the first address has no third part; the second leads nowhere; the third finds the camera
    hiknetsim::SetLocalAddresses({"10.20", "172.16.5.9", "10.1.77.3"});
    hiknetsim::Sim().add(Thermal("TH-0002", "192.168.77.64"));
    LogCapture log;
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].index, 0);
    EXPECT_STREQ(found[0].ip, "192.168.77.64");
    EXPECT_EQ(hiknetsim::Sim().count("NET_DVR_Login_V40"), 2);
    EXPECT_EQ(log.count("Login DVR failed ... LastError[7]"), 1);
}

TEST_F(HikIRCameraTest, NoCameraLeavesTheSdkCleanedUp)
{
    EXPECT_TRUE(find().isEmpty());
    EXPECT_FALSE(hiknetsim::Initialised());
    EXPECT_EQ(HikNetSdkUsers(), 0);
}

TEST_F(HikIRCameraTest, WithoutAPasswordSettingNothingIsFoundOrOpened)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 1);
    QFile::remove(folder.file("thermal.ini"));
    hiknetsim::Sim().clearCalls();

    LogCapture log;
    EXPECT_TRUE(find().isEmpty());
    EXPECT_EQ(log.count("no login password set"), 1);
    HikIRCamera* c = make(found[0]);
    EXPECT_FALSE(c->CameraOpen());
    EXPECT_EQ(log.count("no login password set"), 2);
    EXPECT_EQ(hiknetsim::Sim().count("NET_DVR_Login_V40"), 0);
}

TEST_F(HikIRCameraTest, PasswordIsNeverLogged)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    LogCapture log;
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 1);
    HikIRCamera* c = make(found[0]);
    ASSERT_TRUE(c->CameraOpen());
    c->CameraClose();
    folder.writeFile("thermal.ini", "[General]\npassword=wrong-one\n");
    EXPECT_FALSE(make(found[0])->CameraOpen());
    EXPECT_EQ(log.count("Login DVR failed ... LastError[1]"), 2);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains("wrong-one")) << line.toStdString();
    }
    for (const std::string& call : hiknetsim::Sim().calls())
        EXPECT_EQ(call.find(kPassword), std::string::npos) << call;
}

TEST_F(HikIRCameraTest, ResolutionCodeChoosesTheFrameSize)
{
    struct Case
    {
        unsigned char code;
        unsigned wide;
        int w, h;
    };
    const Case cases[] = {{255, 19, 1280, 720}, {76, 0, 640, 512}, {20, 0, 1920, 1080}};
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 1);
    for (const Case& k : cases) {
        hiknetsim::SetResolutionAnswer("TH-0001", k.code, k.wide);
        HikIRCamera* c = make(found[0]);   // a first open: 1920 x 1080 until the camera says otherwise
        ASSERT_TRUE(c->CameraOpen());
        int w = 0, h = 0;
        c->GetImageResolution(w, h);
        EXPECT_EQ(w, k.w) << int(k.code);
        EXPECT_EQ(h, k.h) << int(k.code);
        c->CameraClose();
    }
}

TEST_F(HikIRCameraTest, OpenSetsUpThermometry)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    HikIRCamera* c = openFirst();
    ASSERT_TRUE(c);
    const NET_DVR_THERMOMETRY_BASICPARAM basic = hiknetsim::BasicParam("TH-0001");
    EXPECT_EQ(basic.byEnabled, 1);
    EXPECT_FLOAT_EQ(basic.fEmissivity, 0.2f);
    EXPECT_EQ(basic.iDistance, 28);
    EXPECT_FLOAT_EQ(basic.fReflectiveTemperature, 26.0f);
    EXPECT_EQ(basic.byHighlight, 255);
    EXPECT_EQ(hiknetsim::ThermalMode("TH-0001").wMode, 2);

    c->SetContrast(70);
    c->SetSharp(300);   // the low 8 bits
    EXPECT_EQ(hiknetsim::ImageParam("TH-0001").byContrast, 70);
    EXPECT_EQ(hiknetsim::ImageParam("TH-0001").bySharpness, 300 & 0xFF);
    EXPECT_EQ(hiknetsim::ImageParam("TH-0001").byValid, 1);
}

TEST_F(HikIRCameraTest, RulesOfTheRegionsAndTheirTemperatures)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    HikIRCamera* c = openFirst();
    ASSERT_TRUE(c);
    hiknetsim::SetRuleTemperature("TH-0001", 14, 40.0f, 30.0f, 36.789f);
    hiknetsim::SetRuleTemperature("TH-0001", 13, 50.0f, 40.0f, 45.5f);
    hiknetsim::SetRuleTemperature("TH-0001", 1, 20.0f, 10.0f, 15.25f);
    c->SetROI({region(0, 0), region(1, 3), region(0, 12), region(1, 2), region(2, 1),
               region(0, 5, kThermalRegionFunc, 4), region(0, 6, 0)});
    const NET_DVR_THERMOMETRY_PRESETINFO preset = hiknetsim::PresetRecord("TH-0001");

    // step 0 region 0: a point rule at the centre
    const NET_DVR_THERMOMETRY_RULE& point = preset.struRule[0];
    EXPECT_EQ(point.byEnabled, 1);
    EXPECT_EQ(point.byRuleID, 1);
    EXPECT_FLOAT_EQ(point.fEmissivity, 0.95f);
    EXPECT_FLOAT_EQ(point.fReflectiveTemperature, -10.0f);
    EXPECT_STREQ(point.szRuleName, "0");
    EXPECT_EQ(point.byRuleCalibType, 0);
    EXPECT_FLOAT_EQ(point.fPointX, 20.0f / kW);   // (10 + 31) / 2 = 20
    EXPECT_FLOAT_EQ(point.fPointY, 15.0f / kH);

    // step 1 region 3: rule 14, an area of four points
    const NET_DVR_THERMOMETRY_RULE& area = preset.struRule[13];
    EXPECT_EQ(area.byRuleID, 14);
    EXPECT_EQ(area.byRuleCalibType, 1);
    EXPECT_EQ(area.dwPointNum, 4u);
    EXPECT_FLOAT_EQ(area.fPoints[2], 31.0f / kW);
    EXPECT_FLOAT_EQ(area.fPoints[5], 23.0f / kH);
    EXPECT_FLOAT_EQ(area.fPoints[8], 0.0f);
    EXPECT_EQ(temperature(c, 1, 3), 3678);
    EXPECT_EQ(hiknetsim::Sim().count("NET_DVR_GetDVRConfig 23001 14"), 1);

    // step 0 region 12 and step 1 region 2 share slot 12: the camera has the step-1 rule
    EXPECT_EQ(preset.struRule[12].byRuleCalibType, 1);
    EXPECT_STREQ(preset.struRule[12].szRuleName, "2");
    EXPECT_EQ(temperature(c, 1, 2), 4550);
    EXPECT_EQ(temperature(c, 0, 12), 0) << "its slot measures another region";

    // no rule: step 2, a circle, another function
    EXPECT_EQ(temperature(c, 2, 1), 0);
    EXPECT_EQ(preset.struRule[5].byEnabled, 0);
    EXPECT_EQ(preset.struRule[6].byEnabled, 0);
    EXPECT_EQ(temperature(c, 0, 5), 0);
    EXPECT_EQ(temperature(c, 0, 0), 1525);

    // a read that fails gives 0
    hiknetsim::Sim().failNext("NET_DVR_GetDVRConfig", 7);
    EXPECT_EQ(temperature(c, 0, 0), 0);
}

TEST_F(HikIRCameraTest, ColourAndGreyPicturesOfTheStream)
{
    PictureFolder red({QColor(255, 0, 0)}, kW, kH);
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64", kW, kH, true, red.path()));
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 1);
    for (bool color : {true, false}) {
        HikIRCamera* c = make(found[0], color);
        ASSERT_TRUE(c->CameraOpen());
        ASSERT_TRUE(c->CameraStart());
        std::vector<unsigned char> frame(size_t(kW) * kH * (color ? 4 : 1), 0xEE);
        ASSERT_TRUE(WaitFrame(*c, frame));
        if (color) {   // blue, green, red; YUV carries red up to about 240
            EXPECT_LE(frame[0], 8);
            EXPECT_LE(frame[1], 8);
            EXPECT_GE(frame[2], 230);
        } else {
            EXPECT_NEAR(frame[0], 76, 4);
        }
        c->CameraClose();
    }
}

TEST_F(HikIRCameraTest, SilentCameraIsLostAndComesBack)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    hiknetsim::SetAutoDelivery(false);
    HikIRCamera* c = openFirst();
    ASSERT_TRUE(c);

    std::vector<unsigned char> frame(size_t(kW) * kH);
    ASSERT_TRUE(hiknetsim::SendPicture("TH-0001"));
    ASSERT_TRUE(WaitFrame(*c, frame));
    int frames = 0;
    EXPECT_TRUE(c->CheckFPS(frames));
    EXPECT_EQ(frames, 1);
    // no new picture: the conversion makes no new frame
    EXPECT_FALSE(c->GrabOnce());
    EXPECT_FALSE(c->GetImage(frame.data(), frame.size()));
    EXPECT_FALSE(c->CheckFPS(frames));
    EXPECT_TRUE(c->IsCameraConnect());
    EXPECT_TRUE(c->IsCameraConnect());
    EXPECT_FALSE(c->IsCameraConnect()) << "the third silent check loses it";
    c->CameraLost();
    EXPECT_FALSE(c->CameraRestart());

    // the SDK's reconnection brings pictures again
    ASSERT_TRUE(hiknetsim::SendPicture("TH-0001"));
    ASSERT_TRUE(WaitFrame(*c, frame));
    EXPECT_TRUE(c->CameraRestart());
    EXPECT_TRUE(c->IsCameraConnect());
}

TEST_F(HikIRCameraTest, ClosingOneCameraLeavesTheOtherStreaming)
{
    hiknetsim::SetLocalAddresses({"10.20.30.40", "10.20.31.40"});
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    hiknetsim::Sim().add(Thermal("TH-0002", "192.168.31.64"));
    const QList<cameraInfo> found = find();
    ASSERT_EQ(found.size(), 2);
    HikIRCamera* first = make(found[0]);
    HikIRCamera* second = make(found[1]);
    ASSERT_TRUE(first->CameraOpen() && first->CameraStart());
    ASSERT_TRUE(second->CameraOpen() && second->CameraStart());

    first->CameraClose();
    EXPECT_TRUE(hiknetsim::Initialised());
    EXPECT_EQ(hiknetsim::Sessions(), 1);
    std::vector<unsigned char> frame(size_t(kW) * kH);
    second->GetImage(frame.data(), frame.size());
    EXPECT_TRUE(WaitFrame(*second, frame)) << "the other camera still streams";

    second->CameraClose();
    // the finder's use stays until the last camera is gone
    EXPECT_EQ(HikNetSdkUsers(), 1);
    ReleaseHikNetSdk();
    EXPECT_FALSE(hiknetsim::Initialised());
    EXPECT_EQ(hiknetsim::Sim().count("NET_DVR_Init"), 1);
    EXPECT_EQ(hiknetsim::Sim().count("NET_DVR_Cleanup"), 1);
}

TEST_F(HikIRCameraTest, NoCallbackReachesAClosedCamera)
{
    hiknetsim::Sim().add(Thermal("TH-0001", "192.168.30.64"));
    HikIRCamera* c = openFirst();
    ASSERT_TRUE(c);
    ASSERT_TRUE(testsupport::waitUntil([] { return hiknetsim::OpenPorts() == 1; }));
    c->CameraClose();
    EXPECT_EQ(hiknetsim::OpenPorts(), 0);
    EXPECT_EQ(hiknetsim::Streams(), 0);
    {
        QMutexLocker lock(&HikIRCameraListMutex());
        EXPECT_TRUE(HikIRCameraList.isEmpty());
    }
    c->GrabOnce();   // a picture that came before the close
    hiknetsim::FireLastStreamCallback("TH-0001");
    hiknetsim::FireLastDisplayCallbacks();
    EXPECT_EQ(hiknetsim::OpenPorts(), 0) << "late stream data opens no player";
    EXPECT_FALSE(c->GrabOnce()) << "no picture reached the camera";
}

}  // namespace
