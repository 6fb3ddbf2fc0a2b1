#pragma once
// Update packages for tests, built byte for byte: tar entries of any type, name
// and link target (devices and links need no rights here), pax and GNU headers,
// gzip and xz streams, RAR 5 and RAR 4 archives with correct header CRCs. Cuts and
// fakes are made from them, and hostilePackages() is the table of packages that
// every way into the pending update must refuse.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "network/download/ArchiveCheck.h"

namespace packages {

struct TarEntry
{
    QByteArray name;
    char type = '0';  // '0' file, '5' folder, '2' link, '1' hard link, '3' device, 'L'/'K' long name/link, 'x'/'g' pax
    QByteArray data;  // file content (or the long name, or the pax records)
    QByteArray link;  // link target
    QByteArray prefix;      // the POSIX prefix field (bytes 345 on)
    bool gnuMagic = false;  // GNU's "ustar  " magic instead of POSIX "ustar" "00"
    qint64 size = -1;       // the size field, when it is not the data's size
};

// The records of a pax header ("<length> <key>=<value>\n" each).
QByteArray paxRecords(const QList<QPair<QByteArray, QByteArray>>& records);
// A GNU long name ('L') or long link ('K') entry, as GNU tar writes it.
TarEntry gnuLong(char type, const QByteArray& value);

// A ustar archive of the entries; with end blocks unless cut.
QByteArray tar(const QList<TarEntry>& entries, bool endBlocks = true);
// gzip of data (one member).
QByteArray gzip(const QByteArray& data);
// gzip of size zero bytes, made in pieces (an expansion bomb).
QByteArray gzipZeros(qint64 size);
// A RAR 5 archive holding stored files (name, content); with the end block unless cut.
QByteArray rar5(const QList<QPair<QByteArray, QByteArray>>& files, bool endBlock = true);
// A RAR 4 archive of stored files; with the end block unless cut.
QByteArray rar4(const QList<QPair<QByteArray, QByteArray>>& files, bool endBlock = true);
// Bytes given in pieces, each repeated: large streams without large buffers.
struct Piece
{
    QByteArray bytes;
    qint64 times = 1;
};
QByteArray gzipPieces(const QList<Piece>& pieces);
QByteArray xzPieces(const QList<Piece>& pieces, int dictionaryByte = -1);
// xz of data (preset 1); with dictionaryByte >= 0 the block header then claims
// that LZMA2 dictionary size (its CRC made right): 38 claims 2 GiB.
QByteArray xz(const QByteArray& data, int dictionaryByte = -1);

// Bytes that do not compress (xorshift).
QByteArray noise(int size, quint32 seed = 2463534242u);

// One package of the hostile table: its file name ending, bytes and the verdict
// the check must give (never Clean).
struct HostilePackage
{
    const char* what;
    QByteArray suffix;  // ".tar.gz", ".tar.xz" or ".rar": a name both the page and the USB update take
    QByteArray bytes;
    ArchiveCheck::Verdict verdict;
};
// Header tricks that make GNU tar unpack something else than a reader of the
// headers alone sees, names deep enough to exhaust a careless reader, an xz
// stream asking for a 2 GiB dictionary, cut and fake archives and expansion
// bombs. Built once per process.
const QList<HostilePackage>& hostilePackages();
// A sound package: bin-VEV/ with a program and a link inside.
QByteArray goodPackage();

// One package that is sound of its kind but holds nothing to install (no file
// with content): the check must refuse it as Empty.
struct EmptyPackage
{
    const char* what;
    QByteArray suffix;  // ".tar", ".tar.gz", ".tar.xz", ".gz" or ".rar"
    QByteArray bytes;
};
// Every kind: no entry at all, only folders, only links, only empty files.
const QList<EmptyPackage>& emptyPackages();

}  // namespace packages
