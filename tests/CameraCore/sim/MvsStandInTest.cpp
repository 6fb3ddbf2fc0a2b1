// What the GigE address repair relies on in the MVS stand-in: GigE records with
// the camera's address, mask and the finding card's address, access checks and
// force-IP through a handle. And its trigger mode on the line the board
// simulator writes when the mould opens.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QTemporaryDir>
#include <atomic>
#include <sys/stat.h>

#include "IOBoardSim.h"
#include "platform/mvs/MvsSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"
#include "tests/support/EventWait.h"

namespace {

camsim::DeviceSetup gige(const char* serial, const char* address, const char* card, const char* maker = "Hikvision")
{
    camsim::DeviceSetup s = vendortest::Device(serial);
    s.extra.insert("address", address);
    s.extra.insert("mask", "255.255.0.0");
    s.extra.insert("card_address", card);
    s.extra.insert("manufacturer", maker);
    return s;
}

class MvsStandIn : public ::testing::Test
{
protected:
    void SetUp() override { mvssim::Reset(); }
    void TearDown() override { mvssim::Reset(); }
};

TEST_F(MvsStandIn, GigEListCarriesAddressesAndTheFindingCard)
{
    mvssim::Sim().add(gige("G1", "192.168.1.64", "10.0.0.5"));
    camsim::DeviceSetup usb = vendortest::Device("U1");
    usb.extra.insert("transport", "usb");
    mvssim::Sim().add(usb);
    mvssim::Sim().add(gige("G2", "10.0.0.70", "10.0.0.5", "Basler"));

    MV_CC_DEVICE_INFO_LIST list{};
    ASSERT_EQ(MV_CC_EnumDevices(MV_GIGE_DEVICE, &list), MV_OK);
    ASSERT_EQ(list.nDeviceNum, 2u);
    const MV_GIGE_DEVICE_INFO& g = list.pDeviceInfo[0]->SpecialInfo.stGigEInfo;
    EXPECT_EQ(list.pDeviceInfo[0]->nTLayerType, MV_GIGE_DEVICE);
    EXPECT_EQ(g.nCurrentIp, 0xC0A80140u);
    EXPECT_EQ(g.nCurrentSubNetMask, 0xFFFF0000u);
    EXPECT_EQ(g.nNetExport, 0x0A000005u);
    EXPECT_STREQ(reinterpret_cast<const char*>(g.chManufacturerName), "Hikvision");
    EXPECT_STREQ(reinterpret_cast<const char*>(list.pDeviceInfo[1]->SpecialInfo.stGigEInfo.chManufacturerName), "Basler");

    ASSERT_EQ(MV_CC_EnumDevices(MV_GIGE_DEVICE | MV_USB_DEVICE, &list), MV_OK);
    EXPECT_EQ(list.nDeviceNum, 3u);
    EXPECT_EQ(mvssim::Sim().count("MV_CC_EnumDevices 1"), 1);
}

TEST_F(MvsStandIn, AccessAndForceIp)
{
    mvssim::Sim().add(gige("G1", "192.168.1.64", "10.0.0.5"));
    MV_CC_DEVICE_INFO_LIST list{};
    MV_CC_EnumDevices(MV_GIGE_DEVICE, &list);
    MV_CC_DEVICE_INFO* device = list.pDeviceInfo[0];
    EXPECT_TRUE(MV_CC_IsDeviceAccessible(device, MV_ACCESS_Exclusive));
    mvssim::SetAccessible("G1", false);
    EXPECT_FALSE(MV_CC_IsDeviceAccessible(device, MV_ACCESS_Exclusive));
    mvssim::SetAccessible("G1", true);

    void* handle = nullptr;
    ASSERT_EQ(MV_CC_CreateHandle(&handle, device), MV_OK);
    ASSERT_EQ(MV_GIGE_ForceIpEx(handle, 0x0A000040, 0xFFFFFF00, 0x0A0000FE), MV_OK);
    ASSERT_EQ(MV_CC_DestroyHandle(handle), MV_OK);
    const MV_GIGE_DEVICE_INFO now = mvssim::GigEInfo("G1");
    EXPECT_EQ(now.nCurrentIp, 0x0A000040u);
    EXPECT_EQ(now.nCurrentSubNetMask, 0xFFFFFF00u);
    EXPECT_EQ(now.nDefultGateWay, 0x0A0000FEu);
    EXPECT_EQ(MV_CC_DestroyHandle(handle), MV_E_HANDLE) << "a handle is destroyed once";

    // opened elsewhere: not accessible; injected failures answer with their code
    ASSERT_EQ(MV_CC_CreateHandle(&handle, device), MV_OK);
    ASSERT_EQ(MV_CC_OpenDevice(handle, MV_ACCESS_Exclusive, 0), MV_OK);
    EXPECT_FALSE(MV_CC_IsDeviceAccessible(device, MV_ACCESS_Exclusive));
    mvssim::Sim().failNext("MV_GIGE_ForceIpEx", MV_E_NETER);
    EXPECT_EQ(MV_GIGE_ForceIpEx(handle, 1, 2, 3), MV_E_NETER);
    EXPECT_EQ(MV_CC_DestroyHandle(handle), MV_OK);
    EXPECT_EQ(mvssim::LiveHandles(), 0);
}

}  // namespace

