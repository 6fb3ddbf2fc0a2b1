// The simulated camera and the frame-rate gate kept beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <memory>
#include <vector>

#include "CameraCore/SimulateCamera.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

constexpr int kPixels = 1920 * 1080;

std::unique_ptr<CameraInterface> makeSimulated(int index, bool color)
{
    SimulateCamera prototype;
    const QList<cameraInfo> records = prototype.FindCameras();
    EXPECT_EQ(records.size(), 2);
    std::unique_ptr<CameraInterface> camera(prototype.CreateNewCamera(records.value(index)));
    camera->setColor(color);
    EXPECT_TRUE(camera->CameraOpen());
    return camera;
}

TEST(SimulateCamera, FindsTwoSerialLessRecords)
{
    SimulateCamera prototype;
    const QList<cameraInfo> records = prototype.FindCameras();
    ASSERT_EQ(records.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].index, i);
        EXPECT_EQ(records[i].iid, "simulatecamera_IID");
        EXPECT_STREQ(records[i].sn, "");
    }
    EXPECT_EQ(prototype.FindCamerasCount(false), 2);
    EXPECT_EQ(prototype.GetCameraType(), CAMERA_TYPE_SIMULATE);
}

TEST(SimulateCamera, BlackPictureIsCopiedEveryTimeButNeverNew)
{
    struct Case { bool color; size_t bytes; };
    for (const Case& c : {Case{false, size_t(kPixels)}, Case{true, size_t(kPixels) * 4}}) {
        SCOPED_TRACE(c.color ? "colour" : "grey");
        auto camera = makeSimulated(0, c.color);
        int w = 0, h = 0;
        camera->GetImageResolution(w, h);
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
        for (int call = 0; call < 2; ++call) {
            std::vector<unsigned char> buf(c.bytes, 0x55);
            EXPECT_FALSE(camera->GetImage(buf.data(), buf.size()));
            EXPECT_EQ(buf, std::vector<unsigned char>(c.bytes, 0));
        }
    }
}

TEST(SimulateCamera, AlwaysConnectedAndNeverRestarted)
{
    auto camera = makeSimulated(1, false);
    int frames = 1234;
    EXPECT_TRUE(camera->CheckFPS(frames));
    EXPECT_EQ(frames, 1234);
    EXPECT_TRUE(camera->IsCameraConnect());
    EXPECT_TRUE(camera->CameraStart());
    EXPECT_FALSE(camera->CameraRestart());
    EXPECT_TRUE(camera->setOnceExposeTime(false).isEmpty());
    EXPECT_EQ(camera->GetIID(), "simulatecamera_IID");
    EXPECT_TRUE(camera->GetSN().isEmpty());
}

TEST(SimulateCamera, ColourSwitchOnAnOpenCameraKeepsTheCopyInsideTheBuffer)
{
    auto camera = makeSimulated(0, false);
    camera->setColor(true);
    std::vector<unsigned char> buf(size_t(kPixels) * 4, 0x55);
    camera->GetImage(buf.data(), buf.size());
    EXPECT_EQ(buf, std::vector<unsigned char>(buf.size(), 0));
}

void writeTemplate(const QString& path, int w, int h, int grey)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(w, h, QImage::Format_Grayscale8);
    picture.fill(grey);
    ASSERT_TRUE(picture.save(path, "BMP"));
}

unsigned char firstPixelAfterTrigger(CameraInterface* camera)
{
    camera->SoftWareTrig();
    std::vector<unsigned char> buf(kPixels, 0x55);
    camera->GetImage(buf.data(), buf.size());
    return buf[kPixels / 2];
}

TEST(SimulateCamera, TriggerAlternatesTheTwoTemplatesAndKeepsThePictureOnABadOne)
{
    TempProgramFolder folder(false);
    auto camera = makeSimulated(1, false);   // camera 1 reads from cammer25
    writeTemplate("cammer25/template0.bmp", 1920, 1080, 7);
    writeTemplate("cammer25/template1.bmp", 640, 480, 9);   // wrong size

    EXPECT_EQ(firstPixelAfterTrigger(camera.get()), 7);   // template0
    EXPECT_EQ(firstPixelAfterTrigger(camera.get()), 7);   // template1 refused
    writeTemplate("cammer25/template0.bmp", 1920, 1080, 21);
    EXPECT_EQ(firstPixelAfterTrigger(camera.get()), 21);  // template0 again
    QFile::remove("cammer25/template1.bmp");
    EXPECT_EQ(firstPixelAfterTrigger(camera.get()), 21);  // template1 missing
}

TEST(AllowPassByFps, PassesOncePerIntervalAndNeverWithoutARate)
{
    FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    const long long start = clock.now().toMSecsSinceEpoch();

    long long last = 0;
    EXPECT_TRUE(AllowPass_byfps(20, last));   // first call passes
    EXPECT_EQ(last, start);
    EXPECT_FALSE(AllowPass_byfps(20, last));
    clock.advanceMs(50);
    EXPECT_FALSE(AllowPass_byfps(20, last));  // exactly 50 ms is not more than 50
    EXPECT_EQ(last, start);
    clock.advanceMs(1);
    EXPECT_TRUE(AllowPass_byfps(20, last));
    EXPECT_EQ(last, start + 51);

    for (int fps : {0, -5}) {
        long long stamp = 0;
        EXPECT_FALSE(AllowPass_byfps(fps, stamp)) << fps;
        EXPECT_EQ(stamp, 0) << fps;
    }
}

}  // namespace
