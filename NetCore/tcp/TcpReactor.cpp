/*
 * Runs one worker task with its own event loop, in which the sessions and their sockets live, and
 * matches incoming answers to the requests that wait for them. A request is noted in a task table,
 * then queued to the sessions chosen by its index; an answer whose id is in the synchronous table
 * wakes the waiting caller, and other answers go out as asynchronous ones. Separate mutexes guard
 * the life cycle, the address, the sessions and the tasks. Timers clear out old tasks and table
 * entries of deleted sessions.
 */
#include "NetCore/tcp/TcpReactor.h"

#include "NetCore/message/SCI_ExecObj_Send.h"
#include "NetCore/tcp/Session.h"
#include "app/Clock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>

namespace ORVC {

QAtomicInt TcpReactor::_increase_index_task(0);
QAtomicInt TcpReactor::_increase_index_session(0);

TcpReactor::TcpReactor() : QObject(nullptr), _pool(std::make_shared<QThreadPool>())
{
    // One thread only: isRunning in the client reactor takes an active pool thread to mean that
    // the worker task runs.
    _pool->setMaxThreadCount(1);
    qRegisterMetaType<CTask_FormData>("CTask_FormData");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<SCI_ExecObj_Send>("SCI_ExecObj_Send");
    connect(&_taskPurgeTimer, &QTimer::timeout, this, &TcpReactor::SlotPurgeTasks);
    connect(&_sessionPurgeTimer, &QTimer::timeout, this, &TcpReactor::SlotPurgeSessions);
    _taskPurgeTimer.start(kTaskPurgeMs);
    _sessionPurgeTimer.start(kSessionPurgeMs);
}

TcpReactor::~TcpReactor()
{
    _taskPurgeTimer.stop();
    _sessionPurgeTimer.stop();
    _pool->waitForDone();
}

// The custom deleter lets the last holder be in any thread, although the timers and the object
// belong to the thread that made it.
std::shared_ptr<TcpReactor> TcpReactor::share(TcpReactor* reactor)
{
    return std::shared_ptr<TcpReactor>(reactor, &TcpReactor::release);
}

void TcpReactor::release(TcpReactor* reactor)
{
    if (!reactor)
        return;
    if (QThread::currentThread() == reactor->thread()) {
        delete reactor;
        return;
    }
    // Let go elsewhere: stop the connections now, delete in the owner thread.
    if (!reactor->inWorkerThread())
        reactor->deinitialize();
    reactor->deleteLater();
}

// False for every thread while no worker runs, because the stored pointer is then null.
bool TcpReactor::inWorkerThread() const
{
    return QThread::currentThread() == _workerThread.load();
}

QHostAddress TcpReactor::address() const
{
    QMutexLocker lock(&_addressMutex);
    return _address;
}

quint16 TcpReactor::port() const
{
    QMutexLocker lock(&_addressMutex);
    return _port;
}

// The life lock is held over stop, new address and start, so two restarts cannot mix. Both inner
// calls take it again, which needs a recursive mutex.
bool TcpReactor::reAction(const QHostAddress& address, quint16 port)
{
    QMutexLocker life(&_lifeMutex);
    deinitialize();
    {
        QMutexLocker lock(&_addressMutex);
        _address = address;
        _port = port;
    }
    return initialize();
}

void TcpReactor::blockAllRecvSIG()
{
    disconnect(this, &TcpReactor::sigResponse_async, nullptr, nullptr);
    disconnect(this, &TcpReactor::sigRequest, nullptr, nullptr);
}

bool TcpReactor::initialize()
{
    QMutexLocker life(&_lifeMutex);
    // A start from the worker itself would block on the semaphore that only this same thread could
    // release.
    if (isRunning() || inWorkerThread())
        return false;
    QSemaphore started(0);
    bool ok = false;
    _pool->start([this, &started, &ok] { runWorker(&started, &ok); });
    // Waits until onStart has finished, which makes the result final and keeps the two local
    // variables alive as long as the worker uses them.
    started.acquire();
    const bool result = ok;
    if (!result)
        _pool->waitForDone(); // the worker task ends at once; leave no trace of it
    return result;
}

void TcpReactor::runWorker(QSemaphore* started, bool* startedOk)
{
    _workerThread = QThread::currentThread();
    QEventLoop loop;
    // Queued on purpose: a stop asked for before exec has begun stays posted as an event and ends
    // the loop once it runs, while a direct quit at that moment would be lost.
    const auto quit = connect(this, &TcpReactor::readyToClose, &loop, &QEventLoop::quit,
                              Qt::QueuedConnection);
    const bool ok = onStart();
    *startedOk = ok;
    started->release(); // the caller's semaphore and flag are gone after this
    if (ok)
        loop.exec();
    disconnect(quit);
    if (ok)
        onFinish();
    // Everything of this thread is deleted here, before the worker task ends.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    // Objects given to deleteLater need this pass of their own, since no event loop runs here any
    // more to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _workerThread = nullptr;
}

// Asks the worker's loop to quit and waits until onFinish and the last deletions are done. On the
// worker itself it only asks, since waiting there would be waiting for its own end; the loop then
// quits after the running code returns.
void TcpReactor::deinitialize()
{
    QMutexLocker life(&_lifeMutex);
    if (!isRunning())
        return;
    emit readyToClose();
    if (inWorkerThread()) {
        qWarning() << "TcpReactor::deinitialize called from its own worker; not waiting";
        return;
    }
    qInfo() << "TcpReactor::deinitialize while finish 1" << _pool->activeThreadCount();
    if (_pool->activeThreadCount() > 0) {
        const bool done = _pool->waitForDone();
        qInfo() << "TcpReactor::deinitialize while finish 2" << _pool->activeThreadCount() << done;
    }
    qInfo() << "TcpReactor::deinitialize while finish 3" << _pool->activeThreadCount();
}

void TcpReactor::InitSession(Session* session)
{
    // Direct connections, so both handlers run in the thread that emits: the worker for received
    // bytes, the session's own thread for the queue path. What they touch must therefore be locked
    // or atomic.
    connect(session, &Session::sigRequest, this,
            [this](const CTask_FormData& obj) {
                updateSoftCnted();
                emit sigRequest(obj);
            },
            Qt::DirectConnection);
    connect(session, &Session::sigResponse_sync, this,
            [this](const CTask_FormData& obj) {
                updateSoftCnted();
                CTask_FormData answer(obj);
                TcpTsk_Info info;
                bool pending = false;
                {
                    QMutexLocker lock(&_taskMutex);
                    // Taking the entry out makes the first answer win. If a request went to two
                    // sessions and both reply with its id, the first reply is synchronous; the
                    // second finds no entry and goes out as asynchronous. The signals are emitted
                    // after the lock has ended, so a receiver may use the task tables.
                    pending = takeTask(_syncTasks, obj.uuid, info);
                }
                if (pending) {
                    answer.taskInfo = info;
                    emit sigResponse_sync(answer);
                } else {
                    emit sigResponse_async(answer);
                }
            },
            Qt::DirectConnection);
    // A socket that enters ClosingState ends its session, handled in the
    // reactor's own thread. Until then the session stays in the table,
    // unconnected, and a synchronous call of the client reactor reconnects.
    QTcpSocket* socket = session->getSocket();
    if (!socket)
        return;
    // The index is copied now because the handler runs later, when the session may be deleted;
    // there the pointer is only compared until the table confirms it.
    const int index = session->getIndex();
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this, index, session](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::ClosingState)
                    return;
                // Only a session still in the table is alive: one that left
                // it may be gone already.
                QMutexLocker lock(&_sessionMutex);
                const auto it = _sessions.constFind(index);
                if (it != _sessions.constEnd() && it.value().data() == session)
                    QMetaObject::invokeMethod(session, "SlotClose", Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

void TcpReactor::append_ClientSession(void* session)
{
    Session* s = static_cast<Session*>(session);
    if (!s)
        return;
    QMutexLocker lock(&_sessionMutex);
    _sessions.insert(s->getIndex(), QPointer<Session>(s));
}

// Index -1 closes all sessions and another index closes just that one; entries whose session is
// already deleted are dropped in either case. On the worker the sessions are closed before this
// returns, elsewhere the close is queued to each of them.
void TcpReactor::remove_ClientSession(int index)
{
    const bool here = inWorkerThread();
    QList<QPointer<Session>> closeHere;
    {
        QMutexLocker lock(&_sessionMutex);
        // A copy of the keys, because entries are removed while the loop runs.
        const QList<int> keys = _sessions.keys();
        for (int key : keys) {
            QPointer<Session> s = _sessions.value(key);
            if (!s) {
                _sessions.remove(key);
                continue;
            }
            if (index != -1 && index != key)
                continue;
            _sessions.remove(key);
            if (here)
                closeHere << s;
            else
                QMetaObject::invokeMethod(s.data(), "SlotClose", Qt::QueuedConnection);
        }
    }
    // After the lock, because SlotClose calls detach_ClientSession, which takes the same mutex.
    // The pointer is tested again since closing one session may have run code that deleted
    // another.
    for (const QPointer<Session>& s : closeHere) {
        if (s)
            s->SlotClose();
    }
}

// Called by a session that closes or is destroyed. Comparing the pointer keeps an entry that holds
// a different living session under this index.
void TcpReactor::detach_ClientSession(int index, Session* session)
{
    QMutexLocker lock(&_sessionMutex);
    auto it = _sessions.find(index);
    if (it != _sessions.end() && (it.value().isNull() || it.value().data() == session))
        _sessions.erase(it);
}

QList<int> TcpReactor::getAliveSession()
{
    QMutexLocker lock(&_sessionMutex);
    QList<int> alive;
    for (auto it = _sessions.constBegin(); it != _sessions.constEnd(); ++it) {
        if (it.value() && it.value()->isWorking())
            alive << it.key();
    }
    return alive;
}

qint64 TcpReactor::getActFinallyTime()
{
    return _actFinallyTime.load();
}

void TcpReactor::updateSoftCnted()
{
    _actFinallyTime.store(TcpTsk_Info::nowMs());
}

QString TcpReactor::newTaskId()
{
    // The counter is shared by all reactors of the process, so two ids made in the same
    // millisecond still differ in their last part.
    const int n = _increase_index_task.fetchAndAddOrdered(1) + 1;
    return "smartcam#" + Clock::now().toString("yyyyMMdd_hhmmss_zzz_") + QString::number(n);
}

int TcpReactor::nextSessionIndex()
{
    // The first index is 1, which leaves the negative values free for special meanings.
    return _increase_index_session.fetchAndAddOrdered(1) + 1;
}

// Index -1 sends to every listed session, a positive one to that session alone, and -2 to none. An
// empty id is filled into the caller's own record, so the caller can look the task up afterwards.
void TcpReactor::addSendQueue(CTask_FormData& request)
{
    if (request.uuid.isEmpty())
        request.uuid = newTaskId();
    if (request.sessionIndex == -2)
        return;
    // Built once before the lock is taken and used for all the receiving sessions.
    const SCI_ExecObj_Send message(request);
    QMutexLocker lock(&_sessionMutex);
    for (auto it = _sessions.constBegin(); it != _sessions.constEnd(); ++it) {
        if (request.sessionIndex != -1 && it.key() != request.sessionIndex)
            continue;
        Session* s = it.value().data();
        if (!s)
            continue;
        // Always queued: the write runs from the session thread's event loop,
        // never inside this lock nor inside code of the session that is running.
        QMetaObject::invokeMethod(s, "SlotSendAction", Qt::QueuedConnection,
                                  Q_ARG(SCI_ExecObj_Send, message));
    }
}

// Blocks the caller but keeps its events running in a local loop, which ends with 1 on the answer
// and 0 on the timeout. The first check is virtual, so a client reactor may reconnect here before
// anything is sent.
bool TcpReactor::post_sync(CTask_FormData& request, CTask_FormData& response, int timeoutMs)
{
    if (getAliveSession().isEmpty())
        return false;
    QElapsedTimer waited;
    waited.start();
    // Accepts 1 to 60000; with 0 or 60001 nothing is sent and nothing is recorded.
    if (timeoutMs < 1 || timeoutMs > 60000)
        return false;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!loop.isRunning())
            return;
        qDebug() << "*timer timeout" << request.url << request.uuid << waited.elapsed() / 1000.0;
        loop.exit(0);
    });
    if (request.uuid.isEmpty())
        request.uuid = newTaskId();
    const QString taskId = request.uuid;
    // With the loop as context the handler runs in the caller's thread, so writing response needs
    // no lock. The id check matters because the signal reaches every caller waiting on this
    // reactor.
    const auto answered = connect(this, &TcpReactor::sigResponse_sync, &loop,
                                  [&](const CTask_FormData& obj) {
                                      if (!loop.isRunning() || obj.uuid != taskId)
                                          return;
                                      response = obj;
                                      loop.exit(1);
                                  });
    timer.start(timeoutMs);
    // Recorded before sending: an answer that came before its entry existed would be taken for an
    // asynchronous one and the caller would wait until the timeout.
    append_TcpTask(request);
    addSendQueue(request);
    const int code = loop.exec();
    disconnect(answered);
    timer.stop();
    return code == 1;
}

