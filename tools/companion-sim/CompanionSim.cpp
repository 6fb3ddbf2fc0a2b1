#include "CompanionSim.h"

#include "NetCore/tcp/Session.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

class CompanionSim::Reactor : public ORVC::TcpServReactor
{
public:
    explicit Reactor(std::atomic<int>* connections) : _connections(connections) {}
    void InitSession(Session* session) override
    {
        ++*_connections;
        TcpServReactor::InitSession(session);
    }

private:
    std::atomic<int>* _connections;
};

CompanionSim::CompanionSim(QObject* parent) : QObject(parent)
{
    setFlags(true, true, false, false);
}

CompanionSim::~CompanionSim()
{
    stop();
}

bool CompanionSim::start(quint16 port)
{
    if (!_reactor) {
        _reactor.reset(new Reactor(&_connections));
        connect(_reactor.get(), &ORVC::TcpReactor::sigRequest, _reactor.get(),
                [this](const CTask_FormData& request) { onRequest(request); }, Qt::DirectConnection);
    }
    if (!_reactor->reAction(QHostAddress(QHostAddress::LocalHost), port))
        return false;
    _port = _reactor->listeningPort();
    return true;
}

void CompanionSim::stop()
{
    if (_reactor)
        _reactor->deinitialize();
}

void CompanionSim::closeConnections()
{
    if (_reactor)
        _reactor->remove_ClientSession(-1);
}

bool CompanionSim::isListening() const
{
    return _reactor && _reactor->listeningPort() != 0;
}

void CompanionSim::setFlags(bool cntserver, bool registered, bool needokimg, bool needvideo)
{
    QJsonObject result;
    result.insert("cntserver", cntserver);
    result.insert("register", registered);
    result.insert("needokimg", needokimg);
    result.insert("needvideo", needvideo);
    setHeartbeatResult(result);
}

void CompanionSim::setHeartbeatResult(const QJsonObject& result)
{
    QMutexLocker lock(&_mutex);
    _heartbeatResult = result;
}

void CompanionSim::setReplyFor(const QString& path, const QJsonObject& result)
{
    QMutexLocker lock(&_mutex);
    _replies.insert(path, result);
}

void CompanionSim::setRecordFile(const QString& path)
{
    QMutexLocker lock(&_mutex);
    _recordFile = path;
}

QList<QJsonObject> CompanionSim::requests() const
{
    QMutexLocker lock(&_mutex);
    return _requests;
}

QList<QJsonObject> CompanionSim::requests(const QString& url) const
{
    QList<QJsonObject> bodies;
    for (const QJsonObject& r : requests()) {
        if (r.value("url").toString() == url)
            bodies << r.value("body").toObject();
    }
    return bodies;
}

int CompanionSim::requestCount(const QString& url) const
{
    if (url.isEmpty())
        return requests().size();
    return requests(url).size();
}

QJsonObject CompanionSim::lastBody(const QString& url) const
{
    const QList<QJsonObject> bodies = requests(url);
    return bodies.isEmpty() ? QJsonObject() : bodies.last();
}

void CompanionSim::clearRequests()
{
    QMutexLocker lock(&_mutex);
    _requests.clear();
}

QJsonArray CompanionSim::lastVideoOffer() const
{
    QMutexLocker lock(&_mutex);
    return _offer;
}

void CompanionSim::onRequest(const CTask_FormData& request)
{
    const QJsonObject body = request.body.value("body").toJsonObject();
    QJsonObject line;
    line.insert("time", QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    line.insert("url", request.url);
    line.insert("uuid", request.uuid);
    line.insert("body", body);
    {
        QMutexLocker lock(&_mutex);
        _requests << line;
        if (request.url == "/inline/bymain/offervideomem")
            _offer = body.value("memoryinfo").toArray();
        if (!_recordFile.isEmpty()) {
            QFile f(_recordFile);
            if (f.open(QIODevice::WriteOnly | QIODevice::Append))
                f.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
        }
    }
    if (_drop)
        return;
    const int delay = _delayMs;
    if (delay <= 0) {
        reply(request);
        return;
    }
    // Replies later from this object's thread (its event loop must run).
    QMetaObject::invokeMethod(this, [this, request, delay] {
        QTimer::singleShot(delay, this, [this, request] { reply(request); });
    }, Qt::QueuedConnection);
}

void CompanionSim::reply(const CTask_FormData& request)
{
    if (!_reactor)
        return;
    CTask_FormData answer;
    answer.uuid = request.uuid;
    answer.sessionIndex = request.sessionIndex;
    {
        QMutexLocker lock(&_mutex);
        const QJsonObject result = request.url == "/inline/bymain/heartbeat"
                                       ? _heartbeatResult
                                       : _replies.value(request.url, QJsonObject());
        answer.body.insert("body", result);
    }
    _reactor->post_async(answer);
}

bool CompanionSim::readVideo(int cameraId, Picture* picture, QString* error, int waitMs) const
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonObject share;
    for (const QJsonValue& v : lastVideoOffer()) {
        if (v.toObject().value("cameraid").toInt(-1) == cameraId)
            share = v.toObject();
    }
    if (share.isEmpty())
        return fail("share not offered");
    const int shmid = share.value("shmid").toInt(-1);
    const int semid = share.value("semid").toInt(-1);
    const int size = share.value("size").toInt(0);
    const int width = share.value("width").toInt(0);
    const int height = share.value("height").toInt(0);
    if (shmid == -1 || semid == -1)
        return fail("share offered with id -1");
    if (size != width * height * 3 / 2 || size <= 0)
        return fail("size does not match the geometry");
    struct shmid_ds info;
    if (::shmctl(shmid, IPC_STAT, &info) != 0 || info.shm_segsz < size_t(size))
        return fail("segment missing or too small");
    void* address = ::shmat(shmid, nullptr, SHM_RDONLY);
    if (address == reinterpret_cast<void*>(-1))
        return fail(QString("shmat: %1").arg(std::strerror(errno)));

    struct sembuf take = {0, -1, SEM_UNDO};
    struct timespec limit = {waitMs / 1000, long(waitMs % 1000) * 1000000L};
    if (::semtimedop(semid, &take, 1, &limit) != 0) {
        const QString why = QString("semaphore: %1").arg(std::strerror(errno));
        ::shmdt(address);
        return fail(why);
    }
    QByteArray bytes(static_cast<const char*>(address), size);
    struct sembuf give = {0, 1, SEM_UNDO};
    ::semop(semid, &give, 1);
    ::shmdt(address);
    if (picture) {
        picture->width = width;
        picture->height = height;
        picture->i420 = bytes;
    }
    return true;
}
