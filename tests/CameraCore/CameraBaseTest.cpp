// The frame contract every driver shares: GetImage, CheckFPS and the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/CameraCore/TestCamera.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 32;

// A frame whose first four bytes hold its number and whose other bytes all equal
// the number's low byte, so a torn copy shows.
std::vector<unsigned char> numberedFrame(quint32 k)
{
    std::vector<unsigned char> f(kW * kH, static_cast<unsigned char>(k & 0xFF));
    std::memcpy(f.data(), &k, sizeof k);
    return f;
}

TEST(CameraFrameContract, NewFrameIsCopiedOnceAndLeavesTheNextBufferUntouched)
{
    TestCamera camera;
    camera.Prepare(kW, kH, false);
    const auto frame = numberedFrame(7);
    camera.DeliverFrame(frame.data(), frame.size());

    std::vector<unsigned char> first(kW * kH, 0), second(kW * kH, 0xAB);
    EXPECT_TRUE(camera.GetImage(first.data()));
    EXPECT_EQ(first, frame);
    EXPECT_FALSE(camera.GetImage(second.data()));
    EXPECT_EQ(second, std::vector<unsigned char>(kW * kH, 0xAB));
}

TEST(CameraFrameContract, ColourFrameIsFourBytesAPixel)
{
    TestCamera camera;
    camera.Prepare(kW, kH, true);
    std::vector<unsigned char> frame(kW * kH * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 7);
    camera.DeliverFrame(frame.data(), frame.size());
    std::vector<unsigned char> out(kW * kH * 4, 0);
    ASSERT_TRUE(camera.GetImage(out.data()));
    EXPECT_EQ(out, frame);
}

TEST(CameraFrameContract, OversizedSourceIsCutToTheFrame)
{
    TestCamera camera;
    camera.Prepare(4, 2, false);
    std::vector<unsigned char> big(64, 9);
    camera.DeliverFrame(big.data(), big.size());
    std::vector<unsigned char> out(8 + 4, 0x11);
    ASSERT_TRUE(camera.GetImage(out.data()));
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 8), std::vector<unsigned char>(8, 9));
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 8, out.end()), std::vector<unsigned char>(4, 0x11));
}

TEST(CameraFrameContract, WriterThreadFramesArriveWholeInOrderAndOnce)
{
    TestCamera camera;
    camera.Prepare(kW, kH, false);
    constexpr quint32 kFrames = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (quint32 k = 1; k <= kFrames; ++k) {
            const auto f = numberedFrame(k);
            camera.DeliverFrame(f.data(), f.size());
            if (k % 8 == 0)
                std::this_thread::yield();
        }
        done = true;
    });

    std::vector<unsigned char> buf(kW * kH);
    quint32 last = 0;
    int taken = 0;
    auto pull = [&] {
        std::memset(buf.data(), 0xEE, buf.size());
        if (!camera.GetImage(buf.data())) {
            ASSERT_EQ(buf, std::vector<unsigned char>(buf.size(), 0xEE)) << "a false result wrote the buffer";
            return;
        }
        quint32 k;
        std::memcpy(&k, buf.data(), sizeof k);
        ASSERT_GT(k, last) << "a frame was handed out twice or out of order";
        for (size_t i = sizeof k; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], k & 0xFF) << "torn frame " << k;
        last = k;
        ++taken;
    };
    while (!done && !HasFatalFailure())
        pull();
    writer.join();
    pull();   // the last frame, if not yet taken
    EXPECT_EQ(last, kFrames);
    EXPECT_FALSE(camera.GetImage(buf.data()));
    EXPECT_GT(taken, 0);

    int frames = -1;
    EXPECT_TRUE(camera.CheckFPS(frames));
    EXPECT_EQ(frames, int(kFrames));
}

TEST(CameraFrameContract, CheckFpsCountsAcrossTheCounterWrap)
{
    TestCamera camera;
    camera.Prepare(4, 2, false);
    camera.SetFrameCount(0xFFFFFFFDu);
    int frames = 0;
    camera.CheckFPS(frames);

    const unsigned char px[8] = {};
    for (int i = 0; i < 5; ++i)
        camera.DeliverFrame(px, sizeof px);
    EXPECT_TRUE(camera.CheckFPS(frames));
    EXPECT_EQ(frames, 5);
    EXPECT_FALSE(camera.CheckFPS(frames));
    EXPECT_EQ(frames, 0);
}

TEST(CameraRegistry, CameraIsMadeOnlyFromARegisteredKind)
{
    TestCamera prototype("testcamera_IID");
    cameraInterfaceMap.insert("testcamera_IID", &prototype);

    const cameraInfo known = StubCamera::Record("testcamera_IID", 3, "SN-3");
    std::unique_ptr<CameraInterface> camera(CreateCameraFromRegistry(known));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getCameraInfo().index, 3);
    EXPECT_STREQ(camera->getCameraInfo().sn, "SN-3");
    EXPECT_EQ(camera->GetSN(), "SN-3");

    EXPECT_EQ(CreateCameraFromRegistry(StubCamera::Record("hikcamera_IID", 0, "X")), nullptr);
    cameraInterfaceMap.remove("testcamera_IID");

    TestCamera unbound;
    EXPECT_EQ(unbound.getCameraInfo().index, -1);
    EXPECT_TRUE(unbound.getCameraInfo().iid.isEmpty());
}

TEST(CameraRegistry, SerialTextIsCutToNinetyNineBytes)
{
    cameraInfo record;
    record.setSn(QByteArray(150, 'S'));
    EXPECT_EQ(record.snText(), QByteArray(99, 'S'));
    EXPECT_EQ(record.sn[99], '\0');
}

}  // namespace
