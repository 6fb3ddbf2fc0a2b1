/*
 * Turns the raw head and body of one message into a CTask_FormData. The constructor splits the
 * head into method, url, uuid and content type and fixes the expected body length; readBody or the
 * base's addBody then grows the body. Once getNeedLength is no longer positive,
 * analysisIntegrality picks a decoder by method and content type, and the decoder fills the shared
 * task member. Only after it has returned true does getFormData hold the decoded content. The
 * multipart decoder notes where the pixel bytes lie in a first pass and builds pictures in a
 * second.
 */
#include "NetCore/message/SCI_ExecObj_Recv.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The value after the header name: the line split at colons (empty pieces
// dropped), the first piece dropped, the rest joined with ":".
bool headerValue(const QString& line, QString& value)
{
    // "User-Agent: a:b" gives " a:b": inner colons survive and so does the leading space, which
    // callers strip or tolerate.
    QStringList pieces = line.split(':', Qt::SkipEmptyParts);
    if (pieces.size() <= 1)
        return false;
    pieces.removeFirst();
    value = pieces.join(':');
    return true;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns the offset of the first match at or after from, or -1. memchr jumps to the next possible
// first byte and memcmp confirms it, so binary data with NUL bytes can be searched.
int findBytes(const char* hay, int hayLen, const char* needle, int needleLen, int from = 0)
{
    if (needleLen <= 0 || hayLen - from < needleLen)
        return -1;
    // One past the last position where the whole needle still fits, so memcmp cannot read beyond
    // hay.
    const char first = needle[0];
    const char* end = hay + hayLen - needleLen + 1;
    for (const char* p = hay + from; p < end;) {
        const void* hit = memchr(p, first, size_t(end - p));
        if (!hit)
            return -1;
        const char* h = static_cast<const char*>(hit);
        if (memcmp(h, needle, size_t(needleLen)) == 0)
            return int(h - hay);
        p = h + 1;
    }
    return -1;
}

// A JSON number that is a whole int; 0 otherwise.
int wholeInt(const QJsonValue& v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. 640.0 gives 640, while 2.5 and 3e9 give 0.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

QString utf8UpToNul(const char* data, int size)
{
    const void* nul = memchr(data, 0, size_t(size));
    if (nul)
        size = int(static_cast<const char*>(nul) - data);
    return QString::fromUtf8(data, size);
}

} // namespace

SCI_ExecObj_Recv::SCI_ExecObj_Recv(QByteArray headBlock, int index) : SCI_ExecObj_Recv_Base(index)
{
    const int nul = headBlock.indexOf('\0');
    head = QString::fromUtf8(headBlock.constData(), nul < 0 ? headBlock.size() : nul);

    const QStringList lines = head.split("\r\n", Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains("HTTP/1.1")) {
            // "POST /a HTTP/1.1" yields three pieces. With fewer than three, method and url stay
            // empty and analysisIntegrality later returns false.
            const QStringList pieces = line.split(' ', Qt::SkipEmptyParts);
            if (!line.startsWith("HTTP/1.1")) {
                if (pieces.size() > 2) {
                    method = pieces[0];
                    url = pieces[1];
                }
            } else {
                method = "Response";
                isResponse = true;
            }
        }
        QString value;
        // Names are matched case-sensitively anywhere in the line, and a later matching line
        // overwrites an earlier one.
        if (line.contains("User-Agent") && headerValue(line, value))
            uuid = value.remove(' ');
        if (line.contains("Content-Type") && headerValue(line, value))
            contentType = value;
        if (line.contains("Content-Length") && headerValue(line, value))
            parseContentLength(value);
    }

    // Url and id are copied into the task here, so that getFormData carries them whatever the body
    // holds.
    task.url = url;
    task.uuid = uuid;
    task.sessionIndex = index;
    // The body grows in place up to this size instead of being copied while
    // it grows; larger bodies grow by doubling from there.
    constexpr int kReserveLimit = 32 * 1024 * 1024;
    if (contentLength > 0)
        body.reserve(qMin(contentLength, kReserveLimit));
}

qint64 SCI_ExecObj_Recv::readBody(QIODevice& device, qint64 maxBytes)
{
    if (maxBytes <= 0)
        return 0;
    const int old = body.size();
    // The body is enlarged first so the device can write straight into its tail, then cut back to
    // what arrived: 100 bytes plus a request for 50 that yields 20 goes to 150 and then to 120.
    // The old size plus maxBytes must fit in an int.
    body.resize(old + int(maxBytes));
    const qint64 got = device.read(body.data() + old, maxBytes);
    // A failed read returns -1, which counts as 0 and restores the old size.
    body.resize(old + int(qMax<qint64>(0, got)));
    return qMax<qint64>(0, got);
}

