// Camera-service frames byte by byte, reading them back, the device's set-time
// text, and the client's force-IP planning.

#include <QDateTime>

#include <arpa/inet.h>
#include <cstring>

#include "devices/camservice/ForceIpPlan.h"
#include "devices/camservice/GvcpFrames.h"
#include "devices/camservice/UDP_ACam_Server.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), int(s.size())); }

// A frame of size bytes, all zero, with the given bytes placed at offsets.
QByteArray golden(int size, std::initializer_list<std::pair<int, QByteArray>> parts)
{
    QByteArray f(size, '\0');
    for (const auto& p : parts)
        f.replace(p.first, p.second.size(), p.second);
    return f;
}

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The datagram text UDP_Core hands over: every byte, zeros included.
QString text(const QByteArray& d) { return QString::fromLatin1(d.constData(), d.size()); }

} // namespace

TEST(CamServiceFrames, ClientCommandsGoldenBytes)
{
    EXPECT_EQ(bytes(gvcp_cmd_discover()), hex("4211000200000001"));

    EXPECT_EQ(bytes(gvcp_cmd_forceip("10.0.0.8", "255.255.255.0", "10.0.0.1", "cam-42")),
              golden(64, {{0, hex("4211000400380001")},
                          {20, hex("0a000008")},
                          {24, hex("ffffff00")},
                          {28, hex("0a000001")},
                          {32, "cam-42"}}));

    FakeClock clock(QDateTime::fromMSecsSinceEpoch(0x0102030405LL));
    EXPECT_EQ(bytes(gvcp_cmd_uptime()),
              golden(24, {{0, hex("4211008200100001")}, {8, hex("01000000")}, {16, hex("0504030201000000")}}));
    EXPECT_EQ(bytes(gvcp_cmd_rebootdaemon()), golden(24, {{0, hex("4211008200100001")}, {8, hex("02000000")}}));
}

TEST(CamServiceFrames, DeviceAcknowledgementsGoldenBytes)
{
    const QByteArray ack = bytes(gvcp_ack_discover("cam-42", "10.0.0.7", "192.168.5.20", "255.255.255.0",
                                                   "192.168.5.1", "02:6d:6d:00:0b:00"));
    EXPECT_EQ(ack, golden(224, {{0, hex("0000000300d80001")},
                                {8, hex("026d6d000b00")},
                                {16, hex("0a000007c0a80514ffffff00c0a80501")},
                                {32, "GEV"},
                                {64, "ORV-KT105-36QX"},
                                {96, "V2.8.6 180210 143913"},
                                {128, "ORV RORAZIR"},
                                {176, "cam-42"}}));

    const QByteArray fip = bytes(gvcp_ack_forceip("cam-42", "10.0.0.7", "10.0.0.8", "255.255.255.0", "10.0.0.8",
                                                  "02:6d:6d:00:0b:00"));
    EXPECT_EQ(fip, golden(64, {{0, hex("0000000500380001")},
                               {8, hex("026d6d000b00")},
                               {16, hex("0a0000070a000008ffffff000a000008")},
                               {32, "cam-42"}}));

    FakeClock clock(QDateTime::fromMSecsSinceEpoch(1000));
    EXPECT_EQ(bytes(gvcp_ack_updatetime()),
              golden(24, {{0, hex("0000008300100001")}, {8, hex("01000000")}, {16, hex("e803000000000000")}}));
    EXPECT_EQ(bytes(gvcp_ack_rebootdaemon()),
              golden(24, {{0, hex("0000008300100001")}, {8, hex("02000000")}, {16, hex("e803000000000000")}}));

    // A malformed MAC text gives zeros.
    const QByteArray zeroMac = bytes(gvcp_ack_discover("u", "1.2.3.4", "1.2.3.5", "255.0.0.0", "1.2.3.1", "02:00"));
    EXPECT_EQ(zeroMac.mid(8, 6), QByteArray(6, '\0'));
}

TEST(CamServiceFrames, UuidFieldAlwaysEndsInAZero)
{
    const QString longUuid(40, 'u');
    const QByteArray ack = bytes(gvcp_ack_discover(longUuid, "1.1.1.1", "1.1.1.2", "255.0.0.0", "1.1.1.1", ""));
    EXPECT_EQ(ack.mid(176, 32), QByteArray(31, 'u') + '\0');
    const QByteArray cmd = bytes(gvcp_cmd_forceip("1.1.1.2", "255.0.0.0", "1.1.1.1", longUuid));
    EXPECT_EQ(cmd.mid(32, 32), QByteArray(31, 'u') + '\0');

    GvcpFrame f;
    ASSERT_TRUE(readGvcpFrame(text(ack), f));
    EXPECT_EQ(payloadUuid(discoverPayloadOf(f)), QString(31, 'u'));
}

