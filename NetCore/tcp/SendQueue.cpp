/*
 * Queues outgoing messages in order and limits pictures and other messages separately.
 */
#include "NetCore/tcp/SendQueue.h"

bool SendQueue::isPicture(const SCI_ExecObj_Send& send)
{
    return send.task.getTaskPkgType() == CTask_FormData::PkgPictures;
}

int SendQueue::pictures() const
{
    int n = 0;
    for (const SCI_ExecObj_Send& s : queue_)
        n += isPicture(s) ? 1 : 0;
    return n;
}

SendQueue::Push SendQueue::push(const SCI_ExecObj_Send& send)
{
    queue_.append(send);
    Push result = Push::Queued;
    // The new message is already counted, so removing the frontmost picture brings the number back
    // to kMaxPictures.
    if (isPicture(send) && pictures() > kMaxPictures) {
        for (int i = 0; i < queue_.size(); ++i)
            if (isPicture(queue_[i])) {
                queue_.removeAt(i);
                break;
            }
        result = Push::DroppedOldestPicture;
    }
    // On Overflow the new message stays in the queue.
    if (queue_.size() - pictures() > kMaxMessages)
        return Push::Overflow;
    return result;
}
