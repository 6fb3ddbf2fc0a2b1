// devhost on loopback: --role io checked from outside by a Python application
// and camera (devhost_io_check.py); --role camera by an application and an IO
// module made of test sockets; --role kelcam against a fake smart camera.

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>

#include "devices/udp_scam_p6l/CamCfg.h"
#include "tests/devices/DevhostProcess.h"
#include "tests/devices/smartcam/FakeSmartCamera.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/files/TempProgramFolder.h"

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

namespace {

QList<int> intList(const QJsonValue& v)
{
    QList<int> list;
    for (const QJsonValue& x : v.toArray())
        list << x.toInt();
    return list;
}

} // namespace

TEST(Devhost, CameraRoleServesTheCell)
{
    if (!DevhostProcess::available())
        GTEST_SKIP() << "needs devhost (MOLDMONITOR_DEVHOST)";
    TempProgramFolder folder(false);
    const QString camIp = loopbackIp(12);
    VYN_Procotol_Struct cell;
    cell.ps_machineid = "M1";
    cell.ps_io = {"io-1", loopbackIp(15), 0};
    cell.ps_main_camera = {"cam-1", camIp, 0};
    cell.ps_sub_camera = {{"cam-2", loopbackIp(16), 0}};
    ASSERT_TRUE(saveCamCfgFile(folder.file("camcfg.json"), cell));
    UdpProbe app(loopbackIp(14), 10410), io(loopbackIp(15), 10411);
    ASSERT_TRUE(app.bound() && io.bound());

    DevhostProcess host(folder.path(), {"--role", "camera", "--uuid", "cam-1", "--iface",
                                        QString("cam0,%1,255.255.255.0,02:00:00:00:00:0c").arg(camIp)});
    ASSERT_FALSE(host.waitEvent("ready").isEmpty()) << qPrintable(host.errors());
    QJsonObject config = host.waitEvent("config");
    EXPECT_TRUE(config.value("main").toBool());
    EXPECT_EQ(config.value("subcameras").toArray().size(), 1);

    io.send(camIp, 10412, "<S;5;io-1;1,0,0,1,0,0,0,0>");
    EXPECT_TRUE(io.takeStartingWith("<C;5;cam-1;OK>"));
    EXPECT_EQ(intList(host.waitEvent("inputs").value("values")), (QList<int>{1, 0, 0, 1, 0, 0, 0, 0}));

    host.send("output 2 1");
    EXPECT_TRUE(io.takeStartingWith("<C;6;cam-1;0,0,1,0,0,0,0,0>"));

    host.send("discover");
    config = host.waitEvent("config");
    ASSERT_EQ(config.value("subcameras").toArray().size(), 1);
    EXPECT_EQ(config.value("subcameras").toArray().first().toObject().value("uuid").toString(), "cam-2");

    const QString s = QString("(M2);(io-1;%1);(cam-9;%2);()").arg(loopbackIp(15), loopbackIp(19));
    app.send(camIp, 10412, ("<A;22;cam-1;" + s + ">").toLatin1());
    EXPECT_TRUE(app.takeStartingWith("<C;22;cam-1;OK>"));
    config = host.waitEvent("config");
    EXPECT_EQ(config.value("cfgstr").toString(), s);
    EXPECT_FALSE(config.value("main").toBool());
    EXPECT_TRUE(folder.readFile("camcfg.json").contains("\"M2\""));
}

TEST(Devhost, KelcamRoleDrivesASmartCamera)
{
    if (!DevhostProcess::available())
        GTEST_SKIP() << "needs devhost (MOLDMONITOR_DEVHOST)";
    TempProgramFolder folder(false);
    FakeSmartCamera fake(loopbackIp(70));
    ASSERT_TRUE(fake.listening());
    fake.setParams({{"exposure", QJsonObject{{"value", 100}, {"min", 1}, {"max", 900}}}});

    DevhostProcess host(folder.path(), {"--role", "kelcam", fake.address()});
    QJsonObject r = host.waitEvent("result");
    ASSERT_EQ(r.value("op").toString(), "open") << qPrintable(host.errors());
    EXPECT_EQ(r.value("code").toInt(), 0);
    EXPECT_EQ(r.value("handle").toInt(), 1);

    host.send("set exposure 120");
    r = host.waitEvent("result");
    EXPECT_EQ(r.value("op").toString(), "set");
    EXPECT_EQ(r.value("code").toInt(), 120);  // the camera's answer (echoed)
    host.send("get exposure");
    r = host.waitEvent("result");
    EXPECT_EQ(r.value("params").toObject(), (QJsonObject{{"exposure", 100}}));

    host.send("play");
    EXPECT_EQ(host.waitEvent("result").value("code").toInt(), 1);
    const QJsonObject picture = host.waitEvent("picture");
    EXPECT_EQ(picture.value("width").toInt(), 3);
    EXPECT_EQ(picture.value("height").toInt(), 2);
    EXPECT_EQ(picture.value("channels").toInt(), 3);
    host.send("stop");
    r = host.waitEvent("result");
    EXPECT_EQ(r.value("op").toString(), "stop");
    EXPECT_EQ(r.value("code").toInt(), 0);

    host.send("set nosuchkey 1");
    EXPECT_FALSE(host.waitEvent("error").isEmpty());
    EXPECT_TRUE(host.quit());

    DevhostProcess none(folder.path(), {"--role", "kelcam"});  // nothing opened
    ASSERT_FALSE(none.waitEvent("ready").isEmpty());
    none.send("play");
    EXPECT_EQ(none.waitEvent("result").value("code").toInt(), -6);
}
