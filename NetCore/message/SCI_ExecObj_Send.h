#pragma once
// Writer of the HTTP-style message format: one head line, exactly three headers
// (User-Agent carrying the task id, Content-Type, Content-Length), then a JSON,
// multipart-with-pictures or octet-stream body. A file or byte-array body is
// not written at once: the writer leaves a stream that the socket's owner
// drives chunk by chunk (pendingStream).

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/message/ChunkStream.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <memory>

class QTcpSocket;

class SCI_ExecObj_Send
{
public:
    SCI_ExecObj_Send();
    explicit SCI_ExecObj_Send(const CTask_FormData& task);

    // Writes the task on the socket by its payload kind; nothing is reported.
    // A file body is left in pendingStream().
    void SerializeWrite(QTcpSocket* socket);

    void Integrality_RequestJson(const CTask_FormData& task);
    void Integrality_ResponseJson(const CTask_FormData& task, int code, QString msg);
    void Integrality_Mat(const CTask_FormData& task);
    // Writes the head of a file message; the body follows through pendingStream().
    void Integrality_ResponseFile(const CTask_FormData& task);
    // Writes the first chunk of the bytes; the rest follows through pendingStream().
    void SendFixLand(const QByteArray& data);

    // The rest of a file or byte-array message, to be written one chunk per
    // bytes-written notification of the socket within its budget (30 000 ms
    // for a file, 1000 ms for a byte array); null when the message went out
    // whole. Nothing else may be written on the socket until it has ended.
    std::shared_ptr<ChunkStream> pendingStream() const { return _stream; }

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

    // The budget of a whole file transfer, 30 000 ms; tests shorten it (0
    // restores it).
    static void setFileBudgetMs(int ms);

    // Process-wide statistics of picture messages: one info line every 100.
    static void recordPictureSend(qint64 msBefore, qint64 msAfter);
    static void resetPictureStats();

    CTask_FormData task;
    QTcpSocket* socket = nullptr;

private:
    bool socketReady() const;

    std::shared_ptr<ChunkStream> _stream;
};

Q_DECLARE_METATYPE(SCI_ExecObj_Send)
