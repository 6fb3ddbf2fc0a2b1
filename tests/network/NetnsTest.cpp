// Discovery and the link monitor on real interfaces, inside the private network
// namespace of tests/devices/netns-run.sh (ctest entry test_network_netns, which
// also mounts the namespace's own /sys): the veth ends mma0 and mma1 are the
// cards. Skipped in the plain run, so nothing here touches the host network.

#include "network/netcards/NetworkManager.h"
#include "tests/devices/NetnsHarness.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(NetnsNetCards, DiscoveryAndMonitorSeeTheNamespaceCards)
{
    REQUIRE_NETNS();
    ASSERT_TRUE(QDir("/sys/class/net").exists("mma0")) << "the namespace's own /sys is not mounted";
    TempProgramFolder folder(false);
    NetworkManager::resetInstance();
    NetworkManager* cards = NetworkManager::getInstance();  // no description files: the stand-in writes them

    const QMap<QString, stu_netinfo> found = cards->readNetInfo();
    EXPECT_EQ(found.keys(), QStringList({"mma0", "mma1"})) << "exactly the namespace's cards, never lo";
    EXPECT_TRUE(cards->errorText.isEmpty()) << cards->errorText.toStdString();
    EXPECT_EQ(found["mma0"].address, "10.0.0.7");
    EXPECT_EQ(found["mma1"].mac, "02:6d:6d:00:0a:01");
    EXPECT_FALSE(found["mma0"].iswifi);

    // both ends up: running
    cards->monitorTick();
    EXPECT_EQ(cards->speedMap.keys(), QStringList({"mma0", "mma1"}));
    cards->speedMap["mma1"].active = true;
    cards->monitorTick();
    EXPECT_TRUE(cards->speedMap["mma1"].active);

    // the peer's end down: mma1 is up but not running, cleared at every tick
    ASSERT_EQ(netns::runInPeer("ip", {"link", "set", "mmb1", "down"}), 0);
    ASSERT_TRUE(netns::waitForOperstate("mma1", false));
    cards->speedMap["mma1"].active = true;
    cards->monitorTick();
    EXPECT_FALSE(cards->speedMap["mma1"].active);
    ASSERT_EQ(netns::runInPeer("ip", {"link", "set", "mmb1", "up"}), 0);
    ASSERT_TRUE(netns::waitForOperstate("mma1", true));

    // mma0 down: no longer up, so no longer checked
    ASSERT_EQ(netns::runHere("ip", {"link", "set", "mma0", "down"}), 0);
    cards->speedMap.clear();
    cards->monitorTick();
    EXPECT_EQ(cards->speedMap.keys(), QStringList({"mma1"}));
    ASSERT_EQ(netns::runHere("ip", {"link", "set", "mma0", "up"}), 0);
    NetworkManager::resetInstance();
}
