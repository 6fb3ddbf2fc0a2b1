#pragma once
// Whether another running program holds a serial device exclusively (TIOCEXCL),
// looked at before the IO board's port is opened. A privileged process (root on
// the panel) opens an exclusive terminal all the same, and the flag the monitor
// drops after its own open would then take the other program's hold away. The
// flag is the other program's while any other process has the device open; a
// flag no running program holds was left by a program that ended without its
// close (a kill, a crash) and may be cleared.

#include <QString>
#include <QStringList>

class PortHold
{
public:
    enum class State
    {
        Free,    // not exclusive (or not a terminal): open it
        Left,    // exclusive, held by no running program: opened here, the flag cleared
        Taken,   // held exclusive by a running program, or it cannot be opened for that
    };

    // Looks at device. With Free and Left, the descriptor it opened to look stays
    // open (*probe, -1 when none) until the caller closed its own open: closing
    // it first could be the device's last close, which drops the modem lines of
    // a real serial port. With Taken, holder names who holds it (when known).
    static State look(const QString& device, int* probe, QString* holder);
    // The processes with the character device (rdev) open, "pid (name)" each,
    // but for this process's descriptor exceptFd.
    static QStringList holders(unsigned long long rdev, int exceptFd);
};
