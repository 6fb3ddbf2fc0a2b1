// The smart-camera request client against a fake camera on loopback (the
// project's server reactors on 127.x.y.z ports 10401/10402, one address per
// test), the parameter cache and the picture conversions.

#include <QHostAddress>
#include <QJsonArray>

#include <opencv2/imgproc.hpp>

#include "devices/KelCameraCore/CameraImage.h"
#include "devices/KelCameraCore/CameraParam.h"
#include "devices/KelCameraCore/TcpManager_Client.h"
#include "tests/devices/smartcam/FakeSmartCamera.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

namespace {

// Last parts of the loopback addresses these tests use; one fake camera each.
class KelCameraClient : public ::testing::Test
{
protected:
    // Starts the camera before the client connects, and connects to the control port only; the
    // picture tests make their own connection to 10402.
    void open(int last)
    {
        camera = std::make_unique<FakeSmartCamera>(loopbackIp(last));
        ASSERT_TRUE(camera->listening());
        ASSERT_TRUE(client.startReactor(QHostAddress(camera->address()), 10401));
    }
    QJsonObject lastBody()
    {
        return camera->controlRequests().last().body.value("body").toJsonObject();
    }

    // Members are destroyed in reverse order, so the client goes first, while its camera still
    // exists.
    std::unique_ptr<FakeSmartCamera> camera;
    TcpManager_Client client;
};

const QJsonObject kExposure{{"exposure", 100}};

} // namespace

TEST_F(KelCameraClient, Parameters)
{
    open(40);
    camera->setParams(kExposure);
    // The "old" entry shows that the answer replaces the object and is not merged into it.
    QJsonObject params{{"old", 1}};
    EXPECT_EQ(client.act_getparams(params), 0);
    EXPECT_EQ(params, kExposure);
    EXPECT_EQ(camera->controlRequests().last().url, "/plix2/camera/getparams");
    EXPECT_TRUE(lastBody().isEmpty());
    EXPECT_TRUE(client.isConnect());

    // act_getparam does not narrow the result to the name.
    camera->setParams({{"gain", 2}, {"sharp", 3}});
    QMap<QString, QVariant> map{{"old", 1}};
    EXPECT_EQ(client.act_getparam("gain", map), 0);
    EXPECT_EQ(map, (QMap<QString, QVariant>{{"gain", 2}, {"sharp", 3}}));

    // An answer without "result": empty parameters, still 0; isConnect false.
    camera->withResult = false;
    // Filled again so that the emptying by the next call can be seen.
    params = kExposure;
    EXPECT_EQ(client.act_getparams(params), 0);
    EXPECT_TRUE(params.isEmpty());
    // The fake camera has not closed the connection; the answer without a result is what makes
    // this false.
    EXPECT_FALSE(client.isConnect());
    EXPECT_TRUE(client.act_Command({{"play", 1}}).isEmpty());

    // No answer within 1000 ms: -12, parameters as they were.
    camera->answerControl = false;
    // The step before left params empty; it needs content again to tell "untouched" from
    // "emptied".
    params = kExposure;
    EXPECT_EQ(client.act_getparams(params), TcpManager_Client::kNotAnswered);
    EXPECT_EQ(params, kExposure);
}

TEST_F(KelCameraClient, SetParamsAndCommands)
{
    open(41);
    LogCapture log;
    const QMap<QString, QVariant> set{{"gain", 2}, {"exposure", 100}};
    EXPECT_EQ(client.act_setparams(set), set);  // the camera echoes them as its result
    EXPECT_EQ(camera->controlRequests().last().url, "/plix2/camera/setparams");
    // QJsonObject compares by key, so the order in which the parameters were given does not
    // matter.
    EXPECT_EQ(lastBody(), (QJsonObject{{"exposure", 100}, {"gain", 2}}));
    EXPECT_EQ(log.count("-----------------------------------------------"), 1);

    EXPECT_EQ(client.act_Command({{"play", 1}}), (QMap<QString, QVariant>{{"play", 1}}));
    EXPECT_EQ(camera->controlRequests().last().url, "/plix2/camera/commands");
    EXPECT_EQ(log.count("act_Command success!"), 1);
    client.act_Command({{"aiqWorkingMode", true}, {"ispOutFormat", 7u}});
    // JSON has no unsigned type, so 7u arrives as the plain number 7, while true stays a boolean.
    EXPECT_EQ(lastBody(), (QJsonObject{{"aiqWorkingMode", true}, {"ispOutFormat", 7}}));
}

