#pragma once
// Base class of every user of the TCP message layer: owns one reactor of a
// fixed kind, builds a fresh one at every start, and turns the reactor's
// unsolicited answers and incoming requests into two virtual slots.

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/tcp/TcpReactor.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <memory>

enum ORVT_TYPE {
    ORVT_SERVER = 0,
    ORVT_CLIENT = 1,
};

class TcpManager : public QObject
{
    Q_OBJECT
public:
    explicit TcpManager(ORVT_TYPE type);
    ~TcpManager() override;

    // Builds a new reactor of the manager's kind (destroying the previous one),
    // connects its signals to the two slots and starts it on address and port.
    // True when the client connected or the server listens.
    virtual bool startReactor(const QHostAddress& address, quint16 port);
    // Reconnects sigResponse_async and sigRequest of the reactor to the two
    // slots with the given connection types; nothing without a reactor.
    virtual void reRecvMethod(Qt::ConnectionType asyncType, Qt::ConnectionType requestType);

    // The current reactor (null before the first start). Callers in other
    // threads keep the returned copy for the length of their use.
    std::shared_ptr<ORVC::TcpReactor> netcore() const;
    ORVT_TYPE type() const { return _type; }

public slots:
    // Every answer that no synchronous call waits for.
    virtual void SlotRecvResponse_async(CTask_FormData obj) = 0;
    // Every request the peer sends.
    virtual void SlotRecvRequest(CTask_FormData obj) = 0;

protected:
    mutable QMutex _netcoreMutex; // guards _netcore
    std::shared_ptr<ORVC::TcpReactor> _netcore;
    const ORVT_TYPE _type;
};
