// The smart-camera object and its image thread against a fake camera on
// loopback. The image loop's rate gate reads the injected clock, so the tests
// let each pass through by stepping the clock.

#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>

#include <atomic>

#include <cstring>
#include <memory>

#include "NetCore/tcp/TcpCliReactor.h"
#include "devices/KelCameraCore/ImageThread.h"
#include "devices/KelCameraCore/KelCamera.h"
#include "tests/devices/smartcam/FakeSmartCamera.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

tKelCameraDevInfo record(const QString& ip, const QByteArray& uuid)
{
    tKelCameraDevInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.ipAddress, ip.toLatin1().constData(), sizeof(info.ipAddress) - 1);
    std::memcpy(info.cameraUuid, uuid.constData(), size_t(std::min(uuid.size(), 32)));
    return info;
}

// What the image callback received (called on the image thread).
struct Pictures
{
    QMutex mutex;
    QList<cv::Mat> list;
    int count()
    {
        QMutexLocker lock(&mutex);
        return list.size();
    }
    static void take(cv::Mat picture, void* user)
    {
        auto* self = static_cast<Pictures*>(user);
        QMutexLocker lock(&self->mutex);
        self->list << picture.clone();
    }
};

// The fps figure of the n-th statistics line of an image loop.
double statsFps(const LogCapture& log, int n)
{
    static const QRegularExpression fps(R"(fps: (\S+))");
    int seen = 0;
    for (const QString& line : log.lines())
        if (line.contains(" ) fps:") && ++seen == n)
            return fps.match(line).captured(1).toDouble();
    return -1;
}

} // namespace

TEST(KelCamera, WithoutControlLink)
{
    LogCapture log;
    tKelCameraDevInfo info = record(loopbackIp(51), "cam-51");  // nothing listens there
    KelCamera camera(&info);
    EXPECT_FALSE(camera.controlLinkUp);
    EXPECT_EQ(log.count("KelCamera startReactor: " + loopbackIp(51)), 1);
    EXPECT_EQ(log.count("connect fail"), 1);
    EXPECT_EQ(camera.setHDR(true), -2);
    EXPECT_EQ(camera.commonCall("play", nullptr, 1), 0);
    QMap<QString, QVariant> out{{"kept", 1}};
    camera.requestGetParams({"gain"}, out, true);
    EXPECT_EQ(out, (QMap<QString, QVariant>{{"kept", 1}}));
    EXPECT_TRUE(camera.requestSetParams({{"gain", 2}}).isEmpty());
    EXPECT_EQ(camera.stop(), -2);
    cv::Mat image;
    QJsonObject head;
    EXPECT_EQ(camera.requestImage(image, head, 100), -1);
    EXPECT_EQ(log.count("act_Command"), 0);  // nothing was sent
}

TEST(KelCamera, RecordFieldsAreReadWithinTheirBytes)
{
    tKelCameraDevInfo info = record("10.0.0.1", QByteArray(32, 'u'));  // no zero in the uuid
    EXPECT_EQ(devInfoText(info.cameraUuid), QString(32, 'u'));
    std::memset(info.ipAddress, '9', sizeof(info.ipAddress));
    std::memset(info.reserved1, 'x', sizeof(info.reserved1));
    EXPECT_EQ(devInfoText(info.ipAddress), QString(32, '9'));
}

TEST(KelCamera, ControlLink)
{
    FakeSmartCamera fake(loopbackIp(52));
    ASSERT_TRUE(fake.listening());
    fake.setParams({{"gain", QJsonObject{{"value", 2}, {"min", 0}, {"max", 9}}}});
    tKelCameraDevInfo info = record(fake.address(), "cam-52");
    KelCamera camera(&info);
    ASSERT_TRUE(camera.controlLinkUp);
    EXPECT_EQ(camera.json.value("gain").toObject().value("value").toInt(), 2);  // read at construction
    EXPECT_EQ(camera.cameraUuid(), "cam-52");

    EXPECT_EQ(camera.setHDR(true), 1);
    EXPECT_EQ(fake.controlRequests().last().body.value("body").toJsonObject(),
              (QJsonObject{{"aiqWorkingMode", true}}));
    EXPECT_EQ(camera.commonCall("ispOutFormat", nullptr, 3), 0);
    EXPECT_EQ(fake.controlRequests().last().body.value("body").toJsonObject(), (QJsonObject{{"ispOutFormat", 3}}));

    fake.setParams({{"gain", QJsonObject{{"value", 5}, {"min", 0}, {"max", 9}}}});
    QMap<QString, QVariant> out;
    camera.requestGetParams({"gain", "none"}, out, false);
    EXPECT_EQ(out, (QMap<QString, QVariant>{{"gain", 5}}));  // the cache was refreshed first
    EXPECT_EQ(camera.requestSetParams({{"gain", 7}}), (QMap<QString, QVariant>{{"gain", 7}}));
    EXPECT_EQ(camera.json.value("gain").toObject().value("value").toInt(), 5);  // the cache stays

    fake.withResult = false;
    EXPECT_EQ(camera.setHDR(false), 0);  // a reply without the key
}

