#pragma once
// Cuts a received byte stream into messages: finds each head, hands the body
// bytes to a reader as they arrive and passes every complete message on. Plain
// class, run by a session in its own thread.

#include "NetCore/message/SCI_ExecObj_Recv.h"

#include <QByteArray>
#include <QIODevice>
#include <QVariantList>
#include <functional>
#include <memory>

class MessageFramer
{
public:
    // A head (bytes before the empty line) larger than this closes the link.
    static constexpr int kMaxHeadBytes = 64 * 1024;

    // Progress of the message being received, named by the task-progress slot.
    using NotifyFn = std::function<void(const QString& uuid, const char* slot, const QVariantList& args)>;
    // A message whose last byte has arrived.
    using CompleteFn = std::function<void(SCI_ExecObj_Recv& reader)>;

    MessageFramer(int sessionIndex, NotifyFn notify, CompleteFn complete);

    // Appends received bytes and frames as far as they go. Returns false once
    // the stream broke a limit (oversized head or body); the link must close
    // and later bytes are ignored. Safe to re-enter from a completion hook:
    // the outer call frames the bytes added meanwhile.
    bool feed(const QByteArray& bytes);
    // The same for the bytes waiting in a device; body bytes go straight from
    // the device into the message being received.
    bool feedFrom(QIODevice& device);

    bool isBroken() const { return _broken; }
    bool inBody() const { return _inBody; }
    int bufferedBytes() const { return _buffer.size() - _pos; }

private:
    void frame();
    void moveBody();
    bool startMessage(const QByteArray& headBlock);
    void compact();

    int _index;
    NotifyFn _notify;
    CompleteFn _complete;
    QByteArray _buffer; // received bytes; those before _pos are used up
    int _pos = 0;
    std::shared_ptr<SCI_ExecObj_Recv> _current;
    bool _inBody = false;
    bool _framing = false;
    bool _broken = false;
};
