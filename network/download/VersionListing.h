#pragma once
// Reading the update server's directory listings (plain HTTP listings: each
// entry's name, a folder's ending in "/", then on the same line blanks, date
// and size; lines end with "\r\n"). The page's text is cut at every "/" and
// every "\r\n", so a folder's name stands alone on the line before its date.
//
// The tree: the base listing names category folders; each category holds a
// "V17" folder; the "V17" folder holds the packages (names beginning with V17
// or v17 and ending in a package suffix), which form one package group.

#include <QString>
#include <QStringList>

struct stu_packageInfos
{
    QStringList packageNames;  // file names as listed
    QStringList packageUrls;   // listing URL + name, same order
};

namespace VersionListing {

constexpr int kPerPage = 7;  // package buttons per page

// The lines of a listing's body text.
QStringList bodyLines(const QString& bodyText);

// Package names of the lines (the last line is never examined). A line gives
// at most one name: the longest that ends in a package suffix ("gz", "tar",
// "rar" after a ".") and begins with "V17" or "v17" (so V17_a.tar.gz is one
// package, not also V17_a.tar).
QStringList packageNames(const QStringList& lines);

// Folder names of the lines: the line before each line, from the second to the
// last but one, that begins with a blank.
QStringList folderNames(const QStringList& lines);

// Pages of n package buttons.
int pageCount(int buttons);

} // namespace VersionListing
