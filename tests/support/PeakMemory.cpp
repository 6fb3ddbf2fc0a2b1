#include "tests/support/PeakMemory.h"

#include <QFile>

namespace {
// A "Vm...:  <n> kB" line of /proc/self/status, in bytes.
qint64 status(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}
}  // namespace

PeakMemory::PeakMemory()
{
    QFile clear("/proc/self/clear_refs");
    reset_ = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    start_ = status("VmRSS:");
}

qint64 PeakMemory::growth() const { return qMax<qint64>(0, status("VmHWM:") - start_); }
