#include "NetCore/tcp/CQTcpSocket.h"
#include "NetCore/tcp/Session.h"
#include "NetCore/tcp/TcpCliReactor.h"
#include "NetCore/tcp/TcpServReactor.h"
#include "NetCore/tcp/orv_debugreport.h"
#include "NetTestUtil.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QAtomicInt>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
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
        EXPECT_FALSE(client.post_sync(request, response, timeout)) << timeout;
        EXPECT_TRUE(request.uuid.isEmpty()) << "refused before a task id is given: " << timeout;
    }
    settle(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(response.uuid, "untouched");

    // 1 ms is a valid time-out: the request goes out.
    EXPECT_FALSE(client.post_sync(request, response, 1));
    EXPECT_FALSE(request.uuid.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(response.uuid, "untouched");
}

// Task ids are compared whole: "job_1" is not answered by "job_12".
TEST(TcpReactor, AnswersMatchTheTaskIdExactly)
{
    TestServer server;
    QMutex heldMutex;
    QList<CTask_FormData> held; // answered only when the test says so
    server.onRequest = [&](const CTask_FormData& req) {
        if (req.url == "/suffix")
            server.reply(req, QJsonObject{}, req.uuid + "2");
        else if (req.url == "/prefix")
            server.reply(req, QJsonObject{}, "x" + req.uuid);
        else if (req.url == "/late") {
            QMutexLocker lock(&heldMutex);
            held << req;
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
    EXPECT_TRUE(client.isAliveTcpTask("job_late")) << "a timed-out task stays until its answer";
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&heldMutex);
        return held.size() == 1;
    }));
    server.reply(held[0], QJsonObject{});
    // The answer takes the task out when it arrives.
    ASSERT_TRUE(waitUntil([&] { return !client.isAliveTcpTask("job_late"); }));
    settle(100);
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

    // Without a session a synchronous call fails at once, without reconnecting
    // and before the request gets a task id.
    CTask_FormData request = jsonRequest("/x", QJsonObject{});
    CTask_FormData response;
    EXPECT_FALSE(client.post_sync(request, response, 60000));
    EXPECT_TRUE(request.uuid.isEmpty());
    EXPECT_FALSE(client.hasSession());

    ASSERT_TRUE(server.reactor.reAction(QHostAddress::LocalHost, port));
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, port));
    const QList<int> second = client.getAliveSession();
    ASSERT_EQ(second.size(), 1);
    EXPECT_GT(second[0], first[0]);
    EXPECT_TRUE(client.post_sync(request, response, 3000));
    EXPECT_FALSE(client.initialize()) << "a running reactor does not start twice";
}

