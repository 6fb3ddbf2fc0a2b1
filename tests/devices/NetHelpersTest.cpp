// Address, MAC, port and identity helpers of the UDP peers, and the interface
// table rules (DeviceSeams).

#include <QSet>

#include "devices/udp/DeviceIdentity.h"
#include "devices/udp/DeviceSeams.h"
#include "devices/udp/NetHelpers.h"

#include <arpa/inet.h>

TEST(NetHelpers, SubnetOfAddressAndMask)
{
    const struct { const char* ip; const char* mask; const char* net; } cases[] = {
        {"192.168.1.77", "255.255.255.0", "192.168.1.0"},
        {"10.0.1.7", "255.255.0.0", "10.0.0.0"},
        {"192.168.1", "255.255.255.0", ""},      // three parts
        {"192.168.1.x", "255.255.255.0", ""},    // a part that is no number
        {"192.168.1.77", "255.255.255", ""},
        {"192.168.1.77", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getSubNet(c.ip, c.mask), QString(c.net)) << c.ip << " / " << c.mask;
}

TEST(NetHelpers, SetIPLast)
{
    QString ip = "10.0.0.5";
    EXPECT_TRUE(setIPLast(ip, 254));
    EXPECT_EQ(ip, "10.0.0.254");
    for (QString bad : {QString("10.0.0"), QString("10.0.0.5.6"), QString()}) {
        const QString before = bad;
        EXPECT_FALSE(setIPLast(bad, 1));
        EXPECT_EQ(bad, before);
    }
}

TEST(NetHelpers, MacTextAndBytes)
{
    unsigned char out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(string2ethaddr("00:1A:2b:3c:4d:5e", out), 0);
    const unsigned char want[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    EXPECT_EQ(0, memcmp(out, want, 6));
    EXPECT_EQ(ethaddr2string(out), "00:1a:2b:3c:4d:5e");

    unsigned char untouched[6] = {7, 7, 7, 7, 7, 7};
    string2ethaddr("00:1a:2b:3c:4d", untouched);  // five groups
    string2ethaddr("00:1a:2b:3c:4d:5e:6f", untouched);
    for (unsigned char b : untouched)
        EXPECT_EQ(b, 7);
    string2ethaddr("zz:1:2:3:4:1ff", out);  // unreadable part 0, low 8 bits kept
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[5], 0xff);
}

TEST(NetHelpers, AddressTextAndNetworkOrder)
{
    EXPECT_EQ(string2nint("192.168.5.20"), inet_addr("192.168.5.20"));
    EXPECT_EQ(nint2string(inet_addr("10.0.0.8")), "10.0.0.8");
    EXPECT_EQ(string2nint("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(string2nint(""), 0xFFFFFFFFu);

    const struct { const char* text; bool ok; } cases[] = {
        {"10.0.0.8", true}, {"255.255.255.255", true}, {"0.0.0.0", true},
        {"", false}, {"10.0.0", false}, {"10.0.0.256", false}, {"10.0.0.8 ", false}, {"a.b.c.d", false},
        {"10.0.0.8;x", false}, {"1.2.3.4.5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDottedIPv4(c.text), c.ok) << c.text;
}

TEST(NetHelpers, RandPortAvoidsLowAndProtocolPorts)
{
    QSet<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int p = RandPort();
        ASSERT_GE(p, 10001);
        ASSERT_FALSE(p >= 10410 && p <= 10419) << p;
        seen.insert(p);
    }
    EXPECT_GT(seen.size(), 1000);
}

TEST(NetHelpers, DefaultRouteFromRouteTable)
{
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    unsigned int gw = 0;
    EXPECT_FALSE(defaultRouteGateway(header + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n", &gw));
    // The first default route wins, whatever its interface.
    EXPECT_TRUE(defaultRouteGateway(header + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                                             "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n"
                                             "eth0\t00000000\t0201A8C0\t0003\t0\t0\t0\t00000000\n",
                                    &gw));
    EXPECT_EQ(nint2string(gw), "192.168.1.1");
}

TEST(DeviceIdentity, UuidSources)
{
    const qint64 now = 1700000000123;
    const QString blkid =
        "/dev/sda1: UUID=\"1111-2222\" TYPE=\"vfat\"\n"
        "/dev/sda2: UUID=\"0c8f3e2a-1b2c-4d5e-8f90-a1b2c3d4e5f6\" BLOCK_SIZE=\"4096\" TYPE=\"ext4\"\n";
    const struct {
        const char* what;
        bool exists;
        QString cpuinfo;
        QString blkidOut;
        QString want;
    } cases[] = {
        {"board serial", true, "processor\t: 0\nSerial\t\t: 000000007f3e91c2\n", "", "000000007f3e91c2"},
        {"last serial wins", true, "Serial : aaa\nSerial : bbb\n", "", "bbb"},
        {"ext4 uuid, last part", true, "processor\t: 0\n", blkid, "a1b2c3d4e5f6"},
        {"neither: time", true, "processor\t: 0\n", "", QString::number(now)},
        {"no cpuinfo: time", false, "", blkid, QString::number(now)},
        {"semicolons removed", true, "Serial : ab;cd-ef;gh\n", "", "efgh"},
    };
    for (const auto& c : cases) {
        const QString listing = c.blkidOut;
        EXPECT_EQ(uuidFromSources(now, c.exists, c.cpuinfo, [&] { return ext4UuidFromBlkid(listing); }), c.want)
            << c.what;
    }
}

TEST(DeviceIdentity, Ext4UuidFromBlkidListing)
{
    EXPECT_EQ(ext4UuidFromBlkid(""), "");
    EXPECT_EQ(ext4UuidFromBlkid("/dev/sda1: UUID=\"x-1\" TYPE=\"vfat\"\n"), "");
    // The last ext4 line wins; a line with TYPE= twice does not count.
    EXPECT_EQ(ext4UuidFromBlkid("/dev/a: UUID=\"u-1\" TYPE=\"ext4\"\n/dev/b: UUID=\"u-2\" TYPE=\"ext4\"\n"
                                "/dev/c: UUID=\"u-3\" TYPE=\"ext4\" PTTYPE=\"ext4\"\n"),
              "u-2");
}

TEST(DeviceSeams, InterfaceTableRules)
{
    const auto reader = [](const QMap<QString, NetBase>& known) {
        return [known](const QString& name, NetBase& nb) {
            if (!known.contains(name))
                return -4;
            nb = known.value(name);
            return 0;
        };
    };
    const NetBase a{"", "10.0.0.7", "255.255.255.0", "10.0.0.1", "02:00:00:00:00:0a"};
    NetBase b = a;
    b.ip = "10.0.0.8";
    const NetBase c{"", "10.0.1.7", "255.255.255.0", "10.0.0.1", "02:00:00:00:00:01"};

    // Only loopback: an empty table.
    EXPECT_TRUE(DeviceSeams::buildInterfaceTable({"lo"}, reader({{"lo", a}})).isEmpty());
    // Same MAC twice: one entry, the later one; unreadable interfaces are left out;
    // the table is in MAC order.
    const auto table = DeviceSeams::buildInterfaceTable({"eth0", "eth1", "wlan0", "eth2"},
                                                        reader({{"eth0", a}, {"eth1", b}, {"eth2", c}}));
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table.first().name, "eth2");
    EXPECT_EQ(table.value(a.mac).name, "eth1");
    EXPECT_EQ(table.value(a.mac).ip, "10.0.0.8");
}

TEST(DeviceSeams, InjectedTableAndUuidReachNewPeersOnly)
{
    DeviceSeams::setInterfaceTable({{"x0", "127.0.0.2", "255.0.0.0", "127.0.0.2", "02:00:00:00:00:02"},
                                    {"x1", "127.0.0.3", "255.0.0.0", "127.0.0.3", "02:00:00:00:00:02"}});
    DeviceSeams::setDeviceUuid("dev-1");
    EXPECT_TRUE(DeviceSeams::interfaceTableInjected());
    EXPECT_EQ(DeviceSeams::interfaceTable().size(), 1);
    EXPECT_EQ(DeviceSeams::interfaceTable().first().name, "x1");
    EXPECT_EQ(DeviceSeams::deviceUuid(), "dev-1");
    DeviceSeams::reset();
    EXPECT_FALSE(DeviceSeams::interfaceTableInjected());
    EXPECT_NE(DeviceSeams::deviceUuid(), "dev-1");
}

TEST(DeviceSeams, InterfaceSpec)
{
    NetBase nb;
    ASSERT_TRUE(DeviceSeams::parseInterfaceSpec("io0,127.0.0.2,255.255.255.0,02:AA:00:00:00:02", nb));
    EXPECT_EQ(nb, (NetBase{"io0", "127.0.0.2", "255.255.255.0", "127.0.0.2", "02:aa:00:00:00:02"}));
    ASSERT_TRUE(DeviceSeams::parseInterfaceSpec("io0,127.0.0.2,255.255.255.0,02:00:00:00:00:02,127.0.0.1", nb));
    EXPECT_EQ(nb.gateway, "127.0.0.1");
    for (const char* bad : {"io0,127.0.0.2,255.255.255.0", ",127.0.0.2,255.255.255.0,02:00:00:00:00:02",
                            "io0,127.0.0,255.255.255.0,02:00:00:00:00:02", "io0,127.0.0.2,255.255.255.0,02:00"})
        EXPECT_FALSE(DeviceSeams::parseInterfaceSpec(bad, nb)) << bad;
}