namespace {
std::atomic<int> gTriggeredFrames{0};
void countFrame(unsigned char*, MV_FRAME_OUT_INFO_EX*, void*) { ++gTriggeredFrames; }
} // namespace

// "Use External Trigger": the camera takes a picture on each rise of the
// mould-open input only, whatever the line is (a file, old lines in it being no
// edges, or a named pipe).
TEST_F(MvsStandIn, TriggerModeTakesOnePicturePerMouldOpening)
{
    enum Kind { kOldFile, kNewFile, kPipe };
    const std::pair<const char*, Kind> lines[] = {
        {"a file with old lines", kOldFile}, {"a file the board makes", kNewFile}, {"a named pipe", kPipe}};
    for (const auto& [name, kind] : lines) {
        SCOPED_TRACE(name);
        mvssim::Reset();
        QTemporaryDir dir;
        const QString path = dir.filePath("mould-open");
        if (kind == kOldFile) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1\n1\n");
        } else if (kind == kPipe) {
            ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        }
        camsim::DeviceSetup setup = vendortest::Device("T1");
        setup.extra.insert("trigger", path);
        mvssim::Sim().add(setup);

        MV_CC_DEVICE_INFO_LIST list{};
        ASSERT_EQ(MV_CC_EnumDevices(MV_GIGE_DEVICE, &list), MV_OK);
        ASSERT_EQ(list.nDeviceNum, 1u);
        void* handle = nullptr;
        ASSERT_EQ(MV_CC_CreateHandle(&handle, list.pDeviceInfo[0]), MV_OK);
        ASSERT_EQ(MV_CC_OpenDevice(handle, MV_ACCESS_Exclusive, 0), MV_OK);
        ASSERT_EQ(MV_CC_RegisterImageCallBack(handle, countFrame, nullptr), MV_OK);
        ASSERT_EQ(MV_CC_SetEnumValue(handle, "TriggerMode", 1), MV_OK);
        ASSERT_EQ(MV_CC_SetEnumValue(handle, "TriggerSource", 0), MV_OK);
        ASSERT_EQ(MV_CC_StartGrabbing(handle), MV_OK);
        gTriggeredFrames = 0;

        IOBoardSim board;
        board.setTriggerOut(path.toStdString());
        QTest::qWait(150);
        EXPECT_EQ(gTriggeredFrames, 0) << "no picture without a trigger";
        for (int n = 1; n <= 3; ++n) {
            board.setInput(1, true);   // the safety door triggers nothing
            board.setInput(0, true);
            EXPECT_TRUE(testsupport::waitUntil([&] { return gTriggeredFrames >= n; }, 2000)) << n;
            board.setInput(0, false);
            board.setInput(1, false);
        }
        QTest::qWait(150);
        EXPECT_EQ(gTriggeredFrames, 3) << "one picture per opening";
        EXPECT_EQ(board.triggersWritten(), 3);

        ASSERT_EQ(MV_CC_SetEnumValue(handle, "TriggerMode", 0), MV_OK);
        EXPECT_TRUE(testsupport::waitUntil([&] { return gTriggeredFrames >= 6; }, 2000)) << "free running again";
        MV_CC_StopGrabbing(handle);
        MV_CC_CloseDevice(handle);
        MV_CC_DestroyHandle(handle);
    }
}