// A peer that resets the connection leaves the client's session unconnected
// until the reactor's own thread closes it. A synchronous call made meanwhile
// (here from that thread, busy until then) reconnects and goes out on the new
// session.
TEST(TcpReactor, SynchronousCallAfterAResetReconnects)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> peers;
    std::vector<std::unique_ptr<FramerProbe>> probes;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = listener.nextPendingConnection();
        peers << peer;
        probes.push_back(std::make_unique<FramerProbe>());
        FramerProbe* probe = probes.back().get();
        QObject::connect(peer, &QIODevice::readyRead, [peer, probe] {
            const int before = probe->records.size();
            probe->feed(peer->readAll());
            for (int i = before; i < probe->records.size(); ++i) {
                CTask_FormData answer;
                answer.uuid = probe->records[i].uuid;
                answer.body.insert("body", QJsonObject{{"url", probe->records[i].url}});
                SCI_ExecObj_Send(answer).SerializeWrite(peer);
            }
        });
    });
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, listener.serverPort()));
    ASSERT_TRUE(waitUntil([&] { return peers.size() == 1; }));
    const QList<int> first = client.getAliveSession();
    ASSERT_EQ(first.size(), 1);

    // A reset, not an orderly close.
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(int(peers[0]->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    peers[0]->abort();
    // This thread runs no events meanwhile: the base class's list does not reconnect.
    QElapsedTimer waited;
    waited.start();
    while (!client.ORVC::TcpReactor::getAliveSession().isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(2);
    ASSERT_TRUE(client.ORVC::TcpReactor::getAliveSession().isEmpty());
    EXPECT_TRUE(client.hasSession()) << "the unconnected session waits";

    CTask_FormData request = jsonRequest("/after-reset", QJsonObject{});
    CTask_FormData response;
    ASSERT_TRUE(client.post_sync(request, response, 20000));
    EXPECT_EQ(bodyObject(response).value("result").toObject().value("url").toString(), "/after-reset");
    EXPECT_EQ(peers.size(), 2);
    const QList<int> second = client.getAliveSession();
    ASSERT_EQ(second.size(), 1);
    EXPECT_GT(second[0], first[0]);

    // Once the reactor's thread has run, the closed session is gone for good.
    EXPECT_TRUE(waitUntil([&] { return client.ORVC::TcpReactor::getAliveSession() == second; }));
    settle(50);
    EXPECT_EQ(client.ORVC::TcpReactor::getAliveSession(), second);
}

TEST(TcpReactor, ClientAimedAtNothing)
{
    const quint16 port = unusedPort();
    ORVC::TcpCliReactor client;
    // Refused at once on loopback; a start that hung would end the test binary's run.
    EXPECT_FALSE(client.reAction(QHostAddress::LocalHost, port));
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

namespace {

// A temporary file of `size` bytes of a pattern whose period is no multiple
// of the chunk size, so that a chunk out of place shows.
struct PatternFile
{
    QTemporaryFile file;
    QByteArray content;
    explicit PatternFile(int size, int seed)
    {
        QByteArray period(65537, Qt::Uninitialized);
        for (int i = 0; i < period.size(); ++i)
            period[i] = char((i * 31 + i / 977 + seed) & 0xff);
        content = period.repeated(size / period.size() + 1).left(size);
        EXPECT_TRUE(file.open());
        file.write(content);
        file.flush();
    }
    QString path() const { return file.fileName(); }
};

// A connected socket on the heap, for a session to own, and its accepted peer.
struct SessionSocket
{
    QTcpServer listener;
    QTcpSocket* socket = new QTcpSocket;
    QTcpSocket* peer = nullptr;
    SessionSocket()
    {
        EXPECT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        EXPECT_TRUE(socket->waitForConnected(5000));
        EXPECT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
        peer = listener.nextPendingConnection();
    }
};

// A loopback client with a small fixed receive buffer that reads only when
// told to, so that a large body stalls at the sender.
struct NonReadingPeer
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    explicit NonReadingPeer(quint16 port)
    {
        const int small = 4096; // also stops the buffer from growing by itself
        EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~NonReadingPeer() { ::close(fd); }
    void send(const QByteArray& bytes) { EXPECT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size()); }
    QByteArray readAvailable()
    {
        if (!_reading) { // from now on at full speed
            _reading = true;
            const int wide = 4 * 1024 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
        }
        // Goes on while more comes within a few milliseconds.
        QByteArray got;
        char buffer[65536];
        pollfd more{fd, POLLIN, 0};
        do {
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                got.append(buffer, int(n));
        } while (::poll(&more, 1, 5) == 1 && (more.revents & POLLIN));
        return got;
    }

private:
    bool _reading = false;
};

CTask_FormData fileReply(const QString& path, const QString& uuid, int sessionIndex)
{
    CTask_FormData reply;
    reply.uuid = uuid;
    reply.sessionIndex = sessionIndex;
    reply.files.insert(path, QByteArray());
    return reply;
}

} // namespace

// A message posted while a file transfer runs on the same connection waits
// for it instead of landing inside the file's body.
TEST(TcpReactor, FileTransferIsNotInterleaved)
{
    PatternFile file(6 * 1024 * 1024, 0);
    TestServer server;
    server.onRequest = [&](const CTask_FormData& req) {
        CTask_FormData reply = fileReply(file.path(), req.uuid, req.sessionIndex);
        server.reactor.post_async(reply);
        server.reply(req, QJsonObject{{"after", true}}, "after");
    };
    ORVC::TcpCliReactor client;
    ASSERT_TRUE(client.reAction(QHostAddress::LocalHost, server.port()));
    AsyncSpy spy(client);
    CTask_FormData request = jsonRequest("/getfile", QJsonObject{}, "want-file");
    client.post_async(request);
    ASSERT_TRUE(waitUntil([&] { return spy.got.size() == 2; }, 10000));
    EXPECT_EQ(spy.uuids(), (QStringList{"want-file", "after"}));
    EXPECT_TRUE(spy.got[0].files.value(QString()) == file.content);
    EXPECT_TRUE(bodyObject(spy.got[1]).value("result").toObject().value("after").toBool());
}

// A peer that never reads holds up only its own session. A second session
// asks for a file and gets a reply queued behind it; while its transfer runs
// the slow peer asks for a file too. The second session's reply follows its
// file at once, while the slow transfer still waits, and the slow peer gets
// its whole file once it reads.
TEST(TcpReactor, ASlowPeerDelaysOnlyItself)
{
    // More than the socket buffers of both ends take in.
    PatternFile slowFile(6 * 1024 * 1024, 1);
    PatternFile secondFile(6 * 1024 * 1024, 2);

    TestServer server;
    server.onRequest = [&](const CTask_FormData& req) {
        if (req.url == "/slow") {
            CTask_FormData file = fileReply(slowFile.path(), "slow-file", req.sessionIndex);
            server.reactor.post_async(file);
            return;
        }
        CTask_FormData file = fileReply(secondFile.path(), req.uuid, req.sessionIndex);
        server.reactor.post_async(file);
        server.reply(req, QJsonObject{{"after", true}}, "after");
    };

    NonReadingPeer second(server.port());
    second.send(rawRequest("/getfile", "want-file", "{}"));
    // Its transfer has begun (and waits for the peer to read on).
    ASSERT_TRUE(waitUntil([&] {
        char byte;
        return ::recv(second.fd, &byte, 1, MSG_PEEK) == 1;
    }));
    NonReadingPeer slowPeer(server.port());
    slowPeer.send(rawRequest("/slow", "s1", "{}"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));

    FramerProbe atSecond;
    QElapsedTimer clock;
    clock.start();
    qint64 fileAt = -1;
    ASSERT_TRUE(waitUntil([&] {
        atSecond.feed(second.readAvailable());
        if (fileAt < 0 && atSecond.records.size() >= 1)
            fileAt = clock.elapsed();
        return atSecond.records.size() == 2;
    }, 25000)) << "the reply waits for nothing but its own file";
    const qint64 gap = clock.elapsed() - fileAt;
    EXPECT_EQ(atSecond.records[0].uuid, "want-file");
    EXPECT_TRUE(atSecond.records[0].files.value(QString()) == secondFile.content);
    EXPECT_EQ(atSecond.records[1].uuid, "after");
    std::cout << "[ figures  ] reply " << gap << " ms after its file, while the slow transfer waits" << std::endl;

    // The slow transfer was not cut meanwhile: its peer reads it whole.
    FramerProbe atSlowPeer;
    ASSERT_TRUE(waitUntil([&] {
        atSlowPeer.feed(slowPeer.readAvailable());
        return atSlowPeer.records.size() == 1;
    }, 25000));
    EXPECT_EQ(atSlowPeer.records[0].uuid, "slow-file");
    EXPECT_TRUE(atSlowPeer.records[0].files.value(QString()) == slowFile.content);
}

// A file transfer that outlives its budget is cut where it is; the message
// waiting behind it is written next.
TEST(TcpReactor, FileTransferIsCutAtItsBudget)
{
    PatternFile big(12 * 1024 * 1024, 3);
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    NonReadingPeer peer(listener.serverPort());
    ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
    QTcpSocket* socket = listener.nextPendingConnection();
    socket->setParent(nullptr); // the session's alone
    std::unique_ptr<Session> session(new Session(nullptr, socket, 3));
    struct Restore
    {
        ~Restore() { SCI_ExecObj_Send::setFileBudgetMs(0); }
    } restore;
    SCI_ExecObj_Send::setFileBudgetMs(200);

    LogCapture log;
    session->SlotSendAction(SCI_ExecObj_Send(fileReply(big.path(), "cut", 3)));
    session->SlotSendAction(SCI_ExecObj_Send(jsonRequest("/next", QJsonObject{}, "n1")));
    ASSERT_TRUE(waitUntil([&] { return log.count("transfer cut") == 1; }, 20000));

    const QByteArray next = wireBytes(jsonRequest("/next", QJsonObject{}, "n1"));
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer.readAvailable();
        return got.endsWith(next);
    }, 20000));
    const int headEnd = got.indexOf("\r\n\r\n") + 4;
    ASSERT_GT(headEnd, 4);
    EXPECT_TRUE(got.left(headEnd).contains("Content-Length: " + QByteArray::number(big.content.size())));
    const int sent = got.size() - headEnd - next.size();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, big.content.size()) << "the rest of the body is never sent";
    EXPECT_TRUE(got.mid(headEnd, sent) == big.content.left(sent));
}

