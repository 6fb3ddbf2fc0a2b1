// The C-style smart-camera API and its handles against fake cameras on loopback.
// Discovery and enumeration broadcast: they run in KelCameraNetnsTest.

#include <QMutex>

#include <cstring>

#include "devices/KelCameraCore/HandleManager.h"
#include "devices/KelCameraCore/ImageThread.h"
#include "devices/KelCameraCore/KelCamera.h"
#include "devices/KelCameraCore/KelCameraApi.h"
#include "tests/devices/smartcam/FakeSmartCamera.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/EventWait.h"

namespace {

// The handle table is a global singleton, so it is dropped both before and after each test; handle
// numbers then start at 1 whichever test ran before.
class KelCameraApi : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // A fresh handle table (the API creates it again on first use).
    static void reset()
    {
        delete HandleManager::instance;
        // Without this the pointer would dangle and the next reset would delete the same table
        // twice.
        HandleManager::instance = nullptr;
    }
    static tKelCameraDevInfo record(const QString& ip)
    {
        tKelCameraDevInfo info;
        // Fields the test does not set hold 0xAB instead of zeros, so a call that depends on them
        // does not get a conveniently blank record.
        std::memset(&info, 0xAB, sizeof(info));
        std::memset(info.ipAddress, 0, sizeof(info.ipAddress));
        // Copying one byte less than the zeroed field keeps a terminator even for an address that
        // fills it.
        std::strncpy(info.ipAddress, ip.toLatin1().constData(), sizeof(info.ipAddress) - 1);
        // strncpy fills the rest of the field with zeros, so none of the 0xAB pattern follows the
        // uuid.
        std::strncpy(info.cameraUuid, "cam-api", sizeof(info.cameraUuid));
        return info;
    }
    // Needs at least one recorded control request, since last() may not be called on an empty
    // list.
    static QMap<QString, QVariant> lastBody(FakeSmartCamera& fake)
    {
        return fake.controlRequests().last().body.value("body").toJsonObject().toVariantMap();
    }
};

// Counts the pictures given to the image callback. The callback is a plain function pointer, so
// the object comes back through the user pointer; the mutex lets the test read the count while
// pictures still arrive.
struct Received
{
    QMutex mutex;
    int count = 0;
    static void take(cv::Mat, void* user)
    {
        auto* self = static_cast<Received*>(user);
        QMutexLocker lock(&self->mutex);
        ++self->count;
    }
    int now()
    {
        QMutexLocker lock(&mutex);
        return count;
    }
};

} // namespace

TEST_F(KelCameraApi, HandlesAreNeverReused)
{
    FakeSmartCamera fake(loopbackIp(60));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = record(fake.address());
    int h[4] = {0, 0, 0, 0};
    // One device record may be opened several times; every opening gets its own handle.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(KelCameraInit(&info, 0, 0, h[i]), 0);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[1], 2);
    EXPECT_EQ(h[2], 3);
    // deleteHandle takes its argument by reference and sets it to -1 on success, so it gets a
    // copy.
    int closed = h[0];
    EXPECT_EQ(HandleManager::instance->deleteHandle(closed), 0);
    EXPECT_EQ(closed, -1);
    // Handle 1 is free by now, yet the next one is 4: numbering goes on and does not fill gaps.
    ASSERT_EQ(KelCameraInit(&info, 0, 0, h[3]), 0);
    EXPECT_EQ(h[3], 4);
    EXPECT_EQ(HandleManager::instance->map.keys(), (QList<int>{2, 3, 4}));

    EXPECT_EQ(KelCameraUnInit(2), 0);
    EXPECT_EQ(KelCameraUnInit(2), 0);  // nothing left to close
    EXPECT_EQ(HandleManager::instance->map.keys(), (QList<int>{3, 4}));
    // A handle that is not in the table gives -1, and the argument keeps its value.
    int unknown = 2;
    EXPECT_EQ(HandleManager::instance->deleteHandle(unknown), -1);
    EXPECT_EQ(unknown, 2);
    EXPECT_EQ(HandleManager::instance->getCamera(nullptr, 3), 0);
    EXPECT_EQ(HandleManager::instance->getCamera(nullptr, 2), -1);
}

