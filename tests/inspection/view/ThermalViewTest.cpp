// A camera view over a thermal camera (network SDK stand-in): the view hands its
// temperature regions to the camera as rules and reads their temperatures.
#include <gtest/gtest.h>

#include "CameraCore/thermal/HikIRCamera.h"
#include "CameraCore/thermal/ThermalLogin.h"
#include "inspection/view/CammerSingleton.h"
#include "platform/hiknet/HikNetSim.h"
#include "tests/inspection/view/CammerWidgetFixture.h"

namespace {

// Drives one camera view from a region in its live block to a rule on a simulated thermal camera
// and back to a temperature. SetUp puts the device and the login file in place before the
// prototype searches for cameras, and the camera found is the one the view opens. The camera map
// holds a bare pointer to the fixture's prototype, so TearDown removes it after the views are
// gone.
class ThermalViewTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        hiknetsim::Reset();
        hiknetsim::SetLocalAddresses({"10.0.30.7"});
        camsim::DeviceSetup setup;
        setup.serial = "TH-VIEW-1";
        setup.width = 352;   // resolution code 1
        setup.height = 288;
        setup.extra.insert("address", "192.168.30.64");
        setup.extra.insert("password", "k3-Rt9xQ");
        hiknetsim::Sim().add(setup);
        folder.writeFile("thermal.ini", "[General]\npassword=k3-Rt9xQ\n");
        cameraInterfaceMap.insert("hikircamera_IID", &prototype);
        const QList<cameraInfo> found = prototype.FindCameras();
        // Leaves SetUp when the search finds nothing, because first() needs a non-empty list.
        ASSERT_EQ(found.size(), 1);
        thermal = found.first();
    }
    void TearDown() override
    {
        views.clear();
        cameraInterfaceMap.remove("hikircamera_IID");
        ViewFixture::TearDown();
        hiknetsim::Reset();
        while (HikNetSdkUsers() > 0)
            ReleaseHikNetSdk();
    }

    HikIRCamera prototype;
    cameraInfo thermal;
};

TEST_F(ThermalViewTest, RegionsBecomeRulesAndTemperaturesAreRead)
{
    views.push_back(std::make_unique<ProbeView>(win.get(), 0, thermal));
    ProbeView* v = views.back().get();
    ASSERT_TRUE(v->isOpen);
    EXPECT_TRUE(v->isThermal);
    EXPECT_EQ(v->imgWidth, 352);

    // region 3 of step 1: a temperature rectangle
    CammerSingleton* block = v->pLiveBlock;
    block->roiCount[1] = 4;
    block->funcType[1][3] = 9;
    block->shapeType[1][3] = 1;
    block->rect[1][3].imageRect = QRect(QPoint(35, 28), QPoint(70, 57));
    // Hundredths of emissivity: 96 arrives as 0.96. The high byte of area, 20, arrives as the
    // reflective temperature.
    block->minWH[1][3] = 96;
    block->area[1][3] = 20 << 8;
    v->HotCameraUpdateROI();

    // Step 1, region 3 uses slot 13, and its rule ID is one higher, 14. The corners are fractions
    // of the picture size, such as 35 / 352.
    const NET_DVR_THERMOMETRY_RULE rule = hiknetsim::PresetRecord("TH-VIEW-1").struRule[13];
    EXPECT_EQ(rule.byEnabled, 1);
    EXPECT_EQ(rule.byRuleID, 14);
    EXPECT_FLOAT_EQ(rule.fEmissivity, 0.96f);
    EXPECT_FLOAT_EQ(rule.fReflectiveTemperature, 20.0f);
    EXPECT_FLOAT_EQ(rule.fPoints[0], 35.0f / 352);
    EXPECT_FLOAT_EQ(rule.fPoints[5], 57.0f / 288);

    hiknetsim::SetRuleTemperature("TH-VIEW-1", 14, 90.0f, 60.0f, 71.25f);
    // The last of the three temperatures set is returned in hundredths, so 71.25 reads 7125.
    EXPECT_EQ(v->HotCameraGetTemperature(1, 3), 7125);
    EXPECT_EQ(v->HotCameraGetTemperature(1, 2), 0) << "a region without a rule";
}

}  // namespace
