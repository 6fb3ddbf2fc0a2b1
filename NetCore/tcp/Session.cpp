#include "NetCore/tcp/Session.h"

#include "NetCore/tcp/TcpReactor.h"
#include "NetCore/tcp/orv_debugreport.h"

#include <QTcpSocket>
#include <QThread>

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
    : QObject(nullptr),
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
}

Session::~Session()
{
    orv_debugreport::remainSession.deref();
    if (socket)
        socket->disconnect(this);
    if (reactor && !_closing)
        reactor->detach_ClientSession(index, this);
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
    if (_sending) {
        _pendingSends.append(send);
        return;
    }
    SessionBusy busy(this);
    _sending = true;
    send.SerializeWrite(socket.get());
    while (!_pendingSends.isEmpty() && !_closing) {
        SCI_ExecObj_Send next = _pendingSends.takeFirst();
        next.SerializeWrite(socket.get());
    }
    _pendingSends.clear();
    _sending = false;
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
            socket->abort();
            break;
        }
    }
}

void Session::SlotStateChanged(QAbstractSocket::SocketState state)
{
    _connected = state == QAbstractSocket::ConnectedState;
    if (state == QAbstractSocket::ClosingState || state == QAbstractSocket::UnconnectedState)
        SlotClose();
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
