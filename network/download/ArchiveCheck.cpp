#include "network/download/ArchiveCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace {

using Verdict = ArchiveCheck::Verdict;

constexpr int kChunk = 64 * 1024;
constexpr int kBlock = 512;
constexpr qint64 kMaxLongName = 64 * 1024;   // GNU long names and pax headers are read whole
constexpr qint64 kMaxRarHeader = 2 * 1024 * 1024;

// Ends the check with a verdict (thrown inside the readers, caught in check()).
struct Stop
{
    Verdict verdict;
    QString detail;
};

[[noreturn]] void stop(Verdict v, const QString& detail) { throw Stop{v, detail}; }

// Time, cancel flag and expansion bound, checked as bytes come out.
class Budget
{
public:
    Budget(const ArchiveCheck::Limits& limits, qint64 fileSize, const std::atomic<bool>* cancel)
        : limits_(limits), cancel_(cancel)
    {
        const qint64 byRatio = fileSize > limits.expandedCap / qMax<qint64>(1, limits.ratio)
                                   ? limits.expandedCap
                                   : fileSize * limits.ratio;
        allowed_ = qMin(limits.expandedCap, qMax(limits.expandedFloor, byRatio));
        clock_.start();
    }
    void expanded(qint64 n)
    {
        total_ += n;
        if (total_ > allowed_)
            stop(Verdict::Expansion, QString("expands past %1 bytes").arg(allowed_));
        tick();
    }
    void tick() const
    {
        if ((cancel_ && cancel_->load()) || clock_.hasExpired(limits_.timeMs))
            stop(Verdict::TimedOut, "the check ran out of time");
    }
    void entry()
    {
        if (++entries_ > limits_.entries)
            stop(Verdict::Expansion, QString("more than %1 entries").arg(limits_.entries));
    }
    qint64 total() const { return total_; }
    int entries() const { return entries_; }

private:
    ArchiveCheck::Limits limits_;
    const std::atomic<bool>* cancel_;
    QElapsedTimer clock_;
    qint64 allowed_ = 0;
    qint64 total_ = 0;
    int entries_ = 0;
};

// A stream of the archive's bytes: the file itself or its decompressed content.
class Stream
{
public:
    virtual ~Stream() = default;
    // Up to n bytes; fewer only at the end of the stream.
    virtual qint64 read(char* out, qint64 n) = 0;

    bool readExactly(char* out, qint64 n)
    {
        qint64 got = 0;
        while (got < n) {
            const qint64 r = read(out + got, n - got);
            if (r <= 0)
                return false;
            got += r;
        }
        return true;
    }
    // Reads and drops n bytes; false when the stream ends first.
    bool skip(qint64 n)
    {
        char buf[kChunk];
        while (n > 0) {
            const qint64 r = read(buf, qMin<qint64>(n, kChunk));
            if (r <= 0)
                return false;
            n -= r;
        }
        return true;
    }
    // Reads to the end; true when everything left is zero bytes.
    bool drainZeros()
    {
        char buf[kChunk];
        bool zeros = true;
        for (;;) {
            const qint64 r = read(buf, kChunk);
            if (r <= 0)
                return zeros;
            for (qint64 i = 0; i < r && zeros; ++i)
                zeros = buf[i] == 0;
        }
    }
};

class FileStream : public Stream
{
public:
    FileStream(QFile& file, Budget& budget) : file_(file), budget_(budget) {}
    qint64 read(char* out, qint64 n) override
    {
        budget_.tick();
        const qint64 r = file_.read(out, n);
        if (r < 0)
            stop(Verdict::Unreadable, file_.errorString());
        return r;
    }

private:
    QFile& file_;
    Budget& budget_;
};

// The plain file's bytes as they come out of the tar reader count as expansion too.
class CountedStream : public Stream
{
public:
    CountedStream(Stream& in, Budget& budget) : in_(in), budget_(budget) {}
    qint64 read(char* out, qint64 n) override
    {
        const qint64 r = in_.read(out, n);
        if (r > 0)
            budget_.expanded(r);
        return r;
    }

private:
    Stream& in_;
    Budget& budget_;
};

