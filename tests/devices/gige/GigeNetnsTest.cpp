// The raw GVCP engine and the ARP probe inside the private network namespace of
// netns-run.sh (skipped elsewhere): every command goes to 255.255.255.255, which
// must never reach the host network. The cameras are devhost --role gige-camera
// in the peer namespace, plugged into mmb0: they are reached through mma0 only.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "devices/Static/ArpProbe.h"
#include "devices/Static/CGevDiscovery.h"
#include "devices/Static/CGevForceIp.h"
#include "devices/Static/CIpConfig.h"
#include "tests/devices/DevhostProcess.h"
#include "tests/devices/NetnsHarness.h"
#include "tests/devices/gige/GigeTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"

using gigetest::addr;

namespace {

const char* const kCam1 = "02:00:00:00:00:01,192.168.1.20,255.255.255.0,F622xxxxIC--press 1";
const char* const kCam2 = "02:00:00:00:00:02,192.168.1.21,255.255.255.0,X100xxxxIC--other";
const unsigned char kMac1[6] = {2, 0, 0, 0, 0, 1};
const unsigned int kHere0 = 0x0A000007u;  // mma0 10.0.0.7

class NetnsGige : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_NETNS();
        GigeSeams::setWaits(gigetest::shortWaits());
        CGevForceIp::ResetCmdId();
    }
    void TearDown() override
    {
        GigeSeams::reset();
        CGevForceIp::ResetCmdId();
    }

    // The fake cameras in the peer namespace.
    std::unique_ptr<DevhostProcess> cameras(const TempProgramFolder& folder, QStringList extra = {})
    {
        QDir().mkpath(folder.file("peer"));
        QStringList args{"--role", "gige-camera", "--on", "mmb0", "--camera", kCam1, "--camera", kCam2};
        std::unique_ptr<DevhostProcess> host(new DevhostProcess(folder.file("peer"), args + extra, DevhostProcess::InPeer));
        EXPECT_FALSE(host->waitEvent("ready").isEmpty()) << qPrintable(host->errors());
        return host;
    }

    static int listed(CGevDiscovery& engine, std::vector<gvcp_discovery_ack_s>& out)
    {
        out.assign(GevDeviceTable::kMaxDevices, gvcp_discovery_ack_s());
        return engine.GetDiscoveryList(out.data());
    }
};

QStringList commandsSeen(DevhostProcess& host, int command)
{
    QStringList out;
    for (const QJsonObject& o : host.events("command"))
        if (o.value("command").toInt() == command)
            out << o.value("bytes").toString();
    return out;
}

TEST_F(NetnsGige, DiscoveryListsTheFilteredCameraFromItsFirstRequest)
{
    TempProgramFolder folder(false);
    auto host = cameras(folder);
    CGevDiscovery engine("F622", kHere0, false);
    ASSERT_TRUE(engine.socketOpen());
    engine.SendDiscovery();
    std::vector<gvcp_discovery_ack_s> list;
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed(engine, list) >= 1; }));
    testsupport::settle(200);
    ASSERT_EQ(listed(engine, list), 1);  // the X100 camera is filtered out
    EXPECT_EQ(GevMacText(list[0].mac), "02-00-00-00-00-01");
    EXPECT_EQ(GevDottedIp(list[0].current_ip), "192.168.1.20");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !commandsSeen(*host, GVCP_DISCOVERY_CMD).isEmpty(); }));
    EXPECT_EQ(commandsSeen(*host, GVCP_DISCOVERY_CMD).first(), "42 11 00 02 00 00 00 01");

    engine.SendDiscovery();  // empties the table, then the same camera again
    ASSERT_TRUE(testsupport::waitUntil([&] { return commandsSeen(*host, GVCP_DISCOVERY_CMD).size() == 2; }));
    EXPECT_EQ(commandsSeen(*host, GVCP_DISCOVERY_CMD).last(), "42 11 00 02 00 00 00 02");
    testsupport::settle(200);
    EXPECT_EQ(listed(engine, list), 1);
}

