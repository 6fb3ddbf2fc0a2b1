#include "NetCore/tcp/Session.h"

#include "NetCore/message/ChunkStream.h"
#include "NetCore/tcp/TcpReactor.h"
#include "NetCore/tcp/orv_debugreport.h"

#include <QDebug>
#include <QTcpSocket>

// Marks a stretch in which code of the session is on the stack; deletion waits
// for the last one to end.
class SessionBusy
{
public:
    explicit SessionBusy(Session* s) : _s(s) { _s->enterBusy(); }
    ~SessionBusy() { _s->leaveBusy(); }

private:
    Session* _s;
};

Session::Session(ORVC::TcpReactor* owner, QTcpSocket* sock, int sessionIndex)
    : QThread(nullptr),
      index(sessionIndex),
      framer(sessionIndex,
             [this](const QString& uuid, const char* slot, const QVariantList& args) {
                 if (reactor)
                     reactor->getTcpTask_dofunc(uuid, QString::fromLatin1(slot), args);
             },
             [this](SCI_ExecObj_Recv& reader) { analyseBuffer_Setup2_5(reader); }),
      reactor(owner)
{
    orv_debugreport::remainSession.ref();
    qRegisterMetaType<SCI_ExecObj_Send>("SCI_ExecObj_Send");
    _transferBudget.setSingleShot(true);
    connect(&_transferBudget, &QTimer::timeout, this, &Session::SlotTransferBudgetEnded);
    if (!sock)
        return;
    socket.reset(sock);
    _connected = sock->state() == QAbstractSocket::ConnectedState;
    // A message ends in small blocks; without this their segment waits for the
    // peer's delayed acknowledgement.
    sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(sock, &QIODevice::readyRead, this, &Session::SlotReadyRead, Qt::DirectConnection);
    connect(sock, &QAbstractSocket::stateChanged, this, &Session::SlotStateChanged,
            Qt::DirectConnection);
    connect(sock, &QIODevice::bytesWritten, this, &Session::SlotBytesWritten, Qt::DirectConnection);
}

Session::~Session()
{
    orv_debugreport::remainSession.deref();
    if (socket)
        socket->disconnect(this);
    if (reactor && !_closing)
        reactor->detach_ClientSession(index, this);
    {
        QMutexLocker lock(&mutex);
        queue.clear();
    }
    while (isRunning()) {
        {
            QMutexLocker lock(&mutex);
            running = false;
        }
        wait(100);
    }
    _transferBudget.stop();
    _transfer.reset();
    _pendingSends.clear();
    socket.reset();
}

bool Session::isWorking() const
{
    return _connected.load();
}

void Session::leaveBusy()
{
    if (--_busy == 0 && _closing && !_deleteScheduled) {
        _deleteScheduled = true;
        deleteLater();
    }
}

void Session::SlotSendAction(SCI_ExecObj_Send send)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "SlotSendAction", Qt::QueuedConnection,
                                  Q_ARG(SCI_ExecObj_Send, send));
        return;
    }
    if (_closing || !socket)
        return;
    switch (_pendingSends.push(send)) {
    case SendQueue::Push::Queued:
        break;
    case SendQueue::Push::DroppedOldestPicture:
        if (!_droppedLogged) {
            _droppedLogged = true;
            qWarning() << "Session" << index << "the peer does not read: the oldest waiting pictures are dropped";
        }
        break;
    case SendQueue::Push::Overflow:
        qWarning() << "Session" << index << "the peer does not read:" << _pendingSends.size()
                   << "messages wait; the connection is closed";
        _pendingSends.clear();
        if (socket)
            socket->abort();
        SlotClose();
        return;
    }
    writePending();
}

void Session::writePending()
{
    SessionBusy busy(this);
    // Messages go to the socket only while it holds little unsent: the rest wait
    // in the bounded queue, written as the peer reads.
    while (!_transfer && !_pendingSends.isEmpty() && !_closing && socket
           && socket->bytesToWrite() < kMaxUnsentBytes) {
        SCI_ExecObj_Send next = _pendingSends.takeFirst();
        next.SerializeWrite(socket.get());
        std::shared_ptr<ChunkStream> stream = next.pendingStream();
        if (stream && !stream->isDone()) {
            _transfer = stream;
            _transferBudget.start(stream->budgetMs());
        }
    }
}

void Session::SlotBytesWritten()
{
    if (!socket)
        return;
    if (!_transfer) {
        writePending();
        return;
    }
    if (_transfer->step(*socket))
        return;
    endTransfer();
}

void Session::SlotTransferBudgetEnded()
{
    if (!_transfer)
        return;
    qWarning() << "Session" << index << "transfer cut after" << _transfer->budgetMs()
               << "ms with" << _transfer->remaining() << "bytes unsent";
    _transfer->cut();
    endTransfer();
}

void Session::endTransfer()
{
    _transferBudget.stop();
    _transfer.reset();
    writePending();
}

void Session::SlotClose()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "SlotClose", Qt::QueuedConnection);
        return;
    }
    if (_closing)
        return;
    _closing = true;
    _connected = false;
    if (reactor)
        reactor->detach_ClientSession(index, this);
    SessionBusy busy(this); // schedules the deletion unless other code of ours runs
}

void Session::SlotReadyRead()
{
    SessionBusy busy(this);
    while (socket && socket->bytesAvailable() > 0) {
        if (!framer.feedFrom(*socket)) {
            // A connection that broke a limit is dropped by this side: close it
            // for good instead of leaving it to wait for a reconnect.
            socket->abort();
            SlotClose();
            break;
        }
    }
}

void Session::SlotStateChanged(QAbstractSocket::SocketState state)
{
    // Closing the session on ClosingState is the reactor's part; a socket that
    // has become unconnected otherwise leaves the session waiting, and the
    // client reactor's next synchronous call reconnects.
    _connected = state == QAbstractSocket::ConnectedState;
    if (!_connected && _transfer) {
        _transfer->cut();
        endTransfer(); // what waits is written nowhere: the socket is gone
    }
}

void Session::analyseBuffer_Setup2_5(SCI_ExecObj_Recv& reader)
{
    if (!reader.analysisIntegrality())
        return;
    const CTask_FormData record = reader.getFormData();
    if (!record.url.isEmpty())
        emit sigRequest(record);
    else
        emit sigResponse_sync(record);
}

void Session::appendQueue(const SCI_ExecObj_Recv& reader)
{
    QMutexLocker lock(&mutex);
    queue.append(reader);
}

void Session::analyseBuffer_Setup2()
{
    {
        QMutexLocker lock(&mutex);
        if (running)
            return;
        running = true;
    }
    wait(); // a run that has just left its loop ends at once
    start(QThread::InheritPriority);
}

void Session::run()
{
    while (true) {
        QThread::msleep(1);
        SCI_ExecObj_Recv reader(QByteArray(), index);
        {
            QMutexLocker lock(&mutex);
            if (!running || queue.isEmpty()) {
                running = false;
                break;
            }
            reader = queue.takeFirst();
        }
        analyseBuffer_Setup2_5(reader);
    }
}
