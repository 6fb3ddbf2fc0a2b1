#pragma once
// One TCP connection of a reactor: frames received bytes into messages,
// announces every decoded record, and writes outgoing messages one after the
// other. It lives in its reactor's worker thread and is deleted there.

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/message/MessageFramer.h"
#include "NetCore/message/SCI_ExecObj_Send.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <atomic>
#include <memory>

class QTcpSocket;
namespace ORVC {
class TcpReactor;
}

class Session : public QObject
{
    Q_OBJECT
public:
    // Built in the reactor's worker thread; takes ownership of the socket.
    // Without a reactor no progress notifications are made.
    Session(ORVC::TcpReactor* reactor, QTcpSocket* socket, int index);
    ~Session() override;

    // The socket is set and connected. Safe from any thread.
    bool isWorking() const;
    int getIndex() const { return index; }

signals:
    void sigResponse_sync(CTask_FormData obj);
    void sigRequest(CTask_FormData obj);

public slots:
    // Writes the message on the socket. From another thread the call is queued
    // to the session's thread. A message posted while a file transfer runs
    // waits until it has ended, so messages of one connection never interleave.
    void SlotSendAction(SCI_ExecObj_Send send);
    // Leaves the reactor's table at once; the object deletes itself in its own
    // thread as soon as none of its code is running.
    void SlotClose();

private slots:
    void SlotReadyRead();
    void SlotStateChanged(QAbstractSocket::SocketState state);

private:
    friend class SessionBusy;
    void analyseBuffer_Setup2_5(SCI_ExecObj_Recv& reader);
    void enterBusy() { ++_busy; }
    void leaveBusy();

    int index;
    std::shared_ptr<QTcpSocket> socket;
    MessageFramer framer;
    ORVC::TcpReactor* reactor;
    QList<SCI_ExecObj_Send> _pendingSends;
    std::atomic<bool> _connected{false};
    bool _sending = false;
    bool _closing = false;
    bool _deleteScheduled = false;
    int _busy = 0;
};