TEST(CamServiceFrames, ReadingFrames)
{
    GvcpFrame f;
    EXPECT_FALSE(readGvcpFrame(text(hex("42110002000000")), f));  // 7 bytes: ignored

    // A force-IP whose length field says 200 is read as its 56-byte record.
    QByteArray cmd = bytes(gvcp_cmd_forceip("10.0.0.8", "255.255.255.0", "10.0.0.8", "cam-42"));
    cmd[4] = 0;
    cmd[5] = char(200);
    cmd.append(QByteArray(100, 'z'));
    ASSERT_TRUE(readGvcpFrame(text(cmd), f));
    EXPECT_EQ(f.key, 0x42);
    EXPECT_EQ(f.command, GVCP_FORCEIP_CMD);
    EXPECT_EQ(f.length, 200);
    EXPECT_EQ(f.payload.size(), 56);
    EXPECT_EQ(f.address(20), "10.0.0.8");
    EXPECT_EQ(f.address(24), "255.255.255.0");
    EXPECT_EQ(f.text(32, 32), "cam-42");

    // A short frame is padded with zeros, never read past its end.
    const QByteArray shortAck = bytes(gvcp_ack_discover("cam", "10.0.0.7", "10.0.0.9", "255.255.255.0",
                                                        "10.0.0.1", "02:00:00:00:00:09")).left(24);
    ASSERT_TRUE(readGvcpFrame(text(shortAck), f));
    EXPECT_EQ(f.payload.size(), 216);
    EXPECT_EQ(f.address(20), "10.0.0.9");
    EXPECT_EQ(f.address(24), "0.0.0.0");
    EXPECT_EQ(f.text(176, 32), "");

    // A length field smaller than the frame limits the copy.
    QByteArray dev = bytes(gvcp_cmd_rebootdaemon());
    dev[5] = 2;
    ASSERT_TRUE(readGvcpFrame(text(dev), f));
    EXPECT_EQ(f.u32le(8), 2u);
    dev[8] = 1;
    dev[9] = 1;
    ASSERT_TRUE(readGvcpFrame(text(dev), f));
    EXPECT_EQ(f.u32le(8), 0x0101u);

    // Unknown commands carry no payload record.
    ASSERT_TRUE(readGvcpFrame(text(hex("42110077000400010102030405")), f));
    EXPECT_EQ(f.command, 0x77);
    EXPECT_TRUE(f.payload.isEmpty());
}

TEST(CamServiceFrames, SetTimeTextInTheInstalledZone)
{
    EXPECT_EQ(UDP_ACam_Server::setTimeText(0), "19700101 08:00:00");
    EXPECT_EQ(UDP_ACam_Server::setTimeText(1700000000000LL), "20231115 06:13:20");
}

namespace {

struct Cam
{
    const char* uuid;
    const char* requester;
    const char* ip;
    const char* mask;
};

QMap<QString, gvcp_discover_ack_payload> cameras(std::initializer_list<Cam> list)
{
    QMap<QString, gvcp_discover_ack_payload> map;
    for (const Cam& c : list) {
        const std::string ack = gvcp_ack_discover(c.uuid, c.requester, c.ip, c.mask, c.ip, "02:00:00:00:00:01");
        GvcpFrame f;
        readGvcpFrame(QString::fromLatin1(ack.data(), int(ack.size())), f);
        map.insert(c.uuid, discoverPayloadOf(f));
    }
    return map;
}

QMap<QString, NetBase> interfaces(std::initializer_list<std::pair<const char*, const char*>> list)
{
    QMap<QString, NetBase> map;
    int n = 0;
    for (const auto& i : list) {
        const QString mac = QString::asprintf("02:00:00:00:01:%02x", n++);
        map.insert(mac, NetBase{"if", i.first, i.second, i.first, mac});
    }
    return map;
}

QStringList planText(const QList<ForceIpCommand>& plan)
{
    QStringList out;
    for (const ForceIpCommand& c : plan)
        out << QString("%1:%2/%3 gw %4 from %5").arg(c.mac, c.ip, c.mask, c.gateway, c.name);
    return out;
}

} // namespace

