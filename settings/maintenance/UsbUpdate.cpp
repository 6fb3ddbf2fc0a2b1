#include "settings/maintenance/UsbUpdate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

#include "app/StoreCheck.h"
#include "app/UsbDiskGuard.h"
#include "network/download/ArchiveCheck.h"
#include "settings/maintenance/ParaGroupStore.h"

namespace settings {

namespace {
constexpr int kTextLink = 646;
constexpr int kTextUnreadable = 638;
constexpr int kTextUnknownName = 647;
constexpr int kTextNotWritten = 642;
}  // namespace

UsbUpdateResult StoreUsbUpdate(const QString& diskRoot, const QString& path, const QString& programDir,
                               const std::atomic<bool>* cancel)
{
    UsbUpdateResult r;
    const auto refuse = [&r](int row, const QString& why) {
        r.textRow = row;
        r.why = why;
        return r;
    };
    const QString destination = UpdateDestination(path);
    if (destination.isEmpty())
        return refuse(kTextUnknownName, path + ": no update name (.tar.gz, .tar.xz, .rar)");
    QString why;
    bool link = false;
    if (!UsbDiskGuard::readableFile(diskRoot, path, &why, &link))
        return refuse(link ? kTextLink : kTextUnreadable, why);

    QTemporaryFile copy(QDir(programDir).absoluteFilePath(".newupdate-usb-XXXXXX"));
    if (!copy.open())
        return refuse(kTextNotWritten, "cannot make a file in " + programDir);
    copy.close();
    if (!StoreCheck::copyFile(path, copy.fileName()))
        return refuse(kTextNotWritten, "cannot copy " + path);
    // the copy is what is checked and kept: the disk's file may change meanwhile
    const ArchiveCheck::Result check = ArchiveCheck::check(copy.fileName(), ArchiveCheck::kindOf(destination),
                                                           ArchiveCheck::Limits(), cancel);
    if (!check.clean())
        return refuse(ArchiveCheck::textRow(check.verdict), path + ": " + check.detail);
    const QString target = QDir(programDir).absoluteFilePath(destination);
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return refuse(kTextNotWritten, "cannot store " + target);
    copy.setAutoRemove(false);
    r.stored = true;
    return r;
}

}  // namespace settings
