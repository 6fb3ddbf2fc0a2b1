#include "NetCore/tcp/CQTcpSocket.h"
#include "NetCore/tcp/Session.h"
#include "NetCore/tcp/TcpCliReactor.h"
#include "NetCore/tcp/TcpServReactor.h"
#include "NetCore/tcp/orv_debugreport.h"
#include "NetTestUtil.h"
#include "tests/support/TempProgramFolder.h"

#include <QAtomicInt>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace nettest;

namespace {

// Answers of a reactor that nobody waits for, collected in the test thread.
struct AsyncSpy
{
    QList<CTask_FormData> got;
    QMetaObject::Connection c;
    explicit AsyncSpy(ORVC::TcpReactor& r)
    {
        c = QObject::connect(&r, &ORVC::TcpReactor::sigResponse_async, qApp,
                             [this](const CTask_FormData& obj) { got << obj; }, Qt::QueuedConnection);
    }
    ~AsyncSpy() { QObject::disconnect(c); }
    QStringList uuids() const
    {
        QStringList out;
        for (const CTask_FormData& t : got)
            out << t.uuid;
        return out;
    }
};

// Echoes the request's JSON object back as the reply's result.
void echoReplies(TestServer& server)
{
    server.onRequest = [&server](const CTask_FormData& req) {
        server.reply(req, QJsonObject{{"echo", bodyObject(req)}, {"url", req.url}});
    };
}

QByteArray rawRequest(const QByteArray& url, const QByteArray& uuid, const QByteArray& json)
{
    return "POST " + url + " HTTP/1.1\r\nUser-Agent: " + uuid + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

} // namespace

TEST(TcpReactor, SynchronousCallRoundTrip)
{
    TestServer server;
    echoReplies(server);
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
    EXPECT_TRUE(client.isRunning());
    EXPECT_TRUE(client.hasSession());
    EXPECT_GT(client.getActFinallyTime(), 0);

    CTask_FormData request = jsonRequest("/inline/bymain/heartbeat", QJsonObject{{"a", 1}});
    CTask_FormData response;
    ASSERT_TRUE(client.post_sync(request, response, 3000));
    EXPECT_TRUE(QRegularExpression(R"(^smartcam#\d{8}_\d{6}_\d{3}_\d+$)").match(request.uuid).hasMatch())
        << request.uuid.toStdString();
    EXPECT_EQ(response.uuid, request.uuid);
    EXPECT_TRUE(response.url.isEmpty());
    const QJsonObject answer = bodyObject(response);
    EXPECT_EQ(answer.value("code").toInt(), 0);
    EXPECT_EQ(answer.value("result").toObject().value("echo").toObject(), (QJsonObject{{"a", 1}}));

    // The reply carries the progress of its task.
    const TcpTsk_Info& info = response.taskInfo;
    EXPECT_EQ(info.url, "/inline/bymain/heartbeat");
    EXPECT_EQ(info.uuid, request.uuid);
    EXPECT_GE(info.recv_times, 1);
    EXPECT_GT(info.recvpacklength, 0);
    EXPECT_GE(info.firstrecv_timing, info.create_timing);
    EXPECT_GE(info.finishrecv_timing, info.firstrecv_timing);
    EXPECT_GE(info.finishact_timing, info.finishrecv_timing);
    EXPECT_FALSE(client.isAliveTcpTask(request.uuid));

    // The server saw the request on its session with the client's task id.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.request(0).uuid, request.uuid);
    EXPECT_TRUE(server.reactor.getAliveSession().contains(server.request(0).sessionIndex));
}

TEST(TcpReactor, SynchronousCallRefusals)
{
    // No session: false at once, nothing sent, no task id given.
    ORVC::TcpCliReactor idle;
    CTask_FormData request = jsonRequest("/x", QJsonObject{});
    CTask_FormData response;
    response.uuid = "untouched";
    EXPECT_FALSE(idle.post_sync(request, response, 1000));
    EXPECT_TRUE(request.uuid.isEmpty());

    TestServer server;
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
    for (int timeout : {0, -5, 60001}) {
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(client.post_sync(request, response, timeout)) << timeout;
        EXPECT_LT(t.elapsed(), 500) << timeout;
    }
    settle(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(response.uuid, "untouched");

    // 1 ms is a valid time-out: the request goes out.
    EXPECT_FALSE(client.post_sync(request, response, 1));
    EXPECT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(response.uuid, "untouched");
}

// Task ids are compared whole: "job_1" is not answered by "job_12".
TEST(TcpReactor, AnswersMatchTheTaskIdExactly)
{
    TestServer server;
    server.onRequest = [&server](const CTask_FormData& req) {
        if (req.url == "/suffix")
            server.reply(req, QJsonObject{}, req.uuid + "2");
        else if (req.url == "/prefix")
            server.reply(req, QJsonObject{}, "x" + req.uuid);
        else if (req.url == "/late") {
            QThread::msleep(300);
            server.reply(req, QJsonObject{});
        } else
            server.reply(req, QJsonObject{{"ok", true}});
    };
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
    AsyncSpy spy(client);

    CTask_FormData response;
    response.uuid = "untouched";
    CTask_FormData suffix = jsonRequest("/suffix", QJsonObject{}, "job_1");
    EXPECT_FALSE(client.post_sync(suffix, response, 300));
    CTask_FormData prefix = jsonRequest("/prefix", QJsonObject{}, "job_3");
    EXPECT_FALSE(client.post_sync(prefix, response, 300));
    EXPECT_EQ(response.uuid, "untouched");
    ASSERT_TRUE(waitUntil([&] { return spy.got.size() == 2; }));
    EXPECT_EQ(spy.uuids(), (QStringList{"job_12", "xjob_3"}));

    // An answer after the time-out is dropped: neither copied nor delivered.
    CTask_FormData late = jsonRequest("/late", QJsonObject{}, "job_late");
    EXPECT_FALSE(client.post_sync(late, response, 50));
    settle(500);
    EXPECT_EQ(response.uuid, "untouched");
    EXPECT_EQ(spy.got.size(), 2);
    EXPECT_FALSE(client.isAliveTcpTask("job_late"));

    CTask_FormData exact = jsonRequest("/ok", QJsonObject{}, "job_1");
    ASSERT_TRUE(client.post_sync(exact, response, 2000));
    EXPECT_EQ(response.uuid, "job_1");
}

TEST(TcpReactor, TaskIdsCountAcrossReactors)
{
    ORVC::TcpCliReactor a;
    ORVC::TcpCliReactor b;
    const QRegularExpression form(R"(^smartcam#\d{8}_\d{6}_\d{3}_(\d+)$)");
    CTask_FormData first = jsonRequest("/x", QJsonObject{});
    CTask_FormData preset = jsonRequest("/x", QJsonObject{}, "mine");
    CTask_FormData second = jsonRequest("/x", QJsonObject{});
    EXPECT_TRUE(a.post_async(first));
    EXPECT_TRUE(b.post_async(preset));
    EXPECT_TRUE(b.post_async(second));
    EXPECT_EQ(preset.uuid, "mine");
    const auto m1 = form.match(first.uuid);
    const auto m2 = form.match(second.uuid);
    ASSERT_TRUE(m1.hasMatch() && m2.hasMatch());
    EXPECT_EQ(m2.captured(1).toInt(), m1.captured(1).toInt() + 1);

    // Posted records are pending asynchronous tasks with their url.
    TcpTsk_Info info;
    ASSERT_TRUE(b.isAliveTcpTask_Async("mine", info));
    EXPECT_EQ(info.url, "/x");
    EXPECT_FALSE(a.isAliveTcpTask_Async("mine", info));
}

TEST(TcpReactor, TaskTablesAndPurge)
{
    FakeClock clock(QDateTime(QDate(2024, 3, 15), QTime(8, 0)));
    ORVC::TcpCliReactor r;
    r.append_TcpTask(jsonRequest("/s", QJsonObject{}, "sync-old"));
    r.append_TcpTask_Async(jsonRequest("/a", QJsonObject{}, "async-old"));
    r.append_TcpTask(jsonRequest("/s", QJsonObject{}, "")); // no id: not registered

    // Progress goes to synchronous tasks only.
    r.getTcpTask_dofunc("async-old", "tskup_firstrecv_timing", {});
    r.getTcpTask_dofunc("sync-old", "tskup_firstrecv_timing", {});
    r.getTcpTask_dofunc("sync-old", "tskup_chg_recvpacklength", {QVariant(77)});
    TcpTsk_Info info;
    ASSERT_TRUE(r.isAliveTcpTask_Async("async-old", info));
    EXPECT_EQ(info.recv_times, -1);

    clock.advanceMs(60000);
    r.SlotPurgeTasks();
    EXPECT_TRUE(r.isAliveTcpTask("sync-old"));
    EXPECT_TRUE(r.isAliveTcpTask_Async("async-old", info));
    r.append_TcpTask(jsonRequest("/s", QJsonObject{}, "sync-new"));
    clock.advanceMs(1);
    r.SlotPurgeTasks();
    EXPECT_FALSE(r.isAliveTcpTask("sync-old"));
    EXPECT_FALSE(r.isAliveTcpTask_Async("async-old", info));
    EXPECT_TRUE(r.isAliveTcpTask("sync-new"));

    const TcpTsk_Info taken = r.remove_TaskFromList("sync-new");
    EXPECT_EQ(taken.uuid, "sync-new");
    EXPECT_EQ(taken.url, "/s");
    EXPECT_EQ(taken.finishact_timing, clock.now().toMSecsSinceEpoch());
    const TcpTsk_Info absent = r.remove_TaskFromList("sync-new");
    EXPECT_TRUE(absent.uuid.isEmpty());
    EXPECT_EQ(absent.create_timing, -1);
    EXPECT_EQ(absent.finishact_timing, -1);
}

TEST(TcpReactor, SessionSelectionOnAServerWithThreeClients)
{
    TestServer server;
    std::vector<std::unique_ptr<ORVC::TcpCliReactor>> clients;
    std::vector<std::shared_ptr<std::atomic<int>>> received;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<ORVC::TcpCliReactor>());
        auto count = std::make_shared<std::atomic<int>>(0);
        received.push_back(count);
        QObject::connect(clients.back().get(), &ORVC::TcpReactor::sigRequest, clients.back().get(),
                         [count](const CTask_FormData&) { ++*count; }, Qt::DirectConnection);
        ASSERT_TRUE(clients.back()->reAction(QHostAddress::LocalHost, server.port()));
        ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == i + 1; }));
    }
    const QList<int> sessions = server.reactor.getAliveSession();
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_LT(sessions[0], sessions[1]);
    EXPECT_LT(sessions[1], sessions[2]);

    auto counts = [&] {
        return std::vector<int>{received[0]->load(), received[1]->load(), received[2]->load()};
    };
    struct Case
    {
        const char* name;
        int sessionIndex;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"all", -1, {1, 1, 1}},
        {"none", -2, {1, 1, 1}},
        {"unknown", sessions[2] + 1000, {1, 1, 1}},
        {"second client", sessions[1], {1, 2, 1}},
    };
    for (const Case& c : cases) {
        CTask_FormData push = jsonRequest("/push", QJsonObject{});
        push.sessionIndex = c.sessionIndex;
        server.reactor.addSendQueue(push);
        EXPECT_TRUE(waitUntil([&] { return counts() == c.expected; }, 2000)) << c.name;
        settle(50);
        EXPECT_EQ(counts(), c.expected) << c.name;
    }
}

