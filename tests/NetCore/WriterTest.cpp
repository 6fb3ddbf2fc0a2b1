#include "NetCore/message/SCI_ExecObj_Send.h"
#include "NetTestUtil.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

const QByteArray B = "------------------------tcpservreactor";

QByteArray written(SocketPair& pair, const CTask_FormData& t)
{
    writeWhole(t, pair.client);
    pair.client.flush();
    return pair.drainAtServer(100);
}

// Splits one written message into its head (up to the empty line) and body.
void splitMessage(const QByteArray& msg, QByteArray& head, QByteArray& body)
{
    const int end = msg.indexOf("\r\n\r\n");
    ASSERT_GE(end, 0);
    head = msg.left(end + 4);
    body = msg.mid(end + 4);
}

} // namespace

TEST(MessageWriter, JsonRequestAndReplyBytes)
{
    SocketPair pair;

    CTask_FormData request = jsonRequest("/x", QJsonObject{{"a", 1}}, "t1");
    EXPECT_EQ(written(pair, request),
              QByteArray("POST /x HTTP/1.1\r\nUser-Agent: t1\r\nContent-Type: application/json\r\n"
                         "Content-Length: 7\r\n\r\n{\"a\":1}"));

    CTask_FormData get;
    get.method = "GET";
    get.url = "/inline/bymain/heartbeat";
    EXPECT_EQ(written(pair, get),
              QByteArray("GET /inline/bymain/heartbeat HTTP/1.1\r\nUser-Agent: \r\nContent-Type: "
                         "application/json\r\nContent-Length: 2\r\n\r\n{}"));

    CTask_FormData emptyReply;
    emptyReply.uuid = "r1";
    emptyReply.headers.insert("X-Ignored", "1");
    EXPECT_EQ(written(pair, emptyReply),
              QByteArray("HTTP/1.1 200 OK\r\nUser-Agent: r1\r\nContent-Type: application/json\r\n"
                         "Content-Length: 21\r\n\r\n{\"code\":0,\"msg\":\"OK\"}"));

    CTask_FormData reply;
    reply.uuid = "r2";
    reply.body.insert("body", QJsonObject{{"z", "y"}, {"b", QJsonArray{1, 2}}});
    EXPECT_EQ(written(pair, reply),
              QByteArray("HTTP/1.1 200 OK\r\nUser-Agent: r2\r\nContent-Type: application/json\r\n"
                         "Content-Length: 50\r\n\r\n{\"code\":0,\"msg\":\"OK\",\"result\":{\"b\":[1,2],\"z\":\"y\"}}"));

    // Content-Length counts UTF-8 bytes, not characters.
    CTask_FormData wide = jsonRequest("/x", QJsonObject{{"t", QString::fromUtf8("模具")}}, "t2");
    QByteArray head, body;
    splitMessage(written(pair, wide), head, body);
    EXPECT_EQ(body, QString::fromUtf8("{\"t\":\"模具\"}").toUtf8());
    EXPECT_TRUE(head.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
    EXPECT_EQ(body.size(), 14);
}

TEST(MessageWriter, MultipartBytes)
{
    SocketPair pair;
    cv::Mat pic(2, 3, CV_8UC1);
    for (int i = 0; i < 6; ++i)
        pic.data[i] = uchar('a' + i);

    CTask_FormData t;
    t.url = "/pic";
    t.uuid = "p1";
    t.pictures.insert("cam1", pic);
    const QByteArray picturePart =
        B + "\r\nContent-Disposition: form-data; name=\"cam1-matinfo\"\r\nContent-Type: application/json\r\n\r\n"
            "{\"channels\":1,\"data_type\":\"data_type\",\"datakey\":\"cam1\",\"size_height\":2,\"size_width\":3}\r\n"
        + B + "\r\nContent-Disposition: form-data; name=\"cam1\"\r\nContent-Type: application/octet-stream\r\n\r\n"
              "abcdef\r\n";
    const QByteArray closing = B + "\r\n";
    const QByteArray headPrefix = "POST /pic HTTP/1.1\r\nUser-Agent: p1\r\nContent-Type: multipart/form-data;"
                                  "boundary=------------------------tcpservreactor\r\n";
    EXPECT_EQ(written(pair, t), headPrefix + "Content-Length: 390\r\n\r\n" + picturePart + closing);

    // JSON entries come first; entries that are no JSON object are left out.
    t.body.insert("info", QJsonObject{{"a", 1}});
    t.body.insert("note", "plain text");
    t.body.insert("list", QVariantList{1, 2});
    const QByteArray infoPart =
        B + "\r\nContent-Disposition: form-data; name=\"info\"\r\nContent-Type: application/json\r\n\r\n{\"a\":1}\r\n";
    EXPECT_EQ(written(pair, t), headPrefix + "Content-Length: 518\r\n\r\n" + infoPart + picturePart + closing);
}

TEST(MessageWriter, PicturesAreWrittenAsContiguousEightBitBytes)
{
    SocketPair pair;
    // A 16-bit picture is converted (saturated) to 8 bits; a view into a wider
    // picture is written without its row padding.
    cv::Mat wide16(2, 4, CV_16UC1);
    wide16.at<ushort>(0, 0) = 1;
    wide16.at<ushort>(0, 1) = 300;
    wide16.at<ushort>(0, 2) = 2;
    wide16.at<ushort>(0, 3) = 3;
    wide16.at<ushort>(1, 0) = 4;
    wide16.at<ushort>(1, 1) = 5;
    wide16.at<ushort>(1, 2) = 6;
    wide16.at<ushort>(1, 3) = 7;
    cv::Mat big(4, 6, CV_8UC3, cv::Scalar(9, 8, 7));
    cv::Mat roi = big(cv::Rect(1, 1, 2, 2));
    ASSERT_FALSE(roi.isContinuous());

    struct Case
    {
        const char* name;
        cv::Mat pic;
        QByteArray pixels;
    };
    const Case cases[] = {
        {"16-bit", wide16, QByteArray("\x01\xff\x02\x03\x04\x05\x06\x07", 8)},
        {"view", roi, QByteArray("\x09\x08\x07\x09\x08\x07\x09\x08\x07\x09\x08\x07", 12)},
    };
    for (const Case& c : cases) {
        CTask_FormData t;
        t.url = "/pic";
        t.pictures.insert("p", c.pic);
        const QByteArray msg = written(pair, t);
        const QByteArray marker = "Content-Type: application/octet-stream\r\n\r\n";
        const int at = msg.indexOf(marker);
        ASSERT_GE(at, 0) << c.name;
        EXPECT_EQ(msg.mid(at + marker.size(), c.pixels.size() + 2 + B.size()), c.pixels + "\r\n" + B) << c.name;
    }
}

TEST(MessageWriter, FileMessages)
{
    TempProgramFolder folder(false);
    SocketPair pair;

    // A file larger than one chunk is streamed whole, exactly as on disk.
    QByteArray content(200000, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 7) & 0xff);
    ASSERT_TRUE(folder.writeFile("pic.jpg", content));

    CTask_FormData reply;
    reply.uuid = "f1";
    reply.files.insert(folder.file("pic.jpg"), QByteArray("not sent"));
    writeWhole(reply, pair.client);
    const QByteArray head = "HTTP/1.1 200 OK\r\nUser-Agent: f1\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: 200000\r\n\r\n";
    EXPECT_EQ(pair.readAtServer(head.size() + content.size()), head + content);

    // A missing file: a reply says so with code 1, a request sends nothing.
    CTask_FormData missing;
    missing.uuid = "f2";
    missing.files.insert(folder.file("gone.jpg"), QByteArray());
    QByteArray h, body;
    splitMessage(written(pair, missing), h, body);
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(answer.value("code").toInt(), 1);
    EXPECT_EQ(answer.value("msg").toString(), SCI_ExecObj_Send::missingFileMsg());

    missing.url = "/getfile";
    EXPECT_TRUE(written(pair, missing).isEmpty());

    // A path that exists but cannot be opened as a file: nothing at all.
    CTask_FormData dir;
    dir.files.insert(folder.path(), QByteArray());
    EXPECT_TRUE(written(pair, dir).isEmpty());
}

