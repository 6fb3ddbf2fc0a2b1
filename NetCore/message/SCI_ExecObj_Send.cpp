/*
 * Builds messages as byte blocks and writes them to a connected socket. SerializeWrite chooses the
 * form by the task's package kind and lends the socket to the Integrality_ methods for the length
 * of the call. The static builders assemble head and body without touching a socket, so the body
 * size is known before the head is written. File and byte-array bodies leave a ChunkStream behind
 * for the socket's owner to drive. Timings of picture messages go into one record guarded by a
 * mutex.
 */
#include "NetCore/message/SCI_ExecObj_Send.h"

#include "app/Clock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpSocket>
#include <QtGlobal>
#include <atomic>
#include <limits>
#include <opencv2/core.hpp>

namespace {

constexpr int kFileBudgetMs = 30000;
// Atomic because the setter is static and may run on another thread than a send. The value is read
// when a file stream is created.
std::atomic<int> gFileBudgetMs{kFileBudgetMs};
constexpr int kByteArrayBudgetMs = 1000;

const QByteArray kCrLf("\r\n");

QByteArray compactJson(const QJsonObject& obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

QByteArray partHead(const QString& name, const char* type)
{
    QByteArray h;
    h += SCI_ExecObj_Send::boundary();
    h += kCrLf;
    h += "Content-Disposition: form-data; name=\"";
    h += name.toUtf8();
    h += "\"\r\nContent-Type: ";
    h += type;
    h += "\r\n\r\n";
    return h;
}

// 8-bit, row-contiguous pixel bytes followed by the part's CR LF, copied once.
QByteArray pixelBlock(const cv::Mat& picture)
{
    // Copies only the matrix header. convertTo gives src a new buffer, so the caller's picture
    // keeps its depth and pixels.
    cv::Mat src = picture;
    if (src.depth() != CV_8U)
        src.convertTo(src, CV_8U);
    // elemSize covers all channels: 640 columns of 3 channels are 1920 bytes, and 480 such rows
    // plus CR LF make a block of 921602 bytes.
    const size_t rowBytes = size_t(src.cols) * src.elemSize();
    const size_t total = rowBytes * size_t(src.rows);
    QByteArray block(int(total + 2), Qt::Uninitialized);
    char* out = block.data();
    if (src.isContinuous()) {
        if (total)
            memcpy(out, src.data, total);
    } else {
        // The rows of a view into a larger matrix have gaps between them. Copying row by row drops
        // the gaps, so the size matches width times height times channels as the reader checks.
        for (int r = 0; r < src.rows; ++r)
            memcpy(out + size_t(r) * rowBytes, src.ptr(r), rowBytes);
    }
    out[total] = '\r';
    out[total + 1] = '\n';
    return block;
}

struct PictureStats
{
    // Guards the fields below, which sends on different threads may update.
    QMutex mutex;
    double storage_all = 0;
    // 0 in min_time and max_time means that the round has no value yet.
    double min_time = 0;
    double max_time = 0;
    qint64 roundtimes = 0;
    int sendtimes = 0;
};

PictureStats& stats()
{
    static PictureStats s;
    return s;
}

} // namespace

SCI_ExecObj_Send::SCI_ExecObj_Send() = default;

SCI_ExecObj_Send::SCI_ExecObj_Send(const CTask_FormData& t) : task(t) {}

const QByteArray& SCI_ExecObj_Send::boundary()
{
    // The same bytes serve as the boundary parameter and as the delimiter line, with no extra
    // dashes, because the reader searches for the parameter exactly as given.
    static const QByteArray b("------------------------tcpservreactor");
    return b;
}

QString SCI_ExecObj_Send::missingFileMsg()
{
    return QString::fromUtf8("未查询到需要获取的图片文件");
}

bool SCI_ExecObj_Send::socketReady() const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray SCI_ExecObj_Send::buildHead(const CTask_FormData& t, const QByteArray& contentType,
                                       qint64 contentLength)
{
    QByteArray h;
    // The url decides the kind of message: with one the line is a request such as "POST /a
    // HTTP/1.1", without one a 200 reply.
    if (!t.url.isEmpty())
        h += QString("%1 %2 HTTP/1.1").arg(t.method, t.url).toUtf8();
    else
        h += "HTTP/1.1 200 OK";
    h += "\r\nUser-Agent: ";
    h += t.uuid.toUtf8();
    h += "\r\nContent-Type: ";
    h += contentType;
    h += "\r\nContent-Length: ";
    // Must equal the number of body bytes written, since the reader waits for exactly that many.
    h += QByteArray::number(contentLength);
    h += "\r\n\r\n";
    return h;
}

QByteArray SCI_ExecObj_Send::requestJson(const CTask_FormData& t)
{
    // Only the first entry of the body is sent; an empty body still gives valid JSON.
    if (t.body.isEmpty())
        return QByteArray("{}");
    return compactJson(t.body.constBegin().value().toJsonObject());
}

QByteArray SCI_ExecObj_Send::responseJson(const CTask_FormData& t, int code, const QString& msg)
{
    QJsonObject reply;
    reply.insert("code", code);
    // Code 0, "OK" and a body entry {"a":1} give {"code":0,"msg":"OK","result":{"a":1}}; with an
    // empty body "result" is absent.
    reply.insert("msg", msg);
    if (!t.body.isEmpty())
        reply.insert("result", t.body.constBegin().value().toJsonObject());
    return compactJson(reply);
}

QList<QByteArray> SCI_ExecObj_Send::multipartBlocks(const CTask_FormData& t)
{
    QList<QByteArray> blocks;
    for (auto it = t.body.constBegin(); it != t.body.constEnd(); ++it) {
        // Body entries that are not JSON objects are left out of the message.
        if (it.value().userType() != QMetaType::QJsonObject)
            continue;
        blocks << partHead(it.key(), "application/json") + compactJson(it.value().toJsonObject()) + kCrLf;
    }
    for (auto it = t.pictures.constBegin(); it != t.pictures.constEnd(); ++it) {
        const cv::Mat& m = it.value();
        QJsonObject info;
        info.insert("channels", m.channels());
        // The reader tests only that this key is present, not its value.
        info.insert("data_type", "data_type");
        info.insert("datakey", it.key());
        info.insert("size_height", m.rows);
        info.insert("size_width", m.cols);
        // A picture "cam" becomes two parts: "cam-matinfo" with the sizes and datakey "cam", then
        // "cam" with the pixels. The reader joins them through datakey.
        blocks << partHead(it.key() + "-matinfo", "application/json") + compactJson(info) + kCrLf;
        blocks << partHead(it.key(), "application/octet-stream");
        blocks << pixelBlock(m);
    }
    // The closing delimiter is required: the reader decodes a part only when a delimiter follows
    // it.
    blocks << boundary() + kCrLf;
    return blocks;
}

void SCI_ExecObj_Send::SerializeWrite(QTcpSocket* s)
{
    socket = s;
    // Drops the rest of an earlier message, so pendingStream refers to this one alone.
    _stream.reset();
    switch (task.getTaskPkgType()) {
    case CTask_FormData::PkgJson:
        if (!task.url.isEmpty())
            Integrality_RequestJson(task);
        else
            Integrality_ResponseJson(task, 0, "OK");
        break;
    case CTask_FormData::PkgPictures: {
        const qint64 before = Clock::monotonicMs();
        Integrality_Mat(task);
        // The time covers building the blocks and handing them to the socket's buffer, not their
        // delivery.
        recordPictureSend(before, Clock::monotonicMs());
        break;
    }
    case CTask_FormData::PkgFile: {
        const QString path = task.files.firstKey();
        if (QFileInfo::exists(path))
            Integrality_ResponseFile(task);
        else if (task.url.isEmpty())
            Integrality_ResponseJson(task, 1, missingFileMsg());
        break;
    }
    default:
        break;
    }
    socket = nullptr;
}

void SCI_ExecObj_Send::Integrality_RequestJson(const CTask_FormData& t)
{
    if (!socketReady())
        return;
    const QByteArray body = requestJson(t);
    socket->write(buildHead(t, "application/json", body.size()) + body);
}

void SCI_ExecObj_Send::Integrality_ResponseJson(const CTask_FormData& t, int code, QString msg)
{
    if (!socketReady())
        return;
    const QByteArray body = responseJson(t, code, msg);
    socket->write(buildHead(t, "application/json", body.size()) + body);
}

void SCI_ExecObj_Send::Integrality_Mat(const CTask_FormData& t)
{
    if (!socketReady())
        return;
    const QList<QByteArray> blocks = multipartBlocks(t);
    qint64 length = 0;
    // The blocks are summed first because the head, with its Content-Length, goes out before them.
    for (const QByteArray& b : blocks)
        length += b.size();
    socket->write(buildHead(t, "multipart/form-data;boundary=" + boundary(), length));
    for (const QByteArray& b : blocks)
        socket->write(b);
}

void SCI_ExecObj_Send::Integrality_ResponseFile(const CTask_FormData& t)
{
    if (!socketReady() || t.files.isEmpty())
        return;
    // Shared ownership keeps the file open after this method returns, for as long as the read
    // callback exists.
    auto file = std::make_shared<QFile>(t.files.firstKey());
    if (!file->open(QIODevice::ReadOnly))
        return;
    const qint64 size = file->size();
    if (size > std::numeric_limits<qint32>::max()) {
        qWarning() << "file too large for one message:" << file->fileName() << size;
        return;
    }
    if (socket->write(buildHead(t, "application/octet-stream", size)) < 0)
        return;
    // The first chunk follows the notification for the head.
    _stream = std::make_shared<ChunkStream>(size, gFileBudgetMs.load(),
                                            [file](qint64 maxBytes) { return file->read(maxBytes); });
}

// Writes the bytes without any head. The socket member must be set beforehand, as SerializeWrite
// resets it to null when it ends.
void SCI_ExecObj_Send::SendFixLand(const QByteArray& data)
{
    if (!socketReady())
        return;
    // The offset is shared between next and the copy given to the stream. With 2500 bytes and a
    // first chunk of 1000, the stream continues at 1000 with 1500 left; an offset copied by value
    // would not advance with the chunks.
    auto offset = std::make_shared<qint64>(0);
    auto next = [data, offset](qint64 maxBytes) {
        const QByteArray chunk = data.mid(int(*offset), int(maxBytes));
        *offset += chunk.size();
        return chunk;
    };
    const QByteArray first = next(ChunkStream::kChunkBytes);
    if (socket->write(first) < 0)
        return;
    _stream = std::make_shared<ChunkStream>(data.size() - first.size(), kByteArrayBudgetMs, next);
}

void SCI_ExecObj_Send::setFileBudgetMs(int ms)
{
    // Zero and negative values restore the default.
    gFileBudgetMs = ms > 0 ? ms : kFileBudgetMs;
}

void SCI_ExecObj_Send::recordPictureSend(qint64 msBefore, qint64 msAfter)
{
    PictureStats& s = stats();
    QMutexLocker lock(&s.mutex);
    const double t = double(msAfter - msBefore) / 1000.0;
    // The very first send starts the clock of the round; later rounds start where the previous one
    // was reported.
    if (s.sendtimes == 0 && s.roundtimes == 0)
        s.roundtimes = Clock::currentMSecsSinceEpoch();
    s.storage_all += t;
    s.min_time = s.min_time == 0 ? t : qMin(s.min_time, t);
    s.max_time = s.max_time == 0 ? t : qMax(s.max_time, t);
    s.sendtimes += 1;
    // sendtimes keeps counting across rounds, so the report comes at 100, 200 and so on.
    if (s.sendtimes % 100 != 0)
        return;
    const qint64 oldRound = s.roundtimes;
    s.roundtimes = Clock::currentMSecsSinceEpoch();
    // Elapsed milliseconds per picture turned into a rate: 5000 ms for 100 sends is 50 ms each, or
    // 20 per second.
    const double fps = 1000.0 / (double(s.roundtimes - oldRound) / 100.0);
    const QString line = QString("ImgSend_Report --send: (%1) --min/max: (%2 / %3) --fps: %4")
                             .arg(s.storage_all / 100, 0, 'f', 3)
                             .arg(s.min_time, 0, 'f', 3)
                             .arg(s.max_time, 0, 'f', 3)
                             .arg(fps);
    QMessageLogger("NetCore/session", 0, nullptr).info().noquote() << line;
    s.storage_all = 0;
    s.min_time = 0;
    s.max_time = 0;
}

void SCI_ExecObj_Send::resetPictureStats()
{
    PictureStats& s = stats();
    QMutexLocker lock(&s.mutex);
    s.storage_all = 0;
    s.min_time = 0;
    s.max_time = 0;
    // With both counters at 0, the next recorded send starts a new round.
    s.roundtimes = 0;
    s.sendtimes = 0;
}
