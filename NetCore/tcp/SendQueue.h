#pragma once
// The messages a session still has to write, bounded: a peer that stops reading
// must not make the monitor keep every picture it is sent. Pictures beyond a
// number are dropped oldest first (the newest picture is the one that matters);
// when the other messages alone pass their bound the peer is to be closed.
// Each outcome is to be logged once per session (the first drop, the overflow).

#include "NetCore/message/SCI_ExecObj_Send.h"

#include <QList>

class SendQueue
{
public:
    static constexpr int kMaxPictures = 4;
    static constexpr int kMaxMessages = 256;

    enum class Push { Queued, DroppedOldestPicture, Overflow };

    Push push(const SCI_ExecObj_Send& send);
    bool isEmpty() const { return queue_.isEmpty(); }
    int size() const { return queue_.size(); }
    int pictures() const;
    SCI_ExecObj_Send takeFirst() { return queue_.takeFirst(); }
    void clear() { queue_.clear(); }

private:
    static bool isPicture(const SCI_ExecObj_Send& send);
    QList<SCI_ExecObj_Send> queue_;
};
