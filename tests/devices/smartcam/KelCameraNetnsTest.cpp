// The smart-camera API's discovery functions inside the private network
// namespace of netns-run.sh (skipped elsewhere): KelCameraSdkInit and
// enumeration broadcast to 255.255.255.255, which must never reach the host
// network. A camera-service device runs in the peer namespace (devhost); many
// cameras at once come from a responder here, since one device per namespace can
// hold port 3956.

#include <QDir>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstring>
#include <vector>

#include "devices/KelCameraCore/HandleManager.h"
#include "devices/KelCameraCore/KelCameraApi.h"
#include "devices/camservice/GvcpFrames.h"
#include "devices/camservice/UDP_ACam_Client.h"
#include "devices/udp/DeviceSeams.h"
#include "tests/devices/DevhostProcess.h"
#include "tests/devices/smartcam/FakeSmartCamera.h"
#include "tests/devices/NetnsHarness.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// Answers each discovery sent from via's address with one acknowledgement per
// camera "cam-00", "cam-01", ... at via's subnet .100, .101, ...
class ManyCameras
{
public:
    ManyCameras(int count, const NetBase& via) : n(count), nb(via)
    {
        bound = listen.bind(QHostAddress(kGvcpBroadcast), kGvcpDevicePort) && send.bind(QHostAddress(nb.ip), 0);
        QObject::connect(&listen, &QUdpSocket::readyRead, [this] {
            while (listen.hasPendingDatagrams()) {
                const QNetworkDatagram d = listen.receiveDatagram();
                GvcpFrame f;
                if (d.senderAddress().toString() != nb.ip
                    || !readGvcpFrame(QString::fromLatin1(d.data().constData(), d.data().size()), f)
                    || f.command != GVCP_DISCOVERY_CMD)
                    continue;
                for (int i = 0; i < n; ++i) {
                    const std::string ack = gvcp_ack_discover(uuid(i), nb.ip, address(i), nb.mask, address(i),
                                                              QString::asprintf("02:00:00:00:01:%02x", i));
                    send.writeDatagram(ack.data(), qint64(ack.size()), QHostAddress(kGvcpBroadcast), kGvcpClientPort);
                }
            }
        });
    }
    static QString uuid(int i) { return QString::asprintf("cam-%02d", i); }
    QString address(int i) const { return nb.ip.section('.', 0, 2) + "." + QString::number(100 + i); }

    bool bound = false;

private:
    int n;
    NetBase nb;
    QUdpSocket listen, send;
};

QByteArray field(const char (&f)[32]) { return QByteArray(f, int(strnlen(f, sizeof(f)))); }

class NetnsKelCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_NETNS();
        delete HandleManager::instance;
        HandleManager::instance = nullptr;
    }
    void TearDown() override
    {
        delete HandleManager::instance;
        HandleManager::instance = nullptr;
        delete ACam_Client;  // frees port 10400 for later tests
        ACam_Client = nullptr;
        DeviceSeams::reset();
    }
};

} // namespace

