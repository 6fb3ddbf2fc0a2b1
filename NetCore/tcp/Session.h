#pragma once
// One TCP connection of a reactor: frames received bytes into messages,
// announces every decoded record, and writes outgoing messages one after the
// other. It lives in its reactor's worker thread and is deleted there. A file
// body goes out chunk by chunk as the socket takes it, driven by the socket's
// bytes-written notifications, so a slow peer holds up only its own session.
// The session's own thread serves a queue of complete messages (the queue
// path), which decodes and announces them away from the worker thread.

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/message/MessageFramer.h"
#include "NetCore/message/SCI_ExecObj_Send.h"
#include "NetCore/tcp/SendQueue.h"

#include <QAbstractSocket>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

class ChunkStream;
class QTcpSocket;
namespace ORVC {
class TcpReactor;
}

class Session : public QThread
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
    QTcpSocket* getSocket() const { return socket.get(); }

    // The queue path: appends a complete message for the session's own thread.
    void appendQueue(const SCI_ExecObj_Recv& reader);
    // Starts the session's own thread, unless it runs already; it decodes and
    // announces the queued messages in order and ends when the queue is empty.
    void analyseBuffer_Setup2();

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

protected:
    void run() override;

private slots:
    void SlotReadyRead();
    void SlotStateChanged(QAbstractSocket::SocketState state);
    void SlotBytesWritten();
    void SlotTransferBudgetEnded();

private:
    friend class SessionBusy;
    void analyseBuffer_Setup2_5(SCI_ExecObj_Recv& reader);
    // Writes queued messages until one leaves a transfer running.
    void writePending();
    void endTransfer();
    void enterBusy() { ++_busy; }
    void leaveBusy();

    int index;
    // The session's own thread goes on (queue path).
    bool running = false;
    std::shared_ptr<QTcpSocket> socket;
    QMutex mutex; // over queue and running
    MessageFramer framer;
    QList<SCI_ExecObj_Recv> queue;
    ORVC::TcpReactor* reactor;
    // Unsent bytes the socket may hold before further messages wait in the queue.
    static constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
    SendQueue _pendingSends;
    bool _droppedLogged = false;
    std::shared_ptr<ChunkStream> _transfer;
    QTimer _transferBudget;
    std::atomic<bool> _connected{false};
    bool _closing = false;
    bool _deleteScheduled = false;
    int _busy = 0;
};
