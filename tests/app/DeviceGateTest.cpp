#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/device/DeviceGate.h"
#include "tests/support/files/TempProgramFolder.h"

TEST(DeviceGate, SandboxRecordsAndSuppressedRestartExits)
{
    TempProgramFolder folder(false);
    EXPECT_EQ(DeviceGate::run("sync"), 0);
    EXPECT_TRUE(DeviceGate::writeSystemFile("/sys/class/backlight/intel_backlight/bl_power", "0"));
    try {
        DeviceGate::run("reboot");
        FAIL() << "a suppressed reboot must end the process";
    } catch (const SandboxRestart& r) {
        EXPECT_EQ(r.code, DeviceGate::kSandboxRestartExit);
    }
    const QStringList log = folder.gateLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], "sync");
    EXPECT_TRUE(log[1].startsWith("write /sys/class/backlight/intel_backlight/bl_power"));
    EXPECT_EQ(log[2], "reboot");
}

TEST(DeviceGate, RestartCommandsAreRecognised)
{
    struct Case { const char* cmd; bool restart; };
    const Case cases[] = {
        {"reboot", true}, {"sync; reboot", true}, {"init 0", true}, {"init 6", true},
        {"/sbin/reboot", true}, {"echo rebooting", false}, {"killall -9 red_orez", false},
        {"hwclock -w", false}, {"poweroff", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceGate::isRestartCommand(c.cmd), c.restart) << c.cmd;
}

TEST(DeviceGate, NetworkActionsOnlyInAPrivateNamespace)
{
    TempProgramFolder folder(false);
    const QByteArray saved = qgetenv("MOLDMONITOR_NETNS_HOST");
    struct stat st;
    ASSERT_EQ(::stat("/proc/thread-self/ns/net", &st), 0);

    qunsetenv("MOLDMONITOR_NETNS_HOST");  // no harness: the host
    EXPECT_FALSE(DeviceGate::privateNetworkNamespace());
    qputenv("MOLDMONITOR_NETNS_HOST", QByteArray::number(quint64(st.st_ino)));  // this is the host
    EXPECT_FALSE(DeviceGate::privateNetworkNamespace());
    EXPECT_FALSE(DeviceGate::networkActionsAllowed());
    EXPECT_EQ(DeviceGate::runNetworkProgram("ip", {"route", "flush", "table", "main"}), 0);
    EXPECT_FALSE(DeviceGate::allowNetworkAction("route add default gw 10.0.0.7"));
    qputenv("MOLDMONITOR_NETNS_HOST", "not a number");
    EXPECT_FALSE(DeviceGate::privateNetworkNamespace());
    // Another inode: a namespace of its own (only asked, nothing done here).
    qputenv("MOLDMONITOR_NETNS_HOST", QByteArray::number(quint64(st.st_ino) + 1));
    EXPECT_TRUE(DeviceGate::privateNetworkNamespace());
    qputenv("MOLDMONITOR_NETNS_HOST", saved);
    if (saved.isEmpty())
        qunsetenv("MOLDMONITOR_NETNS_HOST");

    EXPECT_EQ(folder.gateLog(), (QStringList{"ip route flush table main", "route add default gw 10.0.0.7"}));
}
