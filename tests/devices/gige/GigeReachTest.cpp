// GigE reachability through the MVS stand-in, with the free-address probe
// replaced (no ping), and the ping probe itself against a stand-in ping program.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <set>

#include "devices/Static/EnsureDeviceReach.h"
#include "devices/Static/FreeIpSearch.h"
#include "devices/Static/GigeSeams.h"
#include "devices/Static/NetInfo.h"
#include "platform/mvs/MvsSim.h"
#include "tests/devices/gige/GigeTestSupport.h"
#include "tests/support/LogCapture.h"

using gigetest::card;

namespace {

// Puts one camera into the simulated SDK. cardAddress is the address of the card it was found
// through, which need not be in the list given to setLocalAddresses. The defaults, an accessible
// camera from Hikvision, let a camera that is in its subnet or gets moved there add nothing to the
// result.
void addCamera(const char* serial, const char* address, const char* mask, const char* cardAddress,
               const char* maker = "Hikvision", bool accessible = true)
{
    mvssim::Sim().add(camsim::DeviceSetup::FromJson(QJsonObject{{"serial", serial},
                                                                {"address", address},
                                                                {"mask", mask},
                                                                {"card_address", cardAddress},
                                                                {"manufacturer", maker},
                                                                {"accessible", accessible}}));
}

std::string addressOf(const char* serial)
{
    const MV_GIGE_DEVICE_INFO g = mvssim::GigEInfo(serial);
    // One buffer per text: getStrIp writes into the buffer it is given and all three texts feed
    // one expression, so a shared buffer could be overwritten before it is copied.
    char a[20], m[20], w[20];
    return std::string(getStrIp(g.nCurrentIp, a)) + "/" + getStrIp(g.nCurrentSubNetMask, m) + " gw "
           + getStrIp(g.nDefultGateWay, w);
}

class GigeReach : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mvssim::Reset();
        GigeSeams::setLocalAddresses({card("eth0", "10.0.0.5", "255.255.255.0")});
        // The candidate is recorded before the answer is given, so probed holds refused addresses
        // too, in the order they were tried.
        GigeSeams::setFreeIpProbe([this](const char* ip) {
            probed.push_back(ip);
            return !taken.count(ip);
        });
    }
    void TearDown() override
    {
        // The probe captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        GigeSeams::reset();
        mvssim::Reset();
    }

    std::vector<std::string> probed;
    std::set<std::string> taken;
};

TEST_F(GigeReach, ForeignCameraMovesToTheFirstFreeAddressUpwardThenDownward)
{
    // The search starts at the camera's own last number, 64, in the card's block. With 64 to 254
    // taken it is refused 191 times (indexes 0 to 190), then turns below the start and gets 63 at
    // index 191.
    for (int n = 64; n <= 254; ++n)
        taken.insert("10.0.0." + std::to_string(n));
    addCamera("C1", "192.168.1.64", "255.255.255.0", "10.0.0.5");
    LogCapture log;
    EXPECT_EQ(EnsureDeviceReach(), 0);
    EXPECT_EQ(addressOf("C1"), "10.0.0.63/255.255.255.0 gw 10.0.0.254");
    ASSERT_EQ(probed.size(), 192u);
    EXPECT_EQ(probed[0], "10.0.0.64");
    EXPECT_EQ(probed[1], "10.0.0.65");
    EXPECT_EQ(probed[190], "10.0.0.254");
    EXPECT_EQ(probed[191], "10.0.0.63");
    EXPECT_EQ(log.count("nSetDeviceIp: 10.0.0.254, bFreeIp: 0"), 1);
    EXPECT_EQ(log.count("nSetDeviceIp: 10.0.0.63, bFreeIp: 1"), 1);
}

TEST_F(GigeReach, NoFreeAddressLeavesTheCameraAndCountsIt)
{
    // From 64 there are 191 candidates upward and 63 downward, which makes the 254 probes expected
    // below.
    for (int n = 0; n <= 255; ++n)
        taken.insert("10.0.0." + std::to_string(n));
    addCamera("C1", "192.168.1.64", "255.255.255.0", "10.0.0.5");
    EXPECT_EQ(EnsureDeviceReach(), 1);
    EXPECT_EQ(addressOf("C1"), "192.168.1.64/255.255.255.0 gw 0.0.0.0");
    EXPECT_EQ(probed.size(), 254u);  // 1..254, never 0 or 255
    EXPECT_EQ(mvssim::Sim().count("MV_GIGE_ForceIpEx"), 0);
}

