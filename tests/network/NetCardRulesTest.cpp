// Rules of the network-card pages on fixture texts: the kernel's interface
// list, the Wi-Fi scan, the description files, the link monitor and speed text,
// the server-link state and the ping target.

#include "NetPagesFixture.h"
#include "network/netcards/NetCardRules.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

using namespace NetCardRules;

namespace {
// Wraps the cards in the object that discover() reads for both the wired and the Wi-Fi description
// file.
QByteArray cardsText(const QJsonArray& cards)
{
    return QJsonDocument(QJsonObject{{"netcard_info", cards}}).toJson();
}

QJsonObject named(const QString& name, const QString& address = QString())
{
    return QJsonObject{{"name", name}, {"address", address}};
}

// Joins name and address, so a case can tell which of two equal names was kept: "eth0:first"
// against "eth0:second". A card without an address ends in a bare colon.
QStringList namesOf(const QJsonArray& cards)
{
    QStringList names;
    for (const QJsonValue& v : cards)
        names << v.toObject().value("name").toString() + ":" + v.toObject().value("address").toString();
    return names;
}
} // namespace

TEST(NetCardRules, InterfaceListOfTheKernelWithoutLoopback)
{
    // The fixture text also lists "lo", which must be left out. Discovery and the monitor tests
    // below use the same text.
    EXPECT_EQ(interfaceNames(netpages::kProcNetDev), QStringList({"eth0", "eth1", "wlan0"}));
    EXPECT_TRUE(interfaceNames("").isEmpty());
}

TEST(NetCardRules, WifiScanKeepsNamedNetworksOnceInScanOrder)
{
    const QString scan = "wlan0     Scan completed :\n"
                         "          Cell 01 - Address: 00:11:22:33:44:55\n"
                         "                    ESSID:\"plant-floor\"\n"
                         "                    Quality=70/70\n"
                         "          Cell 02 - Address: 00:11:22:33:44:56\n"
                         "                    ESSID:\"\"\n"
                         "          Cell 03\n"
                         "                    ESSID:\"office \"guest\"\"\n"
                         "                    ESSID:\"plant-floor\"\n"
                         "ESSID:\"no-indent\"\n";
    // Four rules show here: a hidden network with an empty name is dropped, a repeated name keeps
    // its first place, quotes inside a name belong to it, and an ESSID line without indentation is
    // not taken.
    EXPECT_EQ(essidNames(scan), QStringList({"plant-floor", "office \"guest\""}));
    EXPECT_TRUE(essidNames("wlan0     Interface doesn't support scanning.\n").isEmpty());
}

TEST(NetCardRules, CardObjectsAndRecords)
{
    // a value of the wrong JSON type keeps the default
    const stu_netinfo wrong = cardFromJson(QJsonObject{{"name", "eth0"},
                                                       {"isdhcp", "true"},
                                                       {"address", 10},
                                                       {"iswifi", 1},
                                                       {"use", false}});
    // iswifi holds the number 1, not a boolean, so the card counts as wired; that in turn makes
    // the reader ignore "use": false.
    EXPECT_EQ(wrong.name, "eth0");
    EXPECT_FALSE(wrong.isdhcp);
    EXPECT_TRUE(wrong.address.isEmpty());
    EXPECT_FALSE(wrong.iswifi);
    EXPECT_TRUE(wrong.use) << "use is read for Wi-Fi cards only";

    // the netplan part of the description is appended and written back inside it
    const stu_netinfo lan = cardFromJson(QJsonObject{{"name", "eth0"}, {"describe", "LAN"}, {"describe_netplan", "eth0"}});
    // "LAN" and "eth0" become "LAN(eth0)".
    EXPECT_EQ(lan.describe, "LAN(eth0)");
    const QJsonObject back = cardToJson(lan, QString());
    EXPECT_EQ(back.value("describe").toString(), "LAN(eth0)");
    // The separate key must be gone after writing. If it stayed, the next read would append it
    // again and give "LAN(eth0)(eth0)".
    EXPECT_FALSE(back.contains("describe_netplan"));
    EXPECT_FALSE(back.contains("use"));
    EXPECT_FALSE(back.contains("passwd"));

    stu_netinfo wifi;
    wifi.name = "wlan0";
    wifi.iswifi = true;
    wifi.use = false;
    wifi.hotname = "plant-floor";
    wifi.passwd = "s3cret";
    wifi.ispriority = true;
    const QJsonObject w = cardToJson(wifi, "wlan0");
    // Compared as a JSON value because toBool() would also give false for a missing key.
    EXPECT_EQ(w.value("use"), QJsonValue(false));
    EXPECT_EQ(w.value("hotname").toString(), "plant-floor");
    EXPECT_EQ(w.value("passwd").toString(), "s3cret");
    EXPECT_EQ(cardFromJson(w).passwd, "s3cret");

    // the preferred-card rule: only the card named preferred is written with the mark
    struct Case
    {
        bool marked;
        const char* preferred;
        bool written;
    } cases[] = {{true, "wlan0", true}, {true, "eth0", false}, {true, "", false}, {false, "wlan0", false}};
    // The mark needs both conditions: the record is marked and its name is the preferred one. An
    // empty preferred name therefore writes no mark, and being named preferred does not mark an
    // unmarked record.
    for (const Case& c : cases) {
        wifi.ispriority = c.marked;
        EXPECT_EQ(cardToJson(wifi, c.preferred).value("ispriority").toBool(), c.written) << c.preferred;
    }
}

