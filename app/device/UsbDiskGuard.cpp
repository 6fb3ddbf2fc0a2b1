#include "app/device/UsbDiskGuard.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool say(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// lstat of a path: 1 a link, 0 something else, -1 not there.
int linkState(const QString& path, struct stat* st)
{
    if (::lstat(QFile::encodeName(path).constData(), st) != 0)
        return -1;
    return S_ISLNK(st->st_mode) ? 1 : 0;
}

} // namespace

bool UsbDiskGuard::linkFree(const QString& root, const QString& path, QString* why, bool* link)
{
    if (link)
        *link = false;
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString target = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (target != base && !target.startsWith(base + '/'))
        return say(why, path + " is not on the disk");
    QString at = base;
    for (const QString& part : target.mid(base.size()).split('/', Qt::SkipEmptyParts)) {
        at += '/' + part;
        struct stat st;
        const int state = linkState(at, &st);
        if (state < 0)
            return true;  // the rest does not exist yet
        if (state == 1) {
            if (link)
                *link = true;
            return say(why, at + " is a link");
        }
    }
    return true;
}

bool UsbDiskGuard::readableFile(const QString& root, const QString& path, QString* why, bool* link)
{
    if (!linkFree(root, path, why, link))
        return false;
    struct stat st;
    const QString file = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (linkState(file, &st) != 0)
        return say(why, file + " does not exist");
    if (!S_ISREG(st.st_mode))
        return say(why, file + " is not a file");
    if (::access(QFile::encodeName(file).constData(), R_OK) != 0)
        return say(why, file + " cannot be read: " + QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

bool UsbDiskGuard::freshFolder(const QString& root, const QString& path, QString* why, bool* link)
{
    if (!linkFree(root, path, why, link))
        return false;
    const QString folder = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    struct stat st;
    if (linkState(folder, &st) >= 0)
        return say(why, folder + " is there already");
    if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0)
        return say(why, folder + " cannot be made: " + QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}
