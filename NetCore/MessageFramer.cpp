#include "NetCore/MessageFramer.h"

#include <QDebug>

MessageFramer::MessageFramer(int sessionIndex, NotifyFn notify, CompleteFn complete)
    : _index(sessionIndex), _notify(std::move(notify)), _complete(std::move(complete))
{
}

bool MessageFramer::feed(const QByteArray& bytes)
{
    if (_broken)
        return false;
    _buffer.append(bytes);
    if (_framing)
        return true;
    _framing = true;
    frame();
    _framing = false;
    return !_broken;
}

void MessageFramer::moveBody()
{
    const int need = _current->getNeedLength();
    const int n = qMin(_buffer.size(), need);
    if (n <= 0)
        return;
    if (n == _buffer.size()) {
        _current->addBody(_buffer);
        _buffer.clear();
    } else {
        _current->addBody(_buffer.left(n));
        _buffer.remove(0, n);
    }
}

bool MessageFramer::startMessage(const QByteArray& headBlock)
{
    // Only lines followed by CR LF inside the block are examined; the first one
    // holding the protocol text starts the message, anything before it is noise.
    int lineStart = 0;
    while (true) {
        const int eol = headBlock.indexOf("\r\n", lineStart);
        if (eol < 0)
            return false;
        if (QByteArray::fromRawData(headBlock.constData() + lineStart, eol - lineStart).contains("HTTP/1.1"))
            break;
        lineStart = eol + 2;
    }
    _current = std::make_shared<SCI_ExecObj_Recv>(headBlock.mid(lineStart), _index);
    _inBody = true;
    if (_current->isOversized()) {
        qWarning() << "NetCore: message body beyond" << SCI_ExecObj_Recv::kMaxContentLength
                   << "bytes announced; closing the connection";
        _broken = true;
        return true;
    }
    const QString uuid = _current->uuid;
    _notify(uuid, "tskup_firstrecv_timing", QVariantList());
    _notify(uuid, "tskup_chg_recvpacklength", QVariantList() << QVariant(_current->contentLength));
    if (_current->getNeedLength() > 0)
        moveBody();
    return true;
}

void MessageFramer::frame()
{
    while (!_broken) {
        if (!_inBody) {
            const int end = _buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (_buffer.size() > kMaxHeadBytes) {
                    qWarning() << "NetCore: no message head within" << kMaxHeadBytes
                               << "bytes; closing the connection";
                    _broken = true;
                }
                break;
            }
            if (end > kMaxHeadBytes) {
                qWarning() << "NetCore: message head beyond" << kMaxHeadBytes
                           << "bytes; closing the connection";
                _broken = true;
                break;
            }
            const QByteArray headBlock = _buffer.left(end);
            _buffer.remove(0, end + 4);
            if (!startMessage(headBlock))
                continue; // no head line: the block is dropped
            if (_broken)
                break;
        } else {
            if (!_current) {
                _inBody = false;
                break;
            }
            if (_current->getNeedLength() > 0) {
                if (_buffer.isEmpty())
                    break;
                _notify(_current->uuid, "tskup_recv_times", QVariantList());
                moveBody();
            }
        }
        if (!_current || _current->getNeedLength() > 0)
            break;
        std::shared_ptr<SCI_ExecObj_Recv> done = std::move(_current);
        _current.reset();
        _inBody = false;
        _notify(done->uuid, "tskup_finishrecv_timing", QVariantList());
        _complete(*done);
    }
    if (_broken)
        _buffer.clear();
}
