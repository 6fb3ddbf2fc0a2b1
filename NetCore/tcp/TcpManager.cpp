/*
 * Holds the current reactor in a shared pointer behind a mutex and hands out copies, so a caller
 * in another thread can go on using a reactor that a restart has just replaced. A start swaps the
 * new reactor in, connects its signals and only then opens the connection.
 */
#include "NetCore/tcp/TcpManager.h"

#include "NetCore/tcp/TcpCliReactor.h"
#include "NetCore/tcp/TcpServReactor.h"

#include <QDebug>

TcpManager::TcpManager(ORVT_TYPE type) : QObject(nullptr), _type(type) {}

TcpManager::~TcpManager()
{
    // Swapped out under the lock but let go after it, because letting go can stop the worker and
    // wait for it.
    std::shared_ptr<ORVC::TcpReactor> old;
    {
        QMutexLocker lock(&_netcoreMutex);
        old.swap(_netcore);
    }
}

std::shared_ptr<ORVC::TcpReactor> TcpManager::netcore() const
{
    QMutexLocker lock(&_netcoreMutex);
    return _netcore;
}

bool TcpManager::startReactor(const QHostAddress& address, quint16 port)
{
    qInfo() << "orvbug:" << "TcpManager::startReactor reset _netcore:" << int(_type);
    std::shared_ptr<ORVC::TcpReactor> fresh;
    if (_type == ORVT_CLIENT)
        fresh = ORVC::TcpReactor::share(new ORVC::TcpCliReactor());
    else if (_type == ORVT_SERVER)
        fresh = ORVC::TcpReactor::share(new ORVC::TcpServReactor());

    std::shared_ptr<ORVC::TcpReactor> reactor;
    {
        std::shared_ptr<ORVC::TcpReactor> previous;
        {
            QMutexLocker lock(&_netcoreMutex);
            // A type that is neither client nor server builds nothing, and the reactor already
            // held is started again.
            if (fresh) {
                previous.swap(_netcore);
                _netcore = fresh;
            }
            reactor = _netcore;
        }
        // The previous reactor stops its worker and closes its sessions here,
        // unless a user elsewhere still holds it.
    }
    if (!reactor)
        return false;
    // Connected before the start, so that a request arriving right after the connection opens
    // finds its slot.
    reRecvMethod(Qt::AutoConnection, Qt::AutoConnection);
    const bool ok = reactor->reAction(address, port);
    qInfo() << "orvbug:" << "TcpManager::startReactor reAction:" << ok;
    return ok;
}

void TcpManager::reRecvMethod(Qt::ConnectionType asyncType, Qt::ConnectionType requestType)
{
    const std::shared_ptr<ORVC::TcpReactor> reactor = netcore();
    if (!reactor)
        return;
    // Without this a second call would deliver each message twice.
    reactor->blockAllRecvSIG();
    connect(reactor.get(), &ORVC::TcpReactor::sigResponse_async, this,
            &TcpManager::SlotRecvResponse_async, asyncType);
    connect(reactor.get(), &ORVC::TcpReactor::sigRequest, this, &TcpManager::SlotRecvRequest,
            requestType);
}
