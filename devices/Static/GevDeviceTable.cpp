/*
 * Keeps the discovery answers of one engine in arrival order in three parallel arrays: answer,
 * active flag and last-seen time. add refreshes or appends, check retires old entries, and list
 * copies out the active ones, all under one mutex.
 */
#include "devices/Static/GevDeviceTable.h"

#include <cstring>

GevDeviceTable::GevDeviceTable(const char* filter) : m_devices(kMaxDevices)
{
    if (filter && *filter) {
        m_hasFilter = true;
        m_filter = filter;
    }
}

void GevDeviceTable::clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_used = 0;
    std::memset(m_active, 0, sizeof m_active);
    std::memset(m_seen, 0, sizeof m_seen);
}

bool GevDeviceTable::add(const gvcp_discovery_ack_s& ack, uint32_t nowMs)
{
    // The filter is set only in the constructor, so it is read without the lock. The size test
    // keeps memcmp inside the field.
    if (m_hasFilter
        && (m_filter.size() > sizeof ack.manufacturer_info
            || std::memcmp(ack.manufacturer_info, m_filter.data(), m_filter.size()) != 0))
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < m_used; ++i) {
        const gvcp_discovery_ack_s& d = m_devices[size_t(i)];
        if (m_active[i] && std::memcmp(d.mac, ack.mac, sizeof d.mac) == 0
            && std::memcmp(d.current_ip, ack.current_ip, sizeof d.current_ip) == 0) {
            m_seen[i] = nowMs;
            return true;
        }
    }
    // The test comes after the search, so a full table still refreshes the devices it knows.
    if (m_used >= kMaxDevices)
        return false;
    m_devices[size_t(m_used)] = ack;
    m_active[m_used] = true;
    m_seen[m_used] = nowMs;
    ++m_used;
    return true;
}

void GevDeviceTable::check(uint32_t nowMs, uint32_t maxAgeMs)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The unsigned difference survives a wrap of the millisecond clock: seen at 0xFFFFFFF0 and
    // checked at 0x10 gives 32 ms.
    for (int i = 0; i < m_used; ++i)
        if (m_active[i] && uint32_t(nowMs - m_seen[i]) > maxAgeMs)
            m_active[i] = false;
}

int GevDeviceTable::list(gvcp_discovery_ack_s* out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int n = 0;
    for (int i = 0; i < m_used; ++i)
        if (m_active[i])
            out[n++] = m_devices[size_t(i)];
    return n;
}

int GevDeviceTable::used() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_used;
}
