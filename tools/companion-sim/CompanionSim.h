#pragma once
// A stand-in for the companion networking program on 127.0.0.1.
//
// It listens for the monitor's server link, answers every request (the
// heartbeat with the four flags, anything else with an empty result), records
// every request, and reads the shared-memory pictures that the monitor offers,
// under their semaphores, as the companion's video program would. Knobs make it
// misbehave: replies late, no replies, connections closed, not listening.
//
// Built on the project's TCP message layer (server reactor); requests arrive in
// the reactor's worker thread, the object itself lives in the creating thread.

#include "NetCore/tcp/TcpServReactor.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class CompanionSim : public QObject
{
    Q_OBJECT
public:
    struct Picture
    {
        int width = 0;
        int height = 0;
        QByteArray i420; // width * height * 3 / 2 bytes
    };

    explicit CompanionSim(QObject* parent = nullptr);
    ~CompanionSim() override;

    // Listens on 127.0.0.1:port (0: a free port the system picks).
    bool start(quint16 port = 0);
    // Closes every connection and stops listening.
    void stop();
    // Closes the connections, keeps listening.
    void closeConnections();
    bool isListening() const;
    quint16 port() const { return _port; }
    // Connections accepted since construction.
    int connectionCount() const { return _connections; }

    // --- replies ---
    // The heartbeat reply's "result": {"cntserver", "register", "needokimg", "needvideo"}.
    void setFlags(bool cntserver, bool registered, bool needokimg, bool needvideo);
    // Any "result" object for the heartbeat reply (odd types, missing keys).
    void setHeartbeatResult(const QJsonObject& result);
    // The "result" object of replies to another path (default: empty object).
    void setReplyFor(const QString& path, const QJsonObject& result);
    void setReplyDelayMs(int ms) { _delayMs = ms; }
    void setDropReplies(bool drop) { _drop = drop; }

    // --- record of requests ---
    // Appends every request as one JSON line {"time", "url", "uuid", "body"}.
    void setRecordFile(const QString& path);
    QList<QJsonObject> requests() const;
    QList<QJsonObject> requests(const QString& url) const; // bodies of that path
    int requestCount(const QString& url = QString()) const;
    QJsonObject lastBody(const QString& url) const;
    void clearRequests();

    // --- video ---
    // "memoryinfo" of the last offer.
    QJsonArray lastVideoOffer() const;
    // Reads the picture of an offered share under its semaphore (waiting at
    // most waitMs for it). False with a reason when the share is unknown or
    // the segment or semaphore cannot be used.
    bool readVideo(int cameraId, Picture* picture, QString* error = nullptr, int waitMs = 500) const;

private:
    void onRequest(const CTask_FormData& request);
    void reply(const CTask_FormData& request);

    class Reactor;
    std::unique_ptr<Reactor> _reactor;
    quint16 _port = 0;
    std::atomic<int> _connections{0};
    std::atomic<int> _delayMs{0};
    std::atomic<bool> _drop{false};

    mutable QMutex _mutex; // over everything below
    QJsonObject _heartbeatResult;
    QMap<QString, QJsonObject> _replies;
    QList<QJsonObject> _requests;
    QString _recordFile;
    QJsonArray _offer;
};
