/*
 * Takes an SQLite lock on a background thread and keeps it until a time limit or a request to let
 * go. The worker reports through held_ and released_ under mutex_, and one condition variable
 * carries the news both ways: waitHeld() waits for the lock, the worker for releaseAsked_. A lock
 * that cannot be had leads straight to released_, so a waiter need not sit out its timeout.
 */
#include "tests/support/files/StoreHolder.h"

#include <QFile>
#include <chrono>
#include <sqlite3.h>

// thread_ is the last member declared, so the mutex, the condition variable and the flags exist
// before run() touches them.
StoreHolder::StoreHolder(const QString& file, Kind kind, int holdMs)
    : thread_([this, file, kind, holdMs] { run(file, kind, holdMs); })
{
}

StoreHolder::~StoreHolder()
{
    // Without the request, join() would wait out the rest of holdMs.
    release();
    thread_.join();
}

void StoreHolder::run(const QString& file, Kind kind, int holdMs)
{
    sqlite3* db = nullptr;
    bool taken = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        if (kind == Kind::Writer) {
            taken = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else if (kind == Kind::Exclusive) {
            taken = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else {
            // a read transaction keeps its shared lock until it ends
            taken = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
                    && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken) {
        held_ = true;
        changed_.notify_all();
        // The wait gives up the mutex, so held() and release() get in meanwhile; a release asked
        // for earlier ends it at once.
        changed_.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return releaseAsked_; });
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // SQLite may hand back a connection even when opening failed, and it has to be closed too; a
    // null one is ignored.
    sqlite3_close_v2(db);
    held_ = false;
    released_ = true;
    changed_.notify_all();
}

bool StoreHolder::waitHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // released_ ends the wait as well; held_ then tells the two apart, so a lock already let go
    // gives false.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return held_ || released_; })
           && held_;
}

bool StoreHolder::held() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

bool StoreHolder::released() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
}

void StoreHolder::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    releaseAsked_ = true;
    changed_.notify_all();
}
