#pragma once
// The body of a file or byte-array message going out chunk by chunk: the next
// chunk of at most 65 536 bytes is read and written each time the socket has
// taken the previous write, so memory use does not grow with the body. The
// writer starts it; the session that owns the socket drives it with its
// bytes-written notifications and cuts it when the transfer's budget is used up.
// Plain class, no event loop of its own.

#include <QByteArray>
#include <functional>

class QIODevice;

class ChunkStream
{
public:
    static constexpr qint64 kChunkBytes = 65536;

    // Gives the next at most maxBytes bytes of the body; empty when the source
    // has run dry.
    using Source = std::function<QByteArray(qint64 maxBytes)>;

    // remaining: body bytes still to write; budgetMs: the time the whole
    // transfer may take from its start.
    ChunkStream(qint64 remaining, int budgetMs, Source source);

    // One bytes-written notification: writes the next chunk on the device.
    // Returns false once the transfer has ended (everything written, the
    // source ran dry or the device refused the write); the source is let go.
    bool step(QIODevice& out);
    // Ends the transfer where it is; the rest of the body is never written.
    void cut();

    bool isDone() const { return _done; }
    qint64 remaining() const { return _remaining; }
    int budgetMs() const { return _budgetMs; }

private:
    void finish();

    qint64 _remaining;
    int _budgetMs;
    Source _source;
    bool _done = false;
};
