/*
 * Finds GigE cameras through the local network cards and moves those with an unfitting address
 * into their card's subnet. Init fills the card table and makes one discovery engine for each card
 * slot; RefreshDevList then broadcasts through the engines and stores the answers together with
 * the slot each came in on. Checks and moves go from device index to card slot to card, so both
 * tables must come from the same round of Init and refresh. A move changes only the camera: the
 * device table keeps the old address until the next refresh.
 */
#include "devices/Static/CIpConfig.h"

#include <QtDebug>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>

#include "app/Clock.h"
#include "devices/Static/GigeSeams.h"

namespace {
// Card addresses that are no network of cameras.
bool usableCardAddress(uint32_t ip)
{
    const uint32_t first = ip >> 24;
    return first != 0 && first != 255 && ip != 0x7F000001u && ip != 0xE0000001u;
}

void copyText(char* dst, const char* src, size_t srcSize)
{
    // dst has 64 bytes; src is terminated within srcSize
    const size_t n = strnlen(src, srcSize);
    // No terminator is written. It comes from the caller's memset of the whole record, and the
    // limit of 63 keeps the last byte zero.
    std::memcpy(dst, src, std::min<size_t>(n, 63));
}
}  // namespace

// Both tables get their full size here and are never resized; m_deviceCount alone tells how many
// entries are valid.
CIpConfig::CIpConfig() : m_devices(size_t(kMaxDevices)), m_deviceCard(size_t(kMaxDevices), 0)
{
    std::memset(m_devices.data(), 0, m_devices.size() * sizeof(MV_GE_DISCOVERY_ACK_));
    std::memset(m_cards, 0, sizeof m_cards);
}

CIpConfig::~CIpConfig() = default;

bool CIpConfig::Init() { return DeviceEnumeInit() > 0; }

int CIpConfig::DeviceEnumeInit()
{
    m_cardCount = 0;
    // The old engines go before the interface list is read, so a failed read leaves neither cards
    // nor engines behind.
    for (auto& engine : m_discovery)
        engine.reset();
    bool ok = false;
    const std::vector<LocalAddress> list = GigeSeams::localAddresses(&ok);
    if (!ok)
        return 0;
    FillCardTable(list);
    // Engine c must belong to card c, so the engines are made only once the card table is
    // complete. Slots from m_cardCount on stay null.
    for (int c = 0; c < m_cardCount; ++c)
        if (!m_discovery[c])
            m_discovery[c].reset(new CGevDiscovery(kFilter, GevHostOrder(m_cards[c].ip), false));
    return m_cardCount;
}

int CIpConfig::FillCardTable(const std::vector<LocalAddress>& list)
{
    m_cardCount = 0;
    for (const LocalAddress& a : list) {
        if (m_cardCount >= kMaxCards)
            break;
        GevCardInfo& card = m_cards[m_cardCount];
        std::memset(&card, 0, sizeof card);
        // A name cut at 255 characters is still terminated, thanks to the memset above.
        std::strncpy(card.name, a.name.c_str(), sizeof card.name - 1);
        std::memcpy(card.mac, a.mac, sizeof card.mac);
        GevNetworkBytes(a.ip, card.ip);
        GevNetworkBytes(a.mask, card.mask);
        if (usableCardAddress(a.ip))
            ++m_cardCount;
    }
    return m_cardCount;
}

int CIpConfig::GetDeviceList(MV_GE_DISCOVERY_ACK_* list)
{
    // The broadcasts of all cards go out before the wait, so the settle time is spent once and not
    // once for each card.
    for (int c = 0; c < m_cardCount; ++c)
        if (m_discovery[c])
            m_discovery[c]->SendDiscovery();
    std::this_thread::sleep_for(std::chrono::milliseconds(GigeSeams::waits().listSettleMs));
    std::vector<gvcp_discovery_ack_s> found(static_cast<size_t>(GevDeviceTable::kMaxDevices));
    int count = 0;
    for (int c = 0; c < m_cardCount; ++c) {
        if (!m_discovery[c])
            continue;
        const int n = m_discovery[c]->GetDiscoveryList(found.data());
        for (int k = 0; k < n && count < kMaxDevices; ++k) {
            list[count] = found[size_t(k)];
            // The slots go straight into the member table, whatever buffer list is. They match
            // m_devices only once list has been copied there, as RefreshDevList does.
            m_deviceCard[size_t(count)] = c;
            ++count;
        }
    }
    return count;
}

