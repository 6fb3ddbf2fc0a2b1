#include "app/realtime/WakeSignal.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic itself");

namespace {
long futex(std::atomic<int>* word, int op, int value, const timespec* timeout)
{
    return ::syscall(SYS_futex, reinterpret_cast<int*>(word), op | FUTEX_PRIVATE_FLAG, value, timeout, nullptr, 0);
}
} // namespace

void WakeSignal::wake()
{
    if (flag_.exchange(1) == 0)
        futex(&flag_, FUTEX_WAKE, 1, nullptr);
}

bool WakeSignal::waitUntil(SteadyClock::time_point deadline)
{
    for (;;) {
        if (flag_.exchange(0) != 0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return false;
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(left / 1000000000);
        timeout.tv_nsec = static_cast<long>(left % 1000000000);
        // returns at once when the flag was raised since the exchange above
        futex(&flag_, FUTEX_WAIT, 0, &timeout);
    }
}