TEST_F(KelCameraClient, Pictures)
{
    // open() is not used because it would connect the client to the control port.
    camera = std::make_unique<FakeSmartCamera>(loopbackIp(42));
    ASSERT_TRUE(client.startReactor(QHostAddress(camera->address()), 10402));
    cv::Mat picture;
    QJsonObject reply;
    EXPECT_EQ(client.act_getPicture(picture, reply, 0), TcpManager_Client::kNotAnswered);  // nothing sent
    EXPECT_EQ(client.act_getPicture(picture, reply, 60001), TcpManager_Client::kNotAnswered);
    EXPECT_EQ(client.act_getPicture(picture, reply, 1000), 0);
    // Three calls but one request: the waits of 0 and 60001 were turned down before anything was
    // sent.
    EXPECT_EQ(camera->pictureRequests(), 1);
    ASSERT_EQ(picture.type(), CV_8UC3);
    // Row 1, column 2 is the last pixel of the 2 x 3 picture; blue comes first in BGR order.
    EXPECT_EQ(picture.at<cv::Vec3b>(1, 2), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(reply, (QJsonObject{{"mediaType", 1}}));

    // A picture answer without a picture: 0, the picture stays.
    camera->pictureMode = FakeSmartCamera::NoPicture;
    // Copying a cv::Mat shares its pixels, so equal data pointers prove that picture was not
    // reassigned. The copy also keeps the buffer alive, so a new picture could not land at the
    // same address.
    const cv::Mat kept = picture;
    EXPECT_EQ(client.act_getPicture(picture, reply, 1000), 0);
    EXPECT_EQ(picture.data, kept.data);
    EXPECT_EQ(reply.value("code").toInt(), 0);  // the whole JSON reply

    CTask_FormData answer;
    answer.url = "untouched";
    camera->pictureMode = FakeSmartCamera::Silent;
    // The 100 ms run out unanswered. This call reports that as -1, where act_getPicture gives
    // kNotAnswered.
    EXPECT_EQ(client.act_getPicture_sync(answer, 100), -1);
    EXPECT_EQ(answer.url, "untouched");
    camera->pictureMode = FakeSmartCamera::Picture;
    ASSERT_EQ(client.act_getPicture_sync(answer, 1000), 0);
    EXPECT_EQ(answer.pictures.size(), 1);
    EXPECT_GE(answer.taskInfo.getReportParam().value("_tsk_recv_times").toInt(), 1);
}

TEST_F(KelCameraClient, AsynchronousPictureMatchesByTaskIdAlone)
{
    camera = std::make_unique<FakeSmartCamera>(loopbackIp(43));
    ASSERT_TRUE(client.startReactor(QHostAddress(camera->address()), 10402));
    QList<cv::Mat> got;
    QObject::connect(&client, &TcpManager_Client::sigRecvPic, [&](cv::Mat m) { got << m; });

    CTask_FormData foreign;
    foreign.uuid = "someone-else";
    foreign.pictures.insert("a", FakeSmartCamera::bluePicture());
    // No request has been made yet, so there is no id to match and the picture is dropped; the
    // isEmpty check further down covers this delivery too.
    client.SlotRecvResponse_async(foreign);  // nothing pending
    client.act_getPicture_async();
    // Taken before waiting, because the matching answer clears the pending id.
    const QString pending = client.pendingPictureId();
    ASSERT_FALSE(pending.isEmpty());
    client.SlotRecvResponse_async(foreign);  // another id
    EXPECT_TRUE(got.isEmpty());
    EXPECT_EQ(client.pendingPictureId(), pending);

    ASSERT_TRUE(testsupport::waitUntil([&] { return got.size() == 1; }));  // answers carry no url
    EXPECT_EQ(got.first().at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
    EXPECT_TRUE(client.pendingPictureId().isEmpty());

    CTask_FormData again = foreign;
    again.uuid = pending;
    client.SlotRecvResponse_async(again);  // answered already
    // Leaves time for a wrongly accepted picture to show up before the count is checked.
    testsupport::settle(20);
    EXPECT_EQ(got.size(), 1);

    // Empty pictures are not emitted; the others in key order.
    client.act_getPicture_async();
    CTask_FormData mixed;
    mixed.uuid = client.pendingPictureId();
    mixed.pictures.insert("b", cv::Mat(1, 1, CV_8UC1, cv::Scalar(7)));
    mixed.pictures.insert("a", cv::Mat());
    mixed.pictures.insert("c", cv::Mat(1, 1, CV_8UC1, cv::Scalar(9)));
    client.SlotRecvResponse_async(mixed);
    // One blue picture from before plus two new ones: "a" is empty and skipped, so "b" (7) lands
    // at index 1 and "c" (9) at index 2. No wait is needed, as the slot emits during the call.
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[1].at<uchar>(0, 0), 7);
    EXPECT_EQ(got[2].at<uchar>(0, 0), 9);
}

TEST(KelCameraClientUnconnected, EveryRequestGivesItsNotAnsweredResult)
{
    TcpManager_Client client;  // no reactor
    // The outputs start with content so that the checks after the calls can show that a failed
    // request leaves them alone.
    QJsonObject params{{"k", 1}};
    QMap<QString, QVariant> map{{"k", 1}};
    cv::Mat picture;
    QJsonObject reply{{"k", 1}};
    CTask_FormData answer;
    EXPECT_FALSE(client.isConnect());
    EXPECT_EQ(client.act_getparams(params), -12);
    EXPECT_EQ(client.act_getparam("k", map), -12);
    EXPECT_EQ(client.act_getPicture(picture, reply, 100), -12);
    EXPECT_EQ(client.act_getPicture_sync(answer, 100), -1);
    EXPECT_TRUE(client.act_setparams({{"gain", 1}}).isEmpty());
    EXPECT_TRUE(client.act_Command({{"play", 1}}).isEmpty());
    client.act_getPicture_async();
    // A request that could not be sent must not leave an id behind as if an answer were still to
    // come.
    EXPECT_TRUE(client.pendingPictureId().isEmpty());
    EXPECT_EQ(params, (QJsonObject{{"k", 1}}));
    EXPECT_EQ(map.value("k"), 1);
    EXPECT_TRUE(picture.empty());

    // Against a camera that is not there: the same.
    EXPECT_FALSE(client.startReactor(QHostAddress(loopbackIp(44)), 10401));
    // After a failed startReactor the client behaves as if it had never been given a camera.
    EXPECT_EQ(client.act_getparams(params), -12);
}

TEST(Mat2QImage, Formats)
{
    // The picture is blue as BGR (255, 0, 0); the conversion swaps the channels, so Qt reads red
    // 0, green 0, blue 255.
    const QImage blue = Mat2QImage(FakeSmartCamera::bluePicture());
    ASSERT_EQ(blue.format(), QImage::Format_RGB888);
    EXPECT_EQ(blue.pixel(0, 0), qRgb(0, 0, 255));
    // QSize takes the width first: 2 rows by 3 columns become 3 x 2.
    EXPECT_EQ(blue.size(), QSize(3, 2));

    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(77));
    // The image does not copy the pixels, so grey has to outlive g.
    const QImage g = Mat2QImage(grey);
    EXPECT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.constBits(), grey.data);  // over the picture's own pixels
    EXPECT_EQ(qGray(g.pixel(1, 1)), 77);

    // The scalar is in B, G, R, A order while qRgba takes red first, hence 30, 20, 10 below.
    cv::Mat four(1, 1, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    const QImage f = Mat2QImage(four);
    EXPECT_EQ(f.format(), QImage::Format_ARGB32);
    EXPECT_EQ(f.pixel(0, 0), qRgba(30, 20, 10, 255));

    LogCapture log;
    EXPECT_TRUE(Mat2QImage(cv::Mat(1, 1, CV_16UC1)).isNull());
    EXPECT_EQ(log.count("ERROR: Mat could not be converted to QImage."), 1);
    EXPECT_TRUE(Mat2QImage(cv::Mat()).isNull());  // 8-bit one channel, no pixels
}