int CIpConfig::RefreshDevList()
{
    std::vector<MV_GE_DISCOVERY_ACK_> list(static_cast<size_t>(kMaxDevices));
    const int n = GetDeviceList(list.data());
    // Only the n new entries are copied. Older ones behind them stay in memory, but isDevice no
    // longer accepts their index.
    std::copy(list.begin(), list.begin() + n, m_devices.begin());
    m_deviceCount = n;
    return n;
}

void CIpConfig::SetDeviceList(const MV_GE_DISCOVERY_ACK_* list, const int* cards, int count)
{
    // A count of -5 becomes 0 and one of 9000 becomes 8000, so the copy stays inside the tables.
    count = std::max(0, std::min(count, kMaxDevices));
    for (int i = 0; i < count; ++i) {
        m_devices[size_t(i)] = list[i];
        m_deviceCard[size_t(i)] = cards[i];
    }
    m_deviceCount = count;
}

const GevCardInfo* CIpConfig::cardOf(int i) const
{
    if (!isDevice(i))
        return nullptr;
    const int c = m_deviceCard[size_t(i)];
    // The slot is checked as well as the index, because SetDeviceList stores slots unchecked and a
    // later card scan may find fewer cards.
    return c >= 0 && c < m_cardCount ? &m_cards[c] : nullptr;
}

bool CIpConfig::IsDevIPValid(int i)
{
    const GevCardInfo* card = cardOf(i);
    if (!card)
        return false;
    const MV_GE_DISCOVERY_ACK_& d = m_devices[size_t(i)];
    const uint32_t ip = GevHostOrder(d.current_ip), mask = GevHostOrder(d.current_mask);
    const uint32_t cardIp = GevHostOrder(card->ip), cardMask = GevHostOrder(card->mask);
    return ip != cardIp && (ip & mask) == (cardIp & cardMask);
}

bool CIpConfig::sendForceIp(int i, const unsigned char* ip, const unsigned char* mask, const unsigned char* gateway)
{
    const GevCardInfo* card = cardOf(i);
    if (!card)
        return false;
    // The old object is destroyed first; reset(new ...) alone would build the new one while the
    // old still held its socket.
    m_forceIp.reset();
    m_forceIp.reset(new CGevForceIp(GevHostOrder(card->ip)));
    // With the last argument true the call waits for the camera's acknowledgement, so callers get
    // true only for an accepted command.
    return m_forceIp->GevSetForceIpCustom(m_devices[size_t(i)].mac, ip, mask, gateway, 0, 1, true);
}

bool CIpConfig::AutoSetIpAddr(int i)
{
    const GevCardInfo* card = cardOf(i);
    if (!card)
        return false;
    const uint32_t cardIp = GevHostOrder(card->ip), mask = GevHostOrder(card->mask);
    std::srand(unsigned(Clock::monotonicMs()));

    uint32_t accepted = 0;
    int unprobed = 0;   // candidates the probe could not even ask about
    for (int attempt = 0; attempt < kTries && !accepted; ++attempt) {
        uint32_t candidate = 0;
        for (int draw = 0; draw < 100; ++draw) {
            uint32_t random = 0;
            // Each byte falls in 10..254 (0..244 plus 10). With a mask of whole 255 and 0 bytes,
            // the host part therefore never becomes all zeros or all ones.
            for (int b = 0; b < 4; ++b)
                random = (random << 8) | uint32_t(std::rand() % 245 + 10);
            candidate = (cardIp & mask) | (random & ~mask);
            if (candidate != cardIp)
                break;
            candidate = 0;
        }
        if (!candidate)
            continue;
        // Only an address nobody answered for is taken; a probe that could not
        // run tells nothing about the address.
        const int probe = GigeSeams::probeArp(htonl(candidate), htonl(cardIp), card->mac, card->name);
        qDebug("gige repair: %s via %s: candidate %u.%u.%u.%u probe %d", GevMacText(m_devices[size_t(i)].mac).c_str(),
               card->name, candidate >> 24, (candidate >> 16) & 0xFF, (candidate >> 8) & 0xFF, candidate & 0xFF,
               probe);
        // Only 1 accepts the address. 0 leads to the next try, and a negative result is counted so
        // that the log can tell a probe that did not run from a taken address.
        if (probe == 1)
            accepted = candidate;
        else if (probe < 0)
            ++unprobed;
    }
    // One probe that could not run is enough for this message: four taken candidates and one
    // unprobed are logged as 1 of 5.
    if (!accepted && unprobed > 0) {
        qWarning("gige repair: %s via %s: the ARP probe could not be opened for %d of %d candidates (a raw "
                 "socket needs root or CAP_NET_RAW), no address could be checked, device left as it is",
                 GevMacText(m_devices[size_t(i)].mac).c_str(), card->name, unprobed, kTries);
        return false;
    }
    if (!accepted) {
        qWarning("gige repair: %s via %s: no free address found in %d tries, device left as it is",
                 GevMacText(m_devices[size_t(i)].mac).c_str(), card->name, kTries);
        return false;
    }
    unsigned char ip[4], gateway[4] = {0, 0, 0, 0};
    GevNetworkBytes(accepted, ip);
    // The camera gets the card's mask, so that IsDevIPValid compares equal networks after the next
    // refresh, and an all-zero gateway.
    return sendForceIp(i, ip, card->mask, gateway);
}

