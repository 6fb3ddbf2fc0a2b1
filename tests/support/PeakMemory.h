#pragma once
// The peak memory a piece of work takes: the growth of this process's resident
// set over the work (the kernel's high-water mark, reset when the watch starts).

#include <QtGlobal>

class PeakMemory
{
public:
    PeakMemory();
    // Bytes the process's resident set rose above its size at the start.
    qint64 growth() const;
    // False where the high-water mark cannot be reset (then growth() is a bound
    // from above over the process's life).
    bool resetWorked() const { return reset_; }

private:
    qint64 start_ = 0;
    bool reset_ = false;
};
