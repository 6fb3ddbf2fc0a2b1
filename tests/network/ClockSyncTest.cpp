// Clock sync from the plant server's time service.

#include "LinkFixture.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace linktest;

namespace {

// A one-answer HTTP server on loopback, served by the calling thread's event
// loop (the clock sync runs a local loop while it waits).
class TimeServer : public QObject
{
public:
    TimeServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            ++connections;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                if (!received.contains("\r\n\r\n"))
                    return;
                if (silent)
                    return;
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QByteArray status = "200 OK";
    QByteArray body;
    bool silent = false; // never answers, like an answer after the wait's limit
    int connections = 0;
    QByteArray received;
};

// 2024-03-01 08:00:00.999 UTC and a fraction: the seconds must not round up.
constexpr double kServerMs = 1709280000999.9;

QStringList clockCommands()
{
    const QString text = QDateTime::fromMSecsSinceEpoch(1709280000999LL).toString("yyyyMMdd hh:mm:ss");
    return {"date -s '" + text + "'", "hwclock --systohc"};
}

} // namespace

TEST_F(LinkFixture, ClockIsSetOnlyFromAProperTimeReply)
{
    struct Case
    {
        const char* name;
        QByteArray status;
        QByteArray body;
        bool silent;
        bool sets;
    };
    const QByteArray good = "{\"code\": 0, \"result\": {\"time\": " + QByteArray::number(kServerMs, 'f', 1) + "}}";
    const Case cases[] = {
        {"number", "200 OK", good, false, true},
        {"time as text", "200 OK", R"({"result": {"time": "1709280000999"}})", false, false},
        {"no result object", "200 OK", R"({"time": 1709280000999})", false, false},
        {"not json", "200 OK", "time=1709280000999", false, false},
        {"server error", "500 Internal Server Error", good, false, false},
        {"too late", "200 OK", good, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder->file("sandbox-commands.log"));
        TimeServer server;
        server.status = c.status;
        server.body = c.body;
        server.silent = c.silent;
        writeConfig(QJsonObject{{"serveraddr", "127.0.0.1"}, {"serverport", QString::number(server.port())}});
        // Returns also when the server never answers: the wait has a limit. An
        // answering server gets a generous one, so a slow machine sees its answer.
        ORV_NETMN::setClockSyncWaitMs(c.silent ? 300 : 60000);
        ORV_NETMN::getNTP_Timing_sync();
        ORV_NETMN::setClockSyncWaitMs(0);
        EXPECT_TRUE(server.received.startsWith("GET /rorazir17/api/time HTTP/1.1\r\n")) << server.received.constData();
        EXPECT_EQ(folder->gateLog(), c.sets ? clockCommands() : QStringList());
    }
}

TEST_F(LinkFixture, ClockSyncNeedsAddressAndPortAsText)
{
    TimeServer server;
    server.body = R"({"result": {"time": 1709280000999}})";
    const QJsonObject configs[] = {
        {{"serveraddr", "127.0.0.1"}, {"serverport", double(server.port())}},
        {{"serverport", QString::number(server.port())}},
        {{"serveraddr", "127.0.0.1"}, {"serverport", QString::number(server.port())}, {"device_worknetfunc", false}},
    };
    for (const QJsonObject& config : configs) {
        writeConfig(config);
        if (config.contains("device_worknetfunc")) {
            ORV_NETMN built; // network function off: the constructor does not sync
        } else {
            ORV_NETMN::getNTP_Timing_sync();
        }
    }
    settle(20);
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(folder->gateLog().isEmpty());

    // With the network function on, building the link syncs the clock (the
    // answer is waited for generously).
    ORV_NETMN::setClockSyncWaitMs(60000);
    writeConfig(QJsonObject{{"serveraddr", "127.0.0.1"},
                            {"serverport", QString::number(server.port())},
                            {"device_worknetfunc", true}});
    ORV_NETMN built;
    ORV_NETMN::setClockSyncWaitMs(0);
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(folder->gateLog().size(), 2);
}
