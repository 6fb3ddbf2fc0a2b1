#pragma once
// Taking a program package from the USB disk as the pending update, without a
// window: the file is read only when it is reached on the disk without a link
// and is no larger than a package may be; it is copied into the program folder
// under a temporary name only while the folder's disk keeps its reserve free
// (PackageInstall::roomFor), checked there by the archive check of its kind (the
// same as a downloaded package), and only then renamed to its update name, which
// retires the pending updates of other kinds. A refused package leaves the
// pending update as it was and nothing beside it. Runs in any thread and throws
// nothing.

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
