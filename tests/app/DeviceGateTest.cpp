#include <gtest/gtest.h>

#include "app/DeviceGate.h"
#include "tests/support/TempProgramFolder.h"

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
