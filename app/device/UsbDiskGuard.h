#pragma once
// Paths on the operator's USB disk (its mount point, or the folder that stands in
// for it). A disk is brought by anyone: nothing is read from or written through a
// symbolic link on it, so a file or folder is used only when the path from the
// disk's root down to it passes no link and stays below the root.

#include <QString>

class UsbDiskGuard
{
public:
    // Each says why it refused; link is set when a link was the reason.
    // Whether path lies below root and neither it nor a folder between root and
    // it is a symbolic link (parts that do not exist yet are not links).
    static bool linkFree(const QString& root, const QString& path, QString* why = nullptr, bool* link = nullptr);
    // Whether path is a regular file of the disk that can be read, reached
    // without a link.
    static bool readableFile(const QString& root, const QString& path, QString* why = nullptr, bool* link = nullptr);
    // Makes the new folder path on the disk: its parent reached without a link,
    // the folder itself not there before (so nothing inside it is a link).
    static bool freshFolder(const QString& root, const QString& path, QString* why = nullptr, bool* link = nullptr);
};
