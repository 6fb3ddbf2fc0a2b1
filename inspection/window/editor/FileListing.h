#pragma once
// File lists of the program's picture folders: every file below a folder, and
// a list ordered by modification time.

#include <QFileInfo>
#include <QList>
#include <QString>

class FileListing
{
public:
    // Appends every file below `path` (entries in case-insensitive name order, a
    // sub-folder's files where the sub-folder stands). Links to folders are not
    // followed, so a link loop cannot recurse for ever.
    static void FoundAllFile(QList<QFileInfo>& list, const QString& path);
    // Oldest first; entries of equal time keep their order.
    static void SortFileByTime(QList<QFileInfo>& list);
    // The entries of `folder` whose names match `pattern`, oldest first.
    static QList<QFileInfo> OldestFirst(const QString& folder, const QString& pattern);
};