TEST(CamServiceForceIpPlan, Cases)
{
    const auto if10 = interfaces({{"10.0.0.7", "255.255.255.0"}});
    QMap<QString, gvcp_discover_ack_payload> wide;
    for (int i = 1; i <= 253; ++i)
        if (i != 7 && i != 4)
            wide.insert(cameras({{qPrintable(QString("c%1").arg(i, 3, 10, QChar('0'))), "10.0.0.7",
                                 qPrintable(QString("10.0.0.%1").arg(i)), "255.255.255.0"}}));
    QMap<QString, gvcp_discover_ack_payload> lastOne = wide;
    lastOne.insert(cameras({{"zz-new", "10.0.0.7", "192.168.9.9", "255.255.255.0"}}));

    const struct {
        const char* what;
        QMap<QString, gvcp_discover_ack_payload> cams;
        QMap<QString, NetBase> ifs;
        QStringList want;
    } cases[] = {
        {"camera outside the subnet moves to the next free address",
         cameras({{"cam-a", "10.0.0.7", "192.168.5.20", "255.255.255.0"}}), if10,
         {"cam-a:10.0.0.8/255.255.255.0 gw 10.0.0.8 from 10.0.0.7"}},
        {"an interface address is skipped",
         cameras({{"cam-a", "10.0.0.7", "192.168.5.20", "255.255.255.0"}}),
         interfaces({{"10.0.0.7", "255.255.255.0"}, {"10.0.0.8", "255.255.255.0"}}),
         {"cam-a:10.0.0.9/255.255.255.0 gw 10.0.0.9 from 10.0.0.7"}},
        {"a camera keeping its address blocks it for a later one",
         cameras({{"cam-a", "10.0.0.7", "10.0.0.8", "255.255.255.0"},
                  {"cam-b", "10.0.0.7", "172.16.0.1", "255.255.0.0"}}),
         if10, {"cam-b:10.0.0.9/255.255.255.0 gw 10.0.0.9 from 10.0.0.7"}},
        {"two cameras with one address: the second moves past it",
         cameras({{"cam-a", "10.0.0.7", "10.0.0.50", "255.255.255.0"},
                  {"cam-b", "10.0.0.7", "10.0.0.50", "255.255.255.0"}}),
         if10, {"cam-b:10.0.0.51/255.255.255.0 gw 10.0.0.51 from 10.0.0.7"}},
        {"a camera in the subnet with a unique address gets nothing",
         cameras({{"cam-a", "10.0.0.7", "10.0.0.20", "255.255.255.0"}}), if10, {}},
        {"interface at .253: candidates start at .1",
         cameras({{"cam-a", "10.0.0.253", "192.168.5.20", "255.255.255.0"}}),
         interfaces({{"10.0.0.253", "255.255.255.0"}}),
         {"cam-a:10.0.0.1/255.255.255.0 gw 10.0.0.1 from 10.0.0.253"}},
        {"interface at .254: candidates start at .2",
         cameras({{"cam-a", "10.0.0.254", "192.168.5.20", "255.255.255.0"}}),
         interfaces({{"10.0.0.254", "255.255.255.0"}}),
         {"cam-a:10.0.0.2/255.255.255.0 gw 10.0.0.2 from 10.0.0.254"}},
        {"the 250th candidate is used when it is the only free one", lastOne, if10,
         {"zz-new:10.0.0.4/255.255.255.0 gw 10.0.0.4 from 10.0.0.7"}},
        {"requester matches no interface",
         cameras({{"cam-a", "10.0.5.5", "192.168.5.20", "255.255.255.0"}}), if10, {}},
        {"interface subnet unreadable", cameras({{"cam-a", "10.0.0.7", "192.168.5.20", "255.255.255.0"}}),
         interfaces({{"10.0.0.7", "255.255.255"}}), {}},
        {"no interface", cameras({{"cam-a", "10.0.0.7", "192.168.5.20", "255.255.255.0"}}), {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planText(planForceIp(c.cams, c.ifs)), c.want) << c.what;

    // No free candidate among the 250 (.8 to .253, then .1 to .4): left alone.
    QMap<QString, gvcp_discover_ack_payload> full = lastOne;
    full.insert(cameras({{"c004", "10.0.0.7", "10.0.0.4", "255.255.255.0"}}));
    EXPECT_TRUE(planForceIp(full, if10).isEmpty());
}
