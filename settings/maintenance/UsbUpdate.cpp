#include "settings/maintenance/UsbUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <exception>

#include "app/device/UsbDiskGuard.h"
#include "network/download/ArchiveCheck.h"
#include "network/download/PackageInstall.h"
#include "settings/maintenance/ParaGroupStore.h"

namespace settings {

namespace {
constexpr int kTextLink = 646;
constexpr int kTextUnreadable = 638;
constexpr int kTextUnknownName = 647;
constexpr int kTextNotWritten = 642;
constexpr int kTextTooLarge = 640;
constexpr qint64 kSpaceCheckEvery = 1 << 20;

// Copies the disk's file into copy, at most cap bytes, looking at the free space
// of the program folder's disk every megabyte. Returns the text row of the
// failure, or -1.
int boundedCopy(const QString& path, QFile& copy, qint64 cap, const QString& programDir, QString* why)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = "cannot read " + path + ": " + in.errorString();
        return kTextUnreadable;
    }
    char buf[64 * 1024];
    qint64 copied = 0;
    qint64 nextSpaceCheck = kSpaceCheckEvery;
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0) {
            *why = "cannot read " + path + ": " + in.errorString();
            return kTextUnreadable;
        }
        if (n == 0)
            return copy.flush() ? -1 : kTextNotWritten;
        copied += n;
        if (copied > cap) {  // the file grew on the disk while it was copied
            *why = QString("%1 is larger than %2 bytes").arg(path).arg(cap);
            return kTextTooLarge;
        }
        if (copied >= nextSpaceCheck) {
            nextSpaceCheck = copied + kSpaceCheckEvery;
            if (!PackageInstall::roomFor(programDir, n, why))
                return ArchiveCheck::kNoSpaceRow;
        }
        if (copy.write(buf, n) != n) {
            *why = "cannot write " + copy.fileName() + ": " + copy.errorString();
            return kTextNotWritten;
        }
    }
}

UsbUpdateResult store(const QString& diskRoot, const QString& path, const QString& programDir,
                      const std::atomic<bool>* cancel)
{
    UsbUpdateResult r;
    const auto refuse = [&r](int row, const QString& why) {
        r.textRow = row;
        r.why = why;
        return r;
    };
    PackageInstall::removeLeftovers(programDir);
    const QString destination = UpdateDestination(path);
    if (destination.isEmpty())
        return refuse(kTextUnknownName, path + ": no update name (.tar.gz, .tar.xz, .rar)");
    QString why;
    bool link = false;
    if (!UsbDiskGuard::readableFile(diskRoot, path, &why, &link))
        return refuse(link ? kTextLink : kTextUnreadable, why);

    // the size bound and the free space before anything is written
    const qint64 size = QFileInfo(path).size();
    if (size > PackageInstall::kMaxPackageBytes)
        return refuse(kTextTooLarge, QString("%1: %2 bytes, more than %3").arg(path).arg(size).arg(PackageInstall::kMaxPackageBytes));
    if (!PackageInstall::roomFor(programDir, size, &why))
        return refuse(ArchiveCheck::kNoSpaceRow, path + ": " + why);

    QTemporaryFile copy(QDir(programDir).absoluteFilePath(".newupdate-usb-XXXXXX"));
    if (!copy.open())
        return refuse(kTextNotWritten, "cannot make a file in " + programDir);
    const int copied = boundedCopy(path, copy, qMin(PackageInstall::kMaxPackageBytes, size), programDir, &why);
    copy.close();
    if (copied >= 0)
        return refuse(copied, why);
    // the copy is what is checked and kept: the disk's file may change meanwhile
    const ArchiveCheck::Result check = ArchiveCheck::check(copy.fileName(), ArchiveCheck::kindOf(destination),
                                                           ArchiveCheck::Limits(), cancel);
    if (!check.clean())
        return refuse(ArchiveCheck::textRow(check.verdict), path + ": " + check.detail);
    const QString target = QDir(programDir).absoluteFilePath(destination);
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return refuse(kTextNotWritten, "cannot store " + target);
    copy.setAutoRemove(false);
    // the package stored retires the earlier pending ones of other kinds
    PackageInstall::removePending(programDir, destination);
    r.stored = true;
    return r;
}

}  // namespace

UsbUpdateResult StoreUsbUpdate(const QString& diskRoot, const QString& path, const QString& programDir,
                               const std::atomic<bool>* cancel)
{
    try {
        return store(diskRoot, path, programDir, cancel);
    } catch (const std::exception& e) {
        return {false, ArchiveCheck::kCheckFailedRow, QString("program update failed: ") + e.what()};
    } catch (...) {
        return {false, ArchiveCheck::kCheckFailedRow, "program update failed"};
    }
}

}  // namespace settings
