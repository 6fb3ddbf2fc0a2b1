#pragma once
// Holds an SQLite file as another program would (a backup, a shell, an
// export): on a thread of its own, with a connection of its own (SQLite's C
// API), either a write transaction (BEGIN IMMEDIATE: nobody else may write), an
// exclusive one (BEGIN EXCLUSIVE, as a shell's: nobody else may read either) or
// a reader's open read transaction (nobody else may commit). The lock is taken
// at construction and let go after holdMs, at release() or when the holder goes.

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

class StoreHolder
{
public:
    enum class Kind { Writer, Reader, Exclusive };

    StoreHolder(const QString& file, Kind kind, int holdMs);
    ~StoreHolder();
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;

    // Waits until the lock is taken; false when it was not within timeoutMs.
    bool waitHeld(int timeoutMs = 5000);
    // The lock is taken and not yet let go.
    bool held() const;
    // The lock was let go (or never taken, the file not opening).
    bool released() const;
    void release();

    static const char* name(Kind kind)
    {
        return kind == Kind::Writer ? "a writer" : kind == Kind::Reader ? "a reader" : "an exclusive writer";
    }

private:
    void run(const QString& file, Kind kind, int holdMs);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    bool releaseAsked_ = false;
    std::thread thread_;
};
