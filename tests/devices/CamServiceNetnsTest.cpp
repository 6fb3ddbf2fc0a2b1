// The camera service and the default-route repair of GetIfAddr inside the
// private network namespace of netns-run.sh (skipped elsewhere): every frame of
// the service goes to 255.255.255.255, which must never reach the host network.

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

#include "app/device/DeviceGate.h"
#include "devices/camservice/GvcpFrames.h"
#include "devices/camservice/UDP_ACam_Client.h"
#include "devices/camservice/UDP_ACam_Server.h"
#include "devices/udp/DeviceSeams.h"
#include "devices/udp/NetHelpers.h"
#include "tests/devices/DevhostProcess.h"
#include "tests/devices/NetnsHarness.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// How long a test waits for a peer's answer: far more than an idle machine needs.
constexpr int kAnswerMs = 30000;

QByteArray bytes(const std::string& s) { return QByteArray(s.data(), int(s.size())); }

GvcpFrame frameOf(const QByteArray& data)
{
    GvcpFrame f;
    readGvcpFrame(QString::fromLatin1(data.constData(), data.size()), f);
    return f;
}

class NetnsCamService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!netns::inside())
            GTEST_SKIP() << netns::skipReason().toStdString();
    }
    void TearDown() override { DeviceSeams::reset(); }
};

} // namespace

TEST_F(NetnsCamService, DiscoveryIsAnsweredFromEveryInterface)
{
    TempProgramFolder folder(false);
    DeviceSeams::setDeviceUuid("cam-here");
    UDP_ACam_Server device;  // the system's table: mma0 and mma1
    ASSERT_EQ(device.getNetBaseMap().size(), 2);

    UdpProbe client(kGvcpBroadcast, kGvcpClientPort);
    UdpProbe sender(netns::hereIf0().ip, 0);
    ASSERT_TRUE(client.bound());
    sender.send(kGvcpBroadcast, kGvcpDevicePort, bytes(gvcp_cmd_discover()));
    ASSERT_TRUE(client.waitFor(2, kAnswerMs));
    testsupport::settle(100);
    ASSERT_EQ(client.received().size(), 2);

    QStringList from;
    for (const UdpProbe::Datagram& d : client.received()) {
        ASSERT_EQ(d.data.size(), 224);
        const GvcpFrame f = frameOf(d.data);
        EXPECT_EQ(f.command, GVCP_DISCOVERY_ACK);
        const gvcp_discover_ack_payload p = discoverPayloadOf(f);
        EXPECT_EQ(payloadUuid(p), "cam-here");
        EXPECT_EQ(nint2string(p.requester_ip), netns::hereIf0().ip);
        const NetBase nb = device.foundNetBaseByIP(nint2string(p.ip));
        ASSERT_FALSE(nb.isEmpty());
        EXPECT_EQ(d.from, nb.ip);  // sent from the interface it describes
        EXPECT_EQ(payloadMac(p), nb.mac);
        EXPECT_EQ(nint2string(p.mask), nb.mask);
        EXPECT_EQ(nint2string(p.gateway), nb.gateway);
        from << nb.name;
    }
    from.sort();
    EXPECT_EQ(from, (QStringList{"mma0", "mma1"}));
}

