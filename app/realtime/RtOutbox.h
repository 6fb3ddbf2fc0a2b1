#pragma once
// What the real-time IO thread has to say to the rest of the program: its log
// lines, the faults it raises and clears for the operator, and its own events
// (the input word changed, the board's link held, lost or back, ...). It posts
// them into a ring of fixed records, formatted in place, without a lock, a file
// or an allocation, and wakes the thread that relays them; an ordinary thread
// takes them out in order (drain): it writes the log lines, raises and clears the
// faults (FaultNotice) and hands the events to the owner, which turns them into
// Qt signals. A full ring drops the record and counts it (said with the next
// record taken out): the IO thread never waits for room.
//
// One thread posts (the IO thread: the ring is installed as its current outbox,
// Scope), one thread drains. Code below the IO thread (IOBoard) posts through
// the current outbox; on a thread without one it logs and raises directly.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>

#include "app/realtime/WakeSignal.h"

class RtOutbox
{
public:
    static constexpr size_t kRecords = 512;
    static constexpr size_t kTextSize = 200;
    static constexpr size_t kKeySize = 24;

    enum class Kind : int {
        Log,         // a = QtMsgType, text
        FaultRaise,  // key, a = text row of gaLanStr, text = its %1 (empty: none)
        FaultClear,  // key
        Event,       // a = the owner's event, b = its value, text = its words
    };

    struct Record
    {
        Kind kind = Kind::Log;
        int a = 0;
        qint64 b = 0;
        char key[kKeySize] = {};
        char text[kTextSize] = {};
    };

    RtOutbox() = default;
    RtOutbox(const RtOutbox&) = delete;
    RtOutbox& operator=(const RtOutbox&) = delete;

    // --- the posting thread (never waits) ---
    void log(QtMsgType type, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(3, 4);
    void raiseFault(const char* key, int textRow, const char* arg = nullptr);
    void clearFault(const char* key);
    void event(int what, qint64 value = 0, const char* text = nullptr);
    // Records dropped for want of room since the start.
    unsigned dropped() const { return dropped_.load(); }

    // --- the draining thread ---
    // Takes out every record posted so far, in order: log lines and faults are
    // dealt with here, events go to onEvent. Returns the count taken out.
    size_t drain(const std::function<void(const Record&)>& onEvent);
    // Waits until a record was posted or deadline passes.
    bool waitUntil(WakeSignal::SteadyClock::time_point deadline) { return posted_.waitUntil(deadline); }
    // Wakes the draining thread without a record (its end).
    void nudge() { posted_.wake(); }

    // The outbox of the calling thread (the IO thread's while it runs a turn), or null.
    static RtOutbox* current();
    // Installs outbox as the calling thread's current one while it lives.
    class Scope
    {
    public:
        explicit Scope(RtOutbox* outbox);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RtOutbox* previous_;
    };

private:
    Record* claim();
    void commit();

    Record ring_[kRecords];
    std::atomic<size_t> head_{0};   // next record to post (the poster's)
    std::atomic<size_t> tail_{0};   // next record to take out (the drainer's)
    std::atomic<unsigned> dropped_{0};
    unsigned droppedTold_ = 0;      // the drainer's
    WakeSignal posted_;
};

// Where the calling thread has a current outbox, these post to it; elsewhere they
// log and raise directly. Used by the code the IO thread's turn runs.
namespace RtSay {
void log(QtMsgType type, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
void raiseFault(const char* key, int textRow, const QString& arg = QString());
void clearFault(const char* key);
}
