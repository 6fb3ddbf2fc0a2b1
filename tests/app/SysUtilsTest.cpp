#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "app/Globals.h"
#include "app/LogManager.h"
#include "app/device/SysUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

TEST(SysUtils, UsbDiskCandidateFromBlkid)
{
    struct Case { const char* out; const char* want; };
    const Case cases[] = {
        {"/dev/sda1: UUID=\"a\" TYPE=\"ext4\"\n/dev/sdb1: LABEL=\"USB\" TYPE=\"vfat\"\n", "/dev/sdb1"},
        {"/dev/sdb1: TYPE=\"vfat\"\n/dev/sda1: TYPE=\"ext4\"\n", ""},
        {"/dev/sda2: TYPE=\"ext4\"\n/dev/sda5: TYPE=\"vfat\"\n/dev/sdc1: TYPE=\"exfat\"\n", "/dev/sdc1"},
        {"/dev/nvme0n1p2: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"ntfs\"\n", "/dev/sdb1"},
        {"/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"swap\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAUCandidate(c.out), QString(c.want)) << c.out;
}

TEST(SysUtils, UsbDiskIsNotMountedInSandbox)
{
    TempProgramFolder folder(false);
    const QByteArray saved = qgetenv("MOLDMONITOR_USB_DIR");
    qunsetenv("MOLDMONITOR_USB_DIR");
    EXPECT_TRUE(FindAU().isEmpty());
    EXPECT_TRUE(folder.gateLog().contains("bash -c blkid"));

    // A stand-in folder is the disk's root; a name that is no folder is no disk.
    QDir().mkpath("usb");
    qputenv("MOLDMONITOR_USB_DIR", "usb");
    EXPECT_EQ(FindAU(), folder.file("usb"));
    EXPECT_TRUE(folder.gateLog().contains("mount " + folder.file("usb") + " /mnt"));
    qputenv("MOLDMONITOR_USB_DIR", "missing");
    EXPECT_TRUE(FindAU().isEmpty());

    if (saved.isNull())
        qunsetenv("MOLDMONITOR_USB_DIR");
    else
        qputenv("MOLDMONITOR_USB_DIR", saved);
}

TEST(SysUtils, VersionRecordKeepsOtherKeys)
{
    TempProgramFolder folder(false);
    numCamera = 2;
    folder.writeFile("cnt_net/config.json", R"({"serverport": "10432"})");
    writeVersionToJson();
    QJsonObject o = QJsonDocument::fromJson(folder.readFile("cnt_net/config.json")).object();
    EXPECT_EQ(o["serverport"].toString(), "10432");
    EXPECT_EQ(o["version"].toString(), "17.5.0.0");
    EXPECT_EQ(o["camcount"].toInt(), 2);

    numCamera = 0;
}

// A config.json that does not parse is kept aside and logged; the version and
// camera count go into the content last read whole, so the server address, device
// name, port and network switch survive.
TEST(SysUtils, DamagedCompanionConfigKeepsItsLastReadableContent)
{
    const QByteArray good = R"({"serveraddr": "10.20.30.40", "devicename": "press 7", "serverport": "10432",
                                "device_worknetfunc": true})";
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    for (const Case& c : {Case{"garbage", QByteArray("\x01\x02 not json at all")}, Case{"truncated", good.left(40)}}) {
        SCOPED_TRACE(c.name);
        FakeClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 15, 42)));
        TempProgramFolder folder(false);
        numCamera = 3;
        folder.writeFile("cnt_net/config.json", good);
        writeVersionToJson();   // a start with a readable file
        folder.writeFile("cnt_net/config.json", c.content);
        LogCapture log;
        numCamera = 2;
        writeVersionToJson();   // the next start finds it damaged
        EXPECT_EQ(folder.readFile("cnt_net/config.json.damaged-20240310-091542"), c.content) << "kept aside";
        EXPECT_EQ(log.count("does not parse"), 1);
        const QJsonObject o = QJsonDocument::fromJson(folder.readFile("cnt_net/config.json")).object();
        EXPECT_EQ(o["serveraddr"].toString(), "10.20.30.40");
        EXPECT_EQ(o["devicename"].toString(), "press 7");
        EXPECT_EQ(o["serverport"].toString(), "10432");
        EXPECT_TRUE(o["device_worknetfunc"].toBool());
        EXPECT_EQ(o["version"].toString(), "17.5.0.0");
        EXPECT_EQ(o["camcount"].toInt(), 2);
    }
    numCamera = 0;
}

