#pragma once
// GigE camera address repair over raw GVCP: the table of local network cards
// (one discovery engine each), the devices they found, and the moves of a device
// into its card's subnet with the vendor force-IP command.
//
// RepairAllCameraIP() is the whole pass: every device whose address does not fit
// the card it answered on gets a random free address of that card's subnet,
// probed with ARP first. Nothing in the monitor runs it; devhost --role
// gige-repair does.

#include <memory>
#include <vector>

#include "devices/Static/CGevDiscovery.h"
#include "devices/Static/CGevForceIp.h"
#include "devices/Static/GevGvcp.h"
#include "devices/Static/GigeSeams.h"

// The discovery acknowledgement as the repair keeps it (same 256 bytes).
typedef gvcp_discovery_ack_s MV_GE_DISCOVERY_ACK_;

// A device's details as texts, each zero-terminated.
struct MV_GE_DEV_INF_
{
    char ip[64];            // dotted
    char mask[64];
    char gateway[64];
    char mac[64];           // "00-11-22-33-44-55", upper case
    char info[64];          // manufacturer-specific information from its 13th byte on
    char model[64];
    char serial[64];
    char speed[64];         // "1000M", "100M" or "10M"
    char state[64];         // "IDLE" or "BUSY"
};

// One card slot: an IPv4 address of a local interface.
struct GevCardInfo
{
    char name[256];
    unsigned char mac[6];
    unsigned char ip[4];    // network order
    unsigned char mask[4];  // network order
};

class CIpConfig
{
public:
    static constexpr int kMaxCards = 32;
    static constexpr int kMaxDevices = kMaxCards * GevDeviceTable::kMaxDevices;  // 8000
    static constexpr int kTries = 5;
    static constexpr char kFilter[] = "F622";

    CIpConfig();
    ~CIpConfig();
    CIpConfig(const CIpConfig&) = delete;
    CIpConfig& operator=(const CIpConfig&) = delete;

    // Card table and discovery engines; true with at least one card.
    bool Init();
    // The card count (0 without cards or without an interface list).
    int DeviceEnumeInit();
    // The card table of the addresses (no engines): every address but 0.x, 255.x,
    // 127.0.0.1 and 224.0.0.1, at most kMaxCards; the card count.
    int FillCardTable(const std::vector<LocalAddress>& list);
    // One discovery pass into the device table; the device count.
    int RefreshDevList();
    // The discovery pass into list (room for kMaxDevices); the entry count.
    int GetDeviceList(MV_GE_DISCOVERY_ACK_* list);
    // Whether device i already fits its card.
    bool IsDevIPValid(int i);
    // Device i to a free random address of its card's subnet.
    bool AutoSetIpAddr(int i);
    // Device i to the given dotted address, mask and gateway.
    bool SetIpAddr(int i, char const* ip, char const* mask, char const* gateway);
    bool GetDevInfo(int i, MV_GE_DEV_INF_* info);

    // The device table as a discovery pass leaves it: count devices, device i
    // found through card slot cards[i].
    void SetDeviceList(const MV_GE_DISCOVERY_ACK_* list, const int* cards, int count);
    int DeviceCount() const { return m_deviceCount; }
    int CardCount() const { return m_cardCount; }
    const GevCardInfo& Card(int slot) const { return m_cards[slot]; }
    int DeviceCard(int i) const { return m_deviceCard[size_t(i)]; }

private:
    bool isDevice(int i) const { return i >= 0 && i < m_deviceCount; }
    const GevCardInfo* cardOf(int i) const;
    bool sendForceIp(int i, const unsigned char* ip, const unsigned char* mask, const unsigned char* gateway);

    std::unique_ptr<CGevDiscovery> m_discovery[kMaxCards];
    std::unique_ptr<CGevForceIp> m_forceIp;
    std::vector<MV_GE_DISCOVERY_ACK_> m_devices;   // kMaxDevices entries, on the heap
    std::vector<int> m_deviceCard;                 // card slot of each device
    int m_deviceCount = 0;
    GevCardInfo m_cards[kMaxCards];
    int m_cardCount = 0;
};

// -1 without a usable network card; else the number of devices moved.
int RepairAllCameraIP();

// "%d.%d.%d.%d" into four bytes; true only for four numbers of 0..255.
bool GetIpFromString(char const* text, unsigned char* out);