// gzip members one after another (as gzip writes them), to the last trailer.
class GzipStream : public Stream
{
public:
    GzipStream(Stream& in, Budget& budget) : in_(in), budget_(budget)
    {
        std::memset(&z_, 0, sizeof z_);
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK)
            stop(Verdict::Unreadable, "zlib cannot start");
    }
    ~GzipStream() override { inflateEnd(&z_); }

    qint64 read(char* out, qint64 n) override
    {
        if (done_)
            return 0;
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(qMin<qint64>(n, kChunk));
        const uInt asked = z_.avail_out;
        while (z_.avail_out == asked) {
            if (z_.avail_in == 0) {
                const qint64 r = in_.read(inBuf_, kChunk);
                if (r <= 0)
                    stop(Verdict::Truncated, "the gzip stream ends before its trailer");
                z_.next_in = reinterpret_cast<Bytef*>(inBuf_);
                z_.avail_in = static_cast<uInt>(r);
            }
            const int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                if (!nextMember())
                    break;
                continue;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                stop(Verdict::NotArchive, QString("not gzip data (%1)").arg(z_.msg ? z_.msg : "?"));
        }
        const qint64 produced = asked - z_.avail_out;
        budget_.expanded(produced);
        return produced;
    }

private:
    // After a member's trailer: another member, or the end of the file (zero
    // padding allowed). False at the end.
    bool nextMember()
    {
        if (z_.avail_in == 0) {
            const qint64 r = in_.read(inBuf_, kChunk);
            if (r <= 0) {
                done_ = true;
                return false;
            }
            z_.next_in = reinterpret_cast<Bytef*>(inBuf_);
            z_.avail_in = static_cast<uInt>(r);
        }
        if (z_.next_in[0] == 0x1f) {
            inflateReset(&z_);
            return true;
        }
        bool zeros = true;
        for (uInt i = 0; i < z_.avail_in && zeros; ++i)
            zeros = z_.next_in[i] == 0;
        z_.avail_in = 0;
        if (!zeros || !in_.drainZeros())
            stop(Verdict::NotArchive, "data after the gzip stream");
        done_ = true;
        return false;
    }

    Stream& in_;
    Budget& budget_;
    z_stream z_;
    char inBuf_[kChunk];
    bool done_ = false;
};

class XzStream : public Stream
{
public:
    XzStream(Stream& in, Budget& budget) : in_(in), budget_(budget)
    {
        if (lzma_stream_decoder(&x_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
            stop(Verdict::Unreadable, "xz decoder cannot start");
    }
    ~XzStream() override { lzma_end(&x_); }

    qint64 read(char* out, qint64 n) override
    {
        if (done_)
            return 0;
        x_.next_out = reinterpret_cast<uint8_t*>(out);
        x_.avail_out = static_cast<size_t>(qMin<qint64>(n, kChunk));
        const size_t asked = x_.avail_out;
        while (x_.avail_out == asked) {
            lzma_action action = LZMA_RUN;
            if (x_.avail_in == 0 && !inputEnded_) {
                const qint64 r = in_.read(inBuf_, kChunk);
                if (r <= 0)
                    inputEnded_ = true;
                x_.next_in = reinterpret_cast<const uint8_t*>(inBuf_);
                x_.avail_in = r > 0 ? static_cast<size_t>(r) : 0;
            }
            if (inputEnded_)
                action = LZMA_FINISH;
            const lzma_ret rc = lzma_code(&x_, action);
            if (rc == LZMA_STREAM_END) {
                done_ = true;
                break;
            }
            if (rc == LZMA_BUF_ERROR && inputEnded_)
                stop(Verdict::Truncated, "the xz stream ends before its index");
            if (rc != LZMA_OK)
                stop(Verdict::NotArchive, QString("not xz data (%1)").arg(int(rc)));
        }
        const qint64 produced = qint64(asked - x_.avail_out);
        budget_.expanded(produced);
        return produced;
    }

private:
    Stream& in_;
    Budget& budget_;
    lzma_stream x_ = LZMA_STREAM_INIT;
    char inBuf_[kChunk];
    bool inputEnded_ = false;
    bool done_ = false;
};

// ------------------------------------------------------------------ names

// The name's parts below the folder; false when it is absolute or climbs out.
bool insideParts(const QString& name, QStringList* parts)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains(QChar(0)))
        return false;
    parts->clear();
    for (const QString& p : name.split('/', Qt::SkipEmptyParts)) {
        if (p == "..")
            return false;
        if (p != ".")
            *parts << p;
    }
    return true;
}

