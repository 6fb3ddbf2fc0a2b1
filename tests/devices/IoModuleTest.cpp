// The IO module on loopback: a configuration application and a main camera made
// of test sockets, the heartbeat tick driven by hand on the injected clock.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>

#include "devices/textproto/UDP_IO_P6l.h"
#include "devices/udp/DeviceSeams.h"
#include "devices/udp/NetHelpers.h"
#include "tests/devices/UdpProbe.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

class IoModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceSeams::setInterfaceTable({loopbackInterface(2, "io0")});
        DeviceSeams::setDeviceUuid("io-1");
        app = std::make_unique<UdpProbe>(loopbackIp(4), 10410);
        cam = std::make_unique<UdpProbe>(loopbackIp(3), 10412);
        subnet = std::make_unique<UdpProbe>(loopbackIp(255), 10412);  // repair broadcasts
        ASSERT_TRUE(app->bound() && cam->bound() && subnet->bound());
    }
    void TearDown() override
    {
        io.reset();
        DeviceSeams::reset();
    }

    void start()
    {
        io = std::make_unique<UDP_IO_P6l>();
        io->heartbeatTimer()->stop();  // ticks are driven by the test
        QObject::connect(io.get(), &UDP_IO_P6l::sigOutputChged, [this](QList<int> v) { outputsSeen << v; });
    }

    // The application asks; the reply that comes back on its port.
    QByteArray ask(const QByteArray& text, int timeoutMs = 5000)
    {
        app->clear();
        app->send(ioIp(), 10411, text);
        if (!app->waitFor(1, timeoutMs))
            return {};
        return app->received().first().data;
    }
    // Every datagram sent to the module before this one has been handled.
    void sync() { ASSERT_FALSE(ask("<A;1>").isEmpty()); }
    void camSays(const QByteArray& text)
    {
        cam->send(ioIp(), 10411, text);
        sync();
    }
    void bind(const QString& uuid = "cam-1", const QString& ip = loopbackIp(3))
    {
        EXPECT_EQ(ask(QString("<A;2;;%1;%2>").arg(uuid, ip).toLatin1()), "<S;2;io-1;OK>");
    }
    QJsonObject config() const { return QJsonDocument::fromJson(folder.readFile("iocfg.json")).object(); }
    static QString ioIp() { return loopbackIp(2); }

    TempProgramFolder folder{false};
    FakeClock clock{QDateTime::fromMSecsSinceEpoch(1700000000000LL)};
    std::unique_ptr<UdpProbe> app, cam, subnet;
    std::unique_ptr<UDP_IO_P6l> io;
    QList<QList<int>> outputsSeen;
};

const QList<int> kOdd = {1, 0, 1, 0, 1, 0, 1, 0};
const QList<int> kZero = {0, 0, 0, 0, 0, 0, 0, 0};

} // namespace

TEST_F(IoModuleTest, WithoutConfigurationItStaysQuiet)
{
    start();
    EXPECT_EQ(io->linkStateNow(), 0);
    EXPECT_EQ(ask("<A;1>"), "<S;1;io-1;0;;>");
    io->heartbeatTick();
    cam->send(ioIp(), 10411, "<C;6;cam-1;1,1,1,1,1,1,1,1>");  // nothing bound: discarded
    sync();
    testsupport::settle(30);
    EXPECT_TRUE(cam->received().isEmpty());
    EXPECT_TRUE(subnet->received().isEmpty());
    EXPECT_EQ(io->outputsNow(), kZero);
    EXPECT_FALSE(QFile::exists(folder.file("iocfg.json")));  // not written at construction
}

TEST_F(IoModuleTest, BindingThenRepairUntilTheCameraAnswers)
{
    start();
    bind();
    EXPECT_EQ(config().value("pi_maincam_uuid").toString(), "cam-1");
    EXPECT_EQ(config().value("pi_maincam_ip").toString(), loopbackIp(3));
    EXPECT_EQ(config().value("pi_io_uuid").toString(), "io-1");
    EXPECT_EQ(io->linkStateNow(), 0);  // changes at the next tick

    io->heartbeatTick();
    EXPECT_EQ(io->linkStateNow(), 1);
    ASSERT_TRUE(subnet->takeStartingWith(QString("<S;4;io-1;%1>").arg(ioIp()).toLatin1()));
    EXPECT_EQ(ask("<A;1>"), QString("<S;1;io-1;1;cam-1;%1>").arg(loopbackIp(3)).toLatin1());

    // A repair reply of four fields moves the binding and rewrites the file.
    UdpProbe moved(loopbackIp(6), 10412);
    camSays(QString("<C;4;cam-1;%1>").arg(loopbackIp(6)).toLatin1());
    EXPECT_EQ(config().value("pi_maincam_ip").toString(), loopbackIp(6));
    io->heartbeatTick();
    EXPECT_EQ(io->linkStateNow(), 2);
    EXPECT_TRUE(moved.takeStartingWith("<S;3;io-1>"));
}

