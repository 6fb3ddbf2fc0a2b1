#pragma once
// What the real-time IO thread has to say to the rest of the program: its log
// lines, the faults it raises and clears for the operator, and its own events
// (the input word changed, the board's link held, lost or back, ...). Log lines
// and events go into a ring of fixed records, formatted in place, without a
// lock, a file or an allocation, and the thread that relays them is woken; an
// ordinary thread takes them out in order (drain): it writes the log lines (each
// with the time it was posted) and hands the events to the owner, which turns
// them into Qt signals. A full ring drops the record and counts it (said with
// the next record taken out): the IO thread never waits for room. So a record
// may be lost, and nothing that must be told rests on one alone.
//
// Faults are state, not records: the poster keeps, per fault key, whether it
// wants the fault raised and how often it was raised anew (a table of a few
// keys, each published whole without a lock: SeqBox). Any ordinary thread
// tells them (tellFaults: drain does, and the owner's ordinary threads may at
// any time): what changed since the last telling is raised or cleared in
// FaultNotice, an episode raised and cleared again meanwhile among it. A fault
// is told once a telling took it, however many records were dropped. Only
// when the table is full does a fault go as a record.
//
// One thread posts (the IO thread: the ring is installed as its current outbox,
// Scope), one thread drains, any ordinary thread tells the faults. Code below the IO thread (IOBoard) posts through
// the current outbox; on a thread without one it logs and raises directly.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

#include "app/realtime/SeqBox.h"
#include "app/realtime/WakeSignal.h"

class RtOutbox
{
public:
    static constexpr size_t kRecords = 512;
    static constexpr size_t kTextSize = 200;
    static constexpr size_t kKeySize = 24;

    static constexpr size_t kFaults = 8;

    enum class Kind : int {
        Log,         // a = QtMsgType, text
        FaultRaise,  // key, a = text row of gaLanStr, text = its %1 (empty: none); only when the fault table is full
        FaultClear,  // key; the same
        Event,       // a = the owner's event, b = its value, text = its words
    };

    struct Record
    {
        Kind kind = Kind::Log;
        int a = 0;
        qint64 b = 0;
        qint64 postedNs = 0;   // when it was posted (steady clock)
        char key[kKeySize] = {};
        char text[kTextSize] = {};
    };

    RtOutbox() = default;
    RtOutbox(const RtOutbox&) = delete;
    RtOutbox& operator=(const RtOutbox&) = delete;

    // --- the posting thread (never waits) ---
    void log(QtMsgType type, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(3, 4);
    // The fault is wanted raised (or cleared) from now on; false when it could
    // be neither kept nor posted (the table and the ring both full).
    bool raiseFault(const char* key, int textRow, const char* arg = nullptr);
    bool clearFault(const char* key);
    void event(int what, qint64 value = 0, const char* text = nullptr);
    // Records dropped for want of room since the start.
    unsigned dropped() const { return dropped_.load(); }

    // --- the draining thread ---
    // Takes out every record posted so far, in order: log lines are written
    // here, events go to onEvent; then the faults are told. Returns the count
    // taken out.
    size_t drain(const std::function<void(const Record&)>& onEvent);

    // --- any ordinary thread ---
    // Raises and clears in FaultNotice what changed of the wanted faults since
    // the last telling. A thread that finds another one telling leaves it to it.
    void tellFaults();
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
    // A fault as the poster wants it: raised or not, its text, how often it was
    // raised from cleared (episode) and how often raised or cleared (changes).
    struct FaultWish
    {
        char key[kKeySize] = {};
        int textRow = -1;
        unsigned episode = 0;
        unsigned changes = 0;
        bool raised = false;
        char arg[kTextSize] = {};
    };

    Record* claim();
    void commit();
    // The poster's: keeps the fault's wish; false when the table is full.
    bool wish(const char* key, bool raise, int textRow, const char* arg);

    Record ring_[kRecords];
    std::atomic<size_t> head_{0};   // next record to post (the poster's)
    std::atomic<size_t> tail_{0};   // next record to take out (the drainer's)
    std::atomic<unsigned> dropped_{0};
    unsigned droppedTold_ = 0;      // the drainer's
    WakeSignal posted_;

    FaultWish wishes_[kFaults];               // the poster's own copies
    SeqBox<FaultWish> wishBoard_[kFaults];    // as published
    std::atomic<size_t> wishCount_{0};        // keys in use (published after their first wish)
    std::mutex tellMutex_;                    // the tellers'
    unsigned toldChanges_[kFaults] = {};
    unsigned toldEpisode_[kFaults] = {};
};

// Where the calling thread has a current outbox, these post to it; elsewhere they
// log and raise directly. Used by the code the IO thread's turn runs.
namespace RtSay {
// The language column the fault texts are written in where they are told from
// a thread other than the GUI thread's (which owns gLan): the GUI thread sets it
// whenever gLan changes, and on every pass.
void setLanguage(int lanColumn);
void log(QtMsgType type, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
void raiseFault(const char* key, int textRow, const QString& arg = QString());
void clearFault(const char* key);
}
