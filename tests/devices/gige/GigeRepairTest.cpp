// The address repair over raw GVCP without a network: card table, validity,
// the choice of a free address behind the ARP probe seam, device details. In the
// sandbox the vendor force-IP is only recorded, so its line shows what would go out.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <arpa/inet.h>
#include <memory>

#include "devices/Static/CIpConfig.h"
#include "tests/devices/gige/GigeTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

using gigetest::camera;
using gigetest::card;

namespace {

class GigeRepair : public ::testing::Test
{
protected:
    void TearDown() override { GigeSeams::reset(); }

    // One card, one camera found through it.
    std::unique_ptr<CIpConfig> withCamera(const LocalAddress& c, const gvcp_discovery_ack_s& cam)
    {
        std::unique_ptr<CIpConfig> config(new CIpConfig);
        config->FillCardTable({c});
        // Index of the camera's card in the table. The table has one entry at most, so c must be
        // an address that FillCardTable keeps.
        const int slot = 0;
        config->SetDeviceList(&cam, &slot, 1);
        return config;
    }
};

TEST_F(GigeRepair, CardTableKeepsUsableAddressesOnly)
{
    CIpConfig config;
    EXPECT_EQ(config.FillCardTable({card("lo", "127.0.0.1", "255.0.0.0"), card("lo:1", "127.0.0.2", "255.0.0.0"),
                                    card("z", "0.1.2.3", "255.0.0.0"), card("m", "224.0.0.1", "240.0.0.0"),
                                    card("b", "255.1.1.1", "255.0.0.0"),
                                    card("a-very-long-nm", "10.1.2.3", "255.255.0.0")}),
              2);
    EXPECT_STREQ(config.Card(0).name, "lo:1");
    EXPECT_STREQ(config.Card(1).name, "a-very-long-nm");
    EXPECT_EQ(GevDottedIp(config.Card(1).ip), "10.1.2.3");
    EXPECT_EQ(GevDottedIp(config.Card(1).mask), "255.255.0.0");
    EXPECT_EQ(config.Card(1).mac[5], 0x09);

    std::vector<LocalAddress> many;
    // Forty cards overrun the table; the surplus is cut and the return value is the number kept,
    // not the number offered.
    for (int k = 0; k < 40; ++k)
        many.push_back(card("eth", ("10.0." + std::to_string(k) + ".1").c_str(), "255.255.255.0"));
    EXPECT_EQ(config.FillCardTable(many), CIpConfig::kMaxCards);
}

TEST_F(GigeRepair, OnlyUnusableCardsMeanNoRepair)
{
    // RepairAllCameraIP takes its cards from the seam. It gives -1 both when each address is
    // dropped by the table and when the list is empty from the start.
    for (const char* ip : {"127.0.0.1", "0.0.0.5", "224.0.0.1", "255.255.255.255"}) {
        GigeSeams::setLocalAddresses({card("x", ip, "255.0.0.0")});
        EXPECT_EQ(RepairAllCameraIP(), -1) << ip;
    }
    GigeSeams::setLocalAddresses({});
    EXPECT_EQ(RepairAllCameraIP(), -1);
}

TEST_F(GigeRepair, ValidityTable)
{
    struct Case
    {
        const char *cardIp, *cardMask, *ip, *mask;
        bool valid;
    } cases[] = {
        {"10.0.0.5", "255.255.255.0", "10.0.0.20", "255.255.255.0", true},
        {"10.0.0.5", "255.255.255.0", "10.0.0.5", "255.255.255.0", false},   // the card's own address
        {"10.0.0.5", "255.255.255.0", "192.168.1.20", "255.255.255.0", false},
        {"10.1.2.3", "255.255.0.0", "192.168.1.20", "255.255.255.0", false},
        {"10.1.2.3", "255.255.0.0", "10.1.9.9", "255.255.255.0", false},     // own mask says 10.1.9.0, card's 10.1.0.0
        {"10.1.2.3", "255.255.255.0", "10.1.2.9", "255.255.0.0", false},     // 10.1.0.0 against 10.1.2.0
        {"10.1.2.3", "255.255.0.0", "10.1.9.9", "255.255.0.0", true},
    };
    for (const Case& c : cases) {
        auto config = withCamera(card("eth0", c.cardIp, c.cardMask), camera("02:00:00:00:00:01", c.ip, c.mask, "F622"));
        EXPECT_EQ(config->IsDevIPValid(0), c.valid) << c.ip << "/" << c.mask << " behind " << c.cardIp;
        // Only index 0 is filled, so an index on either side of the list gives false.
        EXPECT_FALSE(config->IsDevIPValid(1));
        EXPECT_FALSE(config->IsDevIPValid(-1));
    }
}

// The probes AutoSetIpAddr made, and what it recorded in the sandbox.
struct ProbeRun
{
    // In probe order, so the last one is the accepted address once a probe has answered 1.
    std::vector<std::string> candidates;
    // One line per recorded force-IP; empty when no address was chosen.
    QStringList gate;
    bool result = false;
};

// Runs AutoSetIpAddr for a camera outside its card's subnet. The probe takes its replies from
// answers in turn: 1 is free, 0 is in use, -1 means the probe could not be opened. The last reply
// repeats, so {0, 0, 1} accepts the third candidate and {0} refuses each one. answers must not be
// empty, since size() - 1 would wrap round.
ProbeRun autoSet(const std::vector<int>& answers)
{
    TempProgramFolder folder(false);
    ProbeRun run;
    size_t n = 0;
    GigeSeams::setArpProbe([&](unsigned int target, unsigned int sender, const unsigned char* mac, const char* ifname) {
        unsigned char b[4];
        // target is in network byte order, so its bytes in memory are already the four numbers
        // from left to right.
        std::memcpy(b, &target, 4);
        run.candidates.push_back(GevDottedIp(b));
        EXPECT_EQ(sender, inet_addr("10.1.2.3"));
        EXPECT_EQ(mac[5], 0x09);
        EXPECT_STREQ(ifname, "eth0");
        return answers[std::min(n++, answers.size() - 1)];
    });
    CIpConfig config;
    config.FillCardTable({card("eth0", "10.1.2.3", "255.255.0.0")});
    const auto cam = camera("00:11:22:aa:bb:cc", "192.168.1.20", "255.255.255.0", "F622");
    const int slot = 0;
    config.SetDeviceList(&cam, &slot, 1);
    run.result = config.AutoSetIpAddr(0);
    run.gate = folder.gateLog();
    // The probe refers to locals of this function, so it is removed before they go out of scope.
    GigeSeams::setArpProbe(nullptr);
    return run;
}

TEST_F(GigeRepair, ForeignCameraGetsAProbedAddressOfItsCardsSubnet)
{
    const ProbeRun run = autoSet({0, 0, 1});
    ASSERT_EQ(run.candidates.size(), 3u);
    EXPECT_FALSE(run.result);  // sandbox: recorded, not sent
    ASSERT_EQ(run.gate.size(), 1);
    const QRegularExpression line(
        "^gvcp 0xf008 from 10\\.1\\.2\\.3 to 255\\.255\\.255\\.255:3956: vendor force-ip mac 00-11-22-AA-BB-CC "
        "ip (10\\.1\\.(\\d+)\\.(\\d+)) mask 255\\.255\\.0\\.0 gateway 0\\.0\\.0\\.0 options 0 1$");
    const auto m = line.match(run.gate.first());
    ASSERT_TRUE(m.hasMatch()) << qPrintable(run.gate.first());
    EXPECT_EQ(m.captured(1).toStdString(), run.candidates.back());  // the accepted one
    for (const std::string& c : run.candidates) {
        unsigned char b[4];
        ASSERT_TRUE(GetIpFromString(c.c_str(), b));
        // With the card's mask the first two numbers must stay 10.1, and only the last two are
        // open to choice, each from 10 to 254.
        EXPECT_EQ(b[0], 10);
        EXPECT_EQ(b[1], 1);
        EXPECT_TRUE(b[2] >= 10 && b[2] <= 254) << c;
        EXPECT_TRUE(b[3] >= 10 && b[3] <= 254) << c;
        EXPECT_NE(c, "10.1.2.3");
    }
}

TEST_F(GigeRepair, NoAcceptedCandidateSendsNothingAndTheLogSaysWhy)
{
    struct Case { const char* what; int answer; const char* cause; const char* notCause; };
    const Case cases[] = {
        {"every candidate in use", 0, "no free address found", "ARP probe could not be opened"},
        {"no raw-socket rights", -1, "ARP probe could not be opened", "no free address found"},
    };
    for (const Case& c : cases) {
        LogCapture log(true);
        const ProbeRun run = autoSet({c.answer});
        // A probe that cannot be opened does not end the search early: both cases go through all
        // kTries candidates, yet the cause is logged once for the run and not once per candidate.
        EXPECT_EQ(run.candidates.size(), size_t(CIpConfig::kTries)) << c.what;
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(run.gate.isEmpty()) << c.what << ": " << qPrintable(run.gate.join('|'));
        EXPECT_EQ(log.count(c.cause), 1) << c.what << ": " << qPrintable(log.lines().join('|'));
        EXPECT_EQ(log.count(c.notCause), 0) << c.what;
    }
}

TEST_F(GigeRepair, SetIpAddrRefusesBadTextsAndSendsAGoodOne)
{
    TempProgramFolder folder(false);
    auto config = withCamera(card("eth0", "10.1.2.3", "255.255.0.0"),
                             camera("00:11:22:aa:bb:cc", "192.168.1.20", "255.255.255.0", "F622"));
    // A number above 255, a missing number and a negative one. Each is tried as address, mask and
    // gateway with the other two good, so a check left out for one of the three would show.
    for (const char* bad : {"10.1.2.256", "10.1.2", "10.-1.2.3"}) {
        EXPECT_FALSE(config->SetIpAddr(0, bad, "255.255.0.0", "0.0.0.0")) << bad;
        EXPECT_FALSE(config->SetIpAddr(0, "10.1.2.9", bad, "0.0.0.0")) << bad;
        EXPECT_FALSE(config->SetIpAddr(0, "10.1.2.9", "255.255.0.0", bad)) << bad;
    }
    EXPECT_FALSE(config->SetIpAddr(1, "10.1.2.9", "255.255.0.0", "10.1.0.1"));
    EXPECT_TRUE(folder.gateLog().isEmpty());
    // A good call returns false here as well, so only the recorded line tells it from a refusal.
    EXPECT_FALSE(config->SetIpAddr(0, "10.1.2.9", "255.255.0.0", "10.1.0.1"));  // sandbox
    EXPECT_EQ(folder.gateLog(),
              QStringList{"gvcp 0xf008 from 10.1.2.3 to 255.255.255.255:3956: vendor force-ip mac 00-11-22-AA-BB-CC "
                          "ip 10.1.2.9 mask 255.255.0.0 gateway 10.1.0.1 options 0 1"});
}

TEST_F(GigeRepair, DeviceDetailsAsTexts)
{
    struct Case
    {
        const char* info;
        const char *speed, *state, *text;
    } cases[] = {
        {"F622xxxxIC--Line 3 press", "1000M", "IDLE", "Line 3 press"},
        {"F622xxxxBB--", "100M", "BUSY", ""},
        {"F622xxxxIA--abc", "10M", "IDLE", "abc"},
        {"F622", "10M", "BUSY", ""},
    };
    for (const Case& c : cases) {
        auto cam = camera("00:11:22:aa:bb:cc", "192.168.1.20", "255.255.255.0", c.info);
        GetIpFromString("192.168.1.1", cam.gateway);
        std::memset(cam.model, 'M', sizeof cam.model);  // no terminator: cut at 31
        auto config = withCamera(card("eth0", "10.1.2.3", "255.255.0.0"), cam);
        MV_GE_DEV_INF_ info;
        ASSERT_TRUE(config->GetDevInfo(0, &info));
        EXPECT_STREQ(info.ip, "192.168.1.20");
        EXPECT_STREQ(info.mask, "255.255.255.0");
        EXPECT_STREQ(info.gateway, "192.168.1.1");
        EXPECT_STREQ(info.mac, "00-11-22-AA-BB-CC");
        EXPECT_STREQ(info.info, c.text) << c.info;
        EXPECT_EQ(std::string(info.model), std::string(31, 'M'));
        EXPECT_STREQ(info.serial, "SN1");
        EXPECT_STREQ(info.speed, c.speed) << c.info;
        EXPECT_STREQ(info.state, c.state) << c.info;
        EXPECT_FALSE(config->GetDevInfo(1, &info));
    }
}

}  // namespace
