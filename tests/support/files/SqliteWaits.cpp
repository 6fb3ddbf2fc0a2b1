/*
 * Swaps the sleep function of SQLite's default VFS for one that adds up the microseconds one
 * thread asks for and then calls the original. The constructor installs it and the destructor puts
 * the old pointer back, both under one mutex. The counters are shared by the whole process, so a
 * second object made meanwhile installs nothing.
 */
#include "tests/support/files/SqliteWaits.h"

#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace {
std::mutex counting;
std::atomic<std::thread::id> counted;       // the thread whose sleeps count
std::atomic<qint64> sleptUs{0};
bool installed = false;
// kept after the counting ends: a sleep that began meanwhile still ends through it
std::atomic<int (*)(sqlite3_vfs*, int)> originalSleep{nullptr};

int countingSleep(sqlite3_vfs* vfs, int microseconds)
{
    if (std::this_thread::get_id() == counted)
        sleptUs += microseconds;
    return originalSleep.load()(vfs, microseconds);
}
}  // namespace

SqliteWaits::SqliteWaits()
{
    std::lock_guard<std::mutex> lock(counting);
    vfs_ = sqlite3_vfs_find(nullptr);
    // sleep_ stays null on this path, which tells the destructor to leave the VFS as it is.
    if (!vfs_ || installed || vfs_->xSleep == countingSleep)
        return;
    installed = true;
    counted = std::this_thread::get_id();
    sleptUs = 0;
    sleep_ = vfs_->xSleep;
    // Set before the swap: another thread may enter countingSleep as soon as xSleep points to it.
    originalSleep = sleep_;
    vfs_->xSleep = countingSleep;
}

SqliteWaits::~SqliteWaits()
{
    std::lock_guard<std::mutex> lock(counting);
    if (vfs_ && sleep_) {
        vfs_->xSleep = sleep_;
        installed = false;
    }
}

qint64 SqliteWaits::waitedMs() const { return sleptUs / 1000; }
