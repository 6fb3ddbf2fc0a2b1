#include "network/download/VersionListing.h"

#include "app/Globals.h"

namespace VersionListing {

QStringList bodyLines(const QString& bodyText)
{
    QStringList lines;
    for (const QString& part : bodyText.split('/'))
        lines << part.split("\r\n");
    return lines;
}

QStringList packageNames(const QStringList& lines)
{
    QStringList names;
    if (lines.size() < 2)
        return names;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString& line = lines[i];
        QString longest;
        for (const QString& suffix : package) {
            const int p = line.lastIndexOf("." + suffix);
            if (p < 0)
                continue;
            const QString name = line.left(p + 1 + suffix.size());
            if (name.size() > longest.size())
                longest = name;
        }
        if (longest.startsWith("V17") || longest.startsWith("v17"))
            names << longest;
    }
    return names;
}

QStringList folderNames(const QStringList& lines)
{
    QStringList folders;
    for (int j = 1; j + 1 < lines.size(); ++j) {
        if (lines[j].startsWith(' '))
            folders << lines[j - 1];
    }
    return folders;
}

int pageCount(int buttons)
{
    return (buttons + kPerPage - 1) / kPerPage;
}

} // namespace VersionListing