// Sets contentLength and _oversized together. 300000000 exceeds the limit of 268435456, so
// _oversized becomes true and contentLength stays 0; callers therefore can't tell an oversized
// body from an empty one by the length alone.
void SCI_ExecObj_Recv::parseContentLength(const QString& value)
{
    const QString text = value.trimmed();
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    _oversized = false;
    contentLength = 0;
    if (ok) {
        if (n > kMaxContentLength)
            _oversized = true;
        else if (n >= std::numeric_limits<int>::min())
            contentLength = int(n);
        return;
    }
    // Digits that do not fit in 64 bits announce an absurd body as well.
    bool digits = !text.isEmpty();
    // "99999999999999999999" fails toLongLong but consists of digits, so it counts as oversized;
    // "abc" or a lone "+" leaves the length at 0 without the flag.
    for (int i = 0; i < text.size() && digits; ++i)
        digits = text[i].isDigit() || (i == 0 && text[i] == '+');
    _oversized = digits && text != "+";
}

int SCI_ExecObj_Recv::getNeedLength()
{
    // Subtracts in 64 bits and clamps, so the difference can't wrap around in int.
    const qint64 need = qint64(contentLength) - body.size();
    return int(qBound<qint64>(std::numeric_limits<int>::min(), need, std::numeric_limits<int>::max()));
}

bool SCI_ExecObj_Recv::analysisIntegrality()
{
    // An oversized message has contentLength 0 and would look complete by length, hence the
    // separate test of the flag.
    if (getNeedLength() > 0 || _oversized)
        return false;
    // GET and PUT are complete without their body being decoded.
    if ((method == "GET" || method == "PUT") && !url.isEmpty())
        return true;
    if (!((method == "POST" && !url.isEmpty()) || method == "Response"))
        return false;
    // A substring test, so the leading space and suffixes such as "; charset=utf-8" do no harm.
    if (contentType.contains("application/json"))
        return analysisIntegrality_json(body, task);
    if (contentType.contains("multipart/form-data")) {
        // Everything after the first "=" is the delimiter: "multipart/form-data;boundary=XYZ"
        // gives "XYZ".
        const int eq = contentType.indexOf('=');
        if (eq < 0)
            return false;
        return analysisIntegrality_multipart(contentType.mid(eq + 1).toUtf8(), body, task);
    }
    if (contentType.contains("application/octet-stream"))
        return analysisIntegrality_file(body, task);
    return false;
}

CTask_FormData SCI_ExecObj_Recv::getFormData()
{
    return task;
}

bool SCI_ExecObj_Recv::analysisIntegrality_json(const QByteArray& bytes, CTask_FormData& t)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || doc.isNull())
        return false;
    // The whole document goes under the fixed key "body", whereas multipart entries are keyed by
    // part name.
    t.body.insert("body", doc.object());
    return true;
}

bool SCI_ExecObj_Recv::analysisIntegrality_file(const QByteArray& bytes, CTask_FormData& t)
{
    t.files.clear();
    // The bytes carry no file name here, so they are stored under a null key.
    t.files.insert(QString(), bytes);
    return true;
}

QString SCI_ExecObj_Recv::partName(const char* data, int size)
{
    if (const void* nul = memchr(data, 0, size_t(size)))
        size = int(static_cast<const char*>(nul) - data);
    static const char kKey[] = "name=\"";
    const int keyLen = int(sizeof(kKey) - 1);
    int lineStart = 0;
    while (lineStart <= size) {
        const void* nl = memchr(data + lineStart, '\n', size_t(size - lineStart));
        const int lineEnd = nl ? int(static_cast<const char*>(nl) - data) : size;
        // Candidates from the right, as the greedy lead backtracks.
        int searchEnd = lineEnd;
        while (true) {
            int key = -1;
            // Searches right to left, so the last name=" on the line is tried first. It also
            // matches inside filename=": a line with name="a"; filename="b" gives "b".
            for (int i = searchEnd - keyLen; i >= lineStart; --i) {
                if (memcmp(data + i, kKey, size_t(keyLen)) == 0) {
                    key = i;
                    break;
                }
            }
            if (key < 0)
                break;
            const int start = key + keyLen;
            int runEnd = start;
            while (runEnd < lineEnd && !isAsciiSpace(data[runEnd]))
                ++runEnd;
            // Takes the last quote of the run without spaces, as a greedy \S+ does: name="a";x="b"
            // gives a";x="b. Since q must stay above start, an empty name is no match.
            for (int q = runEnd - 1; q > start; --q) {
                if (data[q] == '"')
                    return QString::fromUtf8(data + start, q - start);
            }
            // The next candidate must end before this one's closing quote, so it starts further
            // left and the loop ends.
            searchEnd = key + keyLen - 1;
        }
        if (!nl)
            break;
        lineStart = lineEnd + 1;
    }
    return QString();
}

