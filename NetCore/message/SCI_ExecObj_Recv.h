#pragma once
// Reader of one received message: parses the head, collects the body and
// decodes it (JSON, multipart with pictures, octet-stream) into a record.

#include "NetCore/message/CTask_FormData.h"
#include "NetCore/message/SCI_ExecObj_Recv_Base.h"

class QIODevice;

class SCI_ExecObj_Recv : public SCI_ExecObj_Recv_Base
{
public:
    // A body announced larger than this is refused; the session closes.
    static constexpr qint64 kMaxContentLength = 256LL * 1024 * 1024;

    // headBlock: the head without its final empty line, from the line holding
    // "HTTP/1.1" on.
    SCI_ExecObj_Recv(QByteArray headBlock, int sessionIndex);

    int getNeedLength() override;
    bool analysisIntegrality() override;
    CTask_FormData getFormData() override;

    bool analysisIntegrality_json(const QByteArray& body, CTask_FormData& task);
    bool analysisIntegrality_multipart(const QByteArray& boundary, const QByteArray& body,
                                       CTask_FormData& task);
    bool analysisIntegrality_file(const QByteArray& body, CTask_FormData& task);

    // The head announced a body beyond kMaxContentLength.
    bool isOversized() const { return _oversized; }

    // Reads up to maxBytes body bytes straight from the device into the body;
    // returns how many were read.
    qint64 readBody(QIODevice& device, qint64 maxBytes);

    // The name of a multipart part as the pattern .*name="(\S+)".* captures it
    // on the part's text up to its first NUL byte (first matching line; on that
    // line the last name=" that fits, as the greedy lead takes it).
    static QString partName(const char* data, int size);

    QString method;
    QString url;
    QString uuid;
    QString contentType;
    int contentLength = 0;
    CTask_FormData task;

private:
    void parseContentLength(const QString& value);

    bool _oversized = false;
};
