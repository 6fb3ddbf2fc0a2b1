// The smart camera's interaction manager on loopback: the configuration
// application, the IO module and a sub camera are test sockets; the manager runs
// in the test thread, which runs the event loop while the test waits.

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "devices/udp/DeviceSeams.h"
#include "devices/udp_scam_p6l/CamCfg.h"
#include "devices/udp_scam_p6l/VYN_Interaction_Manager.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

const QList<int> kZero = {0, 0, 0, 0, 0, 0, 0, 0};

// The IO module sending heartbeats and input reports, one every half
// millisecond, from its own thread until it goes.
class DatagramStream
{
public:
    DatagramStream(const QString& fromIp, const QString& toIp, quint16 toPort)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, fromIp.toLatin1().constData(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(toPort);
        ::inet_pton(AF_INET, toIp.toLatin1().constData(), &to.sin_addr);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
            ADD_FAILURE() << "no socket on " << fromIp.toStdString();
        thread_ = std::thread([this, to] {
            const QByteArray texts[] = {"<S;3;io-1>", "<S;5;io-1;1,0,1,0,1,0,1,0>"};
            for (int i = 0; !stop_; ++i) {
                const QByteArray& t = texts[i % 2];
                if (::sendto(fd_, t.constData(), size_t(t.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
                    == t.size())
                    ++sent_;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~DatagramStream()
    {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    int sent() const { return sent_; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

class SmartCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceSeams::setInterfaceTable({loopbackInterface(2, "cam0")});
        DeviceSeams::setDeviceUuid("cam-1");
        app = std::make_unique<UdpProbe>(loopbackIp(4), 10410);
        io = std::make_unique<UdpProbe>(loopbackIp(5), 10411);
        ASSERT_TRUE(app->bound() && io->bound());
    }
    void TearDown() override
    {
        cam.reset();
        DeviceSeams::reset();
    }

    void start(bool listen = true)
    {
        cam = std::make_unique<VYN_Interaction_Manager>();
        if (listen)
            listenAsSmartCamera(*cam);
    }
    // The cell: machine M1, IO module io-1, main camera mainUuid at camIp(), sub
    // cameras cam-2 and cam-3.
    void writeCell(const QString& ioIp, const QString& mainUuid = "cam-1")
    {
        VYN_Procotol_Struct c;
        c.ps_machineid = "M1";
        c.ps_io = {"io-1", ioIp, 0};
        c.ps_main_camera = {mainUuid, camIp(), 0};
        c.ps_sub_camera = {{"cam-2", loopbackIp(6), 0}, {"cam-3", loopbackIp(7), 0}};
        ASSERT_TRUE(saveCamCfgFile(kCamCfgFile, c));
    }
    QString cellString(const QString& ioIp) const
    {
        return QString("(M1);(io-1;%1);(cam-1;%2);(cam-2;%3;cam-3;%4)")
            .arg(ioIp, camIp(), loopbackIp(6), loopbackIp(7));
    }

    // The application asks on 10412; the reply that comes back on its port 10410.
    QByteArray ask(const QByteArray& text)
    {
        app->clear();
        app->send(camIp(), 10412, text);
        if (!app->waitFor(1))
            return {};
        return app->received().first().data;
    }
    // Every datagram sent to the camera before this one has been handled.
    void sync() { ASSERT_TRUE(ask("<A;21>").startsWith("<C;21;cam-1;")); }
    // The application's text gets no answer (the camera answers in order).
    bool unanswered(const QByteArray& text)
    {
        app->clear();
        app->send(camIp(), 10412, text);
        app->send(camIp(), 10412, "<A;21>");
        if (!app->waitFor(1))
            return false;
        testsupport::settle(20);
        return app->received().size() == 1;
    }
    // Calls of a signal emitted on the listener thread, counted in the test thread.
    template <class Signal>
    std::shared_ptr<QList<VYN_Procotol_Struct>> record(Signal signal)
    {
        auto list = std::make_shared<QList<VYN_Procotol_Struct>>();
        QObject::connect(cam.get(), signal, cam.get(), [list](VYN_Procotol_Struct p) { *list << p; },
                         Qt::QueuedConnection);
        return list;
    }
    void ioSays(const QByteArray& text)
    {
        io->send(camIp(), 10412, text);
        sync();
    }
    QJsonObject file() const { return QJsonDocument::fromJson(folder.readFile("camcfg.json")).object(); }
    static QString camIp() { return loopbackIp(2); }

    TempProgramFolder folder{false};
    FakeClock clock{QDateTime::fromMSecsSinceEpoch(1700000000000LL)};
    std::unique_ptr<UdpProbe> app, io;
    std::unique_ptr<VYN_Interaction_Manager> cam;
};

} // namespace

TEST_F(SmartCameraTest, DiscoveryIsAnsweredWithTheStoredString)
{
    start();
    EXPECT_EQ(ask("<A;21>"), "<C;21;cam-1;();();();()>");
    cam.reset();

    writeCell(loopbackIp(5));
    start();
    EXPECT_EQ(ask("<A;21;cam-1;ignored>"), "<C;21;cam-1;" + cellString(loopbackIp(5)).toLatin1() + ">");
    EXPECT_TRUE(unanswered("<A;21;cam-9>"));  // addressed to another camera

    // From one of the camera's own addresses: dropped, not answered, not logged.
    LogCapture log;
    UdpProbe own(camIp(), 0);
    own.send(camIp(), 10412, "<A;21>");
    sync();
    EXPECT_EQ(log.count(QString("<- %1/%2").arg(camIp()).arg(own.localPort())), 0);
    EXPECT_EQ(log.count(QString("-> %1/10410").arg(camIp())), 0);
}

TEST_F(SmartCameraTest, Message22)
{
    LogCapture log;
    start();
    auto taken = record(&VYN_Interaction_Manager::sig_do_req_a2c22_modifycells);
    cam->chgIO_OutputState(2, true);  // not the main camera: kept, not sent
    ioSays("<S;5;;1,1,1,1,1,1,1,1>");  // an empty uuid is admitted
    ASSERT_TRUE(testsupport::waitUntil([&] { return cam->ioInputsNow() != kZero; }));

    const struct {
        QString text;
        const char* status;
    } refused[] = {
        {"<A;22;cam-1;();();();()>", "success"},   // the current string: nothing to do
        {"<A;22;;(M1);();();()>", "format_error"},  // the pattern swallows group 1
        {"<A;22;cam-1;(M1);(io-1;10.0.0);();()>", "format_error"},
        {"<A;22;cam-1;(M1);(" + QString(65, 'u') + ";10.0.0.1);();()>", "format_error"},
        {"<A;22;cam-1;(M1);(io-1;10.0.0.1);(cam-1;10.0.0.2)>", "format_error"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(ask(c.text.toLatin1()), "<C;22;cam-1;OK>") << qPrintable(c.text);  // answered before it is checked
        EXPECT_TRUE(testsupport::waitUntil([&] { return log.count(c.text + " ---(" + c.status) == 1; }))
            << qPrintable(c.text);
    }
    EXPECT_FALSE(QFile::exists(folder.file("camcfg.json")));
    EXPECT_TRUE(taken->isEmpty());
    EXPECT_EQ(cam->camCfgNow().ps_cfgstr, "();();();()");

    // A configuration that names this camera main camera.
    clock.advanceMs(1234);
    const QString s = cellString(loopbackIp(5)) + "trailing";  // kept as received
    EXPECT_EQ(ask(("<A;22;cam-1;" + s + ">").toLatin1()), "<C;22;cam-1;OK>");
    ASSERT_TRUE(testsupport::waitUntil([&] { return taken->size() == 1; }));
    EXPECT_EQ(taken->first().ps_ip, loopbackIp(4));
    EXPECT_TRUE(cam->IsMainCamera());
    EXPECT_EQ(cam->camCfgNow().ps_cfgstr, s);
    EXPECT_EQ(file().value("ps_io_address").toString(), loopbackIp(5));
    EXPECT_EQ(file().value("ps_sub_camera").toArray().size(), 2);
    EXPECT_EQ(cam->ioInputsNow(), kZero);
    EXPECT_EQ(cam->ioOutputsNow(), kZero);
    const QList<VYN_WorkCamera> subs = cam->getSubCamera_VYN();
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[0].uuid, "cam-2");
    EXPECT_EQ(subs[0].ip, loopbackIp(6));
    EXPECT_EQ(subs[1].seenMs, 1700000001234LL);
    EXPECT_EQ(subs[1].state, 3);
}

TEST_F(SmartCameraTest, TheTableFromTheFile)
{
    writeCell("10.9.9.9");
    start(false);
    const QList<VYN_WorkCamera> subs = cam->getSubCamera_VYN();
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[1].uuid, "cam-3");
    EXPECT_EQ(subs[1].ip, loopbackIp(7));
    EXPECT_EQ(subs[1].seenMs, 0);
    EXPECT_FALSE(cam->setSubCamera_VYN({"cam-9", "10.0.0.9", 1, 0, 3}));
    EXPECT_FALSE(cam->setSubCamera_VYN({"cam-1", "10.0.0.9", 1, 0, 3}));
    EXPECT_TRUE(cam->setSubCamera_VYN({"cam-2", "10.0.0.9", 5, 6, 7}));
    EXPECT_EQ(cam->getSubCamera_VYN().first().spareMs, 6);
    EXPECT_EQ(cam->getSubCamera_VYN().size(), 2);
    cam.reset();

    writeCell("10.9.9.9", "cam-2");  // this camera is a sub camera
    start(false);
    EXPECT_FALSE(cam->IsMainCamera());
    EXPECT_TRUE(cam->getSubCamera_VYN().isEmpty());
    EXPECT_FALSE(cam->setSubCamera_VYN({"cam-3", "10.0.0.9", 1, 0, 3}));
}

TEST_F(SmartCameraTest, SubCamerasAnswerTheMainCamerasDiscovery)
{
    writeCell("10.9.9.9");
    start(false);
    // No listener on the subnet broadcast here: the sub camera's socket takes it.
    cam->addListen(camIp().toStdString(), 10412);
    cam->addListen(camIp().toStdString(), 10410);
    UdpProbe subnet(loopbackIp(255), 10412);
    UdpProbe sub(loopbackIp(6), 0);
    ASSERT_TRUE(subnet.bound());

    clock.advanceMs(500);
    EXPECT_FALSE(cam->smartcamera_send_a2c21_discover());  // answers never end the wait
    ASSERT_TRUE(subnet.waitFor(1));
    EXPECT_EQ(subnet.received().first().data, "<A;21>");
    EXPECT_EQ(subnet.received().first().from, camIp());

    sub.send(camIp(), 10410, "<C;21;cam-9;();();();()>");  // not in the cell
    sub.send(camIp(), 10410, "<C;21;cam-2;();();()>");     // no configuration
    sub.send(camIp(), 10410, "<C;21;cam-3;(M1);();();()>");
    ASSERT_TRUE(testsupport::waitUntil([&] { return cam->getSubCamera_VYN().last().seenMs != 0; }));
    const QList<VYN_WorkCamera> subs = cam->getSubCamera_VYN();
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[0].seenMs, 0);
    EXPECT_EQ(subs[1].ip, loopbackIp(6));
    EXPECT_EQ(subs[1].seenMs, 1700000000500LL);
}

TEST_F(SmartCameraTest, EveryHundredthHeartbeatIsLogged)
{
    writeCell("10.9.9.9");  // answered to the sender, whatever address is configured
    LogCapture log;
    start();
    for (int i = 0; i < 101; ++i)
        io->send(camIp(), 10412, "<S;3;io-1>");
    ASSERT_TRUE(io->waitFor(101));
    for (const UdpProbe::Datagram& d : io->received())
        ASSERT_EQ(d.data, "<C;3;cam-1>");
    sync();
    EXPECT_EQ(log.count("<S;3;io-1> ---("), 2);
    EXPECT_EQ(log.count("<S;3;io-1> ---(success, 1 0)"), 1);
    EXPECT_EQ(log.count("<S;3;io-1> ---(success, 101 0)"), 1);
    EXPECT_EQ(log.count("<C;3;cam-1>"), 0);  // the answers are not logged
}

TEST_F(SmartCameraTest, RepairRequestFromANewAddress)
{
    writeCell("192.168.1.20");
    start();
    auto repaired = record(&VYN_Interaction_Manager::sig_do_req_s2c04_needrepair);
    ioSays("<S;4;io-1>");  // three fields
    EXPECT_TRUE(io->received().isEmpty());
    EXPECT_EQ(file().value("ps_io_address").toString(), "192.168.1.20");

    io->send(camIp(), 10412, "<S;4;io-1;10.1.1.1>");
    ASSERT_TRUE(io->waitFor(1));
    EXPECT_EQ(io->received().first().data, QString("<C;4;cam-1;%1>").arg(camIp()).toLatin1());
    EXPECT_EQ(file().value("ps_io_address").toString(), loopbackIp(5));
    EXPECT_EQ(file().value("ps_io_uuid").toString(), "io-1");
    EXPECT_EQ(cam->camCfgNow().ps_cfgstr, cellString(loopbackIp(5)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return repaired->size() == 1; }));
    EXPECT_EQ(repaired->first().ps_main_camera.address, camIp());
    EXPECT_EQ(ask("<A;21>"), "<C;21;cam-1;" + cellString(loopbackIp(5)).toLatin1() + ">");
}

TEST_F(SmartCameraTest, InputReports)
{
    writeCell(loopbackIp(5));
    start();
    QList<QList<int>> seen;
    QObject::connect(cam.get(), &VYN_Interaction_Manager::sig_chgIO_InputState,
                     [&](QList<int> v) { seen << v; });
    const QList<int> k1001 = {1, 0, 0, 1, 0, 0, 0, 0};
    const struct {
        const char* text;
        bool answered;
        QList<int> inputs;
    } cases[] = {
        {"<S;5;io-1;1,0,0,1,0,0,0,0>", true, k1001},
        {"<S;5;io-1;2,0,0,1,x,0,0,0>", false, k1001},  // one part not a number
        {"<S;5;io-1;1,1,1,1,1,1,1>", false, k1001},
        {"<S;5;io-1>", false, k1001},
        {"<S;5;io-1;1,1,1,1,1,1,1,1;extra>", false, k1001},
        {"<S;5;io-9;1,1,1,1,1,1,1,1>", false, k1001},  // not admitted
        {"<S;5;io-1;1,0,0,1,0,0,0,0>", true, k1001},   // same values: still reported
        {"<S;5;io-1;2,1,0,0,0,0,0,1>", true, {0, 1, 0, 0, 0, 0, 0, 1}},
    };
    int reports = 0;
    for (const auto& c : cases) {
        io->clear();
        ioSays(c.text);
        if (c.answered) {
            ++reports;
            EXPECT_TRUE(io->takeStartingWith("<C;5;cam-1;OK>")) << c.text;
            EXPECT_TRUE(testsupport::waitUntil([&] { return seen.size() == reports; })) << c.text;
            EXPECT_EQ(seen.last(), c.inputs) << c.text;
        } else {
            testsupport::settle(20);
            EXPECT_TRUE(io->received().isEmpty()) << c.text;
        }
        EXPECT_EQ(cam->ioInputsNow(), c.inputs) << c.text;
    }
    EXPECT_EQ(seen.size(), reports);
}

TEST_F(SmartCameraTest, OutputChangesWithin1MsGiveOneMessage)
{
    writeCell(loopbackIp(5));
    start();
    cam->chgIO_OutputState(0, true);
    cam->chgIO_OutputState(3, true);
    ASSERT_TRUE(io->takeStartingWith("<C;6;cam-1;1,0,0,1,0,0,0,0>"));
    testsupport::settle(150);
    EXPECT_TRUE(io->received().isEmpty());

    cam->chgIO_OutputState(8, true);  // no such output: the current values again
    ASSERT_TRUE(io->takeStartingWith("<C;6;cam-1;1,0,0,1,0,0,0,0>"));
    cam.reset();

    writeCell(loopbackIp(5), "cam-2");  // a sub camera keeps its values and sends nothing
    start();
    cam->chgIO_OutputState(1, true);
    testsupport::settle(150);
    EXPECT_TRUE(io->received().isEmpty());
    EXPECT_EQ(cam->ioOutputsNow(), (QList<int>{0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SmartCameraTest, IoLinkAge)
{
    start(false);
    EXPECT_TRUE(cam->IOIsConnected());
    clock.advanceMs(5000);
    EXPECT_TRUE(cam->IOIsConnected());
    clock.advanceMs(10);
    EXPECT_FALSE(cam->IOIsConnected());

    clock.set(QDateTime::fromMSecsSinceEpoch(9999999999900LL));  // time stamp 999999990
    cam->Update_IOLastRecvMsg();
    clock.advanceMs(200);  // time stamp 10: wrapped
    EXPECT_TRUE(cam->IOIsConnected());
}

TEST_F(SmartCameraTest, HeartbeatAndRepairRefreshTheIoLink)
{
    writeCell(loopbackIp(5));
    start();
    clock.advanceMs(6000);
    EXPECT_FALSE(cam->IOIsConnected());
    ioSays("<S;3;io-1>");
    EXPECT_TRUE(cam->IOIsConnected());
    clock.advanceMs(6000);
    ioSays("<S;4;io-1>");  // three fields: no sign of life
    EXPECT_FALSE(cam->IOIsConnected());
    ioSays("<S;5;io-1>");  // stamps before its fields are counted
    EXPECT_TRUE(cam->IOIsConnected());
}

TEST_F(SmartCameraTest, FlushIoMakesOneInstanceUnderTwoFirstCalls)
{
    LogCapture log;
    VYN_Interaction_Manager* const before = VYN_Interaction_Manager::__instance;  // set in a repeated run
    QSemaphore go;
    QAtomicInt falseResults;
    auto call = [&] {
        go.acquire();
        if (!VYN_Interaction_Manager::FlushIO())
            falseResults.ref();
    };
    std::unique_ptr<QThread> a(QThread::create(call)), b(QThread::create(call));
    a->start();
    b->start();
    go.release(2);
    ASSERT_TRUE(a->wait(10000) && b->wait(10000));
    ASSERT_NE(VYN_Interaction_Manager::__instance, nullptr);
    if (before)
        EXPECT_EQ(VYN_Interaction_Manager::__instance, before);
    EXPECT_EQ(log.count("start VYN_Interaction_Manager working"), before ? 0 : 1);
    EXPECT_EQ(falseResults.loadRelaxed(), 2);  // no IO module configured: nothing sent
}

// The camera goes while the IO module's datagrams keep coming: up to then it
// answers them and reports the inputs they bring; once it is gone nothing more
// is answered or reported, and its ports are free again.
TEST_F(SmartCameraTest, DestroyedWhileDatagramsArrive)
{
    LogCapture quiet;
    writeCell(loopbackIp(5));
    UdpProbe marker(loopbackIp(8), 0);
    ASSERT_TRUE(marker.bound());
    const auto answers = [&] {
        int n = 0;
        for (const UdpProbe::Datagram& d : io->received())
            n += d.data == "<C;3;cam-1>" || d.data == "<C;5;cam-1;OK>";
        return n;
    };
    // Every answer sent to the IO module before now has been read: a datagram
    // sent after them on loopback comes after them (sent again should one be lost).
    const auto drain = [&] {
        for (int i = 0; i < 50; ++i) {
            marker.send(loopbackIp(5), 10411, "drained");
            if (io->takeStartingWith("drained", nullptr, 200))
                return true;
        }
        return false;
    };
    // The camera goes after 1, 20 and 200 answers.
    for (const int answered : {1, 20, 200}) {
        SCOPED_TRACE(answered);
        start();
        QObject host;
        int reports = 0;
        QObject::connect(cam.get(), &VYN_Interaction_Manager::sig_chgIO_InputState, &host, [&] { ++reports; });
        io->clear();
        DatagramStream stream(loopbackIp(5), camIp(), 10412);
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers() >= answered && reports > 0; }, 10000))
            << answers() << " answers, " << reports << " input reports";
        cam.reset();
        const int sentAtTheEnd = stream.sent();
        ASSERT_TRUE(drain());
        const int answersThen = answers();
        const int reportsThen = reports;
        // more of the stream to the ports of the camera that went
        ASSERT_TRUE(testsupport::waitUntil([&] { return stream.sent() >= sentAtTheEnd + 200; }, 10000))
            << "the stream stopped";
        ASSERT_TRUE(drain());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(answers(), answersThen) << "answered after it was destroyed";
        EXPECT_EQ(reports, reportsThen) << "inputs reported after it was destroyed";
    }
    start();  // the ports are free again
    sync();
}
