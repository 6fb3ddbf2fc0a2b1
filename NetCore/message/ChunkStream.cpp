#include "NetCore/message/ChunkStream.h"

#include <QIODevice>

ChunkStream::ChunkStream(qint64 remaining, int budgetMs, Source source)
    : _remaining(remaining), _budgetMs(budgetMs), _source(std::move(source))
{
}

bool ChunkStream::step(QIODevice& out)
{
    if (_done)
        return false;
    if (_remaining <= 0) {
        finish();
        return false;
    }
    const QByteArray chunk = _source(qMin(_remaining, kChunkBytes));
    if (chunk.isEmpty()) {
        finish(); // the source ended before its announced size
        return false;
    }
    const qint64 accepted = out.write(chunk);
    if (accepted <= 0) {
        finish();
        return false;
    }
    _remaining -= accepted;
    return true;
}

void ChunkStream::cut()
{
    finish();
}

void ChunkStream::finish()
{
    _done = true;
    _source = nullptr; // closes a file source
}
