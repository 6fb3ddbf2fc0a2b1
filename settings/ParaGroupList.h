#pragma once
// The parameter groups kept under the program folder: one sub-folder per group.

#include <QString>
#include <QStringList>

inline const char* kParaGroupDir = "./paraGroup";

// Names of the group folders below dir (folders only, no "." or ".."), sorted by name.
// The position of a name in this list is the group index kept in sysadd.txt.
QStringList ListParaGroups(const QString& dir = QString::fromLatin1(kParaGroupDir));
