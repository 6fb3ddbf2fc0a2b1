#pragma once
// Making a downloaded program package the pending update of the program folder,
// which the next start applies. Only a package that arrived whole and that passes
// the archive check of its kind (ArchiveCheck) is stored; the program folder is first archived into
// its parent ("<parent>/<folder>-yyyy-MM-dd-hh:mm:ss.tar.gz"), and older
// archives are removed only once the new one lists. Any failure leaves the
// program folder and the older archive as they were.
//
// tar runs with argument lists. Writes beside the program folder (its parent is
// /root on the panel) go through the device gate on the panel.

#include "network/download/ArchiveCheck.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

class PackageInstall
{
public:
    // The largest package taken (a download's body, a USB disk's file).
    static constexpr qint64 kMaxPackageBytes = qint64(1) << 30;
    // Free bytes a package's copy and check leave on the program folder's disk.
    static qint64 diskReserve() { return ArchiveLimits().diskReserve; }
    // Whether folder's disk has room for bytes more and its reserve; why says
    // how much is free when not.
    static bool roomFor(const QString& folder, qint64 bytes, QString* why = nullptr);
    // Removes what an interrupted download, copy or check left in the program
    // folder (".newupdate-*": part files and staging folders).
    static void removeLeftovers(const QString& programFolder);

    // The pending update file of a package: "newupdate" followed by the package
    // name from one character before the first "gz", "tar" or "rar"
    // (V17_a.tar.gz: newupdate.tar.gz; V17_target.tar.gz: newupdate_target.tar.gz).
    // Empty when no such name can be formed inside the folder.
    static QString pendingName(const QString& package);

    // The archive check of the file, of the kind its pending name gives.
    static ArchiveCheck::Result archiveCheck(const QString& path, const QString& pendingName,
                                             const std::atomic<bool>* cancel = nullptr);

    // "<parent>/<folder>-<time>.tar.gz" for the program folder.
    static QString backupPath(const QString& programFolder, const QDateTime& at);
    // Whether a file of the parent folder is an archive of the program folder.
    static bool isBackupName(const QString& fileName, const QString& folderName);

    // Archives the program folder (leaving out names matching the exclude
    // patterns, relative to the folder), checks the new archive, then removes
    // the older ones. False, with no older archive removed, on failure; noSpace
    // is set when it was not begun because the disk has no room for it.
    static bool backUp(const QString& programFolder, const QDateTime& at, const QStringList& excludes,
                       bool* noSpace = nullptr);
    // Bytes of the files below folder, leaving out the paths (relative to it) in excludes.
    static qint64 bytesBelow(const QString& folder, const QStringList& excludes = {});
    // Removes the archives of the program folder beside it, except keep.
    static void removeBackups(const QString& programFolder, const QString& keep = QString());
    // Removes the pending update files ("newupdate" up to the first "."), except keep.
    static void removePending(const QString& programFolder, const QString& keep = QString());

    // What an installation ended with: the check's verdict, or Clean with
    // stored false when the backup or the move failed.
    struct Outcome
    {
        ArchiveCheck::Result check;
        bool stored = false;
        bool noSpace = false;  // the disk has no room for the backup
        QString why;  // for the log
        // The operator's text row saying why it was not stored (-1 when stored).
        int textRow() const;
    };

    // Whole installation of a downloaded, complete file: checks, backup,
    // removal of earlier pending files, and the move to the pending name. Runs in
    // any thread (the check and tar are bounded) and throws nothing; a failure
    // never touches the pending update.
    static Outcome install(const QString& downloaded, const QString& programFolder, const QString& pendingName,
                           const QDateTime& at, const std::atomic<bool>* cancel = nullptr);
};
