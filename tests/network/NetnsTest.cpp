// Discovery and the link monitor on real interfaces: the test binary runs
// again inside a fresh user and network namespace (unshare -rnm) with a veth
// pair v0/v1 and its own /sys. Where unshare does not work the test is skipped.

#include "network/netcards/NetworkManager.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempProgramFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {
const char* const kChildVariable = "MOLDMONITOR_NETNS_CHILD";

bool insideNamespace()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

int run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace

TEST(NetCardNamespace, VethPairIsFoundAndItsLinkSeen)
{
    if (insideNamespace())
        GTEST_SKIP() << "this is the namespace run";
    if (run("unshare", {"-rnm", "true"}) != 0)
        GTEST_SKIP() << "unshare -rnm does not work on this machine: the network namespace test is skipped";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {"-rnm", "sh", "-c",
                            "mount -t sysfs none /sys && ip link add v0 type veth peer name v1 && ip link set v0 up "
                            "&& exec \"$0\" --gtest_filter='NetCardNamespaceChild.*'",
                            QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (output.contains("ip: not found") || output.contains("Operation not permitted"))
        GTEST_SKIP() << "no veth pair can be made here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(NetCardNamespaceChild, DiscoveryAndMonitorSeeTheVethPair)
{
    if (!insideNamespace())
        GTEST_SKIP() << "runs inside the network namespace only";
    TempProgramFolder folder(false);
    NetworkManager::resetInstance();
    NetworkManager* cards = NetworkManager::getInstance();  // no description files: the stand-in writes them
    EXPECT_EQ(cards->readNetInfo().keys(), QStringList({"v0", "v1"}));
    EXPECT_TRUE(cards->errorText.isEmpty()) << cards->errorText.toStdString();

    // v0 is up without a carrier (its peer is down): an entry, made inactive at every tick
    cards->monitorTick();
    EXPECT_EQ(cards->speedMap.keys(), QStringList({"v0"}));
    cards->speedMap["v0"].active = true;
    cards->monitorTick();
    EXPECT_FALSE(cards->speedMap["v0"].active);

    // with the peer up both run
    ASSERT_EQ(run("ip", {"link", "set", "v1", "up"}), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        cards->speedMap["v0"].active = true;
        cards->monitorTick();
        return cards->speedMap.contains("v1") && cards->speedMap["v0"].active;
    }, 10000));
    EXPECT_EQ(cards->speedMap.keys(), QStringList({"v0", "v1"}));
    NetworkManager::resetInstance();
}