// A link's target walked from the link's own folder: false when it leaves the
// folder at any step. walked gets every path the walk stands on (each must not
// be a link of the archive, or the link would chain through it).
bool linkTarget(const QStringList& linkParts, const QString& target, QStringList* walked)
{
    if (target.isEmpty() || target.startsWith('/') || target.contains(QChar(0)))
        return false;
    QStringList at = linkParts.mid(0, linkParts.size() - 1);
    for (const QString& p : target.split('/', Qt::SkipEmptyParts)) {
        if (p == "..") {
            if (at.isEmpty())
                return false;
            at.removeLast();
        } else if (p != ".") {
            at << p;
            *walked << at.join('/');
        }
    }
    return true;
}

// The entries' names and links of one archive: a name below a link of the
// archive, or a link target through another link, could lead anywhere.
class NameGuard
{
public:
    void name(const QString& name, QStringList* parts)
    {
        if (!insideParts(name, parts))
            stop(Verdict::Outside, "entry leaves the folder: " + name.left(200));
        // the folders above the entry
        QString prefix;
        for (int i = 0; i + 1 < parts->size(); ++i) {
            prefix += (i ? "/" : "") + parts->at(i);
            above_ << prefix;
        }
    }
    void symlink(const QString& name, const QString& target)
    {
        QStringList parts;
        this->name(name, &parts);
        if (parts.isEmpty() || !linkTarget(parts, target, &walked_))
            stop(Verdict::Outside, "link leaves the folder: " + name.left(200) + " -> " + target.left(200));
        links_.insert(parts.join('/'));
    }
    void hardlink(const QString& name, const QString& target)
    {
        QStringList parts, resolved;
        this->name(name, &parts);
        if (!insideParts(target, &resolved) || resolved.isEmpty())
            stop(Verdict::Outside, "hard link leaves the folder: " + name.left(200) + " -> " + target.left(200));
        QString prefix;
        for (int i = 0; i < resolved.size(); ++i) {
            prefix += (i ? "/" : "") + resolved[i];
            walked_ << prefix;
        }
    }
    // Once every entry is known.
    void finish() const
    {
        if (links_.isEmpty())
            return;
        for (const QString& p : above_)
            if (links_.contains(p))
                stop(Verdict::Outside, "an entry below the link " + p.left(200));
        for (const QString& p : walked_)
            if (links_.contains(p))
                stop(Verdict::Outside, "a link through the link " + p.left(200));
    }

private:
    QSet<QString> links_;
    QSet<QString> above_;   // folders that entries lie in
    QStringList walked_;    // paths link targets pass
};

// ------------------------------------------------------------------ tar

qint64 octal(const char* field, int size, bool* ok)
{
    const auto* f = reinterpret_cast<const unsigned char*>(field);
    if (f[0] & 0x80) {  // base-256 (GNU) for large values
        if (f[0] != 0x80) {
            *ok = false;
            return 0;
        }
        qint64 v = 0;
        for (int i = 1; i < size; ++i) {
            if (v > (qint64(1) << 54)) {
                *ok = false;
                return 0;
            }
            v = (v << 8) | f[i];
        }
        *ok = true;
        return v;
    }
    qint64 v = 0;
    int i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        v = v * 8 + (field[i] - '0');
        digits = true;
    }
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != 0) {
            *ok = false;
            return 0;
        }
    *ok = digits;
    return v;
}

