#include "NetCore/tcp/TcpCliReactor.h"
#include "NetCore/tcp/TcpManager.h"
#include "NetCore/tcp/TcpServReactor.h"
#include "NetTestUtil.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

using namespace nettest;

namespace {

class ProbeManager : public TcpManager
{
public:
    using TcpManager::TcpManager;

    void SlotRecvResponse_async(CTask_FormData obj) override
    {
        QMutexLocker lock(&mutex);
        answers << obj;
        threads << QThread::currentThread();
    }
    void SlotRecvRequest(CTask_FormData obj) override
    {
        QMutexLocker lock(&mutex);
        requests << obj;
        threads << QThread::currentThread();
    }
    int answerCount()
    {
        QMutexLocker lock(&mutex);
        return answers.size();
    }
    int requestCount()
    {
        QMutexLocker lock(&mutex);
        return requests.size();
    }

    QMutex mutex;
    QList<CTask_FormData> answers;
    QList<CTask_FormData> requests;
    QList<QThread*> threads;
};

// The server answers "/ask" and then pushes a request of its own to the client.
void answerAndPush(TestServer& server)
{
    server.onRequest = [&server](const CTask_FormData& req) {
        server.reply(req, QJsonObject{{"ok", true}});
        CTask_FormData push = jsonRequest("/push", QJsonObject{});
        push.sessionIndex = req.sessionIndex;
        server.reactor.post_async(push);
    };
}

} // namespace

TEST(TcpManager, NoReactorBeforeTheFirstStart)
{
    ProbeManager m(ORVT_CLIENT);
    EXPECT_EQ(m.netcore(), nullptr);
    m.reRecvMethod(Qt::DirectConnection, Qt::DirectConnection);
    EXPECT_EQ(m.netcore(), nullptr);
    EXPECT_EQ(m.type(), ORVT_CLIENT);
}

TEST(TcpManager, StartAgainstADownPeerKeepsAStoppedReactor)
{
    ProbeManager m(ORVT_CLIENT);
    LogCapture log;
    EXPECT_FALSE(m.startReactor(QHostAddress::LocalHost, unusedPort()));
    EXPECT_EQ(log.count("orvbug: TcpManager::startReactor reset _netcore: 1"), 1);
    EXPECT_EQ(log.count("orvbug: TcpManager::startReactor reAction: false"), 1);
    const auto reactor = m.netcore();
    ASSERT_NE(reactor, nullptr);
    EXPECT_NE(dynamic_cast<ORVC::TcpCliReactor*>(reactor.get()), nullptr);
    EXPECT_FALSE(reactor->isRunning());
}

TEST(TcpManager, RestartBuildsAFreshReactorAndDeliversOnce)
{
    TestServer server;
    answerAndPush(server);
    ProbeManager m(ORVT_CLIENT);
    ASSERT_TRUE(m.startReactor(QHostAddress::LocalHost, server.port()));
    std::weak_ptr<ORVC::TcpReactor> first = m.netcore();
    ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 1; }));
    const int firstSession = server.reactor.getAliveSession().first();

    ASSERT_TRUE(m.startReactor(QHostAddress::LocalHost, server.port()));
    EXPECT_TRUE(first.expired()) << "the previous reactor is destroyed";
    ASSERT_TRUE(waitUntil([&] {
        const QList<int> s = server.reactor.getAliveSession();
        return s.size() == 1 && s.first() != firstSession;
    })) << "the old session closes, the new one stands";

    CTask_FormData ask = jsonRequest("/ask", QJsonObject{});
    m.netcore()->post_async(ask);
    ASSERT_TRUE(waitUntil([&] { return m.answerCount() == 1 && m.requestCount() == 1; }));
    settle(100);
    EXPECT_EQ(m.answerCount(), 1);
    EXPECT_EQ(m.requestCount(), 1);
    EXPECT_EQ(m.answers[0].uuid, ask.uuid);
    EXPECT_EQ(m.requests[0].url, "/push");
    // Delivered queued into the manager's thread.
    EXPECT_EQ(m.threads[0], QThread::currentThread());
    EXPECT_EQ(m.threads[1], QThread::currentThread());

    // Other connection types replace the connections: still exactly one each.
    m.reRecvMethod(Qt::DirectConnection, Qt::DirectConnection);
    m.reRecvMethod(Qt::DirectConnection, Qt::DirectConnection);
    CTask_FormData again = jsonRequest("/ask", QJsonObject{});
    m.netcore()->post_async(again);
    ASSERT_TRUE(waitUntil([&] { return m.answerCount() == 2 && m.requestCount() == 2; }));
    settle(100);
    EXPECT_EQ(m.answerCount(), 2);
    EXPECT_EQ(m.requestCount(), 2);
    EXPECT_NE(m.threads[2], QThread::currentThread()) << "direct delivery runs in the worker";
}

TEST(TcpManager, ServerKindListens)
{
    ProbeManager m(ORVT_SERVER);
    ASSERT_TRUE(m.startReactor(QHostAddress::LocalHost, 0));
    auto* server = dynamic_cast<ORVC::TcpServReactor*>(m.netcore().get());
    ASSERT_NE(server, nullptr);
    ASSERT_GT(server->listeningPort(), 0);

    ProbeManager client(ORVT_CLIENT);
    ASSERT_TRUE(client.startReactor(QHostAddress::LocalHost, server->listeningPort()));
    CTask_FormData hello = jsonRequest("/hello", QJsonObject{{"x", 1}});
    client.netcore()->post_async(hello);
    ASSERT_TRUE(waitUntil([&] { return m.requestCount() == 1; }));
    EXPECT_EQ(m.requests[0].uuid, hello.uuid);
    EXPECT_EQ(bodyObject(m.requests[0]).value("x").toInt(), 1);
}

// A reactor whose last user lets go in another thread stops its connections
// there but is deleted in the thread that created it.
TEST(TcpManager, ReactorReleasedElsewhereIsDeletedInItsOwnThread)
{
    TestServer server;
    ProbeManager m(ORVT_CLIENT);
    ASSERT_TRUE(m.startReactor(QHostAddress::LocalHost, server.port()));
    std::shared_ptr<ORVC::TcpReactor> held = m.netcore();
    QThread* deletedIn = nullptr;
    QObject::connect(held.get(), &QObject::destroyed, qApp,
                     [&] { deletedIn = QThread::currentThread(); }, Qt::DirectConnection);

    ASSERT_TRUE(m.startReactor(QHostAddress::LocalHost, server.port()));
    ASSERT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 2; }));
    EXPECT_TRUE(held->isRunning()) << "still held by its user";

    std::thread user([&] { held.reset(); });
    user.join();
    EXPECT_EQ(deletedIn, nullptr) << "not deleted in the releasing thread";
    ASSERT_TRUE(waitUntil([&] { return deletedIn != nullptr; }));
    EXPECT_EQ(deletedIn, QThread::currentThread());
    EXPECT_TRUE(waitUntil([&] { return server.reactor.getAliveSession().size() == 1; }));
}