TEST_F(GigeReach, StartAtTheEndsOfTheBlock)
{
    // A last number of 0 or 255 is no candidate itself. From 0 the search goes up past the taken 1
    // to 2; from 255 it goes down past the taken 254 to 253.
    for (const char* address : {"192.168.1.0", "192.168.1.255"}) {
        mvssim::Reset();
        probed.clear();
        taken = {"10.0.0.1", "10.0.0.254"};
        addCamera("C1", address, "255.255.255.0", "10.0.0.5");
        EXPECT_EQ(EnsureDeviceReach(), 0) << address;
        ASSERT_GE(probed.size(), 2u);
        if (std::string(address) == "192.168.1.0")
            EXPECT_EQ(addressOf("C1"), "10.0.0.2/255.255.255.0 gw 10.0.0.254");
        else
            EXPECT_EQ(addressOf("C1"), "10.0.0.253/255.255.255.0 gw 10.0.0.254");
    }
}

TEST_F(GigeReach, CameraInItsSubnetIsNotMovedAndCountsWhenNotAccessible)
{
    // The result counts cameras that cannot be used, not cameras that were moved: C2 is in the
    // right subnet but not accessible, and gives the 1.
    addCamera("C1", "10.0.0.70", "255.255.255.0", "10.0.0.5", "Hikvision", true);
    addCamera("C2", "10.0.0.71", "255.255.255.0", "10.0.0.5", "GEV camera", false);
    EXPECT_EQ(EnsureDeviceReach(), 1);
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(mvssim::Sim().count("MV_GIGE_ForceIpEx"), 0);
    EXPECT_EQ(mvssim::Sim().count("MV_CC_IsDeviceAccessible 1"), 2);
}

TEST_F(GigeReach, CardMissingFromTheTableLetsTheDevicesOwnMaskDecide)
{
    // Found through 10.0.1.5, which is no address of this machine now.
    addCamera("Wide", "10.0.7.9", "255.255.0.0", "10.0.1.5");     // 10.0.0.0 both: stays
    addCamera("Narrow", "10.0.7.9", "255.255.255.0", "10.0.1.5"); // 10.0.7.0 vs 10.0.1.0: moves
    EXPECT_EQ(EnsureDeviceReach(), 0);
    EXPECT_EQ(addressOf("Wide"), "10.0.7.9/255.255.0.0 gw 0.0.0.0");
    EXPECT_EQ(addressOf("Narrow"), "10.0.1.9/255.255.255.0 gw 10.0.1.254");
}

TEST_F(GigeReach, OtherMakerAccessibleAndMovedGiveOne)
{
    addCamera("Other", "192.168.1.64", "255.255.255.0", "10.0.0.5", "Basler");
    addCamera("Near", "10.0.0.70", "255.255.255.0", "10.0.0.5");
    addCamera("Far", "192.168.1.64", "255.255.255.0", "10.0.0.5");
    // Only Other counts. Near is already in the card's subnet and Far is moved, so neither adds to
    // the result.
    EXPECT_EQ(EnsureDeviceReach(), 1);
    EXPECT_EQ(addressOf("Other"), "192.168.1.64/255.255.255.0 gw 0.0.0.0");
    EXPECT_EQ(addressOf("Far"), "10.0.0.64/255.255.255.0 gw 10.0.0.254");
}

TEST_F(GigeReach, FailedSdkStepIsLoggedAndCounted)
{
    addCamera("C1", "192.168.1.64", "255.255.255.0", "10.0.0.5");
    struct Case
    {
        const char* function;
        const char* line;
    } cases[] = {{"MV_CC_CreateHandle", "1 MV_CC_CreateHandle fail! nRet [80000206]"},
                 {"MV_GIGE_ForceIpEx", "1 MV_GIGE_ForceIpEx fail! nRet [80000206]"}};
    // A failed step leaves the address as it was, so the second case can use the same camera
    // without adding it again.
    for (const Case& c : cases) {
        mvssim::Sim().failNext(c.function, MV_E_NETER);
        LogCapture log;
        EXPECT_EQ(EnsureDeviceReach(), 1) << c.function;
        EXPECT_EQ(log.count(c.line), 1) << c.function << ": " << qPrintable(log.lines().join('|'));
        // When MV_GIGE_ForceIpEx fails a handle has already been created, so that path has to
        // destroy it too.
        EXPECT_EQ(mvssim::LiveHandles(), 0) << c.function;
        EXPECT_EQ(addressOf("C1"), "192.168.1.64/255.255.255.0 gw 0.0.0.0");
    }
}