TEST_F(IoModuleTest, RepairReplyOfThreeFieldsIsOnlyASignOfLife)
{
    start();
    bind();
    io->heartbeatTick();
    ASSERT_EQ(io->linkStateNow(), 1);
    camSays("<C;4;cam-1>");
    EXPECT_EQ(config().value("pi_maincam_ip").toString(), loopbackIp(3));
    io->heartbeatTick();
    EXPECT_EQ(io->linkStateNow(), 2);
    EXPECT_TRUE(cam->takeStartingWith("<S;3;io-1>"));
}

TEST_F(IoModuleTest, SilenceOf2900MsDropsOutputsOnce)
{
    LogCapture log;
    start();
    bind();
    camSays("<C;3;cam-1>");
    io->heartbeatTick();
    ASSERT_EQ(io->linkStateNow(), 2);
    EXPECT_EQ(log.count("↓↓↓ 连接状态发生改变 true"), 1);

    cam->send(ioIp(), 10411, "<C;6;cam-1;1,0,1,0,1,0,1,0>");
    ASSERT_TRUE(cam->takeStartingWith("<S;6;io-1;OK>"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outputsSeen.size() == 1; }));
    EXPECT_EQ(outputsSeen.last(), kOdd);

    clock.advanceMs(2899);
    io->heartbeatTick();
    EXPECT_EQ(io->linkStateNow(), 2);
    EXPECT_EQ(io->outputsNow(), kOdd);

    clock.advanceMs(1);
    subnet->clear();
    io->heartbeatTick();
    EXPECT_EQ(io->linkStateNow(), 1);
    EXPECT_TRUE(subnet->takeStartingWith("<S;4;io-1;"));
    EXPECT_EQ(io->outputsNow(), kZero);
    ASSERT_EQ(outputsSeen.size(), 2);
    EXPECT_EQ(outputsSeen.last(), kZero);
    EXPECT_EQ(log.count("↓↓↓ 连接状态发生改变 false"), 1);

    io->heartbeatTick();  // outputs already 0: nothing more
    testsupport::settle(20);
    EXPECT_EQ(outputsSeen.size(), 2);
    EXPECT_EQ(log.count("连接状态发生改变"), 2);
}

TEST_F(IoModuleTest, ConnectionLogOnlyOnChange)
{
    LogCapture log;
    start();
    bind();
    io->heartbeatTick();  // never had a reply: no line
    io->heartbeatTick();
    EXPECT_EQ(log.count("连接状态发生改变"), 0);
}

TEST_F(IoModuleTest, InputReports)
{
    start();
    bind();
    io->chgInput(8, true);
    io->chgInput(-1, true);
    testsupport::settle(30);
    EXPECT_TRUE(cam->received().isEmpty());
    EXPECT_EQ(io->inputsNow(), kZero);

    io->chgInput(0, true);  // two changes within 1 ms: one report
    io->chgInput(3, true);
    ASSERT_TRUE(cam->takeStartingWith("<S;5;io-1;1,0,0,1,0,0,0,0>"));
    testsupport::settle(50);
    EXPECT_TRUE(cam->received().isEmpty());

    EXPECT_EQ(ask("<A;7>"), "<S;7;io-1;1,0,0,1,0,0,0,0;0,0,0,0,0,0,0,0>");
}

TEST_F(IoModuleTest, OutputMessages)
{
    start();
    bind();
    const struct {
        const char* text;
        bool answered;
        QList<int> outputs;
    } cases[] = {
        {"<C;6;cam-1;1,0,1,0,1,0,1,0>", true, kOdd},
        {"<C;6;cam-1;1,0,1,0,1,0,1,0>", true, kOdd},  // same values: still OK and reported
        {"<C;6;cam-1;1,0,1,0,1,0,1>", false, kOdd},
        {"<C;6;cam-1;1,0,1,0,1,0,1,x>", false, kOdd},
        {"<C;6;cam-2;0,0,0,0,0,0,0,0>", false, kOdd},
        {"<C;6;cam-1;2,1,0,0,0,0,0,1>", true, {0, 1, 0, 0, 0, 0, 0, 1}},
    };
    int reports = 0;
    for (const auto& c : cases) {
        cam->clear();
        cam->send(ioIp(), 10411, c.text);
        sync();
        if (c.answered) {
            ++reports;
            EXPECT_TRUE(cam->takeStartingWith("<S;6;io-1;OK>")) << c.text;
            EXPECT_TRUE(testsupport::waitUntil([&] { return outputsSeen.size() == reports; })) << c.text;
        } else {
            testsupport::settle(30);
            EXPECT_TRUE(cam->received().isEmpty()) << c.text;
        }
        EXPECT_EQ(io->outputsNow(), c.outputs) << c.text;
    }
    EXPECT_EQ(outputsSeen.size(), reports);
}

