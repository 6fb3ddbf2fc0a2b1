#include "NetCore/message/MessageFramer.h"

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

bool MessageFramer::feedFrom(QIODevice& device)
{
    // One arrival: body bytes that come with their head are not a further
    // arrival of that message, as in feed().
    bool continuation = true;
    for (; !_broken && device.bytesAvailable() > 0; continuation = false) {
        if (_framing || bufferedBytes() > 0)
            return feed(device.readAll());
        if (!_inBody) {
            // Take only the head, so that the body can go straight into its reader.
            const QByteArray peeked = device.peek(kMaxHeadBytes + 4);
            const int end = peeked.indexOf("\r\n\r\n");
            if (end < 0)
                return feed(device.readAll());
            if (!feed(device.read(end + 4)))
                return false;
            continue;
        }
        const qint64 need = _current ? _current->getNeedLength() : 0;
        if (need <= 0)
            return feed(device.readAll());
        if (continuation)
            _notify(_current->uuid, "tskup_recv_times", QVariantList());
        _current->readBody(device, qMin(need, device.bytesAvailable()));
        _framing = true;
        frame();
        _framing = false;
    }
    return !_broken;
}

void MessageFramer::moveBody()
{
    const int n = qMin(bufferedBytes(), _current->getNeedLength());
    if (n <= 0)
        return;
    if (_pos == 0 && n == _buffer.size())
        _current->addBody(_buffer); // shares the bytes, no copy
    else
        _current->addBody(QByteArray::fromRawData(_buffer.constData() + _pos, n));
    _pos += n;
    compact();
}

void MessageFramer::compact()
{
    if (_pos >= _buffer.size()) {
        _buffer.clear();
        _pos = 0;
    } else if (_pos > kMaxHeadBytes && _pos > _buffer.size() / 2) {
        _buffer.remove(0, _pos);
        _pos = 0;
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
            const int end = _buffer.indexOf("\r\n\r\n", _pos);
            if (end < 0) {
                if (bufferedBytes() > kMaxHeadBytes) {
                    qWarning() << "NetCore: no message head within" << kMaxHeadBytes
                               << "bytes; closing the connection";
                    _broken = true;
                }
                break;
            }
            if (end - _pos > kMaxHeadBytes) {
                qWarning() << "NetCore: message head beyond" << kMaxHeadBytes
                           << "bytes; closing the connection";
                _broken = true;
                break;
            }
            const QByteArray headBlock = _buffer.mid(_pos, end - _pos);
            _pos = end + 4;
            compact();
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
                if (bufferedBytes() == 0)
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
    if (_broken) {
        _buffer.clear();
        _pos = 0;
    }
}
