#include "devices/KelCameraCore/TcpManager_Client.h"

#include <QJsonDocument>
#include <QtDebug>

namespace {
const char kGetParams[] = "/plix2/camera/getparams";
const char kGetPic[] = "/plix2/camera/getpic";
const char kSetParams[] = "/plix2/camera/setparams";
const char kCommands[] = "/plix2/camera/commands";
const char kSeparator[] = "-----------------------------------------------";

// The JSON-object values of an answer's body, in key order.
QList<QJsonObject> jsonObjects(const CTask_FormData& answer)
{
    QList<QJsonObject> list;
    for (auto it = answer.body.constBegin(); it != answer.body.constEnd(); ++it)
        if (it.value().userType() == QMetaType::QJsonObject)
            list << it.value().toJsonObject();
    return list;
}
} // namespace

TcpManager_Client::TcpManager_Client() : TcpManager(ORVT_CLIENT) {}

CTask_FormData TcpManager_Client::request(const QString& path, const QVariantMap& body)
{
    CTask_FormData t;
    t.method = "POST";
    t.url = path;
    t.sessionIndex = -1;
    if (!body.isEmpty())
        t.body.insert("body", QJsonObject::fromVariantMap(body));
    return t;
}

bool TcpManager_Client::postSync(CTask_FormData& req, CTask_FormData& answer, int timeoutMs)
{
    const std::shared_ptr<ORVC::TcpReactor> reactor = netcore();
    return reactor && reactor->post_sync(req, answer, timeoutMs);
}

bool TcpManager_Client::isConnect()
{
    CTask_FormData req = request(kGetParams, {});
    CTask_FormData answer;
    if (!postSync(req, answer, kRequestWaitMs))
        return false;
    for (const QJsonObject& o : jsonObjects(answer))
        if (!o.contains("result"))
            return false;
    return true;
}

bool TcpManager_Client::getParamsAnswer(QList<QJsonObject>& results)
{
    CTask_FormData req = request(kGetParams, {});
    CTask_FormData answer;
    if (!postSync(req, answer, kRequestWaitMs))
        return false;
    for (const QJsonObject& o : jsonObjects(answer))
        results << o.value("result").toObject();
    return true;
}

int TcpManager_Client::act_getparams(QJsonObject& params)
{
    QList<QJsonObject> results;
    if (!getParamsAnswer(results))
        return kNotAnswered;
    for (const QJsonObject& r : results)
        params = r;
    return 0;
}

int TcpManager_Client::act_getparam(QString, QMap<QString, QVariant>& params)
{
    QList<QJsonObject> results;
    if (!getParamsAnswer(results))
        return kNotAnswered;
    for (const QJsonObject& r : results)
        params = r.toVariantMap();
    return 0;
}

int TcpManager_Client::act_getPicture(cv::Mat& picture, QJsonObject& reply, int timeoutMs)
{
    CTask_FormData req = request(kGetPic, {{"compulsive", false}});
    CTask_FormData answer;
    if (!postSync(req, answer, timeoutMs))
        return kNotAnswered;
    for (const QJsonObject& o : jsonObjects(answer))
        reply = o;
    for (auto it = answer.pictures.constBegin(); it != answer.pictures.constEnd(); ++it)
        picture = it.value();
    return 0;
}

int TcpManager_Client::act_getPicture_sync(CTask_FormData& answer, int timeoutMs)
{
    CTask_FormData req = request(kGetPic, {{"compulsive", false}});
    CTask_FormData got;
    if (!postSync(req, got, timeoutMs))
        return -1;
    answer = got;
    return 0;
}

void TcpManager_Client::act_getPicture_async()
{
    const std::shared_ptr<ORVC::TcpReactor> reactor = netcore();
    if (!reactor)
        return;
    CTask_FormData req = request(kGetPic, {{"compulsive", false}});
    req.uuid = ORVC::TcpReactor::newTaskId();
    _picUuid = req.uuid;
    reactor->post_async(req);
}

void TcpManager_Client::SlotRecvResponse_async(CTask_FormData obj)
{
    if (_picUuid.isEmpty() || obj.uuid != _picUuid)
        return;
    for (auto it = obj.pictures.constBegin(); it != obj.pictures.constEnd(); ++it)
        if (!it.value().empty())
            emit sigRecvPic(it.value());
    _picUuid.clear();
}

void TcpManager_Client::SlotRecvRequest(CTask_FormData) {}

QMap<QString, QVariant> TcpManager_Client::resultOf(const CTask_FormData& answer)
{
    QMap<QString, QVariant> result;
    for (const QJsonObject& o : jsonObjects(answer)) {
        const QVariantMap m = o.toVariantMap();
        if (m.contains("result"))
            result = m.value("result").toMap();
    }
    return result;
}

QMap<QString, QVariant> TcpManager_Client::act_setparams(QMap<QString, QVariant> params)
{
    CTask_FormData req = request(kSetParams, params);
    CTask_FormData answer;
    QMap<QString, QVariant> result;
    if (postSync(req, answer, kRequestWaitMs)) {
        result = resultOf(answer);
        qDebug() << req.url << "response:" << result;
    } else {
        qDebug() << req.url;
    }
    qDebug().noquote() << kSeparator;
    return result;
}

QMap<QString, QVariant> TcpManager_Client::act_Command(QMap<QString, QVariant> command)
{
    CTask_FormData req = request(kCommands, command);
    CTask_FormData answer;
    if (!postSync(req, answer, kRequestWaitMs)) {
        qDebug() << req.url << "act_Command work error!";
        return {};
    }
    qDebug() << req.url << "act_Command success!";
    return resultOf(answer);
}

QImage Mat2QImage(const cv::Mat& mat)
{
    switch (mat.type()) {
    case CV_8UC1:
        return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_Grayscale8);
    case CV_8UC3:
        return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB888).rgbSwapped();
    case CV_8UC4:
        return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_ARGB32);
    default:
        qDebug() << "ERROR: Mat could not be converted to QImage.";
        return QImage();
    }
}
