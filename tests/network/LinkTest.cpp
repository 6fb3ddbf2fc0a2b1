// Server link: configuration file, link states, heartbeats, liveness, restarts.

#include "LinkFixture.h"

#include "app/device/SysUtils.h"
#include "inspection/window/RoVaRudazo.h"

#include <QJsonArray>

using namespace linktest;

namespace {

struct ConfigCase
{
    const char* name;
    QByteArray file; // empty: no file
    int allow;       // isAllowSnd() of a link built from it, before InitStart
};

} // namespace

TEST_F(LinkFixture, SwitchesComeFromTheConfigurationFileOnlyAsJsonBools)
{
    const ConfigCase cases[] = {
        {"bool on", R"({"device_worknetfunc": true, "device_workvideo": true})", -2},
        {"bool off", R"({"device_worknetfunc": false})", -1},
        {"string true", R"({"device_worknetfunc": "true"})", -1},
        {"number 1", R"({"device_worknetfunc": 1})", -1},
        {"missing key", R"({"version": "17.5.0.0"})", -1},
        {"not json", "{device_worknetfunc: true", -1},
        {"no file", "", -1},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder->file("cnt_net/config.json"));
        if (!c.file.isEmpty())
            folder->writeFile("cnt_net/config.json", c.file);
        ORV_NETMN built;
        EXPECT_EQ(built.isAllowSnd(), c.allow);
        EXPECT_EQ(built.workNetFunc(), c.allow == -2);
        // The constructor neither starts the companion nor connects.
        EXPECT_FALSE(built.netcore());
        EXPECT_TRUE(folder->gateLog().isEmpty());
    }
}

TEST_F(LinkFixture, ConfigFieldsKeepTheirJsonType)
{
    writeConfig(QJsonDocument::fromJson(
                    R"({"serveraddr": "10.0.0.9", "serverport": 10432, "device_workvideo": true})")
                    .object());
    EXPECT_EQ(ORV_NETMN::getConfigField("serveraddr").userType(), int(QMetaType::QString));
    EXPECT_EQ(ORV_NETMN::getConfigField("serverport").userType(), int(QMetaType::Double));
    EXPECT_EQ(ORV_NETMN::getConfigField("device_workvideo").userType(), int(QMetaType::Bool));
    EXPECT_FALSE(ORV_NETMN::getConfigField("devicename").isValid());
    folder->writeFile("cnt_net/config.json", "not json");
    EXPECT_FALSE(ORV_NETMN::getConfigField("serveraddr").isValid());
}

TEST_F(LinkFixture, WritersKeepEachOthersKeys)
{
    QJsonObject page;
    page.insert("device_worknetfunc", true);
    page.insert("device_workvideo", false);
    page.insert("devicename", "press 7");
    page.insert("serveraddr", "192.168.1.20");
    page.insert("serverport", "10432");
    page.insert("videoapp_dir", "/root/bin-VEV/cnt_net/");
    page.insert("workspace", "/root/bin-VEV/cnt_net/workspace/");

    numCamera = 4;
    QDir().mkpath(folder->file("cnt_net"));
    writeVersionToJson();
    ASSERT_TRUE(ORV_NETMN::setConfigFields(page));
    const QByteArray written = folder->readFile("cnt_net/config.json");
    const QJsonObject all = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(all.size(), 9);
    EXPECT_EQ(all.value("version").toString(), "17.5.0.0");
    EXPECT_EQ(all.value("camcount").toInt(), 4);
    EXPECT_EQ(all.value("devicename").toString(), "press 7");
    EXPECT_TRUE(written.contains("\n    \"camcount\"")) << "indented with four spaces";

    // Over a file that does not parse only the writer's keys remain.
    folder->writeFile("cnt_net/config.json", "{\"version\": ");
    ASSERT_TRUE(ORV_NETMN::setConfigFields(page));
    EXPECT_EQ(QJsonDocument::fromJson(folder->readFile("cnt_net/config.json")).object(), page);
}