TEST_F(NetnsCamService, ForceIpOnTheHostRecordsFourCommandsForThisUuidOnly)
{
    TempProgramFolder folder(false);
    // A default route, so that re-reading the interface has nothing to repair.
    netns::runHere("ip", {"route", "replace", "default", "dev", "mma0"});
    netns::SimulatedHost host;  // the gate records network actions, as on a machine's own network
    DeviceSeams::setInterfaceTable({netns::hereIf0(), {"mmx9", "10.0.1.7", "255.255.255.0", "10.0.1.7",
                                                       "02:6d:6d:00:0a:09"}});
    DeviceSeams::setDeviceUuid("cam-here");
    UDP_ACam_Server device;
    UdpProbe client(kGvcpBroadcast, kGvcpClientPort);
    UdpProbe sender(netns::hereIf1().ip, 0);

    sender.send(kGvcpBroadcast, kGvcpDevicePort, bytes(gvcp_cmd_forceip("10.0.0.8", "255.255.255.0", "10.0.0.8",
                                                                        "someone-else")));
    sender.send(kGvcpBroadcast, kGvcpDevicePort, bytes(gvcp_cmd_forceip("10.0.0.8", "255.255.255.0", "10.0.0.8",
                                                                        "cam-here")));
    ASSERT_TRUE(client.waitFor(1, kAnswerMs));
    testsupport::settle(100);
    EXPECT_EQ(folder.gateLog(), (QStringList{"ip addr flush dev mma0", "ip route flush table main",
                                             "ifconfig mma0 10.0.0.8 netmask 255.255.255.0",
                                             "route add default gw 10.0.0.8"}));
    ASSERT_EQ(client.received().size(), 1);  // none for the other uuid
    const QByteArray ack = client.received().first().data;
    ASSERT_EQ(ack.size(), 64);
    const GvcpFrame f = frameOf(ack);
    EXPECT_EQ(f.command, GVCP_FORCEIP_ACK);
    EXPECT_EQ(f.text(32, 32), "cam-here");
    EXPECT_EQ(f.address(16), netns::hereIf1().ip);  // the requester
    EXPECT_EQ(f.address(20), netns::hereIf0().ip);  // nothing changed here
}

TEST_F(NetnsCamService, SetTimeStaysRecordedEvenInTheNamespace)
{
    TempProgramFolder folder(false);
    DeviceSeams::setInterfaceTable({netns::hereIf0()});
    UDP_ACam_Server device;
    QSignalSpy updated(&device, &UDP_ACam_Server::sig_updatetime);
    QSignalSpy reboot(&device, &UDP_ACam_Server::sig_rebootdaemon);
    UdpProbe sender(netns::hereIf0().ip, 0);
    const QDateTime before = QDateTime::currentDateTime();
    {
        FakeClock epoch(QDateTime::fromMSecsSinceEpoch(0));
        sender.send(kGvcpBroadcast, kGvcpDevicePort, bytes(gvcp_cmd_uptime()));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return updated.size() == 1; }, kAnswerMs));
    EXPECT_EQ(folder.gateLog(), (QStringList{"cp /usr/share/zoneinfo/Asia/Shanghai /etc/localtime",
                                             "date -s '19700101 08:00:00'", "hwclock --systohc"}));
    EXPECT_GE(QDateTime::currentDateTime(), before);  // the clock stays

    sender.send(kGvcpBroadcast, kGvcpDevicePort, bytes(gvcp_cmd_rebootdaemon()));
    QByteArray wrongKey = bytes(gvcp_cmd_rebootdaemon());
    wrongKey[0] = 0x41;
    sender.send(kGvcpBroadcast, kGvcpDevicePort, wrongKey);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reboot.size() == 1; }, kAnswerMs));
    testsupport::settle(50);
    EXPECT_EQ(reboot.size(), 1);
    EXPECT_EQ(folder.gateLog().size(), 3);
}