TEST(KelCamera, ImageLoop)
{
    LogCapture log;
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000LL));
    FakeSmartCamera fake(loopbackIp(53));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = record(fake.address(), "cam-53");
    KelCamera camera(&info);
    ASSERT_TRUE(camera.controlLinkUp);
    EXPECT_EQ(camera.stop(), -2);  // the picture link was never made
    Pictures pictures;
    camera.imageCallback = &Pictures::take;
    camera.imageUserData = &pictures;

    const int reconnects = ImageThread::reconnect;
    const int nulls = ImageThread::nullimg;
    EXPECT_EQ(camera.start(), 1);
    EXPECT_EQ(fake.controlRequests().last().body.value("body").toJsonObject(), (QJsonObject{{"play", 1}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.count() == 1; }));
    EXPECT_EQ(ImageThread::reconnect, reconnects + 1);
    EXPECT_TRUE(camera.pictureLinkUp);
    EXPECT_EQ(pictures.list.first().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));

    // At most 20 a second: more than 50 ms between passes.
    testsupport::settle(100);
    clock.advanceMs(50);
    testsupport::settle(50);
    EXPECT_EQ(pictures.count(), 1);
    EXPECT_EQ(fake.pictureRequests(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.count() == 2; }));

    // A request without a picture drops the link; the next pass reconnects.
    fake.pictureMode = FakeSmartCamera::NoPicture;
    clock.advanceMs(51);
    ASSERT_TRUE(testsupport::waitUntil([&] { return ImageThread::nullimg == nulls + 1; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return log.count(QString("( %1 ) ****mat empty****").arg(fake.address())) == 1; }));
    fake.pictureMode = FakeSmartCamera::Picture;
    clock.advanceMs(51);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.count() == 3; }));
    EXPECT_EQ(ImageThread::reconnect, reconnects + 2);

    // A statistics line every 100 requests; the first rate is near 0 (from time 0).
    for (int pass = 4; pass <= 200; ++pass) {
        clock.advanceMs(51);
        ASSERT_TRUE(testsupport::waitUntil([&] { return fake.pictureRequests() == pass; })) << pass;
        if (pass == 100 || pass == 200)
            ASSERT_TRUE(testsupport::waitUntil([&] { return log.count(" ) fps:") == pass / 100; })) << pass;
        else
            ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.count() == pass - 1; })) << pass;
    }
    EXPECT_EQ(log.count(QString("100 ( %1 ) fps:").arg(fake.address())), 1);
    EXPECT_GE(statsFps(log, 1), 0.0);
    EXPECT_LT(statsFps(log, 1), 0.001);
    EXPECT_NEAR(statsFps(log, 2), 1000.0 / 51, 0.01);  // 100 passes 51 ms apart
    EXPECT_EQ(log.count(QString("recnt: %1 nullimg: %2").arg(reconnects + 2).arg(nulls + 1)), 2);

    EXPECT_EQ(camera.stop(), 0);
    EXPECT_EQ(fake.controlRequests().last().body.value("body").toJsonObject(), (QJsonObject{{"play", 0}}));
    EXPECT_TRUE(camera.imageThread->wait(10000));
}

TEST(KelCamera, StopEndsTheLoopWhileARequestWaits)
{
    FakeSmartCamera fake(loopbackIp(54));
    ASSERT_TRUE(fake.listening());
    fake.pictureMode = FakeSmartCamera::Silent;
    tKelCameraDevInfo info = record(fake.address(), "cam-54");
    auto camera = std::make_unique<KelCamera>(&info);
    camera->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.pictureRequests() == 1; }));
    camera->stop();
    EXPECT_TRUE(camera->imageThread->wait(10000));  // the pass ends with its 500 ms wait
    EXPECT_FALSE(camera->imageThread->isRunning());

    // Destroying a camera whose loop waits for an answer waits for the loop.
    camera->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.pictureRequests() >= 2; }));
    camera.reset();
}

