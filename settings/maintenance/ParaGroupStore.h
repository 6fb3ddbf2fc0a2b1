#pragma once
// The files behind the parameter groups and the other maintenance actions of the
// settings dialog, without a window: group names, the folders a group holds,
// building a group beside the store and renaming it into place, checking and
// restoring a group, and tree copies that say whether every file arrived.

#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace settings {

// A name that can only name one folder below the group store that its list shows:
// not empty after trimming, no leading "." (so neither "." nor ".."), no path separator.
bool ValidGroupName(const QString& name);

// The template folders of the program folder for the cameras and steps in use:
// "cammer11", "cammer12", ... (camera and step, 1-based, run together).
QStringList TemplateFolders(int cameras, int steps);

// Copies the tree `from` into `to` (created), every file through a temporary
// file renamed into place. Skips `skip` (a folder inside `from`) when given.
// False when any folder or file could not be made.
bool CopyTree(const QString& from, const QString& to, const QString& skip = QString());

// True when every file below `from` exists below `to` with the same size.
bool SameFiles(const QString& from, const QString& to, const QString& skip = QString());

// Writes a consistent copy of the open database into `target` (VACUUM INTO, the
// path bound as a value). False when the copy could not be written.
bool SnapshotDatabase(QSqlDatabase& db, const QString& target);

// The same from the database file, over a read-only connection of the calling
// thread that lives only for the copy (any thread may call it).
bool SnapshotDatabaseFile(const QString& file, const QString& target);

// Builds group `name` under `root`: the snapshot of the parameter store `paramFile`
// (PARAM.db, over the calling thread's own connection), then the template folders
// from programDir, in a hidden folder beside the store that is renamed into place
// when complete (an older group of that name goes only then). On failure the store
// is as it was and *error says why.
bool BackupGroup(const QString& paramFile, const QString& root, const QString& name, const QString& programDir,
                 const QStringList& folders, QString* error);

// True when the group holds a PARAM.db that opens and has the sysparam table.
bool GroupRestorable(const QString& groupPath);

// Puts the group back into programDir: the present template folders go, every
// folder of the group is copied in, and every database of the group replaces its
// namesake through a temporary file renamed into place. Run with the program's
// databases closed.
bool RestoreGroupFiles(const QString& groupPath, const QString& programDir, const QStringList& presentFolders);

// The name a program update takes in the program folder, by the first test that
// holds on the file name (case-sensitive): ".tar.gz", ".tar.xz", ".rar"; empty
// when none does.
QString UpdateDestination(const QString& path);

}  // namespace settings
