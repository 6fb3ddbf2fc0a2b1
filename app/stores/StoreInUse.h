#pragma once
// Whether a store failed because another program holds it (a backup, a shell, an
// export: SQLite's "database is locked" or "database table is locked") rather
// than because the file or the disk fails. A store in use frees by itself; the
// operator is told so, not that the disk is failing.

#include <QString>

class QSqlError;

class StoreInUse
{
public:
    // SQLite result codes, extended ones included (SQLITE_BUSY_SNAPSHOT, ...).
    static bool code(int sqliteCode);
    // An error of Qt's SQLite driver (its native code is SQLite's result code).
    static bool error(const QSqlError& error);
};