QString field(const char* f, int size)
{
    return QString::fromUtf8(f, int(qstrnlen(f, size)));
}

// The value of one key of a pax extended header ("<len> key=value\n" records).
bool paxValue(const QByteArray& pax, const QByteArray& key, QString* value)
{
    int at = 0;
    bool found = false;
    while (at < pax.size()) {
        const int space = pax.indexOf(' ', at);
        if (space < 0)
            stop(Verdict::NotArchive, "bad pax header");
        bool ok = false;
        const int len = pax.mid(at, space - at).toInt(&ok);
        if (!ok || len <= space - at || at + len > pax.size() || pax[at + len - 1] != '\n')
            stop(Verdict::NotArchive, "bad pax record");
        const QByteArray record = pax.mid(space + 1, at + len - space - 2);
        const int eq = record.indexOf('=');
        if (eq > 0 && record.left(eq) == key) {
            *value = QString::fromUtf8(record.mid(eq + 1));
            found = true;
        }
        at += len;
    }
    return found;
}

void checkTar(Stream& in, Budget& budget)
{
    NameGuard guard;
    char h[kBlock];
    QString longName, longLink;
    bool haveLongName = false, haveLongLink = false;
    qint64 paxSize = -1;
    for (;;) {
        if (!in.readExactly(h, kBlock))
            stop(Verdict::Truncated, "the tar archive ends without its end blocks");
        if (std::all_of(h, h + kBlock, [](char c) { return c == 0; })) {
            // the end: a second zero block, then only zero padding
            if (!in.readExactly(h, kBlock))
                stop(Verdict::Truncated, "the tar archive ends after one end block");
            if (!std::all_of(h, h + kBlock, [](char c) { return c == 0; }))
                stop(Verdict::NotArchive, "a tar header after an end block");
            if (!in.drainZeros())
                stop(Verdict::NotArchive, "data after the tar end blocks");
            guard.finish();
            return;
        }
        bool ok = false;
        const qint64 sum = octal(h + 148, 8, &ok);
        unsigned long unsignedSum = 0;
        long signedSum = 0;
        for (int i = 0; i < kBlock; ++i) {
            const bool inField = i >= 148 && i < 156;
            unsignedSum += inField ? ' ' : static_cast<unsigned char>(h[i]);
            signedSum += inField ? ' ' : static_cast<signed char>(h[i]);
        }
        if (!ok || (sum != qint64(unsignedSum) && sum != qint64(signedSum)))
            stop(Verdict::NotArchive, "a tar header with a wrong checksum");
        const qint64 size = octal(h + 124, 12, &ok);
        if (!ok || size < 0)
            stop(Verdict::NotArchive, "a tar header with a bad size");
        const char type = h[156];
        const qint64 padded = (size + kBlock - 1) / kBlock * kBlock;

        // metadata entries describe the next entry
        if (type == 'L' || type == 'K' || type == 'x') {
            if (size > kMaxLongName)
                stop(Verdict::NotArchive, "an oversized long name or pax header");
            QByteArray data(int(padded), 0);
            if (!in.readExactly(data.data(), padded))
                stop(Verdict::Truncated, "the tar archive ends inside a header");
            data.truncate(int(size));
            if (type == 'L') {
                longName = QString::fromUtf8(data.left(int(qstrnlen(data.constData(), data.size()))));
                haveLongName = true;
            } else if (type == 'K') {
                longLink = QString::fromUtf8(data.left(int(qstrnlen(data.constData(), data.size()))));
                haveLongLink = true;
            } else {
                QString v;
                if (paxValue(data, "path", &v)) {
                    longName = v;
                    haveLongName = true;
                }
                if (paxValue(data, "linkpath", &v)) {
                    longLink = v;
                    haveLongLink = true;
                }
                if (paxValue(data, "size", &v)) {
                    paxSize = v.toLongLong(&ok);
                    if (!ok || paxSize < 0)
                        stop(Verdict::NotArchive, "a bad pax size");
                }
            }
            continue;
        }
        if (type == 'g') {  // global pax header: applies to nothing we check
            if (!in.skip(padded))
                stop(Verdict::Truncated, "the tar archive ends inside a header");
            continue;
        }

        budget.entry();
        QString name = field(h, 100);
        const bool ustar = std::memcmp(h + 257, "ustar", 5) == 0;
        if (ustar && h[345] != 0)
            name = field(h + 345, 155) + "/" + name;
        if (haveLongName)
            name = longName;
        QString link = haveLongLink ? longLink : field(h + 157, 100);
        haveLongName = haveLongLink = false;
        qint64 dataSize = paxSize >= 0 ? paxSize : size;
        paxSize = -1;

        QStringList parts;
        switch (type) {
        case '0':
        case '\0':
        case '7':
        case '5':
            guard.name(name, &parts);
            break;
        case '2':
            guard.symlink(name, link);
            dataSize = 0;
            break;
        case '1':
            guard.hardlink(name, link);
            dataSize = 0;
            break;
        default:
            stop(Verdict::Special, QString("an entry of type '%1': %2").arg(QChar(type)).arg(name.left(200)));
        }
        if (type == '5')
            dataSize = 0;
        const qint64 skipBytes = (dataSize + kBlock - 1) / kBlock * kBlock;
        if (!in.skip(skipBytes))
            stop(Verdict::Truncated, "the tar archive ends inside " + name.left(200));
    }
}

