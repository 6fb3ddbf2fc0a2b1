#pragma once
// Directory listings for the pages that offer folders to choose from.

#include <QString>

// Recursive listing of dir as indented JSON: one entry per directory that
// "ls -R" (run in dir, no shell) prints, key = its heading, value = its entries
// (a line break, then one name per line). Empty when dir is empty or missing,
// ls does not start or nothing was listed; ls gets 30 s to start and 30 s to
// finish (then it is stopped and what it printed is used).
QString getStrDirInfo(const QString& dir);

// The listing text of "ls -R" turned into that JSON (blocks split at empty
// lines; a block whose text splits at ":" into exactly two parts becomes an entry).
QString dirListingToJson(const QString& listing);

// Names of the sub-directories of dir in name order, each followed by ";"
// (hidden ones and symbolic links left out); empty when there is none.
QString getProDirInfo(const QString& dir);
