#include "NetCore/message/MessageFramer.h"
#include "NetTestUtil.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace nettest;

namespace {

QByteArray jsonMessage(const QByteArray& firstLine, const QByteArray& uuid, const QByteArray& json)
{
    return firstLine + "\r\nUser-Agent: " + uuid + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

} // namespace

TEST(MessageFramer, PiecesAndProgressNotifications)
{
    const QByteArray msg = jsonMessage("HTTP/1.1 200 OK", "u1", "{\"code\":0,\"msg\":\"OK\"}");
    const int headEnd = msg.indexOf("\r\n\r\n") + 4;

    // A head in two pieces is parsed when the second arrives.
    {
        FramerProbe p;
        p.feed(msg.left(10));
        EXPECT_TRUE(p.notes.isEmpty());
        p.feed(msg.mid(10));
        ASSERT_EQ(p.records.size(), 1);
        EXPECT_EQ(p.records[0].uuid, "u1");
        EXPECT_EQ(p.records[0].sessionIndex, 5);
    }
    // Head with the first body bytes, then two more pieces.
    {
        FramerProbe p;
        p.feed(msg.left(headEnd + 3));
        p.feed(msg.mid(headEnd + 3, 4));
        EXPECT_TRUE(p.records.isEmpty());
        p.feed(msg.mid(headEnd + 7));
        ASSERT_EQ(p.records.size(), 1);
        EXPECT_EQ(p.notes, (QStringList{"tskup_firstrecv_timing u1", "tskup_chg_recvpacklength u1 21",
                                        "tskup_recv_times u1", "tskup_recv_times u1",
                                        "tskup_finishrecv_timing u1"}));
    }
    // A head alone adds one more arrival for the first body piece.
    {
        FramerProbe p;
        p.feed(msg.left(headEnd));
        p.feed(msg.mid(headEnd, 4));
        p.feed(msg.mid(headEnd + 4));
        ASSERT_EQ(p.records.size(), 1);
        EXPECT_EQ(p.countNotes("tskup_recv_times"), 2);
    }
    // Byte by byte.
    {
        FramerProbe p;
        for (char c : msg)
            p.feed(QByteArray(1, c));
        ASSERT_EQ(p.records.size(), 1);
        EXPECT_EQ(p.framer.bufferedBytes(), 0);
    }
}

// Reading from the socket (bodies go straight into their reader) frames and
// counts arrivals exactly as feeding the same arrivals as byte arrays.
TEST(MessageFramer, DeviceArrivalsMatchByteArrivals)
{
    const QByteArray msg = jsonMessage("HTTP/1.1 200 OK", "u1", "{\"code\":0,\"msg\":\"OK\"}");
    const QByteArray next = jsonMessage("POST /n HTTP/1.1", "u2", "{\"n\":2}");
    const int headEnd = msg.indexOf("\r\n\r\n") + 4;
    const QList<QByteArray> arrivals = {msg.left(headEnd + 3), msg.mid(headEnd + 3, 4),
                                        msg.mid(headEnd + 7) + next + next.left(headEnd), next.mid(headEnd)};
    FramerProbe bytes;
    FramerProbe device;
    SocketPair pair;
    for (const QByteArray& a : arrivals) {
        bytes.feed(a);
        pair.client.write(a);
        ASSERT_TRUE(waitUntil([&] { return pair.accepted->bytesAvailable() == a.size(); }));
        EXPECT_TRUE(device.framer.feedFrom(*pair.accepted));
    }
    EXPECT_EQ(device.notes, bytes.notes);
    ASSERT_EQ(device.records.size(), 3);
    ASSERT_EQ(bytes.records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(device.records[i].uuid, bytes.records[i].uuid);
        EXPECT_EQ(device.records[i].body, bytes.records[i].body);
    }
}

TEST(MessageFramer, PipelinedNoiseAndRefusedMessages)
{
    const QByteArray a = jsonMessage("POST /a HTTP/1.1", "ua", "{\"n\":1}");
    const QByteArray b = jsonMessage("HTTP/1.1 200 OK", "ub", "{\"code\":0,\"msg\":\"OK\"}");
    const QByteArray refused = jsonMessage("POST /bad HTTP/1.1", "ux", "{broken!");
    const QByteArray get = "GET /g HTTP/1.1\r\nUser-Agent: ug\r\n\r\n";

    FramerProbe p;
    // Noise lines before the head line are dropped with the head block; a
    // refused message is consumed and the next one framed normally.
    p.feed("garbage line\r\nmore noise\r\n" + a + refused + get + b + a.left(5));
    ASSERT_EQ(p.records.size(), 3);
    EXPECT_EQ(p.refused, 1);
    EXPECT_EQ(p.records[0].url, "/a");
    EXPECT_EQ(p.records[1].url, "/g");
    EXPECT_TRUE(p.records[1].body.isEmpty());
    EXPECT_EQ(p.records[2].uuid, "ub");
    EXPECT_FALSE(p.framer.inBody());
    EXPECT_EQ(p.framer.bufferedBytes(), 5);
    p.feed(a.mid(5));
    ASSERT_EQ(p.records.size(), 4);
    EXPECT_EQ(p.records[3].uuid, "ua");

    // A head made only of the request line starts no message; a head without a
    // protocol line is discarded; what follows is framed.
    FramerProbe q;
    q.feed("POST /x HTTP/1.1\r\n\r\nHost: nothing\r\n\r\n" + a);
    ASSERT_EQ(q.records.size(), 1);
    EXPECT_EQ(q.records[0].uuid, "ua");
    EXPECT_TRUE(q.notes.filter("tskup_firstrecv_timing").size() == 1);
}

// A stream that announces an absurd body, or never ends its head, breaks the
// framer (the session then closes) instead of buffering without end.
TEST(MessageFramer, LimitsBreakTheStream)
{
    {
        FramerProbe p;
        EXPECT_FALSE(p.feed("POST /x HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 268435457\r\n\r\n{}"));
        EXPECT_TRUE(p.framer.isBroken());
        EXPECT_EQ(p.framer.bufferedBytes(), 0);
        EXPECT_FALSE(p.feed(jsonMessage("POST /a HTTP/1.1", "ua", "{}")));
        EXPECT_TRUE(p.records.isEmpty());
    }
    {
        FramerProbe p;
        const QByteArray chunk(16 * 1024, 'x');
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i)
            ok = p.feed(chunk);
        EXPECT_TRUE(ok) << "64 KiB without a head end is still tolerated";
        EXPECT_FALSE(p.feed("y"));
        EXPECT_TRUE(p.framer.isBroken());
    }
    {
        FramerProbe p;
        EXPECT_FALSE(p.feed("POST /x HTTP/1.1\r\nX-Pad: " + QByteArray(70 * 1024, 'p') + "\r\n\r\n"));
    }
    {
        // A large but legal body is collected and decoded.
        FramerProbe p;
        const QByteArray big = "{\"s\":\"" + QByteArray(3 * 1024 * 1024, 'z') + "\"}";
        const QByteArray msg = jsonMessage("POST /big HTTP/1.1", "ub", big);
        for (int at = 0; at < msg.size(); at += 65536)
            EXPECT_TRUE(p.feed(msg.mid(at, 65536)));
        ASSERT_EQ(p.records.size(), 1);
        EXPECT_EQ(bodyObject(p.records[0]).value("s").toString().size(), 3 * 1024 * 1024);
    }
}