TEST_F(NetnsKelCamera, EnumerationWritesAtMostTheRoomGiven)
{
    TempProgramFolder folder(false);
    DeviceSeams::setInterfaceTable({netns::hereIf0()});
    ManyCameras cameras(40, netns::hereIf0());
    ASSERT_TRUE(cameras.bound);
    ASSERT_EQ(KelCameraSdkInit(0), 0);

    std::vector<tKelCameraDevInfo> list(6);
    std::memset(list.data(), 0xAB, list.size() * sizeof(tKelCameraDevInfo));
    const std::vector<tKelCameraDevInfo> before = list;
    LogCapture log;
    int count = 4;
    EXPECT_EQ(KelCameraEnumerateDevice(list.data(), count), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(log.count("40 cameras answered, room for 4"), 1);
    for (int i = 0; i < 4; ++i) {
        const tKelCameraDevInfo& r = list[size_t(i)];
        EXPECT_EQ(field(r.cameraUuid), ManyCameras::uuid(i).toLatin1()) << i;  // ascending uuid order
        EXPECT_EQ(field(r.ipAddress), cameras.address(i).toLatin1()) << i;
        EXPECT_EQ(r.cameraUuid[31], 0) << i;  // the 32 bytes of the acknowledgement's field
        EXPECT_EQ(std::memcmp(r.reserved0, before[size_t(i)].reserved0, sizeof(r.reserved0)), 0) << i;
        EXPECT_EQ(std::memcmp(r.reserved1, before[size_t(i)].reserved1, sizeof(r.reserved1)), 0) << i;
    }
    EXPECT_EQ(std::memcmp(&list[4], &before[4], 2 * sizeof(tKelCameraDevInfo)), 0);  // nothing beyond

    const std::vector<tKelCameraDevInfo> filled = list;
    for (int room : {0, -3}) {
        count = room;
        EXPECT_EQ(KelCameraEnumerateDevice(list.data(), count), 0);
        EXPECT_EQ(count, 0) << room;
        EXPECT_EQ(std::memcmp(list.data(), filled.data(), list.size() * sizeof(tKelCameraDevInfo)), 0) << room;
    }
    count = 5;
    EXPECT_EQ(KelCameraEnumerateDevice(nullptr, count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(NetnsKelCamera, SdkInitTwiceThenEnumerateAndRestartADaemon)
{
    ASSERT_TRUE(DevhostProcess::available());
    TempProgramFolder folder(false);
    QDir().mkpath(folder.file("peer"));
    const NetBase peer = netns::peerIf1();  // in the subnet of mma1: no force-IP
    DevhostProcess device(folder.file("peer"),
                          {"--role", "acam-server", "--uuid", "cam-b", "--iface",
                           QString("%1,%2,%3,%4").arg(peer.name, peer.ip, peer.mask, peer.mac)},
                          DevhostProcess::InPeer);
    ASSERT_FALSE(device.waitEvent("ready").isEmpty()) << qPrintable(device.errors());
    DeviceSeams::setInterfaceTable({netns::hereIf1()});
    ManyCameras here(1, netns::hereIf1());
    ASSERT_TRUE(here.bound);

    {
        netns::SimulatedHost host;  // on a machine's own network the set-time is recorded
        ASSERT_EQ(KelCameraSdkInit(0), 0);
        EXPECT_TRUE(folder.gateLog().contains(
            QString("udp 255.255.255.255:3956 from %1: settime").arg(netns::hereIf1().ip)))
            << qPrintable(folder.gateLog().join('\n'));
    }
    ASSERT_EQ(KelCameraSdkInit(0), 0);  // releases the first client and its port first
    EXPECT_FALSE(device.waitEvent("updatetime").isEmpty());

    tKelCameraDevInfo list[3];
    int count = 3;
    EXPECT_EQ(KelCameraEnumerateDevice(list, count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(field(list[0].cameraUuid), "cam-00");
    EXPECT_EQ(field(list[0].ipAddress), here.address(0).toLatin1());
    EXPECT_EQ(field(list[1].cameraUuid), "cam-b");
    EXPECT_EQ(field(list[1].ipAddress), peer.ip.toLatin1());

    // Restart the daemon of an opened camera, by its uuid (the control link is
    // a fake camera on loopback).
    FakeSmartCamera fake(loopbackIp(80));
    ASSERT_TRUE(fake.listening());
    tKelCameraDevInfo info = list[1];
    std::memset(info.ipAddress, 0, sizeof(info.ipAddress));
    std::strncpy(info.ipAddress, fake.address().toLatin1().constData(), sizeof(info.ipAddress) - 1);
    int handle = 0;
    ASSERT_EQ(KelCameraInit(&info, 0, 0, handle), 0);
    EXPECT_EQ(KelCameraRebootProcess(handle), 0);
    EXPECT_FALSE(device.waitEvent("rebootdaemon").isEmpty());
    KelCameraUnInit(handle);

    // The same through devhost --role kelcam here, once this process's client is gone.
    delete ACam_Client;
    ACam_Client = nullptr;
    QDir().mkpath(folder.file("here"));
    const NetBase mine = netns::hereIf1();
    DevhostProcess kelcam(folder.file("here"), {"--role", "kelcam", "--iface",
                                                QString("%1,%2,%3,%4").arg(mine.name, mine.ip, mine.mask, mine.mac)});
    ASSERT_FALSE(kelcam.waitEvent("ready").isEmpty()) << qPrintable(kelcam.errors());
    kelcam.send("enumerate 1");
    const QJsonObject r = kelcam.waitEvent("result");
    EXPECT_EQ(r.value("op").toString(), "enumerate");
    EXPECT_EQ(r.value("count").toInt(), 1);
    EXPECT_EQ(r.value("cameras").toArray().first().toObject().value("uuid").toString(), "cam-00");
}
