#pragma once
// Halts one thread of this process where it stands, as the system does when it
// does not schedule it (a stopped program, a busy machine): a signal whose
// handler waits until the halt is let go. For tests of what a thread that stood
// still does when it runs again. One halt at a time.

#include <sys/types.h>

class ThreadHalt
{
public:
    // Halts the thread tid (of this process) until the object goes or release().
    // Returns once the thread has stopped.
    explicit ThreadHalt(long tid);
    ~ThreadHalt();
    ThreadHalt(const ThreadHalt&) = delete;
    ThreadHalt& operator=(const ThreadHalt&) = delete;

    bool halted() const { return halted_; }
    void release();

private:
    bool halted_ = false;
};