TEST(TcpReactor, RepliesOutOfOrder)
{
    TestServer server;
    QList<CTask_FormData> held;
    QMutex heldMutex;
    server.onRequest = [&](const CTask_FormData& req) {
        QMutexLocker lock(&heldMutex);
        held << req;
        if (held.size() < 2)
            return;
        for (int i = held.size() - 1; i >= 0; --i)
            server.reply(held[i], QJsonObject{{"echo", bodyObject(held[i])}});
        held.clear();
    };
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));

    // Two synchronous callers in two threads; the second request is answered first.
    CTask_FormData answers[2];
    bool ok[2] = {false, false};
    std::vector<QThread*> threads;
    for (int i = 0; i < 2; ++i) {
        threads.push_back(QThread::create([&, i] {
            CTask_FormData req = jsonRequest("/n", QJsonObject{{"n", i}});
            ok[i] = client.post_sync(req, answers[i], 5000);
        }));
        threads.back()->start();
        if (i == 0)
            ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    }
    for (QThread* t : threads) {
        ASSERT_TRUE(t->wait(10000));
        delete t;
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ok[i]) << i;
        EXPECT_EQ(bodyObject(answers[i]).value("result").toObject().value("echo").toObject().value("n").toInt(), i);
    }

    // Asynchronous posts answered in reverse order arrive in that order,
    // each still recognisable by its task id.
    AsyncSpy spy(client);
    CTask_FormData a = jsonRequest("/a", QJsonObject{});
    CTask_FormData b = jsonRequest("/b", QJsonObject{});
    client.post_async(a);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 3; }));
    client.post_async(b);
    ASSERT_TRUE(waitUntil([&] { return spy.got.size() == 2; }));
    EXPECT_EQ(spy.uuids(), (QStringList{b.uuid, a.uuid}));
    TcpTsk_Info info;
    ASSERT_TRUE(client.isAliveTcpTask_Async(spy.got[0].uuid, info));
    EXPECT_EQ(info.url, "/b");
    EXPECT_EQ(spy.got[0].taskInfo.create_timing, -1) << "async replies keep the reader's empty progress";
}

