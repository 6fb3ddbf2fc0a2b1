#pragma once
// The request/reply record of the TCP message layer. A record with a url is a
// request, one without a url a reply; the task id (uuid) pairs them.

#include "NetCore/message/TcpTsk_Info.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <opencv2/core.hpp>

class CTask_FormData
{
public:
    // Payload kinds of getTaskPkgType().
    enum PkgType { PkgNone = 0, PkgJson = 1, PkgPictures = 2, PkgFile = 3 };

    CTask_FormData();
    CTask_FormData(const CTask_FormData& other) = default;
    CTask_FormData& operator=(const CTask_FormData& other) = default;
    ~CTask_FormData() = default;

    // 2 pictures, 3 file, 1 JSON, 0 nothing the writer can send.
    int getTaskPkgType() const;

    QString method;
    QString url;
    QString uuid;
    // -1 every session of the reactor, -2 none.
    int sessionIndex;
    QMap<QString, QString> headers;
    // The JSON object of a JSON message lives under "body" as a QJsonObject.
    QVariantMap body;
    // 8-bit pictures with 1 or 3 channels.
    QMap<QString, cv::Mat> pictures;
    // Sending: the first key is the path of the file to send. Receiving: the
    // octet-stream body under the empty key.
    QMap<QString, QByteArray> files;
    TcpTsk_Info taskInfo;
};

Q_DECLARE_METATYPE(CTask_FormData)