TEST_F(LinkFixture, InitStartRestartsTheCompanionThenConnects)
{
    startLink(true, false);
    const QString startLine = "./cnt_net/zizov_oveduvo_dir/zizov_oveduvo '" + folder->path()
                              + "/cnt_net/config.json' > /dev/null 2>&1 &";
    EXPECT_EQ(folder->gateLog(),
              QStringList({"killall -9 zizov_oveduvo", "killall -9 red_orez", startLine}));
    EXPECT_TRUE(waitUntil([&] { return sim.connectionCount() == 1; }));
    EXPECT_TRUE(link->getSoftCnted());
    // Connected, but no heartbeat reply yet: the plant server counts as absent.
    EXPECT_EQ(link->isAllowSnd(), -3);
}

TEST_F(LinkFixture, HeartbeatReplyDecidesTheLinkState)
{
    struct Case
    {
        const char* name;
        const char* result;
        int allow;
    };
    const Case cases[] = {
        {"all true", R"({"cntserver": true, "register": true, "needokimg": true, "needvideo": true})", 1},
        {"server only", R"({"cntserver": true})", -4},
        {"server as text", R"({"cntserver": "true", "register": true})", -3},
        {"server lost", R"({"cntserver": false, "register": true})", -3},
        {"registered", R"({"cntserver": true, "register": true})", 1},
    };
    startLink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setHeartbeatResult(QJsonDocument::fromJson(c.result).object());
        EXPECT_TRUE(heartbeat([&] { return link->isAllowSnd() == c.allow; }));
    }
    // Network function off beats a live, ready link.
    link->setWorkTask(false, false);
    EXPECT_EQ(link->isAllowSnd(), -1);
    link->setWorkTask(true, false);
    EXPECT_EQ(link->isAllowSnd(), 1);
    // Every flag true but the companion gone: not connected.
    sim.closeConnections();
    EXPECT_TRUE(waitUntil([&] { return link->isAllowSnd() == -2; }));
}

TEST_F(LinkFixture, HeartbeatReplyTextSetsAllFourFlags)
{
    struct Case
    {
        const char* name;
        QString text;
        bool server, registered, ok, video;
    };
    const Case cases[] = {
        {"all", R"({"result": {"cntserver": true, "register": true, "needokimg": true, "needvideo": true}})",
         true, true, true, true},
        {"partial", R"({"result": {"needvideo": true, "needokimg": 1}})", false, false, false, true},
        {"result not an object", R"({"result": true})", false, false, false, false},
        {"no result", R"({"cntserver": true})", false, false, false, false},
        {"not json", "cntserver=true", false, false, false, false},
    };
    ORV_NETMN built;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        built.handle_HeartBeat(R"({"result": {"cntserver": true, "register": true, "needokimg": true, "needvideo": true}})");
        built.handle_HeartBeat(c.text);
        EXPECT_EQ(built.serverConnected(), c.server);
        EXPECT_EQ(built.registered(), c.registered);
        EXPECT_EQ(built.needOkImage(), c.ok);
        EXPECT_EQ(built.needVideo(), c.video);
    }
}

TEST(LinkRules, DeviceStateTextPrefersTheResultView)
{
    struct Case
    {
        int view, run;
        const char* text;
    };
    const Case cases[] = {
        {2, 1, "检测完毕NG"}, {3, 2, "设置区域中"}, {1, 3, "检测完毕OK"},
        {0, 2, "模板训练中"}, {0, 1, "运行中"},     {0, 3, "停止检测"},
        {0, 0, "UNKNOW"},     {5, 7, "UNKNOW"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerLink::deviceStateText(c.view, c.run), QString::fromUtf8(c.text)) << c.view << c.run;
}

TEST_F(LinkFixture, HeartbeatCarriesTheMainWindowState)
{
    RoVaRudazo window(nullptr, RoVaRudazo::StartUp::Bare);
    window.viewState = 0;
    window.detectState = 2;
    numCamera = 3;
    startLink(true, false);
    link->setWorkTask(true, true);
    link->sndHeartBeat();
    ASSERT_TRUE(waitUntil([&] { return sim.requestCount(ServerLink::kPathHeartbeat) == 1; }));
    const QJsonObject expected = QJsonDocument::fromJson(u8R"({
        "deviceBaseinfo": "cpu：10%，memory：10%，disk：10%",
        "deviceState": "模板训练中",
        "isPutVideo": true,
        "cameracount": 3})").object();
    EXPECT_EQ(compact(sim.lastBody(ServerLink::kPathHeartbeat)), compact(expected));
}