TEST(TcpReactor, PipelinedMessagesAndBrokenPeers)
{
    TestServer server;
    echoReplies(server);

    // Three requests in one write are served in order.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write(rawRequest("/1", "p1", "{\"n\":1}") + rawRequest("/2", "p2", "{\"n\":2}") + rawRequest("/3", "p3", "{\"n\":3}"));
    FramerProbe replies;
    ASSERT_TRUE(waitUntil([&] {
        replies.feed(raw.readAll());
        return replies.records.size() == 3;
    }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(server.request(i).url, QString("/%1").arg(i + 1));
        EXPECT_EQ(replies.records[i].uuid, QString("p%1").arg(i + 1));
    }

    // A peer that disconnects in the middle of a message: nothing is
    // delivered, its session goes, and the server keeps serving.
    {
        QTcpSocket broken;
        broken.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(broken.waitForConnected(2000));
        ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 2; }));
        broken.write(rawRequest("/cut", "c1", "{\"n\":12345}").left(80));
        broken.flush();
        settle(50);
        broken.abort();
    }
    ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 1; }));

    // A head announcing more than the limit closes that connection.
    {
        QTcpSocket greedy;
        greedy.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(greedy.waitForConnected(2000));
        greedy.write("POST /big HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 999999999999\r\n\r\n{");
        EXPECT_TRUE(waitUntil([&] { return greedy.state() == QAbstractSocket::UnconnectedState; }));
    }
    ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 1; }));

    raw.write(rawRequest("/4", "p4", "{}"));
    ASSERT_TRUE(waitUntil([&] {
        replies.feed(raw.readAll());
        return replies.records.size() == 4;
    }));
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(replies.records[3].uuid, "p4");
}