TEST(SysUtils, Yv12Conversion)
{
    struct Case { unsigned char y, u, v; int b, g, r, grey; };
    const Case cases[] = {{128, 128, 128, 128, 128, 128, 127}, {255, 255, 255, 255, 77, 255, 150}};
    for (const Case& c : cases) {
        // 2 x 2 frame: 4 luma, then V, then U
        std::vector<unsigned char> src = {c.y, c.y, c.y, c.y, c.v, c.u};
        std::vector<unsigned char> rgb32(16), rgb24(12), grey(4);
        ASSERT_TRUE(YV12_to_RGB32(src.data(), rgb32.data(), 2, 2, false, false));
        ASSERT_TRUE(YV12_to_RGB24(src.data(), rgb24.data(), 2, 2, false, false));
        ASSERT_TRUE(YV12_to_Gray(src.data(), grey.data(), 2, 2, false, false));
        EXPECT_EQ(rgb32[0], c.b); EXPECT_EQ(rgb32[1], c.g); EXPECT_EQ(rgb32[2], c.r); EXPECT_EQ(rgb32[3], 0);
        EXPECT_EQ(rgb24[3], c.b); EXPECT_EQ(rgb24[4], c.g); EXPECT_EQ(rgb24[5], c.r);
        EXPECT_EQ(grey[3], c.grey);
    }
    // flip: row 0 goes to the last row
    std::vector<unsigned char> src = {10, 10, 200, 200, 128, 128};
    std::vector<unsigned char> grey(4);
    ASSERT_TRUE(YV12_to_Gray(src.data(), grey.data(), 2, 2, false, true));
    EXPECT_GT(grey[0], 150);
    EXPECT_LT(grey[2], 20);
    unsigned char dst[8];
    EXPECT_FALSE(YV12_to_Gray(src.data(), dst, 1, 2, false, false));
    EXPECT_FALSE(YV12_to_Gray(src.data(), nullptr, 2, 2, false, false));
    EXPECT_FALSE(YV12_to_RGB32(nullptr, dst, 2, 2, false, false));
}

TEST(SysUtils, TemperatureSeriesKey)
{
    EXPECT_EQ(funcNumberToQString(2, 3), "D2_T3");
    EXPECT_EQ(funcNumberToQString(0, 12), "D0_T12");
    EXPECT_EQ(funcNumberToQString(-1, -2), "D-1_T-2");
}

TEST(LogFolder, ArchiveAndPrune)
{
    TempProgramFolder folder(false);
    QDir dir(folder.path());
    for (int i = 0; i < 3; ++i) {
        folder.writeFile(QString("log%1.log").arg(i), QByteArray("run ") + QByteArray::number(i));
        QFile f(folder.file(QString("log%1.log").arg(i)));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(i * 10), QFileDevice::FileModificationTime);
    }
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    LogManager::archivePreviousLogs(dir, now);
    EXPECT_EQ(dir.entryList(QDir::Files), QStringList({"glog_20260304_050607.txt"}));
    EXPECT_EQ(folder.readFile("glog_20260304_050607.txt"), "run 2") << "the newest keeps the name";

    for (int i = 0; i < 60; ++i) {
        const QString n = QString("f%1.txt").arg(i, 2, 10, QChar('0'));
        folder.writeFile(n, "x");
        QFile f(folder.file(n));
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-1000 + i), QFileDevice::FileModificationTime);
    }
    LogManager::pruneFolder(dir, 50);
    const QStringList left = dir.entryList(QDir::Files);
    EXPECT_EQ(left.size(), 50);
    EXPECT_FALSE(left.contains("f00.txt"));
    EXPECT_FALSE(left.contains("f10.txt"));
    EXPECT_TRUE(left.contains("f11.txt"));
    EXPECT_EQ(LogManager::sourceName("/a/b/main.cpp"), "main.cpp");
    EXPECT_EQ(LogManager::sourceName(nullptr), "unknow");
}
