#pragma once
// Taking a program package from the USB disk as the pending update, without a
// window: the file is read only when it is reached on the disk without a link,
// copied into the program folder under a temporary name, checked there by the
// archive check of its kind (the same as a downloaded package), and only then
// renamed to its update name; a refused package leaves the pending update as it
// was. Runs in any thread.

#include <QString>

#include <atomic>

namespace settings {

struct UsbUpdateResult
{
    bool stored = false;
    int textRow = -1;  // the operator's text row saying why not (-1 when stored)
    QString why;       // for the log
};

UsbUpdateResult StoreUsbUpdate(const QString& diskRoot, const QString& path, const QString& programDir,
                               const std::atomic<bool>* cancel = nullptr);

}  // namespace settings