bool TcpReactor::post_async(CTask_FormData& request)
{
    if (request.uuid.isEmpty())
        request.uuid = newTaskId();
    append_TcpTask_Async(request);
    addSendQueue(request);
    return true;
}

namespace {
void addTask(QMutex& mutex, QMap<QString, TcpTsk_Info>& tasks, const CTask_FormData& record)
{
    // Without an id no answer could be matched to the record. An id already in the table gets its
    // entry replaced.
    if (record.uuid.isEmpty())
        return;
    TcpTsk_Info info(record.uuid);
    info.url = record.url;
    QMutexLocker lock(&mutex);
    tasks.insert(record.uuid, info);
}
} // namespace

void TcpReactor::append_TcpTask(const CTask_FormData& record)
{
    addTask(_taskMutex, _syncTasks, record);
}

void TcpReactor::append_TcpTask_Async(const CTask_FormData& record)
{
    addTask(_taskMutex, _asyncTasks, record);
}

bool TcpReactor::isAliveTcpTask(QString taskId)
{
    QMutexLocker lock(&_taskMutex);
    return _syncTasks.contains(taskId);
}

bool TcpReactor::isAliveTcpTask_Async(QString taskId, TcpTsk_Info& out)
{
    QMutexLocker lock(&_taskMutex);
    const auto it = _asyncTasks.constFind(taskId);
    if (it == _asyncTasks.constEnd())
        return false;
    out = it.value();
    return true;
}

