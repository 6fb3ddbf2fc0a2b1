#pragma once
// What the GigE address repair takes from its machine, replaceable for tests and
// the devhost tool: the waits of the raw GVCP engine, the list of local IPv4
// addresses, and the two probes that tell whether an address is in use (ping for
// the SDK path, ARP for the raw GVCP path).
//
//     GigeSeams::setLocalAddresses({{"eth9", 0x0A010203, 0xFFFF0000, {2, 0, 0, 0, 0, 9}}});
//     GigeSeams::setFreeIpProbe([](const char* ip) { return std::string(ip) != "10.0.0.64"; });
//     EnsureDeviceReach();      // runs on the table above, pings nothing
//     GigeSeams::reset();       // back to the machine and the real probes

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Waits of the raw GVCP engine, in milliseconds unless told.
struct GevWaits
{
    int recvMs = 200;         // one receive of CBroadcastSocket
    int sends = 4;            // sends of one force-IP exchange
    int recvsPerSend = 200;   // receives after each send
    int pauseMs = 5;          // pause after each of those receives
    int wakeMs = 100;         // wake period of the discovery send and check threads
    int wakesPerRound = 10;   // wakes between two discoveries / two checks
    int inactiveMs = 3000;    // a device not seen for longer goes inactive
    int listSettleMs = 200;   // CIpConfig: between the discoveries and reading the tables
    int arpWaitMs = 1000;     // arpping: wait for an answer
};

// One IPv4 address of a local interface (an interface with several addresses
// gives several entries), addresses in host byte order.
struct LocalAddress
{
    std::string name;
    uint32_t ip = 0;
    uint32_t mask = 0;
    unsigned char mac[6] = {0, 0, 0, 0, 0, 0};  // zero when it cannot be read
};

class GigeSeams
{
public:
    static GevWaits waits();
    static void setWaits(const GevWaits& w);

    // The injected list, else the system's (false in *ok when it cannot be read).
    static std::vector<LocalAddress> localAddresses(bool* ok);
    static void setLocalAddresses(const std::vector<LocalAddress>& list);
    // The system's IPv4 addresses in the order the system lists them.
    static std::vector<LocalAddress> systemLocalAddresses(bool* ok);

    // Whether nothing answers at ip (default IsFreeIp).
    using FreeIpProbe = std::function<bool(const char* ip)>;
    // ARP probe as arpping: 1 nobody answered, 0 in use or failed, -1 cannot probe.
    using ArpProbe = std::function<int(unsigned int target, unsigned int sender, const unsigned char* mac,
                                       const char* ifname)>;
    static bool probeFreeIp(const char* ip);
    static int probeArp(unsigned int target, unsigned int sender, const unsigned char* mac, const char* ifname);
    static void setFreeIpProbe(FreeIpProbe probe);
    static void setArpProbe(ArpProbe probe);

    // Waits, list and probes back to the machine's.
    static void reset();
};
