// What the GigE address repair relies on in the MVS stand-in: GigE records with
// the camera's address, mask and the finding card's address, access checks and
// force-IP through a handle.
#include <gtest/gtest.h>

#include "platform/mvs/MvsSim.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"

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
