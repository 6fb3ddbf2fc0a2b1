// The raw GVCP commands and acknowledgements of the GigE address repair, the
// table of one discovery engine and the ARP probe frame, on bytes.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>

#include "devices/Static/ArpProbe.h"
#include "devices/Static/CGevForceIp.h"
#include "devices/Static/CIpConfig.h"
#include "devices/Static/GevAccessPhrases.h"
#include "devices/Static/GevDeviceTable.h"
#include "devices/Static/GevGvcp.h"
#include "tests/devices/gige/GigeTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

using gigetest::addr;
using gigetest::camera;
using gigetest::hexBytes;
using gigetest::hexText;

namespace {
const unsigned char kMac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
const std::string kBootPhrase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";                    // 26
const std::string kAgingPhrase = "abcdefghijklmnopqrstuvwxyz0123456789";         // 36
}  // namespace

TEST(GevBytes, EveryCommandHasItsGoldenBytes)
{
    const auto ip = addr("10.1.2.30"), mask = addr("255.255.0.0"), gw = addr("10.1.0.1");
    struct Case
    {
        const char* name;
        std::vector<unsigned char> got;
        std::string want;
    } cases[] = {
        {"discovery", BuildGevDiscovery(1), "42 11 00 02 00 00 00 01"},
        {"force-ip with ack", BuildGevForceIp(5, true, kMac, ip.data(), mask.data(), gw.data()),
         "42 11 00 04 00 38 00 05 *2 00 11 22 aa bb cc *12 0a 01 02 1e *12 ff ff 00 00 *12 0a 01 00 01"},
        {"force-ip without ack", BuildGevForceIp(0x1234, false, kMac, ip.data(), mask.data(), gw.data()),
         "42 10 00 04 00 38 12 34 *2 00 11 22 aa bb cc *12 0a 01 02 1e *12 ff ff 00 00 *12 0a 01 00 01"},
        {"vendor force-ip", BuildGevForceIpCustom(7, true, kMac, ip.data(), mask.data(), gw.data(), 0, 1),
         "42 11 f0 08 00 38 00 07 00 11 22 aa bb cc 0a 01 02 1e ff ff 00 00 0a 01 00 01 00 01 *36"},
        {"bootloader", BuildGevBootloader(8, true, kMac, kBootPhrase),
         "42 11 f0 0a 00 28 00 08 00 11 22 aa bb cc "
             + hexText(std::vector<unsigned char>(kBootPhrase.begin(), kBootPhrase.end())) + " *8"},
        {"aging test", BuildGevAging(9, kAgingPhrase),
         "42 10 f0 0c 00 40 00 09 " + hexText(std::vector<unsigned char>(kAgingPhrase.begin(), kAgingPhrase.end()))
             + " *28"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexText(c.got), hexText(hexBytes(c.want))) << c.name;
}

TEST(GevBytes, SharedHeaderCounterRunsFromOneAndWraps)
{
    CGevForceIp::ResetCmdId();
    unsigned char a[8], b[8];
    EXPECT_EQ(CGevForceIp::MakeGvcpHead(a, GEV_FORCEIP_CUSTOM_CMD, 56, true, true), 1);
    EXPECT_EQ(CGevForceIp::MakeGvcpHead(b, GVCP_FORCEIP_CMD, 56, true, false), 2);
    EXPECT_EQ(hexText({a, a + 8}), "42 11 f0 08 00 38 00 01");
    EXPECT_EQ(hexText({b, b + 8}), "42 10 00 04 00 38 00 02");
    for (int k = 3; k <= 0xFFFF; ++k)
        CGevForceIp::MakeGvcpHead(a, GVCP_FORCEIP_CMD, 56, true, true);
    EXPECT_EQ(CGevForceIp::MakeGvcpHead(a, GVCP_FORCEIP_CMD, 56, true, true), 0);  // 16 bits
    CGevForceIp::ResetCmdId();
}

TEST(GevBytes, AcknowledgementHeaderAndAnswers)
{
    GevAckHeader h;
    EXPECT_FALSE(ReadGevAckHeader(hexBytes("00 00 f0 09 00 00 00").data(), 7, h));
    ASSERT_TRUE(ReadGevAckHeader(hexBytes("80 01 f0 09 00 04 12 34").data(), 8, h));
    EXPECT_EQ(h.status, 0x8001);
    EXPECT_EQ(h.answer, 0xF009);
    EXPECT_EQ(h.length, 4);
    EXPECT_EQ(h.ackId, 0x1234);
    EXPECT_EQ(GevAnswerOf(GVCP_FORCEIP_CMD), 0x0005);
    EXPECT_EQ(GevAnswerOf(GEV_FORCEIP_CUSTOM_CMD), 0xF009);
    EXPECT_EQ(GevAnswerOf(GEV_BOOTLOADER_CMD), 0xF00B);
    EXPECT_EQ(GevAnswerOf(GEV_AGING_CMD), 0);
}

TEST(GevBytes, DiscoveryAcknowledgementFieldsSitAtTheirOffsets)
{
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, mac), 18u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, current_ip), 44u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, current_mask), 60u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, gateway), 76u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, manufacturer), 80u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, model), 112u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, version), 144u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, manufacturer_info), 176u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, serial), 224u);
    EXPECT_EQ(offsetof(gvcp_discovery_ack_s, user_name), 240u);
}

