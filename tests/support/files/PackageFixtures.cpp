#include "tests/support/files/PackageFixtures.h"

#include <QtEndian>

#include <cstring>
#include <lzma.h>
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
    if (e.gnuMagic) {
        put(h, 257, QByteArray("ustar  \0", 8), 8);
    } else {
        put(h, 257, QByteArray("ustar\0", 6), 6);
        put(h, 263, "00", 2);
    }
    put(h, 345, e.prefix, 155);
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
        const bool hasData = QByteArray("0LKxg").contains(e.type) || !e.data.isEmpty();
        out += header(e, e.size >= 0 ? e.size : hasData ? e.data.size() : 0);
        if (hasData)
            out += padded(e.data);
    }
    if (endBlocks)
        out += QByteArray(1024, '\0');
    return out;
}

QByteArray paxRecords(const QList<QPair<QByteArray, QByteArray>>& records)
{
    QByteArray out;
    for (const auto& r : records) {
        const QByteArray body = " " + r.first + "=" + r.second + "\n";
        int n = body.size() + 1;
        while (QByteArray::number(n).size() + body.size() != n)
            ++n;
        out += QByteArray::number(n) + body;
    }
    return out;
}

TarEntry gnuLong(char type, const QByteArray& value)
{
    TarEntry e{"././@LongLink", type, value + '\0', {}};
    e.gnuMagic = true;
    return e;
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

QByteArray xz(const QByteArray& data, int dictionaryByte) { return xzPieces({{data, 1}}, dictionaryByte); }

QByteArray xzPieces(const QList<Piece>& pieces, int dictionaryByte)
{
    lzma_stream x = LZMA_STREAM_INIT;
    if (lzma_easy_encoder(&x, 1, LZMA_CHECK_CRC64) != LZMA_OK)
        return {};
    QByteArray out;
    QByteArray buf(1 << 16, '\0');
    const auto run = [&](const QByteArray& in, lzma_action action) {
        x.next_in = reinterpret_cast<const uint8_t*>(in.constData());
        x.avail_in = size_t(in.size());
        lzma_ret rc;
        do {
            x.next_out = reinterpret_cast<uint8_t*>(buf.data());
            x.avail_out = size_t(buf.size());
            rc = lzma_code(&x, action);
            out.append(buf.constData(), buf.size() - int(x.avail_out));
        } while (rc == LZMA_OK && (x.avail_in > 0 || (action == LZMA_FINISH)));
    };
    for (const Piece& p : pieces)
        for (qint64 i = 0; i < p.times; ++i)
            run(p.bytes, LZMA_RUN);
    run(QByteArray(), LZMA_FINISH);
    lzma_end(&x);
    if (dictionaryByte >= 0) {
        // the first block header follows the 12-byte stream header: size, flags,
        // the sizes when flagged, then the filter: id 0x21, one property byte
        const int start = 12;
        const int headerSize = (quint8(out[start]) + 1) * 4;
        const quint8 flags = quint8(out[start + 1]);
        int at = start + 2;
        const auto skipVli = [&] {
            while (quint8(out[at++]) & 0x80) {
            }
        };
        if (flags & 0x40)
            skipVli();
        if (flags & 0x80)
            skipVli();
        if (out.at(at) == char(0x21) && out.at(at + 1) == char(1)) {
            out[at + 2] = char(dictionaryByte);
            const quint32 sum = quint32(crc32(0L, reinterpret_cast<const Bytef*>(out.constData() + start),
                                              uInt(headerSize - 4)));
            qToLittleEndian(sum, out.data() + start + headerSize - 4);
        }
    }
    return out;
}

QByteArray gzipPieces(const QList<Piece>& pieces)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray buf(1 << 16, '\0');
    const auto run = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, flush);
            out.append(buf.constData(), buf.size() - int(z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    for (const Piece& p : pieces)
        for (qint64 i = 0; i < p.times; ++i)
            run(p.bytes, Z_NO_FLUSH);
    run(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

QByteArray goodPackage()
{
    return gzip(tar({{"bin-VEV/", '5', {}, {}},
                     {"bin-VEV/moldmonitor", '0', "program v17", {}},
                     {"bin-VEV/lib/libx.so.1", '0', "library", {}},
                     {"bin-VEV/lib/libx.so", '2', {}, "libx.so.1"}}));
}

const QList<EmptyPackage>& emptyPackages()
{
    static const QList<EmptyPackage> table = [] {
        const TarEntry folder{"bin-VEV/", '5', {}, {}};
        const QByteArray folders = tar({folder, {"bin-VEV/lib/", '5', {}, {}}});
        return QList<EmptyPackage>{
            {"a tar of its end blocks alone", ".tar", tar({})},
            {"a tar of folders", ".tar", folders},
            {"a tar of a folder and a link inside", ".tar", tar({folder, {"bin-VEV/lib", '2', {}, "."}})},
            {"a tar of an empty file", ".tar", tar({folder, {"bin-VEV/moldmonitor", '0', {}, {}}})},
            {"a tar.gz of its end blocks alone", ".tar.gz", gzip(tar({}))},
            {"a tar.gz of folders", ".tar.gz", gzip(folders)},
            {"a tar.xz of its end blocks alone", ".tar.xz", xz(tar({}))},
            {"a tar.xz of folders", ".tar.xz", xz(folders)},
            {"an empty gzip", ".gz", gzip({})},
            {"a rar 5 with no file", ".rar", rar5({})},
            {"a rar 5 of an empty file", ".rar", rar5({{"bin-VEV/moldmonitor", {}}})},
            {"a rar 4 with no file", ".rar", rar4({})},
        };
    }();
    return table;
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (char& c : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = char(seed);
    }
    return out;
}

namespace {
// The header of a file entry of size bytes (its data to follow, a multiple of 512).
QByteArray bigFile(const QByteArray& name, qint64 size)
{
    TarEntry e{name, '0', {}, {}};
    e.size = size;
    return tar({e}, false);
}
}  // namespace

const QList<HostilePackage>& hostilePackages()
{
    using V = ArchiveCheck::Verdict;
    static const QList<HostilePackage> table = [] {
        // a name 65,000 bytes deep ("d/d/.../f")
        const QByteArray deep = QByteArray("d/").repeated(32499) + "f";
        TarEntry gnuPrefix{"cnt_net", '2', {}, "../../../../etc"};
        gnuPrefix.gnuMagic = true;
        gnuPrefix.prefix = "x/y/z/w";
        TarEntry linkWithData{"bin-VEV/a", '2', {}, "b"};
        linkWithData.size = 512;
        const QByteArray hidden = tar({{"bin-VEV/cnt_net", '2', {}, "/etc"}}, false);
        // 100 MB of a repeated random half megabyte: a small xz of a large tar,
        // which a decoder with the claimed dictionary holds whole
        const QByteArray noise = packages::noise(512 * 1024);
        const QByteArray program = tar({{"bin-VEV/", '5', {}, {}}, {"bin-VEV/moldmonitor", '0', "program v17", {}}}, false);
        QList<HostilePackage> t = {
            {"a GNU header whose prefix bytes a POSIX reader applies", ".tar.gz", gzip(tar({gnuPrefix})), V::Outside},
            {"a pax linkpath followed by a GNU long link", ".tar.gz",
             gzip(tar({{"PaxHeader", 'x', paxRecords({{"linkpath", "/etc"}}), {}}, gnuLong('K', "ok-target"),
                       {"PARAM.db", '2', {}, "x"}})),
             V::Outside},
            {"a global pax linkpath", ".tar.gz",
             gzip(tar({{"pax_global_header", 'g', paxRecords({{"linkpath", "/etc/shadow"}}), {}},
                       {"PARAM.db", '2', {}, "x"}})),
             V::Outside},
            {"a pax path followed by a GNU long name", ".tar.gz",
             gzip(tar({{"PaxHeader", 'x', paxRecords({{"path", "lnk"}}), {}}, gnuLong('L', "a/b/c/d/lnk"),
                       {"lnk", '2', {}, "../../../../etc"}})),
             V::Outside},
            {"a pax sparse name", ".tar.gz",
             gzip(tar({{"PaxHeader", 'x',
                        paxRecords({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"},
                                    {"GNU.sparse.name", "/etc/cron.d/evil"}, {"GNU.sparse.realsize", "4"}}),
                        {}},
                       {"bin-VEV/good", '0', QByteArray("1\n0\n4\n").leftJustified(512, '\0') + "x\n\n\n", {}}})),
             V::Outside},
            // a reader that takes the GNU sparse path for the name sees "bin-VEV/doc" ->
            // "."; GNU tar ignores that keyword and makes "up" -> ".", through which
            // the second link climbs out: only what tar made shows it
            {"a link named by a pax path, behind a GNU sparse path tar ignores", ".tar.gz",
             gzip(tar({{"PaxHeader", 'x', paxRecords({{"GNU.sparse.path", "bin-VEV/doc"}, {"path", "up"}}), {}},
                       {"up", '2', {}, "."}, {"bin-VEV/moldmonitor", '0', "program v17", {}},
                       {"bin-VEV/cnt_net", '2', {}, "../up/../etc"}})),
             V::Outside},
            {"a link with data that hides a member", ".tar.gz",
             gzip(tar({{"bin-VEV/", '5', {}, {}}, linkWithData}, false) + hidden + QByteArray(1024, '\0')), V::Outside},
            {"one name 65,000 bytes deep", ".tar.gz", gzip(tar({gnuLong('L', deep), {"f", '0', "x", {}}})),
             V::Special},
            {"four names 65,000 bytes deep", ".tar.gz",
             gzip(tar({gnuLong('L', deep), {"f", '0', "x", {}}, gnuLong('L', "e/" + deep), {"f", '0', "x", {}},
                       gnuLong('L', "g/" + deep), {"f", '0', "x", {}}, gnuLong('L', "h/" + deep), {"f", '0', "x", {}}})),
             V::Special},
            {"an xz stream that asks for a 2 GiB dictionary", ".tar.xz",
             xzPieces({{bigFile("bin-VEV/noise", 200 * noise.size()), 1}, {noise, 200}, {QByteArray(1024, '\0'), 1}}, 38),
             V::Expansion},
            {"a tar cut at a file boundary", ".tar.gz", gzip(program), V::Truncated},
            {"a tar.gz cut inside its stream", ".tar.gz", gzip(program + QByteArray(1024, '\0')).left(40), V::Truncated},
            {"a fake rar", ".rar", QByteArray("Rar!\x1a\x07\x00", 7) + QByteArray(200, 'r'), V::NotArchive},
            {"an error page named tar.gz", ".tar.gz", "<html>error page</html>", V::NotArchive},
            {"a tar.gz bomb", ".tar.gz",
             gzipPieces({{bigFile("bin-VEV/zeros", qint64(300) << 20), 1}, {QByteArray(1 << 20, '\0'), 300},
                         {QByteArray(1024, '\0'), 1}}),
             V::Expansion},
        };
        return t;
    }();
    return table;
}

}  // namespace packages