TEST(TcpReactor, SessionWritesOnlyInItsOwnThread)
{
    SessionSocket pair;
    QTcpSocket* socket = pair.socket;
    QTcpSocket* peer = pair.peer;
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

    // The peer closing leaves the session unconnected: closing it is the
    // reactor's part, and this session has none.
    peer->abort();
    EXPECT_TRUE(waitUntil([&] { return !session->isWorking(); }));
    delete session;
}

// The queue path: complete messages queued for the session's own thread are
// decoded and announced there, in order; the thread ends when the queue is
// empty and starts again with the next call.
TEST(TcpReactor, SessionQueuePath)
{
    auto reader = [](const QByteArray& head, const QByteArray& body) {
        SCI_ExecObj_Recv r(head + "\r\nContent-Length: " + QByteArray::number(body.size()), 17);
        r.addBody(body);
        return r;
    };
    Session session(nullptr, nullptr, 17);
    QMutex mutex;
    QStringList got;
    QSet<QThread*> threads;
    auto note = [&](const QString& what) {
        QMutexLocker lock(&mutex);
        got << what;
        threads << QThread::currentThread();
    };
    QObject::connect(&session, &Session::sigRequest, [&](const CTask_FormData& t) {
        note(QString("request %1 %2").arg(t.url).arg(t.sessionIndex));
    });
    QObject::connect(&session, &Session::sigResponse_sync, [&](const CTask_FormData& t) {
        note(QString("reply %1 %2").arg(t.uuid).arg(t.sessionIndex));
    });
    auto seen = [&] {
        QMutexLocker lock(&mutex);
        return got;
    };

    session.appendQueue(reader("POST /q1 HTTP/1.1\r\nContent-Type: application/json", "{}"));
    session.appendQueue(reader("DELETE /refused HTTP/1.1\r\nContent-Type: application/json", "{}"));
    session.appendQueue(reader("HTTP/1.1 200 OK\r\nUser-Agent: a1\r\nContent-Type: application/json", "{}"));
    session.analyseBuffer_Setup2();
    ASSERT_TRUE(waitUntil([&] { return seen().size() == 2; }));
    EXPECT_EQ(seen(), (QStringList{"request /q1 17", "reply a1 17"}));
    EXPECT_TRUE(waitUntil([&] { return !session.isRunning(); })) << "the thread ends with an empty queue";
    {
        QMutexLocker lock(&mutex);
        EXPECT_EQ(threads.size(), 1);
        EXPECT_FALSE(threads.contains(QThread::currentThread())) << "decoded in the session's own thread";
    }

    session.appendQueue(reader("GET /q2 HTTP/1.1", ""));
    session.analyseBuffer_Setup2();
    ASSERT_TRUE(waitUntil([&] { return seen().size() == 3; }));
    EXPECT_EQ(seen().last(), "request /q2 17");

    // A session whose own thread never ran is destroyed without waiting.
    auto idle = std::make_unique<Session>(nullptr, nullptr, 18);
    idle->appendQueue(reader("GET /never HTTP/1.1", ""));
    idle.reset();
    EXPECT_EQ(seen().size(), 3);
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