TEST_F(NetnsGige, AutomaticModeKeepsOneEntryPerAddressAndRetiresTheOldOne)
{
    TempProgramFolder folder(false);
    auto host = cameras(folder);
    CGevDiscovery engine(nullptr, kHere0, true);
    std::vector<gvcp_discovery_ack_s> list;
    ASSERT_TRUE(testsupport::waitUntil([&] { return commandsSeen(*host, GVCP_DISCOVERY_CMD).size() >= 4; }));
    EXPECT_EQ(listed(engine, list), 2);  // answered four times each: still two entries

    CGevForceIp sender(kHere0);
    ASSERT_TRUE(sender.GevSetForceIpCustom(kMac1, addr("192.168.1.99").data(), addr("255.255.255.0").data(),
                                           addr("0.0.0.0").data(), 0, 1, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed(engine, list) == 3; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed(engine, list) == 2; }));  // after inactiveMs
    std::vector<std::string> addresses;
    for (int k = 0; k < 2; ++k)
        addresses.push_back(GevDottedIp(list[size_t(k)].current_ip));
    EXPECT_EQ(addresses, (std::vector<std::string>{"192.168.1.21", "192.168.1.99"}));
}

TEST_F(NetnsGige, ForceIpIdsRunAcrossObjectsAndAStaleAcknowledgementIsIgnored)
{
    TempProgramFolder folder(false);
    auto host = cameras(folder, {"--stale-ack"});  // each answer follows an error answer with the previous id
    CGevForceIp first(kHere0), second(kHere0);
    EXPECT_TRUE(first.GevSetForceIp(kMac1, addr("10.0.0.50").data(), addr("255.255.255.0").data(),
                                    addr("10.0.0.1").data(), true));
    EXPECT_TRUE(second.GevSetForceIpCustom(kMac1, addr("10.0.0.51").data(), addr("255.255.255.0").data(),
                                           addr("0.0.0.0").data(), 0, 1, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return host->events("command").size() == 2; }));
    const QList<QJsonObject> seen = host->events("command");
    EXPECT_EQ(seen[0].value("id").toInt(), 1);
    EXPECT_EQ(seen[1].value("id").toInt(), 2);
    EXPECT_EQ(seen[0].value("bytes").toString().toStdString(),
              gigetest::hexText(gigetest::hexBytes(
                  "42 11 00 04 00 38 00 01 *2 02 00 00 00 00 01 *12 0a 00 00 32 *12 ff ff ff 00 *12 0a 00 00 01")));
    EXPECT_EQ(seen[1].value("bytes").toString().toStdString(),
              gigetest::hexText(gigetest::hexBytes(
                  "42 11 f0 08 00 38 00 02 02 00 00 00 00 01 0a 00 00 33 ff ff ff 00 00 00 00 00 00 01 *36")));
    const QJsonObject moved = host->waitEvent("moved");
    EXPECT_EQ(host->waitEvent("moved").value("ip").toString(), "10.0.0.51");
    EXPECT_EQ(moved.value("gateway").toString(), "10.0.0.1");
}

TEST_F(NetnsGige, UnansweredExchangeSendsTheSameDatagramFourTimes)
{
    TempProgramFolder folder(false);
    auto host = cameras(folder);
    const unsigned char nobody[6] = {2, 0, 0, 0, 0, 0x77};
    CGevForceIp sender(kHere0);
    EXPECT_FALSE(sender.GevSetForceIpCustom(nobody, addr("10.0.0.50").data(), addr("255.255.255.0").data(),
                                            addr("0.0.0.0").data(), 0, 1, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return commandsSeen(*host, GEV_FORCEIP_CUSTOM_CMD).size() == 4; }));
    const QStringList sent = commandsSeen(*host, GEV_FORCEIP_CUSTOM_CMD);
    EXPECT_EQ(sent.count(sent.first()), 4);
    // Without an acknowledgement asked for, one send is enough.
    EXPECT_TRUE(sender.GevSetForceIpCustom(nobody, addr("10.0.0.50").data(), addr("255.255.255.0").data(),
                                           addr("0.0.0.0").data(), 0, 1, false));
    ASSERT_TRUE(testsupport::waitUntil([&] { return commandsSeen(*host, GEV_FORCEIP_CUSTOM_CMD).size() == 5; }));
    EXPECT_TRUE(commandsSeen(*host, GEV_FORCEIP_CUSTOM_CMD).last().startsWith("42 10 f0 08"));
}