TEST(TcpReactor, ReconnectAfterTheServerRestarts)
{
    TestServer server;
    echoReplies(server);
    const quint16 port = server.port();
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, port));
    const QList<int> first = client.getAliveSession();
    ASSERT_EQ(first.size(), 1);

    // Stopping the server closes its sessions and its listening socket.
    server.reactor.deinitialize();
    EXPECT_FALSE(server.reactor.isRunning());
    EXPECT_TRUE(server.reactor.getAliveSession().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !client.hasSession(); }));
    EXPECT_TRUE(client.isRunning());

    // Without a session a synchronous call fails at once, without reconnecting.
    QElapsedTimer t;
    t.start();
    CTask_FormData request = jsonRequest("/x", QJsonObject{});
    CTask_FormData response;
    EXPECT_FALSE(client.post_sync(request, response, 3000));
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_FALSE(client.hasSession());

    ASSERT_TRUE(server.reactor.reAction(QHostAddress::LocalHost, port));
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, port));
    const QList<int> second = client.getAliveSession();
    ASSERT_EQ(second.size(), 1);
    EXPECT_GT(second[0], first[0]);
    EXPECT_TRUE(client.post_sync(request, response, 3000));
    EXPECT_FALSE(client.initialize()) << "a running reactor does not start twice";
}

TEST(TcpReactor, ClientAimedAtNothing)
{
    const quint16 port = unusedPort();
    ORVC::TcpCliReactor client;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client.reAction(QHostAddress::LocalHost, port));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(client.isRunning());
    EXPECT_FALSE(client.hasSession());
    EXPECT_TRUE(client.getAliveSession().isEmpty());

    // After a failed start, a later one tries again.
    ORVC::TcpServReactor server;
    ASSERT_TRUE(server.reAction(QHostAddress::LocalHost, port));
    EXPECT_TRUE(client.initialize());
    EXPECT_TRUE(client.hasSession());

    // A second server cannot listen on the same port.
    ORVC::TcpServReactor clash;
    EXPECT_FALSE(clash.reAction(QHostAddress::LocalHost, port));
    EXPECT_FALSE(clash.isRunning());
}

// A file transfer runs a nested event loop; a message posted meanwhile on the
// same connection waits for it instead of landing inside the file's body.
TEST(TcpReactor, FileTransferIsNotInterleaved)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QByteArray content(6 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 31 + i / 977) & 0xff);
    file.write(content);
    file.flush();

    TestServer server;
    server.onRequest = [&](const CTask_FormData& req) {
        CTask_FormData fileReply;
        fileReply.uuid = req.uuid;
        fileReply.sessionIndex = req.sessionIndex;
        fileReply.files.insert(file.fileName(), QByteArray());
        server.reactor.post_async(fileReply);
        server.reply(req, QJsonObject{{"after", true}}, "after");
    };
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
    AsyncSpy spy(client);
    CTask_FormData request = jsonRequest("/getfile", QJsonObject{}, "want-file");
    client.post_async(request);
    ASSERT_TRUE(waitUntil([&] { return spy.got.size() == 2; }, 10000));
    EXPECT_EQ(spy.uuids(), (QStringList{"want-file", "after"}));
    EXPECT_TRUE(spy.got[0].files.value(QString()) == content);
    EXPECT_TRUE(bodyObject(spy.got[1]).value("result").toObject().value("after").toBool());
}