TEST(MessageWriter, NothingWithoutAConnectedSocket)
{
    QTcpSocket unconnected;
    SCI_ExecObj_Send(jsonRequest("/x", QJsonObject{{"a", 1}})).SerializeWrite(&unconnected);
    SCI_ExecObj_Send(jsonRequest("/x", QJsonObject{{"a", 1}})).SerializeWrite(nullptr);
    EXPECT_EQ(unconnected.bytesToWrite(), 0);

    // Pictures together with a file: nothing the writer can send.
    SocketPair pair;
    CTask_FormData both;
    both.url = "/x";
    both.pictures.insert("p", cv::Mat(1, 1, CV_8UC1));
    both.files.insert("/etc/hostname", QByteArray());
    EXPECT_TRUE(written(pair, both).isEmpty());
}

TEST(MessageWriter, PictureReportEveryHundredMessages)
{
    SocketPair pair;
    SCI_ExecObj_Send::resetPictureStats();
    CTask_FormData t;
    t.url = "/pic";
    t.pictures.insert("p", cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)));

    LogCapture log;
    auto sendOne = [&] { SCI_ExecObj_Send(t).SerializeWrite(&pair.client); };
    for (int i = 0; i < 99; ++i)
        sendOne();
    EXPECT_EQ(log.count("ImgSend_Report --send:"), 0);
    sendOne();
    ASSERT_EQ(log.count("ImgSend_Report --send:"), 1);
    sendOne();
    EXPECT_EQ(log.count("ImgSend_Report --send:"), 1);

    const int at = log.lines().indexOf(QRegularExpression("^ImgSend_Report.*"));
    EXPECT_TRUE(QRegularExpression(R"(^ImgSend_Report --send: \(\d+\.\d{3}\) --min/max: \(\d+\.\d{3} / \d+\.\d{3}\) --fps: \S+$)")
                    .match(log.lines().at(at))
                    .hasMatch())
        << log.lines().at(at).toStdString();
    EXPECT_EQ(log.contexts().at(at), "NetCore/session");
}
