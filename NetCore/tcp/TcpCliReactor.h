#pragma once
// Client reactor: connects to one address and port and carries one session on
// that connection; a synchronous call that finds the connection broken
// reconnects once.

#include "NetCore/tcp/TcpReactor.h"

namespace ORVC {

class TcpCliReactor : public TcpReactor
{
    Q_OBJECT
public:
    TcpCliReactor();
    ~TcpCliReactor() override;

    // Connected sessions, after reconnecting when a session exists unconnected.
    QList<int> getAliveSession() override;
    // The worker task runs.
    bool isRunning() override;
    // At least one session object still exists, connected or not.
    bool hasSession();

protected:
    bool onStart() override;
    void onFinish() override;
};

} // namespace ORVC