TEST(TcpReactor, SessionWritesOnlyInItsOwnThread)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    auto* socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(socket->waitForConnected(2000));
    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    QTcpSocket* peer = listener.nextPendingConnection();

    auto* session = new Session(nullptr, socket, 42);
    QList<CTask_FormData> requests, replies;
    QObject::connect(session, &Session::sigRequest, [&](const CTask_FormData& t) { requests << t; });
    QObject::connect(session, &Session::sigResponse_sync, [&](const CTask_FormData& t) { replies << t; });
    EXPECT_TRUE(session->isWorking());

    std::thread other([&] { session->SlotSendAction(SCI_ExecObj_Send(jsonRequest("/x", QJsonObject{}, "w1"))); });
    other.join();
    EXPECT_EQ(socket->bytesToWrite(), 0) << "nothing is written outside the session's thread";
    FramerProbe atPeer;
    ASSERT_TRUE(waitUntil([&] {
        atPeer.feed(peer->readAll());
        return atPeer.records.size() == 1;
    }));
    EXPECT_EQ(atPeer.records[0].uuid, "w1");

    peer->write(rawRequest("/r", "q1", "{}") + "HTTP/1.1 200 OK\r\nUser-Agent: a1\r\nContent-Type: application/json\r\n"
                                               "Content-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 1 && replies.size() == 1; }));
    EXPECT_EQ(requests[0].sessionIndex, 42);
    EXPECT_EQ(replies[0].sessionIndex, 42);
    EXPECT_EQ(replies[0].uuid, "a1");

    // The peer closing makes the session delete itself (and its socket).
    QPointer<Session> guard(session);
    peer->abort();
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

// Sessions, sockets and reactors are gone once their owners let go.
TEST(TcpReactor, NothingOutlivesItsReactor)
{
    const int sessions = orv_debugreport::remainSession.loadAcquire();
    const int sockets = orv_debugreport::remainSocket.loadAcquire();
    const int reactors = orv_debugreport::remainCliReactor.loadAcquire();
    {
        TestServer server;
        echoReplies(server);
        ORVC::TcpCliReactor client;
        ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
        EXPECT_EQ(orv_debugreport::remainCliReactor.loadAcquire(), reactors + 1);
        EXPECT_EQ(orv_debugreport::remainSocket.loadAcquire(), sockets + 1);
        CTask_FormData request = jsonRequest("/x", QJsonObject{});
        CTask_FormData response;
        ASSERT_TRUE(client.post_sync(request, response, 3000));
        EXPECT_EQ(orv_debugreport::remainSession.loadAcquire(), sessions + 2);
        ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
        EXPECT_EQ(orv_debugreport::remainSocket.loadAcquire(), sockets + 1) << "the old connection is gone";
    }
    EXPECT_EQ(orv_debugreport::remainSession.loadAcquire(), sessions);
    EXPECT_EQ(orv_debugreport::remainSocket.loadAcquire(), sockets);
    EXPECT_EQ(orv_debugreport::remainCliReactor.loadAcquire(), reactors);
}

TEST(TcpReactor, ClosingSessionsByIndexOrAll)
{
    TestServer server;
    ORVC::TcpCliReactor a;
    ORVC::TcpCliReactor b;
    ASSERT_TRUE(a.reAction(QHostAddress::LocalHost, server.port()));
    ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 1; }));
    ASSERT_TRUE(b.reAction(QHostAddress::LocalHost, server.port()));
    ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 2; }));
    const QList<int> sessions = server.reactor.getAliveSession();

    server.reactor.remove_ClientSession(sessions[1]);
    EXPECT_EQ(server.reactor.getAliveSession(), QList<int>{sessions[0]});
    EXPECT_TRUE(waitUntil([&] { return !b.hasSession(); }));
    EXPECT_TRUE(a.hasSession());

    server.reactor.remove_ClientSession(-2); // only dead entries go
    EXPECT_EQ(server.reactor.getAliveSession(), QList<int>{sessions[0]});

    server.reactor.remove_ClientSession(-1);
    EXPECT_TRUE(server.reactor.getAliveSession().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !a.hasSession(); }));
    EXPECT_TRUE(server.reactor.isRunning()) << "the server keeps listening";
}
