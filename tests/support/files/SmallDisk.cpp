/*
 * Uses up the disk under a folder, either down to a chosen remainder with one reserved file or to
 * the last byte with a file that can be topped up. The first way leaves its file in the folder;
 * the second removes it in the destructor.
 */
#include "tests/support/files/SmallDisk.h"

#include <QFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <unistd.h>

namespace smalldisk {

QString mountPoint() { return qEnvironmentVariable("MOLDMONITOR_SMALL_DISK"); }

qint64 freeBytes(const QString& folder) { return QStorageInfo(folder).bytesAvailable(); }

bool fillUntil(const QString& folder, qint64 freeLeft)
{
    const qint64 fill = freeBytes(folder) - freeLeft;
    if (fill < 0)
        return false;
    const int fd = ::open(QFile::encodeName(folder + "/.filler").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // posix_fallocate refuses a length of 0, so a disk already at the mark counts as filled
    // without it. It reserves real blocks, where setting the file's size could leave a hole that
    // takes no space.
    const bool ok = fill == 0 || ::posix_fallocate(fd, 0, fill) == 0;
    ::close(fd);
    return ok;
}

Filler::Filler(const QString& folder) : file_(folder + "/.full-disk")
{
    file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    fill();
}

Filler::~Filler()
{
    file_.close();
    file_.remove();
}

void Filler::fill()
{
    // When a block no longer fits whole, the next smaller size goes on with the rest, from 1 MiB
    // down to single bytes.
    for (const int chunk : {1 << 20, 64 << 10, 4 << 10, 512, 1}) {
        const QByteArray block(chunk, 'f');
        while (file_.write(block) == chunk) {
        }
    }
}

}  // namespace smalldisk