// ------------------------------------------------------------------ rar

quint32 crc32Of(const char* data, qint64 n)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data), uInt(n)));
}

// Reads a RAR 5 variable-length integer from buf at *at.
quint64 vint(const QByteArray& buf, int* at)
{
    quint64 v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (*at >= buf.size())
            stop(Verdict::NotArchive, "a rar header ends inside a number");
        const quint8 b = quint8(buf[(*at)++]);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
    }
    stop(Verdict::NotArchive, "a rar number too long");
}

void skipFile(QFile& file, quint64 bytes, const QString& what)
{
    if (bytes > quint64(file.size()) || file.pos() + qint64(bytes) > file.size())
        stop(Verdict::Truncated, "the rar archive ends inside " + what.left(200));
    file.seek(file.pos() + qint64(bytes));
}

void checkRar5(QFile& file, Budget& budget)
{
    NameGuard guard;
    for (;;) {
        budget.tick();
        char head[4];
        if (file.read(head, 4) != 4)
            stop(Verdict::Truncated, "the rar archive ends without its end block");
        quint32 crc;
        std::memcpy(&crc, head, 4);
        // the header size, then the header
        QByteArray sizeBytes;
        quint64 size = 0;
        for (int shift = 0;; shift += 7) {
            char b;
            if (shift > 21 || !file.getChar(&b))
                stop(shift > 21 ? Verdict::NotArchive : Verdict::Truncated, "a bad rar header size");
            sizeBytes += b;
            size |= quint64(quint8(b) & 0x7f) << shift;
            if (!(quint8(b) & 0x80))
                break;
        }
        if (size == 0 || size > quint64(kMaxRarHeader))
            stop(Verdict::NotArchive, "a bad rar header size");
        const QByteArray header = file.read(qint64(size));
        if (header.size() != int(size))
            stop(Verdict::Truncated, "the rar archive ends inside a header");
        const QByteArray covered = sizeBytes + header;
        if (crc32Of(covered.constData(), covered.size()) != qFromLittleEndian(crc))
            stop(Verdict::NotArchive, "a rar header with a wrong CRC");
        int at = 0;
        const quint64 type = vint(header, &at);
        const quint64 flags = vint(header, &at);
        const quint64 extraSize = (flags & 1) ? vint(header, &at) : 0;
        const quint64 dataSize = (flags & 2) ? vint(header, &at) : 0;
        if (type == 5) {  // end of archive
            if (vint(header, &at) & 1)
                stop(Verdict::NotArchive, "a multi-volume rar archive");
            guard.finish();
            return;
        }
        if (type == 4)
            stop(Verdict::NotArchive, "an encrypted rar archive");
        if (type == 2 || type == 3) {
            const quint64 fileFlags = vint(header, &at);
            vint(header, &at);  // unpacked size
            vint(header, &at);  // attributes
            if (fileFlags & 2)
                at += 4;
            if (fileFlags & 4)
                at += 4;
            vint(header, &at);  // compression
            vint(header, &at);  // host system
            const quint64 nameLength = vint(header, &at);
            if (nameLength > quint64(header.size() - at))
                stop(Verdict::NotArchive, "a rar name past its header");
            const QString name = QString::fromUtf8(header.mid(at, int(nameLength)));
            at += int(nameLength);
            if (type == 2) {
                budget.entry();
                QStringList parts;
                guard.name(name, &parts);
                // extra records: a redirection (link) record is refused
                int e = header.size() - int(extraSize);
                if (extraSize > quint64(header.size()) || e < at)
                    stop(Verdict::NotArchive, "a rar extra area past its header");
                while (e < header.size()) {
                    const quint64 recordSize = vint(header, &e);
                    const int start = e;
                    const quint64 recordType = vint(header, &e);
                    if (recordType == 5)
                        stop(Verdict::Outside, "a link in the rar archive: " + name.left(200));
                    if (recordSize > quint64(header.size() - start))
                        stop(Verdict::NotArchive, "a rar extra record past its header");
                    e = start + int(recordSize);
                }
            }
        }
        skipFile(file, dataSize, "a block");
    }
}

