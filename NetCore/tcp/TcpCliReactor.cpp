/*
 * Opens the outgoing connection on the worker thread and wraps it in a Session, which the base
 * class wires up and lists. An unconnected session found while listing the connected ones makes
 * the asking thread restart the whole reactor. Start and finish both run on the worker, so the
 * socket is created and closed in the thread it lives in.
 */
#include "NetCore/tcp/TcpCliReactor.h"

#include "NetCore/tcp/CQTcpSocket.h"
#include "NetCore/tcp/Session.h"
#include "NetCore/tcp/orv_debugreport.h"

#include <QDebug>

namespace ORVC {

namespace {
constexpr int kConnectWaitMs = 100;
}

TcpCliReactor::TcpCliReactor()
{
    orv_debugreport::remainCliReactor.ref();
}

TcpCliReactor::~TcpCliReactor()
{
    qInfo() << "*** on ~TcpCliReactor start" << isRunning();
    // The worker calls the virtual onFinish, so it has to end while this class still exists; the
    // base destructor only waits and asks nothing to stop.
    if (isRunning())
        deinitialize();
    remove_ClientSession(-1);
    orv_debugreport::remainCliReactor.deref();
    qInfo() << "*** on ~TcpCliReactor finish";
}

bool TcpCliReactor::isRunning()
{
    return _pool->activeThreadCount() > 0;
}

bool TcpCliReactor::hasSession()
{
    QMutexLocker lock(&_sessionMutex);
    for (auto it = _sessions.constBegin(); it != _sessions.constEnd(); ++it) {
        if (it.value())
            return true;
    }
    return false;
}

QList<int> TcpCliReactor::getAliveSession()
{
    QList<int> alive;
    bool broken = false;
    {
        QMutexLocker lock(&_sessionMutex);
        for (auto it = _sessions.constBegin(); it != _sessions.constEnd(); ++it) {
            Session* s = it.value().data();
            if (!s)
                continue;
            if (s->isWorking())
                alive << it.key();
            else
                broken = true;
        }
    }
    if (!broken)
        return alive;
    // Outside the lock: the worker takes it while stopping and starting.
    if (reAction(address(), port()))
        return TcpReactor::getAliveSession();
    return alive;
}

bool TcpCliReactor::onStart()
{
    auto* socket = new CQTcpSocket();
    socket->connectToHost(address(), port(), QIODevice::ReadWrite);
    if (!socket->waitForConnected(kConnectWaitMs)) {
        delete socket;
        return false;
    }
    updateSoftCnted();
    auto* session = new Session(this, socket, nextSessionIndex());
    // Wired before it is listed, since a listed session can be sent messages whose answers need
    // these connections.
    InitSession(session);
    append_ClientSession(session);
    return true;
}

void TcpCliReactor::onFinish()
{
    remove_ClientSession(-1);
}

} // namespace ORVC