// A second address on mma0 for the card of the repair.
class CardAddress
{
public:
    CardAddress() { netns::runHere("ip", {"addr", "add", "10.1.2.3/16", "dev", "mma0"}); }
    ~CardAddress() { netns::runHere("ip", {"addr", "del", "10.1.2.3/16", "dev", "mma0"}); }
};

LocalAddress repairCard()
{
    LocalAddress a;
    a.name = "mma0";
    a.ip = 0x0A010203u;
    a.mask = 0xFFFF0000u;
    const unsigned char mac[6] = {0x02, 0x6d, 0x6d, 0x00, 0x0a, 0x00};
    std::copy(mac, mac + 6, a.mac);
    return a;
}

TEST_F(NetnsGige, RepairMovesTheForeignCameraIntoTheCardsSubnet)
{
    TempProgramFolder folder(false);
    CardAddress extra;
    auto host = cameras(folder);
    GigeSeams::setLocalAddresses({repairCard()});
    EXPECT_EQ(RepairAllCameraIP(), 1);
    const QJsonObject moved = host->waitEvent("moved");
    EXPECT_EQ(moved.value("mac").toString(), "02-00-00-00-00-01");
    const QRegularExpression in("^10\\.1\\.(\\d+)\\.(\\d+)$");
    const auto m = in.match(moved.value("ip").toString());
    ASSERT_TRUE(m.hasMatch()) << qPrintable(moved.value("ip").toString());
    for (int k : {1, 2})
        EXPECT_TRUE(m.captured(k).toInt() >= 10 && m.captured(k).toInt() <= 254);
    EXPECT_EQ(moved.value("mask").toString(), "255.255.0.0");
    EXPECT_EQ(moved.value("gateway").toString(), "0.0.0.0");
    const QStringList sent = commandsSeen(*host, GEV_FORCEIP_CUSTOM_CMD);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().startsWith("42 11 f0 08 00 38"));
    EXPECT_EQ(sent.first().mid(3 * (8 + 18), 5), "00 01");  // option bytes 0 and 1
    EXPECT_TRUE(folder.gateLog().isEmpty());
}