TEST_F(LinkFixture, TicksSendAHeartbeatEveryThirdSecond)
{
    startLink();
    for (int n = 1; n <= 9; ++n) {
        tick();
        if (n % 3 == 0)
            ASSERT_TRUE(waitUntil([&] { return sim.requestCount(ServerLink::kPathHeartbeat) == n / 3; }));
    }
    EXPECT_EQ(sim.requestCount(ServerLink::kPathHeartbeat), 3);
    sim.clearRequests();
    EXPECT_EQ(urls(requestsBeforeHeartbeat()), QStringList());
    EXPECT_EQ(sim.connectionCount(), 1);
}

TEST_F(LinkFixture, SilentCompanionIsDeadAfterEightSecondsAndReconnected)
{
    readyLink(false, true, true);
    sim.setDropReplies(true);
    const qint64 last = link->netcore()->getActFinallyTime();
    clock->set(QDateTime::fromMSecsSinceEpoch(last + 8000));
    EXPECT_TRUE(link->getSoftCnted());
    EXPECT_EQ(link->isAllowSnd(), 1);
    clock->set(QDateTime::fromMSecsSinceEpoch(last + 8001));
    EXPECT_FALSE(link->getSoftCnted());
    EXPECT_EQ(link->isAllowSnd(), -2);

    const int gateLines = folder->gateLog().size();
    link->SlotTimersndHB();
    // Only the server flag is cleared; a new connection carries a heartbeat and
    // the (empty) video offer.
    EXPECT_FALSE(link->serverConnected());
    EXPECT_TRUE(link->registered());
    EXPECT_TRUE(link->needOkImage());
    EXPECT_TRUE(link->needVideo());
    EXPECT_TRUE(waitUntil([&] { return sim.requestCount(ServerLink::kPathOfferVideo) == 1; }));
    EXPECT_EQ(sim.connectionCount(), 2);
    EXPECT_EQ(sim.requests().mid(sim.requestCount() - 2, 1).value(0).value("url").toString(),
              ServerLink::kPathHeartbeat);
    EXPECT_EQ(compact(sim.lastBody(ServerLink::kPathOfferVideo)), R"({"memoryinfo":[]})");
    EXPECT_EQ(folder->gateLog().size(), gateLines) << "a successful reconnect restarts nothing";
    EXPECT_EQ(link->isAllowSnd(), -3);
}

TEST_F(LinkFixture, DeadCompanionIsRestartedUntilItAnswers)
{
    readyLink();
    const quint16 port = sim.port();
    sim.stop();
    ASSERT_TRUE(waitUntil([&] { return !link->getSoftCnted(); }));
    EXPECT_EQ(link->isAllowSnd(), -2);

    // The reconnect fails: the companion is killed and started again.
    tick();
    EXPECT_TRUE(link->isRestartPending());
    ASSERT_TRUE(waitUntil([&] { return !link->isRestartPending(); }));
    EXPECT_EQ(folder->gateLog().filter("zizov_oveduvo '").size(), 2);
    EXPECT_EQ(folder->gateLog().filter("killall -9 zizov_oveduvo").size(), 2);

    // Still nobody there: the next tick restarts once more.
    tick();
    ASSERT_TRUE(waitUntil([&] { return !link->isRestartPending(); }));
    EXPECT_EQ(folder->gateLog().filter("zizov_oveduvo '").size(), 3);

    // The companion is back: the next tick connects and the link gets ready.
    ASSERT_TRUE(sim.start(port));
    tick();
    EXPECT_FALSE(link->isRestartPending());
    EXPECT_TRUE(waitUntil([&] { return link->isAllowSnd() == 1; }));
    EXPECT_EQ(folder->gateLog().filter("zizov_oveduvo '").size(), 3);
}