TEST(KelCamera, StopAfterThePictureLinkDroppedEndsTheLoop)
{
    LogCapture log;
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(1700000000000LL));
    FakeSmartCamera fake(loopbackIp(56));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = record(fake.address(), "cam-56");
    KelCamera camera(&info);
    Pictures pictures;
    camera.imageCallback = &Pictures::take;
    camera.imageUserData = &pictures;
    ASSERT_EQ(camera.start(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictures.count() == 1; }));

    // The camera's picture port goes away: the link drops and cannot be made again.
    fake.stopPictures();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advanceMs(51);
        return log.count("image reconnect fail") == 1;
    }));
    EXPECT_FALSE(camera.pictureLinkUp);

    // The next attempt waits its pause, however often the rate gate opens.
    const int attempts = ImageThread::reconnect;
    for (int step = 0; step < 15; ++step) {
        clock.advanceMs(51);
        testsupport::settle(10);
    }
    EXPECT_EQ(ImageThread::reconnect, attempts);
    EXPECT_EQ(log.count("image reconnect fail"), 1);
    clock.advanceMs(ImageThread::kReconnectWaitMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.count("image reconnect fail") == 2; }));
    EXPECT_EQ(ImageThread::reconnect, attempts + 1);

    // Stop ends the loop and tells the camera, though the picture link is down.
    EXPECT_EQ(camera.stop(), -2);
    EXPECT_EQ(fake.controlRequests().last().body.value("body").toJsonObject(), (QJsonObject{{"play", 0}}));
    EXPECT_TRUE(camera.imageThread->wait(5000));
    EXPECT_FALSE(camera.imageThread->isRunning());
}

TEST(KelCamera, PlayWaitsForTheThreadOfTheLastStop)
{
    FakeSmartCamera fake(loopbackIp(57));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = record(fake.address(), "cam-57");
    KelCamera camera(&info);

    // A callback that holds the image thread in its pass until released.
    struct Gate
    {
        QSemaphore entered, release;
        std::atomic<bool> hold{true};
        std::atomic<int> pictures{0};
        static void take(cv::Mat, void* user)
        {
            auto* g = static_cast<Gate*>(user);
            ++g->pictures;
            if (g->hold) {
                g->entered.release();
                g->release.acquire();
            }
        }
    } gate;
    camera.imageCallback = &Gate::take;
    camera.imageUserData = &gate;

    ASSERT_EQ(camera.start(), 1);
    ASSERT_TRUE(gate.entered.tryAcquire(1, 5000));
    camera.stop();
    const int commands = fake.controlRequests().size();

    // The stopped thread is still in its pass: play is refused, nothing is sent.
    EXPECT_EQ(camera.start(), KELCAMERA_STILL_STOPPING);
    EXPECT_EQ(fake.controlRequests().size(), commands);

    // Once the pass may end, play waits for it and a fresh loop streams again.
    gate.hold = false;
    gate.release.release();
    EXPECT_EQ(camera.start(), 1);
    EXPECT_EQ(fake.controlRequests().last().body.value("body").toJsonObject(), (QJsonObject{{"play", 1}}));
    const int before = gate.pictures;
    EXPECT_TRUE(testsupport::waitUntil([&] { return gate.pictures > before; }));
    EXPECT_TRUE(camera.imageThread->isRunning());
    camera.stop();
}

TEST(KelCamera, RequestImageConnectsItsOwnClient)
{
    FakeSmartCamera fake(loopbackIp(55));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = record(fake.address(), "cam-55");
    KelCamera camera(&info);
    cv::Mat image;
    QJsonObject head;
    EXPECT_EQ(camera.requestImage(image, head, 1000), -1);  // picture link down
    EXPECT_EQ(camera.pictureClient.netcore(), nullptr);

    camera.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera.pictureLinkUp.load(); }));
    EXPECT_EQ(camera.requestImage(image, head, 1000), 0);
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(head, (QJsonObject{{"mediaType", 1}}));

    // Its session dies with the camera's sessions: the next request connects again.
    fake.closePictureSessions();
    auto* reactor = dynamic_cast<ORVC::TcpCliReactor*>(camera.pictureClient.netcore().get());
    ASSERT_NE(reactor, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reactor->hasSession(); }, 10000)) << "the session did not die";
    image.release();
    EXPECT_EQ(camera.requestImage(image, head, 1000), 0);
    EXPECT_FALSE(image.empty());
    camera.stop();
}

TEST(ImageThread, StatisticsRate)
{
    EXPECT_EQ(ImageThread::statsRate(0), 0.0);
    EXPECT_EQ(ImageThread::statsRate(-5100), 0.0);
    EXPECT_DOUBLE_EQ(ImageThread::statsRate(5000), 20.0);
    EXPECT_DOUBLE_EQ(ImageThread::statsRate(50), 2000.0);  // below 100 ms: no division by zero
}
