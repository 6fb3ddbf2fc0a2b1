/*
 * Gives the simulated devices their time, from the replacement function when one is set and from
 * the steady clock otherwise.
 */
#include "platform/camsim/SimClock.h"

#include <chrono>
#include <mutex>

namespace camsim {
namespace {
std::mutex& clockMutex()
{
    static std::mutex m;
    return m;
}
std::function<int64_t()>& clockFn()
{
    static std::function<int64_t()> fn;
    return fn;
}
}  // namespace

int64_t NowMs()
{
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        // Runs under the mutex, so a replacement must not call NowMs or SetClock itself.
        if (clockFn())
            return clockFn()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetClock(std::function<int64_t()> now)
{
    std::lock_guard<std::mutex> lock(clockMutex());
    clockFn() = std::move(now);
}

}  // namespace camsim