TEST_F(LinkFixture, FullRestartEveryTwelveHundredTicksWhateverTheLinkState)
{
    readyLink();
    const auto starts = [&] { return folder->gateLog().filter("zizov_oveduvo '").size(); };
    int heartbeats = sim.requestCount(ServerLink::kPathHeartbeat);
    for (int n = 1; n < 1200; ++n) {
        tick();
        if (n == 700) {
            // A restart in between does not move the next scheduled one.
            link->InitStart();
            ASSERT_TRUE(waitUntil([&] { return !link->isRestartPending(); }));
            ASSERT_EQ(starts(), 2);
            link->sndHeartBeat();
            ++heartbeats;
        }
        if (n % 3 == 0)
            ++heartbeats;
        if (n % 3 == 0 || n == 700) {
            // Wait for the reply so that the link stays alive on the injected clock.
            const qint64 now = clock->now().toMSecsSinceEpoch();
            ASSERT_TRUE(waitUntil([&] {
                return sim.requestCount(ServerLink::kPathHeartbeat) == heartbeats
                       && link->netcore()->getActFinallyTime() == now;
            })) << "tick " << n;
        }
    }
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(link->isAllowSnd(), 1);
    const int connections = sim.connectionCount();
    sim.clearRequests();

    tick(); // 1200: restart, no heartbeat although 1200 is a multiple of 3
    EXPECT_EQ(link->tickCount(), 1200);
    EXPECT_TRUE(link->isRestartPending());
    ASSERT_TRUE(waitUntil([&] { return !link->isRestartPending(); }));
    EXPECT_EQ(starts(), 3);
    EXPECT_TRUE(waitUntil([&] { return sim.connectionCount() == connections + 1; }));
    EXPECT_EQ(urls(requestsBeforeHeartbeat()), QStringList());
    EXPECT_EQ(sim.requestCount(ServerLink::kPathHeartbeat), 1);
}

TEST_F(LinkFixture, OnlyTheHeartbeatReplyIsActedOn)
{
    readyLink();
    // The stand-in answers a picture report with a reply that would clear the
    // flags if it were taken for a heartbeat reply.
    QJsonObject clearing;
    clearing.insert("cntserver", false);
    sim.setReplyFor(ServerLink::kPathAlarmPicture, clearing);
    QJsonObject info;
    info.insert("camera", 0);
    info.insert("detect", 1);
    info.insert("result", 0);
    link->sndAlarmPicture(info, "/tmp/ng.jpg");
    sim.setFlags(true, true, true, false);
    EXPECT_TRUE(heartbeat([&] { return link->needOkImage(); }));
    EXPECT_EQ(link->isAllowSnd(), 1);

    // A reply nobody asked for is dropped.
    CTask_FormData stray;
    stray.uuid = "smartcam#unknown";
    stray.body.insert("body", QJsonDocument::fromJson(R"({"result": {"cntserver": false}})").object());
    link->SlotRecvResponse_async(stray);
    EXPECT_TRUE(link->serverConnected());
}

TEST_F(LinkFixture, SwitchingTheNetworkFunctionOffStopsTheLink)
{
    readyLink(true, false, false);
    ASSERT_NE(link->videoThread(), nullptr);
    const VideoShareInfo share = link->videoShares().value(0);
    const int before = folder->gateLog().size();

    link->setWorkTask(false, false);
    link->InitStart();
    EXPECT_EQ(link->isAllowSnd(), -1);
    EXPECT_EQ(link->videoThread(), nullptr);
    EXPECT_TRUE(link->videoShares().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return folder->gateLog().size() == before + 4; }));
    // The segment and semaphore go from the system; the companion is killed
    // (on the worker thread, so the two groups may interleave).
    QStringList lines = folder->gateLog().mid(before);
    lines.sort();
    EXPECT_EQ(lines, QStringList({QString("ipcrm -m %1").arg(share.shmid), QString("ipcrm -s %1").arg(share.semid),
                                  "killall -9 red_orez", "killall -9 zizov_oveduvo"}));
}