bool CIpConfig::SetIpAddr(int i, char const* ip, char const* mask, char const* gateway)
{
    unsigned char ipBytes[4], maskBytes[4], gatewayBytes[4];
    if (!isDevice(i) || !GetIpFromString(ip, ipBytes) || !GetIpFromString(mask, maskBytes)
        || !GetIpFromString(gateway, gatewayBytes))
        return false;
    return sendForceIp(i, ipBytes, maskBytes, gatewayBytes);
}

bool CIpConfig::GetDevInfo(int i, MV_GE_DEV_INF_* info)
{
    if (!isDevice(i) || !info)
        return false;
    // This is a reference, so the terminators below are written into the device table entry
    // itself, over the last byte of each text field.
    MV_GE_DISCOVERY_ACK_& d = m_devices[size_t(i)];
    d.model[sizeof d.model - 1] = 0;
    d.version[sizeof d.version - 1] = 0;
    d.manufacturer_info[sizeof d.manufacturer_info - 1] = 0;
    d.serial[sizeof d.serial - 1] = 0;
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->ip, sizeof info->ip, "%s", GevDottedIp(d.current_ip).c_str());
    std::snprintf(info->mask, sizeof info->mask, "%s", GevDottedIp(d.current_mask).c_str());
    std::snprintf(info->gateway, sizeof info->gateway, "%s", GevDottedIp(d.gateway).c_str());
    std::snprintf(info->mac, sizeof info->mac, "%s", GevMacText(d.mac).c_str());
    copyText(info->info, d.manufacturer_info + 12, sizeof d.manufacturer_info - 12);
    copyText(info->model, d.model, sizeof d.model);
    copyText(info->serial, d.serial, sizeof d.serial);
    // Bytes 8 and 9 lie in the 12 bytes skipped for the info text and carry state and speed as
    // letters. Unknown letters read as "10M" and "BUSY".
    const char speed = d.manufacturer_info[9];
    std::strcpy(info->speed, speed == 'C' ? "1000M" : speed == 'B' ? "100M" : "10M");
    std::strcpy(info->state, d.manufacturer_info[8] == 'I' ? "IDLE" : "BUSY");
    return true;
}

int RepairAllCameraIP()
{
    std::unique_ptr<CIpConfig> config(new CIpConfig);
    if (!config->Init())
        return -1;
    const int devices = config->RefreshDevList();
    int repaired = 0;
    // A fitting device is left alone by the short circuit, and a move counts only when the camera
    // acknowledged it.
    for (int i = 0; i < devices; ++i)
        if (!config->IsDevIPValid(i) && config->AutoSetIpAddr(i))
            ++repaired;
    return repaired;
}

bool GetIpFromString(char const* text, unsigned char* out)
{
    int part[4];
    if (!text || std::sscanf(text, "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]) != 4)
        return false;
    for (int k = 0; k < 4; ++k)
        if (part[k] < 0 || part[k] > 255)
            return false;
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<unsigned char>(part[k]);
    return true;
}
