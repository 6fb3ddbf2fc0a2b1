#pragma once
// The table of one discovery engine: at most 250 discovery acknowledgements in
// the order they came, each with an active flag and the time it was last seen.
// Entries are never reused until the table is emptied: a device that comes back,
// or answers from another address, takes a new entry, and the old one goes
// inactive once it has not been seen for a while. Safe to use from several threads.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/Static/GevGvcp.h"

class GevDeviceTable
{
public:
    static constexpr int kMaxDevices = 250;

    // filter: devices whose manufacturer-specific information does not begin
    // with it are dropped; null or empty keeps every device.
    explicit GevDeviceTable(const char* filter = nullptr);

    // No entries.
    void clear();
    // One acknowledgement seen at nowMs: refreshes the active entry with the same
    // MAC and address, else appends one while there is room. False when dropped
    // (filtered out or table full).
    bool add(const gvcp_discovery_ack_s& ack, uint32_t nowMs);
    // Marks inactive every active entry last seen more than maxAgeMs before nowMs
    // (32-bit unsigned difference).
    void check(uint32_t nowMs, uint32_t maxAgeMs);
    // Copies the active entries in table order (out has room for kMaxDevices); their number.
    int list(gvcp_discovery_ack_s* out) const;
    int used() const;

private:
    mutable std::recursive_mutex m_mutex;
    bool m_hasFilter = false;
    std::string m_filter;
    std::vector<gvcp_discovery_ack_s> m_devices;
    int m_used = 0;
    bool m_active[kMaxDevices] = {};
    uint32_t m_seen[kMaxDevices] = {};
};