TEST_F(GigeReach, NoDeviceGivesZero) { EXPECT_EQ(EnsureDeviceReach(), 0); }

TEST(GigeNetInfo, TableMaskAndAddressTexts)
{
    std::vector<LocalAddress> list;
    // Seventy cards are more than the table holds; GetNetInfo cuts the list at kMaxNetInfo and
    // still returns 0.
    for (int k = 0; k < 70; ++k)
        list.push_back(card("eth", ("10.0." + std::to_string(k) + ".5").c_str(), "255.255.255.0"));
    list[3] = card("dup", "10.0.0.5", "255.255.0.0");  // same address as entry 0, later
    GigeSeams::setLocalAddresses(list);
    std::unique_ptr<ALL_NET_INFO> info(new ALL_NET_INFO());
    ASSERT_EQ(GetNetInfo(info.get()), 0);
    EXPECT_EQ(info->count, kMaxNetInfo);
    EXPECT_EQ(GetNetInfo(nullptr), -1);
    unsigned int mask = 0;
    ASSERT_TRUE(GetMaskFromIp(0x0A000005u, &mask, info.get()));
    EXPECT_EQ(mask, 0xFFFF0000u);  // the last matching entry
    EXPECT_FALSE(GetMaskFromIp(0x0B000005u, &mask, info.get()));
    // The old entries are still in memory, but count alone decides how many are searched.
    info->count = 0;
    EXPECT_FALSE(GetMaskFromIp(0x0A000005u, &mask, info.get()));
    GigeSeams::reset();

    char buf[20];
    // getStrIp reads host order while getIntIp gives network order, as inet_addr does, so the two
    // are not inverses on a little-endian machine.
    EXPECT_STREQ(getStrIp(0xC0A80140u, buf), "192.168.1.64");
    EXPECT_EQ(getIntIp("192.168.1.64"), inet_addr("192.168.1.64"));
}

// A ping program of our own on PATH: prints what the case asks and records its arguments.
class PingProbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bin.isValid());
        savedPath = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // Puts the script's folder first on PATH, so it is found before the system's ping. The output
    // text lands inside single quotes in the script and must not contain one itself.
    void fakePing(const QByteArray& output)
    {
        QFile f(bin.path() + "/ping");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$@\" > \"" + bin.path().toUtf8() + "/args\"\nprintf '%s\\n' '" + output + "'\n");
        f.close();
        // A file made by QFile has no execute bit, and without it the script could not be started.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    }
    // Arguments of the latest run, as the script overwrites the file each time; empty when ping
    // was not run since the folder was made.
    QByteArray args() const
    {
        QFile f(bin.path() + "/args");
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }

    QTemporaryDir bin;
    QByteArray savedPath;
};

TEST_F(PingProbe, FreeOnlyWhenPingRanAndPrintedNoTtl)
{
    fakePing("64 bytes from 10.0.0.9: icmp_seq=1 ttl=64 time=0.1 ms");
    EXPECT_FALSE(IsFreeIp("10.0.0.9"));
    EXPECT_EQ(args(), "10.0.0.9 -w 1");
    fakePing("1 packets transmitted, 0 received, 100% packet loss");
    EXPECT_TRUE(IsFreeIp("10.0.0.9"));
    fakePing("TTL exceeded");  // the word is looked for as it stands
    EXPECT_TRUE(IsFreeIp("10.0.0.9"));
    EXPECT_FALSE(IsFreeIp("10.0.0.9; reboot"));  // no address: not run at all
    EXPECT_FALSE(IsFreeIp(nullptr));
    qputenv("PATH", bin.path().toUtf8() + "/none");  // no ping to run
    EXPECT_FALSE(IsFreeIp("10.0.0.9"));
}

TEST_F(PingProbe, ExecCommandRunsWordsWithoutAShell)
{
    // The quotes are consumed when the command is split into words, while $HOME and the semicolon
    // below reach echo as plain characters.
    EXPECT_EQ(execCommand("echo one \"two three\""), "one two three\n");
    EXPECT_EQ(execCommand("echo $HOME;"), "$HOME;\n");
    EXPECT_EQ(execCommand("no-such-program-here"), "");
    EXPECT_EQ(execCommand(""), "");
}

}  // namespace
