#pragma once
// What SQLite waited for a file another program holds: while one of these
// stands, every sleep SQLite's busy handler asks for (on any connection of the
// process, through the default file system layer) is counted for the thread
// that asked, and slept as before. A bound on such a wait is then measured on
// what the code asked SQLite to wait, not on the clock of a busy machine.
// One at a time.

#include <QtGlobal>

struct sqlite3_vfs;

class SqliteWaits
{
public:
    SqliteWaits();
    ~SqliteWaits();
    SqliteWaits(const SqliteWaits&) = delete;
    SqliteWaits& operator=(const SqliteWaits&) = delete;

    // The milliseconds of sleep SQLite asked for on the thread that made this one.
    qint64 waitedMs() const;

private:
    sqlite3_vfs* vfs_ = nullptr;
    int (*sleep_)(sqlite3_vfs*, int) = nullptr;
};