bool SCI_ExecObj_Recv::analysisIntegrality_multipart(const QByteArray& boundary,
                                                     const QByteArray& bytes, CTask_FormData& t)
{
    struct Span
    {
        int offset;
        int length;
    };
    // Both maps are keyed by part name, so a repeated name within one map keeps the last part.
    QMap<QString, QVariant> values;
    QMap<QString, Span> octets;
    const char* data = bytes.constData();
    const int size = bytes.size();

    qint64 p = 0;
    while (!boundary.isEmpty() && p < size) {
        // A part is decoded only when another delimiter follows it; bytes after the last delimiter
        // are ignored.
        const int delim = findBytes(data, size, boundary.constData(), boundary.size(), int(p));
        if (delim < 0)
            break;
        const int partStart = int(p);
        const int partLen = delim - partStart;
        // Skips the delimiter and its CR LF. This can pass the end of the data, which the loop
        // condition catches. A body that opens with the delimiter gives an empty first part,
        // dropped below.
        p = qint64(delim) + boundary.size() + 2;
        if (partLen <= 0)
            continue;
        const char* part = data + partStart;
        const int sep = findBytes(part, partLen, "\r\n\r\n", 4);
        if (sep < 0)
            continue;
        const int contentOffset = sep + 4;
        // Leaves out the CR LF before the next delimiter. In a part of 60 bytes with the empty
        // line found at 40, the content starts at 44 and is 14 bytes long.
        const int contentLen = qMax(0, partLen - contentOffset - 2);

        const QString name = partName(part, partLen);
        QString type;
        const QStringList headerLines = QString::fromUtf8(part, sep).split("\r\n");
        for (const QString& line : headerLines) {
            if (line.contains("Content-Disposition") || !line.contains("Content-Type"))
                continue;
            const QStringList pieces = line.split(':');
            // A header value with a further colon gives more than two pieces and leaves the type
            // empty, so the part is treated as text.
            if (pieces.size() == 2)
                type = pieces[1];
        }
        if (name.isEmpty())
            continue;

        const char* content = part + contentOffset;
        if (type.contains("application/json")) {
            QJsonParseError err;
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray::fromRawData(content, contentLen), &err);
            if (err.error == QJsonParseError::NoError && !doc.isNull())
                values.insert(name, doc.object());
        } else if (type.contains("application/octet-stream")) {
            // Only the position is kept, because the describing part may come before or after its
            // pixels. The offset counts from the start of the body, not of the part.
            octets.insert(name, Span{partStart + contentOffset, contentLen});
        } else {
            values.insert(name, utf8UpToNul(content, contentLen));
        }
    }

    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString& name = it.key();
        if (it.value().userType() != QMetaType::QJsonObject) {
            t.body.insert(name, it.value());
            continue;
        }
        const QJsonObject obj = it.value().toJsonObject();
        // Both the data_type key and "-matinfo" in the name are needed to treat an object as a
        // picture description; other objects go to the body unchanged.
        if (!(obj.contains("data_type") && name.contains("-matinfo"))) {
            t.body.insert(name, obj);
            continue;
        }
        const QString dataKey = obj.value("datakey").toString();
        const qint64 width = wholeInt(obj.value("size_width"));
        const qint64 height = wholeInt(obj.value("size_height"));
        const qint64 channels = wholeInt(obj.value("channels"));
        const auto found = octets.constFind(dataKey);
        if (found == octets.constEnd() || width <= 0 || height <= 0
            || (channels != 1 && channels != 3))
            continue;
        // Sizes come from the peer: up to 2^31-1 each, whose product does not
        // fit in 64 bits.
        qint64 pixels = 0;
        qint64 bytes = 0;
        // Width 640, height 480 and 3 channels need exactly 921600 bytes. This equality is what
        // lets the memcpy below fill the new matrix without overrunning it.
        if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, channels, &bytes)
            || bytes != qint64(found->length))
            continue;
        cv::Mat picture(int(height), int(width), CV_8UC(int(channels)));
        memcpy(picture.data, data + found->offset, size_t(found->length));
        // The key is the describing part's name with its suffix, such as "cam-matinfo", not the
        // datakey.
        t.pictures.insert(name, picture);
    }
    return true;
}
