#pragma once
// Engine of the TCP message layer: one private worker thread with its own event
// loop runs the sockets and sessions; the reactor sends records to its sessions,
// pairs answers with waiting synchronous calls by task id and re-emits every
// other incoming message. Abstract: the client and server reactors open the
// connections.

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/message/TcpTsk_Info.h"

#include <QAtomicInt>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

class QSemaphore;
class Session;

namespace ORVC {

class TcpReactor : public QObject
{
    Q_OBJECT
public:
    TcpReactor();
    ~TcpReactor() override;

    // Shared ownership whose last release destroys the reactor in the thread
    // that created it (after stopping its worker when released elsewhere).
    static std::shared_ptr<TcpReactor> share(TcpReactor* reactor);

    // Stops, takes the address and port, starts again; the way to (re)connect
    // or (re)listen. Never call it from the worker thread.
    virtual bool reAction(const QHostAddress& address, quint16 port);
    // Drops every receiver of sigResponse_async and sigRequest.
    virtual void blockAllRecvSIG();
    // Sends the request and waits up to timeoutMs (1 to 60000) in a nested event
    // loop for the answer carrying exactly the request's task id. The calling
    // thread keeps handling its events meanwhile.
    virtual bool post_sync(CTask_FormData& request, CTask_FormData& response, int timeoutMs);
    // Sends the request and returns at once; the answer arrives as
    // sigResponse_async. Always true.
    virtual bool post_async(CTask_FormData& request);
    // Indexes of the connected sessions, ascending.
    virtual QList<int> getAliveSession();
    // Milliseconds since the epoch of the last connection or incoming message.
    virtual qint64 getActFinallyTime();
    virtual bool isRunning() = 0;

    // Starts the worker and returns whether onStart succeeded in it.
    virtual bool initialize();
    // Ends the worker's event loop and waits for the worker to finish.
    virtual void deinitialize();
    // Wires a new session's signals to the routing of incoming messages.
    virtual void InitSession(Session* session);
    // Gives the record a task id when it has none and posts a copy of the
    // message to every session its sessionIndex selects (-1 all, -2 none).
    virtual void addSendQueue(CTask_FormData& request);
    virtual void updateSoftCnted();

    QHostAddress address() const;
    quint16 port() const;

    void append_ClientSession(void* session);
    // -1 closes all sessions, -2 only drops dead entries, an index closes that
    // session (and drops dead entries).
    void remove_ClientSession(int index);
    // A closing session leaves the table (only its own entry is removed).
    void detach_ClientSession(int index, Session* session);

    void append_TcpTask(const CTask_FormData& record);
    void append_TcpTask_Async(const CTask_FormData& record);
    bool isAliveTcpTask(QString taskId);
    bool isAliveTcpTask_Async(QString taskId, TcpTsk_Info& out);
    TcpTsk_Info remove_TaskFromList(QString taskId);
    TcpTsk_Info remove_TaskAsync_FromList(QString taskId);
    // Invokes the named progress slot of a pending synchronous task.
    void getTcpTask_dofunc(QString taskId, QString slotName, QList<QVariant> args);

    // "smartcam#" + local "yyyyMMdd_hhmmss_zzz_" + the process-wide running number.
    static QString newTaskId();
    static int nextSessionIndex();

    static QAtomicInt _increase_index_task;
    static QAtomicInt _increase_index_session;

    // Task purge period and the age beyond which a pending task is dropped.
    static constexpr int kTaskPurgeMs = 60001;
    static constexpr qint64 kTaskMaxAgeMs = 60000;
    static constexpr int kSessionPurgeMs = 10001;

signals:
    void sigResponse_sync(CTask_FormData obj);
    void sigResponse_async(CTask_FormData obj);
    void sigRequest(CTask_FormData obj);
    void readyToClose();

public slots:
    // Drops pending tasks older than kTaskMaxAgeMs.
    void SlotPurgeTasks();
    void SlotPurgeSessions();

protected:
    virtual bool onStart() = 0;
    virtual void onFinish() = 0;
    bool inWorkerThread() const;

    std::shared_ptr<QThreadPool> _pool;
    QMutex _sessionMutex;
    QMap<int, QPointer<Session>> _sessions;
    QMutex _taskMutex;
    QMap<QString, TcpTsk_Info> _syncTasks;
    QMap<QString, TcpTsk_Info> _asyncTasks;
    QTimer _taskPurgeTimer;
    QTimer _sessionPurgeTimer;

private:
    void runWorker(QSemaphore* started, bool* startedOk);
    static bool takeTask(QMap<QString, TcpTsk_Info>& table, const QString& taskId, TcpTsk_Info& out);
    static void release(TcpReactor* reactor);

    mutable QMutex _addressMutex;
    QHostAddress _address;
    quint16 _port = 0;
    std::atomic<qint64> _actFinallyTime{0};
    std::atomic<QThread*> _workerThread{nullptr};
    // Serialises starting and stopping between caller threads.
    QRecursiveMutex _lifeMutex;
};

} // namespace ORVC
