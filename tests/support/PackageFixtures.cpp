#include "tests/support/PackageFixtures.h"

#include <QtEndian>

#include <cstring>
#include <zlib.h>

namespace packages {

namespace {

void put(QByteArray& block, int at, const QByteArray& value, int size)
{
    std::memcpy(block.data() + at, value.constData(), size_t(qMin(value.size(), size)));
}

QByteArray octal(qint64 v, int size)
{
    return QByteArray::number(v, 8).rightJustified(size - 1, '0');
}

QByteArray header(const TarEntry& e, qint64 size)
{
    QByteArray h(512, '\0');
    put(h, 0, e.name, 100);
    put(h, 100, octal(e.type == '5' ? 0755 : 0644, 8), 7);
    put(h, 108, octal(0, 8), 7);
    put(h, 116, octal(0, 8), 7);
    put(h, 124, octal(size, 12), 11);
    put(h, 136, octal(1700000000, 12), 11);
    h[156] = e.type;
    put(h, 157, e.link, 100);
    put(h, 257, QByteArray("ustar\0", 6), 6);
    put(h, 263, "00", 2);
    if (e.type == '3') {
        put(h, 329, octal(1, 8), 7);
        put(h, 337, octal(3, 8), 7);
    }
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : h)
        sum += static_cast<unsigned char>(c);
    put(h, 148, octal(sum, 7), 6);
    h[154] = '\0';
    h[155] = ' ';
    return h;
}

QByteArray padded(const QByteArray& data)
{
    QByteArray out = data;
    out.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
    return out;
}

quint32 crc(const QByteArray& data)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

QByteArray vint(quint64 v)
{
    QByteArray out;
    do {
        quint8 b = v & 0x7f;
        v >>= 7;
        if (v)
            b |= 0x80;
        out += char(b);
    } while (v);
    return out;
}

QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

QByteArray le16(quint16 v)
{
    QByteArray out(2, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

// One RAR 5 block: CRC, size, then the header fields.
QByteArray rar5Block(const QByteArray& fields)
{
    const QByteArray sized = vint(quint64(fields.size())) + fields;
    return le32(crc(sized)) + sized;
}

}  // namespace

QByteArray tar(const QList<TarEntry>& entries, bool endBlocks)
{
    QByteArray out;
    for (const TarEntry& e : entries) {
        const bool hasData = e.type == '0' || e.type == 'L' || e.type == 'K';
        out += header(e, hasData ? e.data.size() : 0);
        if (hasData)
            out += padded(e.data);
    }
    if (endBlocks)
        out += QByteArray(1024, '\0');
    return out;
}

QByteArray gzip(const QByteArray& data)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray gzipZeros(qint64 size)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buf(1 << 16, '\0');
    qint64 left = size;
    do {
        const int n = int(qMin<qint64>(left, zeros.size()));
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buf.constData(), buf.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    return out;
}

QByteArray rar5(const QList<QPair<QByteArray, QByteArray>>& files, bool endBlock)
{
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    out += rar5Block(vint(1) + vint(0) + vint(0));  // main header, no flags
    for (const auto& f : files) {
        // file header with a data area: type 2, flags 0x2; file flags 0x4 (CRC)
        QByteArray fields = vint(2) + vint(0x2) + vint(quint64(f.second.size()));
        fields += vint(0x4) + vint(quint64(f.second.size())) + vint(0644) + le32(crc(f.second));
        fields += vint(0) /* stored */ + vint(1) /* unix */ + vint(quint64(f.first.size())) + f.first;
        out += rar5Block(fields) + f.second;
    }
    if (endBlock)
        out += rar5Block(vint(5) + vint(0) + vint(0));
    return out;
}

QByteArray rar4(const QList<QPair<QByteArray, QByteArray>>& files, bool endBlock)
{
    const auto block = [](quint8 type, quint16 flags, const QByteArray& rest) {
        const QByteArray body = QByteArray(1, char(type)) + le16(flags) + le16(quint16(7 + rest.size())) + rest;
        return le16(quint16(crc(body) & 0xffff)) + body;
    };
    QByteArray out("Rar!\x1a\x07\x00", 7);
    out += block(0x73, 0, QByteArray(6, '\0'));
    for (const auto& f : files) {
        QByteArray rest = le32(quint32(f.second.size())) + le32(quint32(f.second.size()));
        rest += char(3) /* unix */ + le32(crc(f.second)) + le32(0) + char(20) + char(0x30) /* stored */;
        rest += le16(quint16(f.first.size())) + le32(0100644) + f.first;
        out += block(0x74, 0x8000, rest) + f.second;
    }
    if (endBlock)
        out += block(0x7b, 0x4000, QByteArray());
    return out;
}

}  // namespace packages
