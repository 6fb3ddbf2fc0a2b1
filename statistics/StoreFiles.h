#pragma once
// File handling shared by the day stores (production statistics, temperature
// history): template copies, day archives and building a fresh SQLite file.

#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class StoreFiles
{
public:
    // Reduces an archive day name to letters, digits, '-' and '_' so that it can
    // only name a file inside the archive folder; empty input becomes "unknown".
    static QString safeDayName(const QString& day);

    // Path in dir for the archive of day: "<day>.db", or "<day>_<n>.db" with the
    // smallest n from 1 that is free when an archive of that day already exists.
    static QString freeArchivePath(const QDir& dir, const QString& day);

    // Moves the live file into dir as the archive of day without replacing an
    // existing archive. Returns the archive path, or an empty text when the live
    // file is missing or could not be moved (it then stays where it was).
    static QString archive(const QString& liveFile, const QDir& dir, const QString& day);

    // Opens a live day database unless it is open. Its rollback journal is kept
    // as an empty file between transactions instead of being deleted, which saves
    // a directory sync on every commit; the database file itself is unchanged.
    static bool openLive(QSqlDatabase& db);

    // Creates a new SQLite file at path (replacing it) whose content fill() writes
    // inside one transaction on a private connection.
    static bool buildDatabase(const QString& path, const std::function<bool(QSqlDatabase&)>& fill);
};
