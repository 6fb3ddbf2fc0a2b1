#pragma once
// Server reactor: listens on one address and port and opens a session for
// every accepted connection.

#include "NetCore/tcp/CQTcpServer.h"
#include "NetCore/tcp/TcpReactor.h"

#include <atomic>
#include <memory>

namespace ORVC {

class TcpServReactor : public TcpReactor
{
    Q_OBJECT
public:
    TcpServReactor();
    ~TcpServReactor() override;

    // The server listens.
    bool isRunning() override;
    // The port actually listened on (the one chosen by the system when the
    // reactor was aimed at port 0); 0 while not listening.
    quint16 listeningPort() const;

protected:
    bool onStart() override;
    void onFinish() override;

private:
    void acceptPending();

    std::shared_ptr<CQTcpServer> _server;
    std::atomic<quint16> _listeningPort{0};
};

} // namespace ORVC