// --- the table of one discovery engine --------------------------------------

TEST(GevTable, FilterKeepsOnlyCamerasWhoseInformationBeginsWithIt)
{
    GevDeviceTable table("F622");
    EXPECT_TRUE(table.add(camera("02:00:00:00:00:01", "192.168.1.20", "255.255.255.0", "F622-A"), 0));
    EXPECT_FALSE(table.add(camera("02:00:00:00:00:02", "192.168.1.21", "255.255.255.0", "F62"), 0));
    EXPECT_FALSE(table.add(camera("02:00:00:00:00:03", "192.168.1.22", "255.255.255.0", "X622-A"), 0));
    GevDeviceTable any(nullptr);
    EXPECT_TRUE(any.add(camera("02:00:00:00:00:03", "192.168.1.22", "255.255.255.0", "X622-A"), 0));
    std::vector<gvcp_discovery_ack_s> out(GevDeviceTable::kMaxDevices);
    ASSERT_EQ(table.list(out.data()), 1);
    EXPECT_EQ(out[0].mac[5], 1);
}

TEST(GevTable, SameCameraAndAddressIsOneEntryAMovedOneTakesANewAndTheOldGoesInactive)
{
    GevDeviceTable table;
    const auto before = camera("02:00:00:00:00:01", "192.168.1.20", "255.255.255.0", "F622");
    const auto after = camera("02:00:00:00:00:01", "10.0.0.50", "255.255.255.0", "F622");
    table.add(before, 1000);
    table.add(before, 1500);
    EXPECT_EQ(table.used(), 1);
    table.add(after, 2000);
    EXPECT_EQ(table.used(), 2);
    std::vector<gvcp_discovery_ack_s> out(GevDeviceTable::kMaxDevices);
    table.check(4500, 3000);  // the old one last seen 3000 ms ago: still active
    EXPECT_EQ(table.list(out.data()), 2);
    table.add(after, 4500);
    table.check(4501, 3000);
    ASSERT_EQ(table.list(out.data()), 1);
    EXPECT_EQ(GevDottedIp(out[0].current_ip), "10.0.0.50");
    table.add(before, 4600);  // back at the old address: a new entry, the inactive one stays
    EXPECT_EQ(table.used(), 3);
    EXPECT_EQ(table.list(out.data()), 2);
}

TEST(GevTable, AgeIsTakenAcrossTheWrapOfTheMillisecondClock)
{
    GevDeviceTable table;
    table.add(camera("02:00:00:00:00:01", "192.168.1.20", "255.255.255.0", "F622"), 0xFFFFFF00u);
    table.check(0x00000100u, 3000);  // 512 ms later
    std::vector<gvcp_discovery_ack_s> out(GevDeviceTable::kMaxDevices);
    EXPECT_EQ(table.list(out.data()), 1);
}

TEST(GevTable, The251stCameraIsNotListedAndKnownOnesStillRefresh)
{
    GevDeviceTable table;
    for (int k = 0; k < 251; ++k) {
        auto c = camera("02:00:00:00:00:00", "192.168.1.20", "255.255.255.0", "F622");
        c.mac[4] = static_cast<unsigned char>(k >> 8);
        c.mac[5] = static_cast<unsigned char>(k);
        EXPECT_EQ(table.add(c, 0), k < 250) << k;
    }
    auto first = camera("02:00:00:00:00:00", "192.168.1.20", "255.255.255.0", "F622");
    EXPECT_TRUE(table.add(first, 5000));
    table.check(5000, 3000);
    std::vector<gvcp_discovery_ack_s> out(GevDeviceTable::kMaxDevices);
    EXPECT_EQ(table.list(out.data()), 1);
    table.clear();
    EXPECT_EQ(table.used(), 0);
}