void checkRar4(QFile& file, Budget& budget)
{
    NameGuard guard;
    bool first = true;
    for (;;) {
        budget.tick();
        char fixed[7];
        const qint64 r = file.read(fixed, 7);
        if (r != 7)
            stop(Verdict::Truncated, "the rar archive ends without its end block");
        const quint16 crc = qFromLittleEndian<quint16>(fixed);
        const quint8 type = quint8(fixed[2]);
        const quint16 flags = qFromLittleEndian<quint16>(fixed + 3);
        const quint16 size = qFromLittleEndian<quint16>(fixed + 5);
        if (size < 7)
            stop(Verdict::NotArchive, "a bad rar block size");
        if (first && type != 0x73)
            stop(Verdict::NotArchive, "no rar archive header after the signature");
        first = false;
        const QByteArray rest = file.read(size - 7);
        if (rest.size() != size - 7)
            stop(Verdict::Truncated, "the rar archive ends inside a block");
        const QByteArray covered = QByteArray(fixed + 2, 5) + rest;
        if ((crc32Of(covered.constData(), covered.size()) & 0xffff) != crc)
            stop(Verdict::NotArchive, "a rar block with a wrong CRC");
        if (type == 0x7b) {  // end of archive
            if (flags & 1)
                stop(Verdict::NotArchive, "a multi-volume rar archive");
            guard.finish();
            return;
        }
        quint64 add = 0;
        if (flags & 0x8000) {
            if (rest.size() < 4)
                stop(Verdict::NotArchive, "a rar block without its size");
            add = qFromLittleEndian<quint32>(rest.constData());
        }
        if (type == 0x74) {
            if (rest.size() < 25)
                stop(Verdict::NotArchive, "a short rar file header");
            budget.entry();
            const quint8 host = quint8(rest[8]);
            const quint16 nameSize = qFromLittleEndian<quint16>(rest.constData() + 19);
            const quint32 attributes = qFromLittleEndian<quint32>(rest.constData() + 21);
            int at = 25;
            if (flags & 0x100) {
                add += quint64(qFromLittleEndian<quint32>(rest.constData() + 25)) << 32;
                at += 8;
            }
            if (at + nameSize > rest.size())
                stop(Verdict::NotArchive, "a rar name past its header");
            QByteArray raw = rest.mid(at, nameSize);
            if (flags & 0x200)  // ASCII name, then the Unicode one
                raw.truncate(int(qstrnlen(raw.constData(), raw.size())));
            QString name = QString::fromUtf8(raw);
            name.replace('\\', '/');
            if (flags & 0x4)
                stop(Verdict::NotArchive, "an encrypted rar entry");
            if (host == 3 && (attributes & 0170000) == 0120000)
                stop(Verdict::Outside, "a link in the rar archive: " + name.left(200));
            QStringList parts;
            guard.name(name, &parts);
        }
        skipFile(file, add, "a block");
    }
}