// The caller must hold _taskMutex. An unknown id leaves out untouched, so the two remove methods
// then return a default record.
bool TcpReactor::takeTask(QMap<QString, TcpTsk_Info>& table, const QString& taskId, TcpTsk_Info& out)
{
    auto it = table.find(taskId);
    if (it == table.end())
        return false;
    out = it.value();
    table.erase(it);
    out.finishact_timing = TcpTsk_Info::nowMs();
    return true;
}

TcpTsk_Info TcpReactor::remove_TaskFromList(QString taskId)
{
    TcpTsk_Info out;
    QMutexLocker lock(&_taskMutex);
    takeTask(_syncTasks, taskId, out);
    return out;
}

TcpTsk_Info TcpReactor::remove_TaskAsync_FromList(QString taskId)
{
    TcpTsk_Info out;
    QMutexLocker lock(&_taskMutex);
    takeTask(_asyncTasks, taskId, out);
    return out;
}

// Calls a slot, by its name, on the entry of a waiting synchronous task; an unknown or finished id
// is ignored. The session's framer reports progress through it.
void TcpReactor::getTcpTask_dofunc(QString taskId, QString slotName, QList<QVariant> args)
{
    QMutexLocker lock(&_taskMutex);
    auto it = _syncTasks.find(taskId);
    if (it == _syncTasks.end())
        return;
    // The lock stays held during the direct call, so that neither an answer nor the purge can
    // erase the entry while its slot runs.
    const QByteArray name = slotName.toLatin1();
    if (args.isEmpty())
        QMetaObject::invokeMethod(&it.value(), name.constData(), Qt::DirectConnection);
    else
        QMetaObject::invokeMethod(&it.value(), name.constData(), Qt::DirectConnection,
                                  Q_ARG(QVariantList, args));
}

// Drops entries whose answer never came, which would otherwise stay in the tables for good. An
// entry exactly at the age limit stays until a later round.
void TcpReactor::SlotPurgeTasks()
{
    const qint64 now = TcpTsk_Info::nowMs();
    QMutexLocker lock(&_taskMutex);
    for (QMap<QString, TcpTsk_Info>* table : {&_syncTasks, &_asyncTasks}) {
        for (auto it = table->begin(); it != table->end();) {
            if (now - it.value().create_timing > kTaskMaxAgeMs)
                it = table->erase(it);
            else
                ++it;
        }
    }
}

void TcpReactor::SlotPurgeSessions()
{
    // No session has index -2, since they count up from 1, so this closes nothing and only drops
    // the entries of deleted sessions.
    remove_ClientSession(-2);
}

} // namespace ORVC
