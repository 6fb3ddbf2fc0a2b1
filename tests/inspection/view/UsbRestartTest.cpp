// A USB camera that comes back from a restart at another resolution: the view
// was set up for 640 x 480 and keeps its buffers; frames of 1920 x 1080 are
// refused with one log line (never copied into the old buffers), and frames are
// taken again once the camera is back at 640 x 480. Run with the
// AddressSanitizer runtime, the view's frame buffers are heap blocks whose ends
// it guards.

#include <QFile>
#include <opencv2/videoio.hpp>

#include "CameraCore/AnalogCamera.h"
#include "CameraCore/CameraDiscovery.h"
#include "tests/CameraCore/FakeCapture.h"
#include "tests/inspection/view/CammerWidgetFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

namespace {

class UsbRestart : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // one USB camera on the bus listing, device 0 opening with Video4Linux
        ASSERT_TRUE(folder.writeFile("usb-devices", "Bus 001 Device 004: ID 046d:0825 Logitech, Inc. Webcam C270\n"));
        SetUSBDeviceListPath(folder.file("usb-devices"));
        bus = std::make_shared<FakeVideoBus>();
        bus->openable = {{0, cv::CAP_V4L2}};
        setSize(640, 480);
        FakeCapture::install(bus);
        saved = cameraInterfaceMap.value("analogcamera_IID", nullptr);
        cameraInterfaceMap.insert("analogcamera_IID", &prototype);
    }
    void TearDown() override
    {
        views.clear();
        if (saved)
            cameraInterfaceMap.insert("analogcamera_IID", saved);
        else
            cameraInterfaceMap.remove("analogcamera_IID");
        UsbCapture::setFactory(nullptr);
        SetUSBDeviceListPath(QString());
        ViewFixture::TearDown();
    }

    // The device's frames from now on: w x h, colour, a fresh grey value each time.
    void setSize(int w, int h)
    {
        std::lock_guard<std::mutex> lock(bus->m);
        bus->reportWidth = w;
        bus->reportHeight = h;
        bus->frame = cv::Mat(h, w, CV_8UC3, cv::Scalar::all(++value));
    }
    // The camera is lost and restarted as the view's camera check does it.
    void restart(ProbeView* v)
    {
        v->pCamera->CameraLost();
        v->isConnected = v->pCamera->CameraRestart();
    }
    // Pulls frames while the grab thread reads `reads` more of them; true when one was taken.
    bool pullWhileReading(ProbeView* v, int reads)
    {
        const int until = bus->reads + reads;
        bool taken = false;
        testsupport::waitUntil([&] {
            taken = v->UpdateImage() || taken;
            return bus->reads >= until;
        });
        return taken || v->UpdateImage();
    }

    std::shared_ptr<FakeVideoBus> bus;
    AnalogCamera prototype;
    CameraInterface* saved = nullptr;
    int value = 10;
};

} // namespace

TEST_F(UsbRestart, CameraBackAtAnotherSizeIsRefusedUntilItsOwnSizeReturns)
{
    cameraInfo usb;
    usb.iid = "analogcamera_IID";
    views.push_back(std::make_unique<ProbeView>(win.get(), 0, usb));
    ProbeView* v = views.back().get();
    ASSERT_TRUE(v->isOpen);
    ASSERT_EQ(v->imgWidth, 640);
    ASSERT_EQ(v->frameSize, 640 * 480);
    ASSERT_TRUE(testsupport::waitUntil([&] { return v->UpdateImage(); })) << "the first frame arrives";
    const unsigned char before = v->pGrabFrame[0];

    LogCapture log(true);
    setSize(1920, 1080);
    restart(v);
    ASSERT_TRUE(v->isConnected);
    EXPECT_FALSE(pullWhileReading(v, 4)) << "no 1920 x 1080 frame enters the 640 x 480 view";
    EXPECT_EQ(v->pGrabFrame[0], before) << "the view keeps its last frame of its own size";
    EXPECT_EQ(v->imgWidth, 640);
    EXPECT_EQ(log.count("now delivers 1920 x 1080 frames"), 1) << log.lines().join("\n").toStdString();

    setSize(640, 480);
    restart(v);
    EXPECT_TRUE(pullWhileReading(v, 3)) << "back at 640 x 480";
    EXPECT_EQ(v->pGrabFrame[0], value);
    EXPECT_EQ(log.count("now delivers"), 1);
}