void checkRar(QFile& file, Budget& budget)
{
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArray("Rar!\x1a\x07\x01\x00", 8)))
        return checkRar5(file, budget);
    if (head.startsWith(QByteArray("Rar!\x1a\x07\x00", 7))) {
        file.seek(7);
        return checkRar4(file, budget);
    }
    stop(Verdict::NotArchive, "no rar signature");
}

} // namespace

ArchiveCheck::Kind ArchiveCheck::kindOf(const QString& fileName)
{
    const QString n = fileName.toLower();
    if (n.endsWith(".tar.gz") || n.endsWith(".tgz"))
        return Kind::TarGz;
    if (n.endsWith(".tar.xz"))
        return Kind::TarXz;
    if (n.endsWith(".tar"))
        return Kind::Tar;
    if (n.endsWith(".gz"))
        return Kind::Gz;
    if (n.endsWith(".rar"))
        return Kind::Rar;
    return Kind::Unknown;
}

ArchiveCheck::Result ArchiveCheck::check(const QString& path, Kind kind, const Limits& limits,
                                         const std::atomic<bool>* cancel)
{
    Result result;
    if (kind == Kind::Unknown) {
        result.verdict = Verdict::UnknownKind;
        result.detail = "no package suffix";
        return result;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.verdict = Verdict::Unreadable;
        result.detail = "cannot open " + path + ": " + file.errorString();
        return result;
    }
    Budget budget(limits, file.size(), cancel);
    try {
        FileStream raw(file, budget);
        switch (kind) {
        case Kind::Tar: {
            CountedStream counted(raw, budget);
            checkTar(counted, budget);
            break;
        }
        case Kind::TarGz: {
            auto gz = std::make_unique<GzipStream>(raw, budget);
            checkTar(*gz, budget);
            break;
        }
        case Kind::TarXz: {
            auto xz = std::make_unique<XzStream>(raw, budget);
            checkTar(*xz, budget);
            break;
        }
        case Kind::Gz: {
            auto gz = std::make_unique<GzipStream>(raw, budget);
            if (!gz->skip(limits.expandedCap + 1))
                break;  // the stream ended at its trailer
            stop(Verdict::Expansion, "expands past the cap");
        }
        case Kind::Rar:
            checkRar(file, budget);
            break;
        case Kind::Unknown:
            break;
        }
        result.verdict = Verdict::Clean;
    } catch (const Stop& s) {
        result.verdict = s.verdict;
        result.detail = s.detail;
    }
    result.expanded = budget.total();
    result.entries = budget.entries();
    return result;
}

int ArchiveCheck::textRow(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Clean: return -1;
    case Verdict::Truncated: return 632;
    case Verdict::NotArchive: return 633;
    case Verdict::Outside: return 634;
    case Verdict::Special: return 635;
    case Verdict::Expansion: return 636;
    case Verdict::TimedOut: return 637;
    case Verdict::Unreadable: return 638;
    case Verdict::UnknownKind: return 639;
    }
    return 633;
}