TEST_F(NetnsGige, OnTheHostNoForceIpFrameLeavesAndEachIsRecorded)
{
    TempProgramFolder folder(false);
    folder.writeFile("gvcp.ini", "[General]\nbootloader_phrase=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
                                 "aging_phrase=abcdefghijklmnopqrstuvwxyz0123456789\n");
    CardAddress extra;
    auto host = cameras(folder);
    GigeSeams::setLocalAddresses({repairCard()});
    netns::SimulatedHost onTheHost;
    EXPECT_EQ(RepairAllCameraIP(), 0);
    CGevForceIp sender(kHere0);
    const auto ip = addr("10.0.0.50"), mask = addr("255.255.255.0"), gw = addr("0.0.0.0");
    EXPECT_FALSE(sender.GevSetForceIp(kMac1, ip.data(), mask.data(), gw.data(), true));
    EXPECT_FALSE(sender.DeviceEnterBootloader(kMac1, true));
    EXPECT_FALSE(sender.DeviceEnterAgingTest());
    testsupport::settle(300);
    EXPECT_FALSE(commandsSeen(*host, GVCP_DISCOVERY_CMD).isEmpty());  // discovery is no change
    EXPECT_EQ(host->events("command").size(), commandsSeen(*host, GVCP_DISCOVERY_CMD).size());
    const QStringList gate = folder.gateLog();
    ASSERT_EQ(gate.size(), 4) << qPrintable(gate.join('\n'));
    EXPECT_TRUE(gate[0].startsWith("gvcp 0xf008 from 10.1.2.3 to 255.255.255.255:3956: vendor force-ip mac "
                                   "02-00-00-00-00-01 ip 10.1."));
    EXPECT_EQ(gate[1], "gvcp 0x0004 from 10.0.0.7 to 255.255.255.255:3956: force-ip mac 02-00-00-00-00-01 ip "
                       "10.0.0.50 mask 255.255.255.0 gateway 0.0.0.0");
    EXPECT_EQ(gate[2], "gvcp 0xf00a from 10.0.0.7 to 255.255.255.255:3956: enter bootloader mac 02-00-00-00-00-01");
    EXPECT_EQ(gate[3], "gvcp 0xf00c from 10.0.0.7 to 255.255.255.255:3956: enter aging test, every camera");
    EXPECT_FALSE(gate.join('\n').contains("ABCDEFGHIJ"));
    EXPECT_FALSE(gate.join('\n').contains("abcdefghij"));
}

TEST_F(NetnsGige, VendorCommandsCarryTheInstallationsPhrases)
{
    TempProgramFolder folder(false);
    folder.writeFile("gvcp.ini", "[General]\nbootloader_phrase=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
                                 "aging_phrase=abcdefghijklmnopqrstuvwxyz0123456789\n");
    auto host = cameras(folder);
    CGevForceIp sender(kHere0);
    EXPECT_TRUE(sender.DeviceEnterBootloader(kMac1, true));
    EXPECT_TRUE(sender.DeviceEnterAgingTest());
    ASSERT_TRUE(testsupport::waitUntil([&] { return commandsSeen(*host, GEV_AGING_CMD).size() == 1; }));
    EXPECT_TRUE(commandsSeen(*host, GEV_BOOTLOADER_CMD).first().startsWith(
        "42 11 f0 0a 00 28 00 01 02 00 00 00 00 01 41 42 43"));
    EXPECT_TRUE(commandsSeen(*host, GEV_AGING_CMD).first().startsWith("42 10 f0 0c 00 40 00 02 61 62 63"));
}

// --- ARP probe ---------------------------------------------------------------

int probeWithoutRawSockets(unsigned int target, unsigned int sender, const unsigned char* mac, const char* ifname)
{
    int result = -2;
    std::thread t([&] {
        // Capabilities belong to the thread: this one loses the right to raw sockets.
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &head, data) != 0)
            return;
        data[0].effective &= ~(1u << CAP_NET_RAW);
        if (::syscall(SYS_capset, &head, data) != 0)
            return;
        result = arpping(target, sender, mac, ifname);
    });
    t.join();
    return result;
}

TEST_F(NetnsGige, ArpProbeTellsUsedFromFreeAddresses)
{
    const unsigned char mac1[6] = {0x02, 0x6d, 0x6d, 0x00, 0x0a, 0x01};
    const unsigned int here1 = inet_addr("10.0.1.7");
    EXPECT_EQ(arpping(inet_addr("10.0.1.30"), here1, mac1, "mma1"), 0);  // the veth peer
    EXPECT_EQ(arpping(inet_addr("10.0.1.99"), here1, mac1, "mma1"), 1);
    EXPECT_EQ(arpping(inet_addr("10.0.1.30"), here1, mac1, "no-such-if"), 0);  // not sent
    EXPECT_EQ(probeWithoutRawSockets(inet_addr("10.0.1.30"), here1, mac1, "mma1"), -1);
}

