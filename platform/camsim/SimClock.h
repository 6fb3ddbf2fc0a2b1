#pragma once
// The clock of the simulated devices (milliseconds, monotonic). Tests replace it
// to move a device's "gone_after_ms" and "back_after_ms" without waiting.

#include <cstdint>
#include <functional>

namespace camsim {

int64_t NowMs();
// An empty function restores the steady clock.
void SetClock(std::function<int64_t()> now);

}  // namespace camsim
