#pragma once
// Helpers of the TCP message layer tests: loopback socket pairs, a server
// reactor on a port chosen by the system, log capture and event-driven waits.

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/message/MessageFramer.h"
#include "NetCore/message/SCI_ExecObj_Send.h"
#include "NetCore/tcp/TcpServReactor.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace nettest {

using testsupport::settle;
using testsupport::waitUntil;

// A loopback port on which nobody listens (a moment ago).
inline quint16 unusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// A connected pair of sockets on loopback, both in the calling thread.
struct SocketPair
{
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket* accepted = nullptr;

    SocketPair()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(client.waitForConnected(2000));
        EXPECT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
        accepted = server.nextPendingConnection();
    }

    // Bytes arriving at the accepted end until `size` have come (or time is up).
    QByteArray readAtServer(int size, int timeoutMs = 5000)
    {
        QByteArray got;
        waitUntil([&] {
            got += accepted->readAll();
            return got.size() >= size;
        }, timeoutMs);
        return got;
    }

    // Everything arriving at the accepted end within quietMs.
    QByteArray drainAtServer(int quietMs = 100)
    {
        QByteArray got;
        settle(quietMs);
        got += accepted->readAll();
        return got;
    }
};

// A server reactor on 127.0.0.1 with a port chosen by the system; requests go
// to `onRequest` in the reactor's worker thread.
struct TestServer
{
    ORVC::TcpServReactor reactor;
    std::function<void(const CTask_FormData&)> onRequest;
    QMutex mutex;
    QList<CTask_FormData> requests;

    TestServer()
    {
        QObject::connect(&reactor, &ORVC::TcpReactor::sigRequest, &reactor,
                         [this](const CTask_FormData& obj) {
                             {
                                 QMutexLocker lock(&mutex);
                                 requests << obj;
                             }
                             if (onRequest)
                                 onRequest(obj);
                         },
                         Qt::DirectConnection);
        EXPECT_TRUE(reactor.reAction(QHostAddress::LocalHost, 0));
    }
    quint16 port() const { return reactor.listeningPort(); }
    int requestCount()
    {
        QMutexLocker lock(&mutex);
        return requests.size();
    }
    CTask_FormData request(int i)
    {
        QMutexLocker lock(&mutex);
        return requests.value(i);
    }
    // Answers a request with a JSON reply carrying `result`.
    void reply(const CTask_FormData& request, const QJsonObject& result, const QString& uuid = QString())
    {
        CTask_FormData answer;
        answer.uuid = uuid.isNull() ? request.uuid : uuid;
        answer.sessionIndex = request.sessionIndex;
        answer.body.insert("body", result);
        reactor.post_async(answer);
    }
};

inline CTask_FormData jsonRequest(const QString& url, const QJsonObject& obj, const QString& uuid = QString())
{
    CTask_FormData t;
    t.url = url;
    t.uuid = uuid;
    t.body.insert("body", obj);
    return t;
}

inline QJsonObject bodyObject(const CTask_FormData& t)
{
    return t.body.value("body").toJsonObject();
}

} // namespace nettest


namespace nettest {

// Runs received pieces through a framer and keeps what it produces.
struct FramerProbe
{
    QList<CTask_FormData> records; // decoded messages, in order
    int refused = 0;               // complete messages the reader refused
    QStringList notes;             // progress notifications: "slot uuid [args]"
    MessageFramer framer;

    explicit FramerProbe(int index = 5)
        : framer(index,
                 [this](const QString& uuid, const char* slot, const QVariantList& args) {
                     QString n = QString::fromLatin1(slot) + " " + uuid;
                     for (const QVariant& a : args)
                         n += " " + a.toString();
                     notes << n;
                 },
                 [this](SCI_ExecObj_Recv& reader) {
                     if (reader.analysisIntegrality())
                         records << reader.getFormData();
                     else
                         ++refused;
                 })
    {
    }
    bool feed(const QByteArray& bytes) { return framer.feed(bytes); }
    int countNotes(const char* slot) const { return notes.filter(QString::fromLatin1(slot) + " ").size(); }
};

// Writes the record as a session does: a file body chunk by chunk, each
// chunk once the socket has taken the previous one.
inline void writeWhole(const CTask_FormData& t, QTcpSocket& socket)
{
    SCI_ExecObj_Send send(t);
    send.SerializeWrite(&socket);
    const std::shared_ptr<ChunkStream> stream = send.pendingStream();
    if (!stream)
        return;
    const auto c = QObject::connect(&socket, &QIODevice::bytesWritten, [&] { stream->step(socket); });
    EXPECT_TRUE(waitUntil([&] { return stream->isDone(); }, 30000));
    QObject::disconnect(c);
}

// The bytes the writer puts on a socket for a record.
inline QByteArray wireBytes(const CTask_FormData& t)
{
    SocketPair pair;
    writeWhole(t, pair.client);
    pair.client.flush();
    return pair.drainAtServer(50);
}

} // namespace nettest