TEST(NetCardRules, DiscoveryOfDescribedCards)
{
    struct Case
    {
        const char* name;
        QJsonArray wired;
        QByteArray wifi;
        QStringList cards;
        QString error;
    };
    // The kernel text knows eth0, eth1 and wlan0. Wired cards come first in file order, then Wi-Fi
    // cards. A name repeated within a file, loopback or a card unknown to the kernel is dropped
    // and reported as a change, while a card in both files is silently taken as wired. A broken
    // Wi-Fi file is ignored without an error. Without a usable wired card nothing is found, even
    // when the Wi-Fi file lists one.
    const Case cases[] = {
        {"wired then Wi-Fi", {named("eth1"), named("eth0")}, cardsText({named("wlan0")}),
         {"eth1:", "eth0:", "wlan0:"}, ""},
        {"a card in both files is wired", {named("eth0", "wired")}, cardsText({named("eth0", "wifi"), named("wlan0")}),
         {"eth0:wired", "wlan0:"}, ""},
        {"a name twice is taken once", {named("eth0", "first"), named("eth0", "second")},
         cardsText({named("wlan0", "a"), named("wlan0", "b")}), {"eth0:first", "wlan0:a"}, kCardsChangedText},
        {"loopback never", {named("lo"), named("eth0")}, cardsText({named("lo")}), {"eth0:"}, kCardsChangedText},
        {"a card the kernel lost", {named("eth0"), named("eth9")}, QByteArray(), {"eth0:"}, kCardsChangedText},
        {"Wi-Fi file not JSON", {named("eth0")}, "{\"netcard_info\": [", {"eth0:"}, ""},
        {"no wired card present", {named("eth9")}, cardsText({named("wlan0")}), {}, kNoCardsText},
        {"no list", {}, cardsText({named("wlan0")}), {}, kNoCardsText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty wired list stands for a file whose "netcard_info" is a number, so valid JSON of
        // the wrong shape is covered too.
        const QByteArray wired = c.wired.isEmpty() ? QByteArray("{\"netcard_info\": 3}") : cardsText(c.wired);
        const Discovery d = discover(wired, c.wifi, netpages::kProcNetDev);
        EXPECT_EQ(namesOf(d.cards), c.cards);
        // found goes with the card list and not with the error text: a changed set still counts as
        // found.
        EXPECT_EQ(d.found, !c.cards.isEmpty());
        EXPECT_EQ(d.errorText, c.error);
    }
}

TEST(NetCardRules, SpeedText)
{
    // Units switch at exactly 1024 and 1048576: 1023.6 is still shown in bytes, 1024 becomes "1.00
    // KB/s". The product 5242880 * 2.5 is 13107200, and divided by 1048576 it gives 12.50.
    const struct
    {
        float rate;
        const char* text;
    } cases[] = {{1048576.0f, "1.00 MB/s"}, {1023.6f, "1023.60 B/s"}, {1024.0f, "1.00 KB/s"},
                 {0.0f, "0.00 B/s"},        {5242880.0f * 2.5f, "12.50 MB/s"}, {1536.0f, "1.50 KB/s"}};
    for (const auto& c : cases)
        EXPECT_EQ(speedText(c.rate), c.text) << c.rate;
    // a card not measured yet shows its speed in the same form as one measured idle
    EXPECT_EQ(stu_speedinfo().speed, speedText(0.0f));

    // The longest text of each unit has the shape of a widest text, which the
    // card row makes room for.
    for (const float rate : {std::nextafter(1024.0f, 0.0f), std::nextafter(1048576.0f, 0.0f),
                             kFastestCardBytesPerSecond}) {
        // nextafter gives the largest float below each limit, where the number has four digits
        // before the point. With its digits zeroed the first one has the shape "0000.00 B/s". If a
        // unit limit or the format changes, the widest texts must change with it, or the row may
        // cut the speed off.
        QString shape = speedText(rate);
        shape.replace(QRegularExpression("[0-9]"), "0");
        EXPECT_TRUE(widestSpeedTexts().contains(shape)) << speedText(rate).toStdString();
    }
}

TEST(NetCardRules, LinkFlagsFromKernelFiles)
{
    // Bit 0x1 of the flags is up and 0x2 is broadcast, so 0x1003 has both, 0x1002 is down and 0x9
    // cannot broadcast. Running also needs the state "up" or "unknown"; some drivers report
    // "unknown" for a working link. Flags that can't be parsed count as 0, so the card is down
    // whatever its state says. A trailing newline, as in the kernel's files, is accepted.
    const struct
    {
        const char* flags;
        const char* operstate;
        bool up, broadcast, running;
    } cases[] = {
        {"0x1003\n", "up\n", true, true, true},       {"0x1003", "unknown", true, true, true},
        {"0x1003", "lowerlayerdown", true, true, false}, {"0x1003", "dormant", true, true, false},
        {"0x1002", "down", false, true, false},          {"0x9", "unknown", true, false, true},
        {"", "up", false, false, false},                 {"junk", "up", false, false, false},
    };
    for (const auto& c : cases) {
        const LinkFlags f = linkFlags("eth0", c.flags, c.operstate);
        EXPECT_EQ(f.name, "eth0");
        EXPECT_EQ(f.up, c.up) << c.flags << " " << c.operstate;
        EXPECT_EQ(f.broadcast, c.broadcast) << c.flags;
        EXPECT_EQ(f.running, c.running) << c.flags << " " << c.operstate;
    }
}

TEST(NetCardRules, LinkMonitorStates)
{
    QMap<QString, stu_speedinfo> speeds;
    // The values after the name are up, broadcast and running. "lo" fails on broadcast and wlan0
    // on up, so neither gets an entry.
    const QList<LinkFlags> flags{{"lo", true, false, true},
                                 {"eth0", true, true, true},
                                 {"eth1", true, true, false},
                                 {"wlan0", false, true, false}};
    // This call decides which cards are watched; applySpeedSample() updates existing entries but
    // adds none, so it has to come after.
    applyLinkFlags(speeds, flags);
    EXPECT_EQ(speeds.keys(), QStringList({"eth0", "eth1"})) << "only cards that are up and can broadcast";
    EXPECT_EQ(speeds["eth0"].speed, "0.00 B/s");

    // first sample: the counters only (what they hold came in since start-up, not in one window)
    applySpeedSample(speeds, netpages::kProcNetDev, 2.5f);
    // The count is stored as the baseline for the next window. Dividing it by 2.5 s would show a
    // burst that did not happen.
    EXPECT_EQ(speeds["eth0"].lastbytes, 5000000u);
    EXPECT_EQ(speeds["eth0"].speed, "0.00 B/s");
    EXPECT_FALSE(speeds.contains("wlan0")) << "no entry: not sampled";
    EXPECT_FALSE(speeds.contains("lo"));
    const QString eth0More = QString(netpages::kProcNetDev).replace("eth0: 5000000", "eth0: 10000000");
    applySpeedSample(speeds, eth0More, 2.5f);
    // 5000000 more bytes in 2.5 s are 2000000 B/s, and divided by 1048576 that is 1.91 MB/s.
    EXPECT_EQ(speeds["eth0"].speed, "1.91 MB/s");
    EXPECT_TRUE(speeds["eth0"].active);
    EXPECT_EQ(speeds["eth1"].speed, "0.00 B/s");
    EXPECT_FALSE(speeds["eth1"].active);
    // The count falls from 10000000 to 5000000, so this sample sets a new baseline for eth0.
    applySpeedSample(speeds, netpages::kProcNetDev, 2.5f);   // eth0 back to its first count

    // up but not running: every tick clears active, a sample with traffic sets it again
    const QString traffic = QString(netpages::kProcNetDev).replace("  eth1:       0", "  eth1:    2560");
    applySpeedSample(speeds, traffic, 2.5f);
    EXPECT_TRUE(speeds["eth1"].active);
    // 2560 bytes in 2.5 s are 1024 B/s, just enough for the KB unit.
    EXPECT_EQ(speeds["eth1"].speed, "1.00 KB/s");
    // Set by hand because the last sample saw no new bytes on eth0; the next call must leave this
    // value alone.
    speeds["eth0"].active = true;
    applyLinkFlags(speeds, flags);
    EXPECT_FALSE(speeds["eth1"].active);
    EXPECT_TRUE(speeds["eth0"].active) << "a running card keeps its state between samples";

    // no traffic: inactive
    applySpeedSample(speeds, traffic, 2.5f);
    // The same text a second time means a difference of zero for both cards.
    EXPECT_EQ(speeds["eth0"].speed, "0.00 B/s");
    EXPECT_FALSE(speeds["eth0"].active);

    // a counter that went down (card re-created) starts a new sample instead of wrapping
    speeds["eth1"].speed = "kept";
    applySpeedSample(speeds, netpages::kProcNetDev, 2.5f);  // eth1 back to 0
    // The baseline must follow the counter down. The count is unsigned, so 0 minus 2560 would wrap
    // to a huge rate.
    EXPECT_EQ(speeds["eth1"].lastbytes, 0u);
    EXPECT_EQ(speeds["eth1"].speed, "kept") << "the reset window shows no made-up rate";
    const QString later = QString(netpages::kProcNetDev).replace("  eth1:       0", "  eth1:    1024");
    applySpeedSample(speeds, later, 2.5f);
    // Measured from the new baseline: 1024 bytes in 2.5 s are 409.6 B/s.
    EXPECT_EQ(speeds["eth1"].speed, "409.60 B/s");
}

TEST(NetCardRules, ServerLinkStateRows)
{
    // The rows do not follow the order of the codes (-1 gives 605, -2 gives 603), so the mapping
    // can't be replaced by a sum. Codes 0 and 1 share row 607.
    const int cases[][2] = {{-1, 605}, {-2, 603}, {-3, 604}, {-4, 606}, {1, 607}, {0, 607}};
    for (const auto& c : cases)
        EXPECT_EQ(linkStateRow(c[0]), c[1]) << c[0];
}

TEST(NetCardRules, PingTargetIsOneAddressOrHostName)
{
    // An accepted target becomes two arguments; "--" ends the options, so ping reads what follows
    // as a host. Outer spaces are trimmed, but a space inside, a leading hyphen, shell characters
    // or an IPv6 address gives an empty list, as does an empty target. The caller can take an
    // empty list as "nothing to ping".
    const struct
    {
        const char* target;
        QStringList args;
    } cases[] = {
        {"192.168.1.10", {"--", "192.168.1.10"}},
        {" 10.0.0.1 ", {"--", "10.0.0.1"}},
        {"plant-server.local", {"--", "plant-server.local"}},
        {"server", {"--", "server"}},
        {"-f", {}},
        {"-c 1 10.0.0.1", {}},
        {"10.0.0.1; reboot", {}},
        {"$(reboot)", {}},
        {"host name", {}},
        {"", {}},
        {"-leading.example", {}},
        {"::1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pingArguments(c.target), c.args) << c.target;
}