// --- ARP probe frame ---------------------------------------------------------

TEST(ArpFrame, RequestAndReply)
{
    const unsigned int target = inet_addr("10.1.44.9"), sender = inet_addr("10.1.2.3");
    unsigned char frame[kArpFrameSize];
    BuildArpRequest(target, sender, kMac, frame);
    EXPECT_EQ(hexText({frame, frame + kArpFrameSize}),
              hexText(hexBytes("ff ff ff ff ff ff 00 11 22 aa bb cc 08 06 00 01 08 00 06 04 00 01 "
                               "00 11 22 aa bb cc 0a 01 02 03 *6 0a 01 2c 09 *18")));
    EXPECT_FALSE(IsArpReplyFor(frame, kArpFrameSize, target, kMac));  // a request

    // The holder of the address answers: operation 2, sender = target, target MAC = ours.
    const std::vector<unsigned char> reply = hexBytes(
        "00 11 22 aa bb cc 02 99 99 99 99 99 08 06 00 01 08 00 06 04 00 02 "
        "02 99 99 99 99 99 0a 01 2c 09 00 11 22 aa bb cc 0a 01 02 03 *18");
    EXPECT_TRUE(IsArpReplyFor(reply.data(), int(reply.size()), target, kMac));
    EXPECT_FALSE(IsArpReplyFor(reply.data(), 41, target, kMac));
    EXPECT_FALSE(IsArpReplyFor(reply.data(), int(reply.size()), inet_addr("10.1.44.10"), kMac));
    const unsigned char otherMac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCD};
    EXPECT_FALSE(IsArpReplyFor(reply.data(), int(reply.size()), target, otherMac));
}

// --- address texts and access phrases ---------------------------------------

TEST(GevTexts, DottedAddressesAreReadOnlyWhenFourPartsInRange)
{
    struct Case
    {
        const char* text;
        bool ok;
    } cases[] = {{"10.1.2.3", true},     {"0.0.0.0", true},        {"255.255.255.255", true}, {"10.1.2.256", false},
                 {"10.1.2", false},      {"10.-1.2.3", false},     {"", false},                {"a.b.c.d", false},
                 {"300.1.1.1", false},   {nullptr, false}};
    for (const Case& c : cases) {
        unsigned char b[4] = {9, 9, 9, 9};
        EXPECT_EQ(GetIpFromString(c.text, b), c.ok) << (c.text ? c.text : "null");
        if (!c.ok)
            EXPECT_EQ(b[0], 9) << "left untouched";
    }
    unsigned char b[4];
    ASSERT_TRUE(GetIpFromString("192.168.1.20", b));
    EXPECT_EQ(GevDottedIp(b), "192.168.1.20");
    EXPECT_EQ(GevHostOrder(b), 0xC0A80114u);
    EXPECT_EQ(GevMacText(kMac), "00-11-22-AA-BB-CC");
}

TEST(GevTexts, AccessPhrasesComeOnlyFromTheInstallationAndAreNeverLogged)
{
    TempProgramFolder folder(false);
    LogCapture log;
    EXPECT_EQ(GevBootloaderPhrase(), "");
    EXPECT_EQ(GevAgingPhrase(), "");
    folder.writeFile("gvcp.ini", QByteArray("[General]\nbootloader_phrase=") + kBootPhrase.c_str()
                                     + "\naging_phrase=" + QByteArray(kAgingPhrase.c_str()).left(35) + "\n");
    EXPECT_EQ(GevBootloaderPhrase(), kBootPhrase);
    EXPECT_EQ(GevAgingPhrase(), "");  // one character short
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kBootPhrase.c_str())) << qPrintable(line);
        EXPECT_FALSE(line.contains(QByteArray(kAgingPhrase.c_str()).left(35))) << qPrintable(line);
    }
    // Without a phrase the vendor commands send nothing and fail.
    CGevForceIp sender(0x7F000001u);
    EXPECT_FALSE(sender.DeviceEnterAgingTest());
    EXPECT_TRUE(folder.gateLog().isEmpty());
}