TEST(CameraParam, Cache)
{
    CameraParam p;
    // Covers both kinds of entry: "gain" is an object with a value and limits, "odd" a bare
    // number.
    p.json = QJsonObject{{"gain", QJsonObject{{"value", 2}, {"min", 0}, {"max", 10}}}, {"odd", 5}};
    QMap<QString, QVariant> out{{"other", 1}};
    // Results are added to the map, which is not cleared first: "other" survives, and a name
    // missing from the cache gets no key.
    p.checkParams({"gain", "odd", "missing"}, out, true);
    EXPECT_EQ(out.value("gain").toMap().value("max"), 10);
    EXPECT_EQ(out.value("odd").toMap(), QVariantMap());  // not an object: an empty map
    EXPECT_FALSE(out.contains("missing"));
    EXPECT_EQ(out.value("other"), 1);
    out.clear();
    // With false, the entry's "value" is taken. "gain" gives 2; "odd" is no object and has none,
    // so its key is added with a null value.
    p.checkParams({"gain", "odd"}, out, false);
    EXPECT_EQ(out.value("gain"), 2);
    EXPECT_TRUE(out.contains("odd"));
    EXPECT_TRUE(out.value("odd").isNull());

    QVariant v = "kept";
    // 1 means found and 0 not found, the reverse of the API calls, where 0 stands for success.
    EXPECT_EQ(p.getParam("missing", v), 0);
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(p.getParam("gain", v), 1);
    EXPECT_EQ(v.toMap().value("value"), 2);
    out.clear();
    // The result is 1 although "nope" is unknown; that name is just left out of the map.
    EXPECT_EQ(p.getParams({"odd", "nope"}, out), 1);
    EXPECT_EQ(out, (QMap<QString, QVariant>{{"odd", 5}}));

    // setParams changes the "value" of an object entry only; other names are ignored.
    EXPECT_EQ(p.setParams({{"gain", 7}, {"odd", 6}, {"new", 1}}), 1);
    // Only "value" changes from 2 to 7; the limits stay as they were.
    EXPECT_EQ(p.json.value("gain").toObject(), (QJsonObject{{"value", 7}, {"min", 0}, {"max", 10}}));
    // A bare entry is replaced as a whole, 5 by 6, and a name the cache does not have is not
    // added.
    EXPECT_EQ(p.json.value("odd").toInt(), 6);
    EXPECT_FALSE(p.json.contains("new"));

    p.genDefaultConfig();
    EXPECT_EQ(p.json.value("expose").toObject(), (QJsonObject{{"value", 100}, {"max", 200}, {"min", 50}}));
    EXPECT_EQ(p.initParams({{"x", 1}}), 1);
    EXPECT_FALSE(p.json.contains("x"));
    EXPECT_EQ(p.getCapability(nullptr), 1);

    // Signed integers, doubles and strings pass, and so does an empty map. An unsigned, boolean or
    // null value makes the whole map fail, even next to a good entry as in the last case.
    const struct {
        QMap<QString, QVariant> params;
        int ok;
    } types[] = {
        {{}, 1},
        {{{"a", 1}, {"b", 2.5}, {"c", QString("x")}}, 1},
        {{{"a", 1u}}, 0},
        {{{"a", true}}, 0},
        {{{"a", 1}, {"b", QVariant()}}, 0},
    };
    for (const auto& t : types)
        EXPECT_EQ(p.checkParamsType(t.params), t.ok) << t.params.size();
}

