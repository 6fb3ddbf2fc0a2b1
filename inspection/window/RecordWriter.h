#pragma once
// The operation record's writes, made by the store writer (StoreWriter) off the
// GUI thread in the order they are asked for: lines, clearing and the daily
// archive of the live file. A line is never dropped while the program runs: one
// that cannot be written (the file held by someone else, a full disk, a file
// that does not open) stays queued with every line after it and is tried again
// every second; meanwhile the operator is told (StoreNotice): of a failing file
// or disk at once (FaultNotice "record", text row kNotSavedRow), of a file another
// program holds once it stayed held (FaultNotice "record in use", text row
// kInUseRow), and the notice goes when a write succeeds. What is still
// queued when the program ends in order is kept for the next start (StoreWriter).
// file: the live record file (RECORD.db) the window's connection names.

#include <QDir>
#include <QString>
#include <functional>

class RecordWriter
{
public:
    static constexpr const char* kFaultKey = "record";
    static constexpr int kNotSavedRow = 740;
    static constexpr const char* kInUseFaultKey = "record in use";
    static constexpr int kInUseRow = 870;

    // Queues one line (time, login level, text) for the end of the live record.
    static void append(const QString& file, const QString& time, const QString& level, const QString& remarks);
    // As append, but the line is not kept when the program ends before it is
    // written: the caller makes it again at the next start by itself.
    static void appendUnkept(const QString& file, const QString& time, const QString& level, const QString& remarks);
    // Queues the deletion of every line queued or written before it.
    static void clear(const QString& file);
    // Queues the daily archive of the live file (OperationRecord::archive) after the
    // lines queued before it, then nextDate into the date file (so the date file
    // never names a day whose lines are still in the file); lines queued after it
    // go into the new live file.
    static void archive(const QString& file, const QString& recordDate, const QDir& archiveDir,
                        const QString& nextDate);
    // Runs work on the writer's thread once everything queued for file before it is
    // written (not kept when the program ends first).
    static void after(const QString& file, std::function<void()> work);
    // Waits at most timeoutMs until what was queued for file so far is done. False
    // when the bound passed: the rest stays queued and is written later.
    static bool flush(const QString& file, int timeoutMs);
};
