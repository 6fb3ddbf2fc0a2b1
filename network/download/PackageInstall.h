#pragma once
// Making a downloaded program package the pending update of the program folder,
// which the next start applies. Only a package that arrived whole and whose
// archive lists cleanly is stored; the program folder is first archived into
// its parent ("<parent>/<folder>-yyyy-MM-dd-hh:mm:ss.tar.gz"), and older
// archives are removed only once the new one lists. Any failure leaves the
// program folder and the older archive as they were.
//
// tar runs with argument lists. Writes beside the program folder (its parent is
// /root on the panel) go through the device gate on the panel.

#include <QDateTime>
#include <QString>
#include <QStringList>

class PackageInstall
{
public:
    // The pending update file of a package: "newupdate" followed by the package
    // name from one character before the first "gz", "tar" or "rar"
    // (V17_a.tar.gz: newupdate.tar.gz; V17_target.tar.gz: newupdate_target.tar.gz).
    // Empty when no such name can be formed inside the folder.
    static QString pendingName(const QString& package);

    // Whether a verbose tar listing (tar -tvf, C locale) unpacks inside its
    // folder: no absolute name, no ".." part, no link pointing outside. why
    // tells the first offending line.
    static bool listingClean(const QString& verboseListing, QString* why = nullptr);
    // Whether the downloaded file is an archive that lists cleanly: a ".rar"
    // package by its signature, the others through tar.
    static bool archiveClean(const QString& path, const QString& pendingName, QString* why = nullptr);

    // "<parent>/<folder>-<time>.tar.gz" for the program folder.
    static QString backupPath(const QString& programFolder, const QDateTime& at);
    // Whether a file of the parent folder is an archive of the program folder.
    static bool isBackupName(const QString& fileName, const QString& folderName);

    // Archives the program folder (leaving out names matching the exclude
    // patterns, relative to the folder), checks the new archive, then removes
    // the older ones. False, with no older archive removed, on failure.
    static bool backUp(const QString& programFolder, const QDateTime& at, const QStringList& excludes);
    // Removes the archives of the program folder beside it, except keep.
    static void removeBackups(const QString& programFolder, const QString& keep = QString());
    // Removes the pending update files ("newupdate" up to the first ".").
    static void removePending(const QString& programFolder);

    // Whole installation of a downloaded, complete file: checks, backup,
    // removal of earlier pending files, and the move to the pending name.
    static bool install(const QString& downloaded, const QString& programFolder, const QString& pendingName,
                        const QDateTime& at, QString* why = nullptr);
};
