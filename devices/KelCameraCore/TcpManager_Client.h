#pragma once
// The client side of the HTTP-style link to a network smart camera: each
// operation is one request on the camera's command interface (read parameters,
// take a picture, set parameters, run a command). A client connects with
// startReactor(camera address, 10401 control or 10402 pictures) before it sends.
// Without a connected reactor every request gives its not-answered result.

#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QVariant>
#include <opencv2/core.hpp>

#include "NetCore/tcp/TcpManager.h"

class TcpManager_Client : public TcpManager
{
    Q_OBJECT
public:
    static constexpr int kRequestWaitMs = 1000;
    static constexpr int kNotAnswered = -12;

    TcpManager_Client();

    // getparams answered, and every JSON object of the answer has "result".
    bool isConnect();
    // 0: params = the answer's "result" object (empty when missing); -12 not answered.
    int act_getparams(QJsonObject& params);
    // As act_getparams, as a variant map; name does not narrow the result.
    int act_getparam(QString name, QMap<QString, QVariant>& params);
    // 0: reply = the answer's (last) JSON object, picture = its (last) picture
    // when it has one; -12 not answered (also for a time-out outside 1..60000).
    int act_getPicture(cv::Mat& picture, QJsonObject& reply, int timeoutMs);
    // 0: answer = the whole answer record; -1 not answered.
    int act_getPicture_sync(CTask_FormData& answer, int timeoutMs);
    // Sends a picture request; its answer's pictures come as sigRecvPic.
    void act_getPicture_async();
    // The answer's "result" as a map; empty when not answered or without one.
    QMap<QString, QVariant> act_setparams(QMap<QString, QVariant> params);
    QMap<QString, QVariant> act_Command(QMap<QString, QVariant> command);

    QString pendingPictureId() const { return _picUuid; }

    static CTask_FormData request(const QString& path, const QVariantMap& body);

signals:
    void sigRecvPic(cv::Mat image);

public slots:
    // The answer to the pending asynchronous picture request (by task id alone):
    // each non-empty picture is emitted, then the request is no longer pending.
    void SlotRecvResponse_async(CTask_FormData obj) override;
    // Requests of the camera are not acted on.
    void SlotRecvRequest(CTask_FormData obj) override;

private:
    bool postSync(CTask_FormData& request, CTask_FormData& answer, int timeoutMs);
    // The "result" object of each JSON object of a getparams answer; false when not answered.
    bool getParamsAnswer(QList<QJsonObject>& results);
    static QMap<QString, QVariant> resultOf(const CTask_FormData& answer);

    QString _picUuid;
};

// The QImage of an 8-bit picture: 1 channel Grayscale8 and 4 channels ARGB32
// over the picture's own pixels (keep the picture alive), 3 channels (BGR) a
// copy in RGB888; a null image for other types.
QImage Mat2QImage(const cv::Mat& mat);
