#pragma once
// A device thread of an open camera handle: it looks at the device every 20 ms
// and reports each change of its presence (gone, back) to `changed`, on its own
// thread, as an SDK reports a lost or returned device. stop() returns once the
// thread (and a report in progress) has ended.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/camsim/SimDevice.h"

namespace camsim {

class PresenceWatch
{
public:
    PresenceWatch() = default;
    ~PresenceWatch();
    PresenceWatch(const PresenceWatch&) = delete;
    PresenceWatch& operator=(const PresenceWatch&) = delete;

    void start(std::shared_ptr<SimDevice> device, std::function<void(bool present)> changed);
    void stop();

private:
    void run();

    std::shared_ptr<SimDevice> device_;
    std::function<void(bool)> changed_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool present_ = true;
};

// The pace of a device's frames (real time): waits until `due`, at most
// `timeoutMs`, or until `stopped` holds (checked whenever `cv` is notified).
// True when the frame time came.
bool WaitFrameDue(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  std::chrono::steady_clock::time_point due, int timeoutMs, const std::function<bool()>& stopped);

}  // namespace camsim
