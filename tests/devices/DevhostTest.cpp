// devhost --role io on loopback, checked from outside by a Python application
// and camera (devhost_io_check.py).

#include <QProcess>
#include <QStandardPaths>

#include "tests/devices/UdpProbe.h"
#include "tests/support/TempProgramFolder.h"

TEST(Devhost, IoRoleAnswersApplicationAndCamera)
{
    const QString devhost = qEnvironmentVariable("MOLDMONITOR_DEVHOST");
    const QString python = QStandardPaths::findExecutable("python3");
    if (devhost.isEmpty() || python.isEmpty())
        GTEST_SKIP() << "needs devhost (MOLDMONITOR_DEVHOST) and python3";
    TempProgramFolder folder(false);
    QString base = loopbackIp(0);
    base.chop(2);
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(python, {TempProgramFolder::sourceDir() + "/tests/devices/devhost_io_check.py", "--devhost", devhost,
                         "--base", base, "--dir", folder.path()});
    ASSERT_TRUE(check.waitForFinished(120000));
    const QString out = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << qPrintable(out);
    EXPECT_TRUE(out.contains("OK")) << qPrintable(out);
}