TEST_F(KelCameraApi, InitWithNothingListening)
{
    tKelCameraDevInfo info = record(loopbackIp(61));
    // 77 is a marker: a failed init must not write to the caller's handle.
    int handle = 77;
    EXPECT_EQ(KelCameraInit(&info, 0, 0, handle), -5);
    EXPECT_EQ(handle, 77);
    // Both outcomes are accepted, no table at all or an empty one; what counts is that the failed
    // camera is not left registered.
    EXPECT_TRUE(HandleManager::instance == nullptr || HandleManager::instance->map.isEmpty());
}

TEST_F(KelCameraApi, UnknownHandles)
{
    cv::Mat image;
    QJsonObject head;
    QMap<QString, QVariant> out;
    QVariant value = "kept";
    // The calls run while this array is being initialised, in the order listed; the loop below
    // only compares the stored results.
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"Play", KelCameraPlay(9)},
        {"Stop", KelCameraStop(9)},
        {"GetImageBuffer", KelCameraGetImageBuffer(9, image, head, 100)},
        {"CommonCall", KelCameraCommonCall(9, "play", nullptr, 1)},
        {"SetHDR", KelCameraSetHDR(9, 1)},
        {"RegisterImageCallBack", KelCameraRegisterImageCallBack(9, nullptr, nullptr)},
        {"RegisterConnectionStatusCallback", KelCameraRegisterConnectionStatusCallback(9, nullptr, nullptr)},
        {"RebootProcess", KelCameraRebootProcess(9)},
        {"GetParams", KelCameraGetParams(9, {"gain"}, out, true)},
        {"SetParams", KelCameraSetParams(9, {{"gain", 1}})},
        {"GetParam", KelCameraGetParam(9, "gain", value, true)},
        {"SetAnalogGain", KelCameraSetAnalogGain(9, 1.5)},
        {"SetIspOutFormat", KelCameraSetIspOutFormat(9, 1)},
        {"SetSharpness", KelCameraSetSharpness(9, 1)},
        {"SetExposureTime", KelCameraSetExposureTime(9, 1)},
        {"SetGamma", KelCameraSetGamma(9, 1)},
        {"SetContrast", KelCameraSetContrast(9, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, -6) << c.name;
    // These two answer an unknown handle with 0, not with -6 like the calls in the table.
    EXPECT_EQ(KelCameraUnInit(9), 0);
    EXPECT_EQ(KelCameraImageProcess(9, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(value, "kept");
}

TEST_F(KelCameraApi, ParametersAndCommands)
{
    FakeSmartCamera fake(loopbackIp(62));
    ASSERT_TRUE(fake.listening());
    fake.setParams({{"gain", QJsonObject{{"value", 3}, {"min", 0}, {"max", 9}}}});
    tKelCameraDevInfo info = record(fake.address());
    int h = 0;
    ASSERT_EQ(KelCameraInit(&info, 0, 0, h), 0);

    // Value setters: the camera's answer for the key (the fake camera echoes).
    const struct {
        const char* key;
        int result;
        QVariant sent;
    } setters[] = {
        {"gain", KelCameraSetAnalogGain(h, 4.0), 4},
        {"ispOutFormat", KelCameraSetIspOutFormat(h, 7), 7},  // always 0
        {"sharp", KelCameraSetSharpness(h, 5), 5},
        {"exposure", KelCameraSetExposureTime(h, 120.0), 120},
        {"gamma", KelCameraSetGamma(h, 6), 6},
        {"contrast", KelCameraSetContrast(h, 8), 8},
    };
    // The six setters ran while the table was built, so their requests are now the last six
    // recorded.
    QList<CTask_FormData> requests = fake.controlRequests();
    for (int i = 0; i < 6; ++i) {
        const auto& s = setters[i];
        EXPECT_EQ(s.result, QString(s.key) == "ispOutFormat" ? 0 : s.sent.toInt()) << s.key;
        // Counting from the end keeps this independent of requests sent before the setters: with 7
        // recorded, i = 0 picks index 1.
        const QJsonObject body = requests[requests.size() - 6 + i].body.value("body").toJsonObject();
        EXPECT_EQ(body.keys(), QStringList{s.key}) << s.key;
        EXPECT_EQ(body.value(s.key).toInt(), s.sent.toInt()) << s.key;
    }
    fake.withResult = false;
    EXPECT_EQ(KelCameraSetExposureTime(h, 120.0), 0);  // no answer for the key
    fake.withResult = true;

    QVariant value = "kept";
    // An unknown name also gives 0, so the result alone does not tell whether value was written.
    EXPECT_EQ(KelCameraGetParam(h, "none", value, true), 0);
    EXPECT_EQ(value, "kept");
    // With false as the last argument only the entry's "value" comes back, here 3; the GetParams
    // call below passes true and gets the whole object with min and max.
    EXPECT_EQ(KelCameraGetParam(h, "gain", value, false), 0);
    EXPECT_EQ(value, 3);
    QMap<QString, QVariant> out;
    EXPECT_EQ(KelCameraGetParams(h, {"gain"}, out, true), 0);
    EXPECT_EQ(out.value("gain").toMap().value("max"), 9);
    EXPECT_EQ(KelCameraSetParams(h, {{"gamma", 2}}), 0);
    EXPECT_EQ(lastBody(fake), (QMap<QString, QVariant>{{"gamma", 2}}));
    EXPECT_EQ(KelCameraCommonCall(h, "reset", nullptr, 4), 0);
    EXPECT_EQ(lastBody(fake), (QMap<QString, QVariant>{{"reset", 4}}));
    // The 5 is sent as the boolean true, and the call returns 1, not 5.
    EXPECT_EQ(KelCameraSetHDR(h, 5), 1);
    EXPECT_EQ(lastBody(fake), (QMap<QString, QVariant>{{"aiqWorkingMode", true}}));
    // The address of out serves only as a recognisable user pointer for the next check.
    EXPECT_EQ(KelCameraRegisterConnectionStatusCallback(h, nullptr, &out), 0);
    EXPECT_EQ(HandleManager::instance->getCamera(h)->statusUserData, &out);
    EXPECT_EQ(KelCameraRebootProcess(h), 0);  // no discovery client: nothing to send
    EXPECT_EQ(KelCameraUnInit(h), 0);
}

TEST_F(KelCameraApi, PlayStreamsAndStopEnds)
{
    FakeSmartCamera fake(loopbackIp(63));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = record(fake.address());
    int h = 0;
    ASSERT_EQ(KelCameraInit(&info, 0, 0, h), 0);
    Received received;
    EXPECT_EQ(KelCameraRegisterImageCallBack(h, &Received::take, &received), 0);
    cv::Mat image;
    QJsonObject head;
    // Before the first Play, stopping gives -2 and asking for an image gives -1.
    EXPECT_EQ(KelCameraStop(h), -2);
    EXPECT_EQ(KelCameraGetImageBuffer(h, image, head, 500), -1);

    // Success is 1 here, while most other calls in this test report it as 0.
    EXPECT_EQ(KelCameraPlay(h), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.now() >= 3; }));
    EXPECT_EQ(KelCameraGetImageBuffer(h, image, head, 1000), 0);
    EXPECT_EQ(image.cols, 3);
    EXPECT_EQ(KelCameraStop(h), 0);
    KelCamera* camera = HandleManager::instance->getCamera(h);
    // The thread has to be finished before the count is read; a picture still on its way would
    // otherwise break the comparison after the pause.
    EXPECT_TRUE(camera->imageThread->wait(10000));
    const int after = received.now();
    testsupport::settle(150);
    EXPECT_EQ(received.now(), after);

    EXPECT_EQ(KelCameraPlay(h), 1);  // again, with fresh statistics
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.now() > after; }));
    // The camera holds the address of received, a local variable, so it has to be closed before
    // the test returns.
    EXPECT_EQ(KelCameraUnInit(h), 0);  // closes a streaming camera
}
