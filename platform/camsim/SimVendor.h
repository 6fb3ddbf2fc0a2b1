#pragma once
// The simulated devices of one camera SDK stand-in, with the test controls every
// stand-in shares: devices added and taken out, failures injected into named SDK
// functions, and a record of every SDK call.
//
// On first use the list is read from the section `key` ("mvs", "dvp",
// "mindvision", "hiknet") of the JSON file that MOLDMONITOR_CAMERA_SIM names;
// without the variable the list is empty, so the family finds no camera.

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/camsim/SimDevice.h"

namespace camsim {

class SimVendor
{
public:
    explicit SimVendor(std::string key);

    // Devices in the order they were added (the file's order first).
    std::vector<std::shared_ptr<SimDevice>> devices();
    std::shared_ptr<SimDevice> find(const std::string& serial);
    std::shared_ptr<SimDevice> add(const DeviceSetup& setup);
    // Takes the device out of the list; it is gone for handles that still hold it.
    bool remove(const std::string& serial);
    // No devices, failures or records; the file is not read again.
    void reset();
    // Like reset, but the file is read again on next use.
    void reload();

    // The next `times` calls of `function` fail with `code`.
    void failNext(const std::string& function, int code, int times = 1);
    // Whether this call of `function` is to fail, and with which code.
    bool takeFailure(const std::string& function, int* code);

    // The call record: one line per SDK call, "function arguments..." (the
    // newest 20000 lines at least).
    void record(const std::string& line);
    std::vector<std::string> calls() const;
    // Lines that begin with prefix.
    int count(const std::string& prefix) const;
    void clearCalls();

private:
    void loadOnce();

    const std::string key_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::vector<std::shared_ptr<SimDevice>> devices_;
    std::map<std::string, std::pair<int, int>> failures_;   // function -> (code, times left)
    std::vector<std::string> calls_;
};

// One line of the call record: the words separated by single blanks.
template <typename... Args>
std::string Call(const char* function, const Args&... args)
{
    std::ostringstream out;
    out << function;
    ((out << ' ' << args), ...);
    return out.str();
}

}  // namespace camsim
