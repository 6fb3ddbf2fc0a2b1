#pragma once
// Tables the camera SDK stand-ins keep: the state of each simulated device, made
// on first sight and kept at one address for the life of the process (the SDKs'
// records and lists point into it), and the open handles by number.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camsim/SimVendor.h"

namespace camsim {

// State: has a member `std::shared_ptr<SimDevice> dev`. The stand-in's lock is
// held around every call.
template <typename State>
class DeviceStates
{
public:
    using Init = std::function<void(State&)>;
    explicit DeviceStates(Init init) : init_(std::move(init)) {}

    State& of(const std::shared_ptr<SimDevice>& dev)
    {
        auto& slot = states_[dev.get()];
        if (!slot) {
            slot = std::make_unique<State>();
            slot->dev = dev;
            init_(*slot);
        }
        return *slot;
    }
    State* bySerial(SimVendor& vendor, const std::string& serial)
    {
        const auto dev = vendor.find(serial);
        return dev ? &of(dev) : nullptr;
    }
    template <typename F>
    void forEach(F f)
    {
        for (auto& entry : states_)
            f(*entry.second);
    }

private:
    Init init_;
    std::map<const SimDevice*, std::unique_ptr<State>> states_;
};

// Handle: has members `id`, `closed`, `state` (whose `openBy` names the handle
// that has the device open) and `watch` (its PresenceWatch). A closed handle
// lives on while a call in progress still holds it.
template <typename Handle, typename Id>
class HandleTable
{
public:
    Id add(const std::shared_ptr<Handle>& h)
    {
        h->id = next_++;
        handles_[h->id] = h;
        return h->id;
    }
    Handle* find(Id id) const
    {
        const auto it = handles_.find(id);
        return it == handles_.end() ? nullptr : it->second.get();
    }
    std::shared_ptr<Handle> shared(Id id) const
    {
        const auto it = handles_.find(id);
        return it == handles_.end() ? nullptr : it->second;
    }
    std::vector<Id> ids() const
    {
        std::vector<Id> out;
        for (const auto& entry : handles_)
            out.push_back(entry.first);
        return out;
    }
    size_t size() const { return handles_.size(); }

    // Takes the handle out, marks it closed and frees its device (under `mutex`),
    // wakes the calls waiting on `wake` and ends its device thread. False when
    // there is no such handle.
    bool close(Id id, std::mutex& mutex, std::condition_variable& wake)
    {
        std::shared_ptr<Handle> h;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = handles_.find(id);
            if (it == handles_.end())
                return false;
            h = it->second;
            handles_.erase(it);
            h->closed = true;
            if (h->state->openBy == h.get())
                h->state->openBy = nullptr;
        }
        wake.notify_all();
        h->watch.stop();
        return true;
    }

    // Closes every handle (the lock is not held by the caller).
    void closeAll(std::mutex& mutex, std::condition_variable& wake)
    {
        std::vector<Id> open;
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = ids();
        }
        for (Id id : open)
            close(id, mutex, wake);
    }

private:
    std::map<Id, std::shared_ptr<Handle>> handles_;
    Id next_ = 1;
};

}  // namespace camsim
