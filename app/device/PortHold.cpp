#include "app/device/PortHold.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList PortHold::holders(unsigned long long rdev, int exceptFd)
{
    QStringList found;
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        const QString fdDir = "/proc/" + pid + "/fd";
        for (const QString& fd : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (pid == self && fd.toInt() == exceptFd)
                continue;
            struct stat st {};
            if (::stat(QFile::encodeName(fdDir + "/" + fd).constData(), &st) != 0 || !S_ISCHR(st.st_mode)
                || st.st_rdev != rdev)
                continue;
            QFile comm("/proc/" + pid + "/comm");
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            found << QString("%1 (%2)").arg(pid, name);
            break;
        }
    }
    return found;
}

PortHold::State PortHold::look(const QString& device, int* probe, QString* holder)
{
    *probe = -1;
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != EBUSY)
            return State::Free;   // the open that follows tells why
        *holder = QStringLiteral("another program (%1)").arg(QString::fromLocal8Bit(::strerror(error)));
        return State::Taken;
    }
    int exclusive = 0;
    struct stat st {};
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0 || exclusive == 0 || ::fstat(fd, &st) != 0) {
        *probe = fd;
        return State::Free;
    }
    const QStringList others = holders(st.st_rdev, fd);
    if (!others.isEmpty()) {
        ::close(fd);   // not the last close: the holder has it open
        *holder = others.join(", ");
        return State::Taken;
    }
    ::ioctl(fd, TIOCNXCL);
    *probe = fd;
    return State::Left;
}