TEST(CameraImage, MediaTypeAndYPlane)
{
    CameraImage image;
    EXPECT_EQ(image.mediaType, 0);
    image.setMediaType({{"mediaType", 3}});
    EXPECT_EQ(image.mediaType, 3);
    // A head without the key leaves the type at 3, while a key whose value is no number sets it
    // back to 0.
    image.setMediaType({{"other", 5}});
    EXPECT_EQ(image.mediaType, 3);
    image.setMediaType({{"mediaType", "x"}});
    EXPECT_EQ(image.mediaType, 0);

    // In YUV 4:2:0 the colour planes add half the height: 6 rows hold 4 rows of Y and 2 rows of U
    // and V, so the grey picture has 6 * 2 / 3 = 4 rows.
    cv::Mat yuv(6, 4, CV_8UC1, cv::Scalar(200));  // a 4 x 4 frame: Y rows, then U and V
    // Y is set to 0 while the colour rows stay at 200, so colour bytes taken for brightness would
    // show in the result.
    yuv.rowRange(0, 4).setTo(cv::Scalar(0));
    yuv.at<uchar>(2, 1) = 123;
    cv::Mat grey;
    image.tranImageType(yuv, grey);
    ASSERT_EQ(grey.size(), cv::Size(4, 4));
    EXPECT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(grey.at<uchar>(2, 1), 123);
    EXPECT_EQ(grey.at<uchar>(0, 0), 0);
}

TEST(CameraImage, FramesThatAreNoYuv420AreRefusedWithALogLine)
{
    // Apart from the empty frame, each case breaks one condition: an even width, a row count
    // divisible by 3, one channel, 8 bits per sample.
    struct Case { const char* what; cv::Mat frame; };
    const Case cases[] = {
        {"empty", cv::Mat()},
        {"odd width", cv::Mat(6, 5, CV_8UC1, cv::Scalar(1))},
        {"rows not a multiple of 3", cv::Mat(7, 4, CV_8UC1, cv::Scalar(1))},
        {"three channels", cv::Mat(6, 4, CV_8UC3, cv::Scalar(1, 2, 3))},
        {"four channels", cv::Mat(6, 4, CV_8UC4, cv::Scalar(1, 2, 3, 0))},
        {"16-bit", cv::Mat(6, 4, CV_16UC1, cv::Scalar(1))},
    };
    CameraImage image;
    for (const Case& c : cases) {
        // Created anew for each case, so the count of 1 belongs to this frame alone.
        LogCapture log;
        // Starts with pixels in it, so the check below shows that a refusal empties the output.
        cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(9));
        // Starts as true so that only a returned false can satisfy the check after the call.
        bool ok = true;
        EXPECT_NO_THROW(ok = image.tranImageType(c.frame, grey)) << c.what;
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(grey.empty()) << c.what;
        EXPECT_EQ(log.count("picture refused"), 1) << c.what;
    }
    cv::Mat grey;
    // The same object still accepts a well-formed frame after the refusals: 6 rows of width 4 give
    // a 4 x 4 picture.
    EXPECT_TRUE(image.tranImageType(cv::Mat(6, 4, CV_8UC1, cv::Scalar(7)), grey));
    EXPECT_EQ(grey.size(), cv::Size(4, 4));
}
