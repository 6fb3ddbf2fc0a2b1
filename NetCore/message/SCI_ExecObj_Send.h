#pragma once
// Writer of the HTTP-style message format: one head line, exactly three headers
// (User-Agent carrying the task id, Content-Type, Content-Length), then a JSON,
// multipart-with-pictures or octet-stream body.

#include "NetCore/message/CTask_FormData.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <functional>

class QTcpSocket;

class SCI_ExecObj_Send
{
public:
    SCI_ExecObj_Send();
    explicit SCI_ExecObj_Send(const CTask_FormData& task);

    // Writes the task on the socket by its payload kind; nothing is reported.
    void SerializeWrite(QTcpSocket* socket);

    void Integrality_RequestJson(const CTask_FormData& task);
    void Integrality_ResponseJson(const CTask_FormData& task, int code, QString msg);
    void Integrality_Mat(const CTask_FormData& task);
    void Integrality_ResponseFile(const CTask_FormData& task);
    void SendFixLand(const QByteArray& data);

    // The multipart delimiter line (without its CR LF).
    static const QByteArray& boundary();
    // The head of a message: first line, the three headers and the empty line.
    static QByteArray buildHead(const CTask_FormData& task, const QByteArray& contentType,
                                qint64 contentLength);
    // JSON bodies of a request and of a reply.
    static QByteArray requestJson(const CTask_FormData& task);
    static QByteArray responseJson(const CTask_FormData& task, int code, const QString& msg);
    // The body blocks of a multipart message, in writing order.
    static QList<QByteArray> multipartBlocks(const CTask_FormData& task);
    // Reply code and text when a requested file is missing.
    static QString missingFileMsg();

    // Process-wide statistics of picture messages: one info line every 100.
    static void recordPictureSend(qint64 msBefore, qint64 msAfter);
    static void resetPictureStats();

    CTask_FormData task;
    QTcpSocket* socket = nullptr;

private:
    bool socketReady() const;
    // Writes lead, then one chunk per bytes-written notification until remaining
    // is used up, the source runs dry, the socket drops or the budget ends.
    void streamChunks(const QByteArray& lead, qint64 remaining, int budgetMs,
                      const std::function<QByteArray()>& nextChunk);
};

Q_DECLARE_METATYPE(SCI_ExecObj_Send)
