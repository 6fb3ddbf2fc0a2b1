#pragma once
// Update packages for tests, built byte for byte: tar entries of any type, name
// and link target (devices and links need no rights here), gzip streams, RAR 5
// and RAR 4 archives with correct header CRCs. Cuts and fakes are made from them.

#include <QByteArray>
#include <QList>
#include <QString>

namespace packages {

struct TarEntry
{
    QByteArray name;
    char type = '0';  // '0' file, '5' folder, '2' link, '1' hard link, '3' device, 'L' long name
    QByteArray data;  // file content (or the long name)
    QByteArray link;  // link target
};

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

}  // namespace packages
