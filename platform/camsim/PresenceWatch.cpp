#include "platform/camsim/PresenceWatch.h"

#include <algorithm>
#include <chrono>


namespace camsim {
namespace {
constexpr int kLookMs = 20;
}

PresenceWatch::~PresenceWatch() { stop(); }

void PresenceWatch::start(std::shared_ptr<SimDevice> device, std::function<void(bool)> changed)
{
    stop();
    device_ = std::move(device);
    changed_ = std::move(changed);
    // the state at the start, read before the thread runs: a change right after
    // start() is a change
    present_ = device_->present();
    stop_ = false;
    thread_ = std::thread(&PresenceWatch::run, this);
}

void PresenceWatch::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void PresenceWatch::run()
{
    bool present = present_;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(kLookMs));
        if (stop_)
            break;
        const bool now = device_->present();
        if (now == present)
            continue;
        present = now;
        lock.unlock();
        if (changed_)
            changed_(now);
        lock.lock();
    }
}

bool WaitFrameDue(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  std::chrono::steady_clock::time_point due, int timeoutMs, const std::function<bool()>& stopped)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const auto until = std::min(due, deadline);
    while (!stopped()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= due)
            return true;
        if (now >= until)
            return false;
        cv.wait_until(lock, until);
    }
    return false;
}

}  // namespace camsim