TEST_F(IoModuleTest, ClearingTheBindingStopsTheHeartbeat)
{
    start();
    bind();
    camSays("<C;3;cam-1>");
    io->heartbeatTick();
    ASSERT_EQ(io->linkStateNow(), 2);
    ASSERT_TRUE(cam->takeStartingWith("<S;3;io-1>"));
    EXPECT_EQ(ask("<A;2;io-1;;>"), "<S;2;io-1;OK>");
    EXPECT_EQ(config().value("pi_maincam_uuid").toString(), "");
    io->heartbeatTick();
    EXPECT_EQ(io->linkStateNow(), 0);
    testsupport::settle(30);
    EXPECT_TRUE(cam->received().isEmpty());
}

TEST_F(IoModuleTest, ConfigurationFileRoundTrip)
{
    folder.writeFile("iocfg.json", R"({"pi_io_uuid": "io-file", "pi_maincam_uuid": "cam-7",
                                       "pi_maincam_ip": "10.9.9.9", "other": 1})");
    start();
    EXPECT_EQ(io->getDeviceUuid(), "io-file");
    EXPECT_EQ(io->linkStateNow(), 1);
    EXPECT_EQ(ask("<A;1;io-file>"), "<S;1;io-file;1;cam-7;10.9.9.9>");

    EXPECT_EQ(ask(QString("<A;2;io-file;cam-8;%1>").arg(loopbackIp(3)).toLatin1()), "<S;2;io-file;OK>");
    const QByteArray text = folder.readFile("iocfg.json");
    EXPECT_TRUE(text.contains("\n    \"pi_io_uuid\": \"io-file\""));  // indented
    const QJsonObject o = config();
    EXPECT_EQ(o.keys(), (QStringList{"pi_io_uuid", "pi_maincam_ip", "pi_maincam_uuid"}));
    EXPECT_EQ(o.value("pi_maincam_uuid").toString(), "cam-8");

    io.reset();
    start();
    EXPECT_EQ(io->getDeviceUuid(), "io-file");
    EXPECT_EQ(io->bindingNow().pi_maincam_uuid, "cam-8");
    EXPECT_EQ(io->bindingNow().pi_maincam_ip, loopbackIp(3));

    // Values of the wrong type read as empty; a broken file leaves the defaults.
    io.reset();
    folder.writeFile("iocfg.json", R"({"pi_maincam_uuid": 5, "pi_maincam_ip": "10.1.1.1"})");
    start();
    EXPECT_EQ(io->getDeviceUuid(), "io-1");
    EXPECT_EQ(io->linkStateNow(), 0);
    io.reset();
    folder.writeFile("iocfg.json", "{ not json");
    start();
    EXPECT_EQ(io->linkStateNow(), 0);
}

TEST_F(IoModuleTest, FloodLeavesTheModuleUpAndItsFileValid)
{
    LogCapture quiet;
    start();
    UdpProbe flooder(loopbackIp(7), 0);
    QRandomGenerator rng(42);
    for (int i = 0; i < 3000; ++i) {
        QByteArray d;
        switch (i % 4) {
        case 0: {
            d.resize(int(rng.bounded(4000)));
            for (char& c : d)
                c = char(rng.bounded(256));
            break;
        }
        case 1:
            d = QString("<A;2;;%1;%2>")
                    .arg(QString(int(rng.bounded(1, 120)), QChar('a' + int(rng.bounded(26)))),
                         rng.bounded(3) ? QString("10.0.%1.%2").arg(rng.bounded(300)).arg(rng.bounded(300))
                                        : QString("x;y>\"\n"))
                    .toLatin1();
            break;
        case 2:
            d = "<A;2;;cam-ok;10.0.0.9>" + QByteArray(int(rng.bounded(3000)), ';');
            break;
        default:
            d = "<C;6;;" + QByteArray(int(rng.bounded(3000)), ',') + ">";
            break;
        }
        flooder.send(ioIp(), 10411, d);
        if (i % 200 == 0)
            testsupport::settle(1);
    }
    // Still answering (a question may be lost while the socket's buffer is full).
    bool answered = false;
    for (int i = 0; i < 30 && !answered; ++i)
        answered = ask("<A;1>", 1000).startsWith("<S;1;io-1;");
    ASSERT_TRUE(answered);
    const QJsonObject o = config();
    ASSERT_EQ(o.keys(), (QStringList{"pi_io_uuid", "pi_maincam_ip", "pi_maincam_uuid"}));
    EXPECT_LE(o.value("pi_maincam_uuid").toString().size(), 64);
    const QString ip = o.value("pi_maincam_ip").toString();
    EXPECT_TRUE(ip.isEmpty() || isDottedIPv4(ip)) << qPrintable(ip);
}