TEST_F(NetnsGige, ArpProbeWorksOnAFifteenCharacterInterface)
{
    const QString name = "mmlongname12345";
    ASSERT_EQ(netns::runHere("ip", {"link", "add", name, "address", "02:6d:6d:00:0c:00", "type", "veth", "peer", "name",
                                    "mmlongpeer"}),
              0);
    netns::runHere("ip", {"link", "set", "mmlongpeer", "netns", qEnvironmentVariable("MOLDMONITOR_NETNS_PEER")});
    netns::runHere("ip", {"addr", "add", "10.9.0.1/24", "dev", name});
    netns::runHere("ip", {"link", "set", name, "up"});
    netns::runInPeer("ip", {"addr", "add", "10.9.0.2/24", "dev", "mmlongpeer"});
    netns::runInPeer("ip", {"link", "set", "mmlongpeer", "up"});
    ASSERT_TRUE(netns::waitForOperstate(name, true));
    const unsigned char mac[6] = {0x02, 0x6d, 0x6d, 0x00, 0x0c, 0x00};
    const int used = arpping(inet_addr("10.9.0.2"), inet_addr("10.9.0.1"), mac, name.toLatin1().constData());
    const int free = arpping(inet_addr("10.9.0.77"), inet_addr("10.9.0.1"), mac, name.toLatin1().constData());
    netns::runHere("ip", {"link", "del", name});
    EXPECT_EQ(used, 0);
    EXPECT_EQ(free, 1);
}

// --- devhost roles -------------------------------------------------------------

TEST_F(NetnsGige, DevhostRepairRoleMovesTheCameraAndListsItAfter)
{
    TempProgramFolder folder(false);
    auto host = cameras(folder);
    DevhostProcess repair(folder.path(), {"--role", "gige-repair"});
    const QJsonObject result = repair.waitEvent("repair", 60000);
    ASSERT_FALSE(result.isEmpty()) << qPrintable(repair.errors());
    EXPECT_EQ(result.value("result").toInt(), 1);
    const QJsonArray devices = result.value("devices").toArray();
    ASSERT_EQ(devices.size(), 1);  // the X100 camera is not listed
    const QJsonObject d = devices.first().toObject();
    EXPECT_EQ(d.value("mac").toString(), "02-00-00-00-00-01");
    EXPECT_TRUE(d.value("ip").toString().startsWith("10.0.0.")) << qPrintable(d.value("ip").toString());
    EXPECT_EQ(d.value("mask").toString(), "255.255.255.0");
    EXPECT_EQ(d.value("info").toString(), "press 1");
    EXPECT_EQ(d.value("speed").toString(), "1000M");
    EXPECT_EQ(d.value("state").toString(), "IDLE");
}

TEST_F(NetnsGige, DevhostReachRoleMovesTheSimulatedCameraByPing)
{
    TempProgramFolder folder(false);
    folder.writeFile("cameras.json", R"({"mvs": [
        {"serial": "R1", "address": "192.168.1.64", "mask": "255.255.255.0", "card_address": "10.0.0.7"},
        {"serial": "R2", "address": "10.0.1.50", "mask": "255.255.255.0", "card_address": "10.0.1.7",
         "manufacturer": "GEV"}]})");
    qputenv("MOLDMONITOR_CAMERA_SIM", folder.file("cameras.json").toUtf8());
    DevhostProcess reach(folder.path(), {"--role", "gige-reach"});
    qunsetenv("MOLDMONITOR_CAMERA_SIM");
    const QJsonObject result = reach.waitEvent("reach", 60000);
    ASSERT_FALSE(result.isEmpty()) << qPrintable(reach.errors());
    EXPECT_EQ(result.value("result").toInt(), 0);
    const QJsonArray devices = result.value("devices").toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].toObject().value("ip").toString(), "10.0.0.64");
    EXPECT_EQ(devices[0].toObject().value("gateway").toString(), "10.0.0.254");
    EXPECT_EQ(devices[1].toObject().value("ip").toString(), "10.0.1.50");
}

}  // namespace