TEST_F(NetnsCamService, ClientFindsTheCameraAndMovesItIntoItsSubnet)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("MOLDMONITOR_DEVHOST"));
    TempProgramFolder folder(false);
    QDir().mkpath(folder.file("peer"));
    const NetBase peer = netns::peerIf0();
    DevhostProcess device(folder.file("peer"),
                          {"--role", "acam-server", "--uuid", "cam-b", "--iface",
                           QString("%1,%2,%3,%4").arg(peer.name, peer.ip, peer.mask, peer.mac)},
                          DevhostProcess::InPeer);
    ASSERT_FALSE(device.waitEvent("ready", kAnswerMs).isEmpty()) << qPrintable(device.errors());

    DeviceSeams::setInterfaceTable({netns::hereIf0()});  // one way to the camera
    UDP_ACam_Client client;  // sets the clock of reachable cameras: the peer records it
    EXPECT_FALSE(device.waitEvent("updatetime", kAnswerMs).isEmpty());

    // The client waits a fixed time for the answers; on a loaded machine they may
    // come later, and they are stored whenever they come: wait for them.
    client.findCamera();
    ASSERT_TRUE(testsupport::waitUntil([&] { return client.cameras().contains("cam-b"); }, kAnswerMs));
    ASSERT_EQ(client.cameras().size(), 1);
    const gvcp_discover_ack_payload p = client.cameras().value("cam-b");
    EXPECT_EQ(nint2string(p.ip), "192.168.5.20");
    EXPECT_EQ(nint2string(p.requester_ip), "10.0.0.7");
    EXPECT_EQ(payloadModel(p), kGvcpModel);

    client.ActForceIP();
    const auto ipOf = [&] { return nint2string(client.cameras().value("cam-b").ip); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return ipOf() == "10.0.0.8"; }, kAnswerMs)) << ipOf().toStdString();
    const gvcp_discover_ack_payload moved = client.cameras().value("cam-b");
    EXPECT_EQ(nint2string(moved.mask), "255.255.255.0");
    EXPECT_EQ(nint2string(moved.gateway), "10.0.0.8");
    QByteArray addr;
    netns::runInPeer("ip", {"-4", "-o", "addr", "show", "dev", "mmb0"}, &addr);
    EXPECT_TRUE(addr.contains("10.0.0.8/24")) << addr.toStdString();

    // In the subnet now: found there again, and left alone.
    client.findCamera();
    ASSERT_TRUE(testsupport::waitUntil([&] { return client.cameras().contains("cam-b"); }, kAnswerMs));
    EXPECT_EQ(ipOf(), "10.0.0.8");
    client.ActForceIP();
    EXPECT_EQ(ipOf(), "10.0.0.8");

    device.quit();
    QFile log(folder.file("peer/sandbox-commands.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(recorded.contains("date -s")) << qPrintable(recorded);
    EXPECT_FALSE(recorded.contains("ifconfig")) << qPrintable(recorded);  // done, not recorded

    // Back to the harness's address for later tests.
    netns::runInPeer("ip", {"addr", "flush", "dev", "mmb0"});
    netns::runInPeer("ip", {"addr", "add", "192.168.5.20/24", "dev", "mmb0"});
    netns::runInPeer("ip", {"route", "flush", "table", "main"});
    netns::runInPeer("ip", {"route", "add", "192.168.5.0/24", "dev", "mmb0"});
}

TEST_F(NetnsCamService, GetIfAddrAddsAMissingDefaultRouteHereAndOnlyRecordsItOnTheHost)
{
    TempProgramFolder folder(false);
    netns::runHere("ip", {"route", "del", "default"});
    char ip[20], mask[20], gw[20], mac[20];
    ASSERT_EQ(GetIfAddr("mma0", ip, mask, gw, mac), 0);
    EXPECT_STREQ(ip, "10.0.0.7");
    EXPECT_STREQ(mask, "255.255.255.0");
    EXPECT_STREQ(mac, "02:6d:6d:00:0a:00");
    EXPECT_STREQ(gw, "10.0.0.7");
    QByteArray routes;
    netns::runHere("ip", {"route", "show", "default"}, &routes);
    EXPECT_TRUE(routes.contains("default via 10.0.0.7")) << routes.toStdString();
    ASSERT_EQ(GetIfAddr("mma1", ip, mask, gw, mac), 0);
    EXPECT_STREQ(gw, "10.0.0.7");  // the first default route serves every interface
    EXPECT_TRUE(folder.gateLog().isEmpty());

    netns::runHere("ip", {"route", "del", "default"});
    {
        netns::SimulatedHost host;
        ASSERT_EQ(GetIfAddr("mma1", ip, mask, gw, mac), 0);
        EXPECT_STREQ(gw, "10.0.1.7");
    }
    netns::runHere("ip", {"route", "show", "default"}, &routes);
    EXPECT_TRUE(routes.trimmed().isEmpty()) << routes.toStdString();
    ASSERT_EQ(folder.gateLog().size(), 1);
    EXPECT_TRUE(folder.gateLog().first().startsWith("route add default gw 10.0.1.7"));

    EXPECT_EQ(GetIfAddr("nosuchif", ip, mask, gw, mac), -2);
}
