#include "devices/Static/GigeSeams.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/Static/ArpProbe.h"
#include "devices/Static/FreeIpSearch.h"

namespace {
std::mutex gMutex;
GevWaits gWaits;
bool gListInjected = false;
std::vector<LocalAddress> gList;
GigeSeams::FreeIpProbe gFreeIp;
GigeSeams::ArpProbe gArp;

void readMac(const char* name, unsigned char* mac)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    ifreq req;
    std::memset(&req, 0, sizeof req);
    std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFHWADDR, &req) == 0)
        std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    ::close(fd);
}
}  // namespace

GevWaits GigeSeams::waits()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gWaits;
}

void GigeSeams::setWaits(const GevWaits& w)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gWaits = w;
}

std::vector<LocalAddress> GigeSeams::systemLocalAddresses(bool* ok)
{
    std::vector<LocalAddress> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) {
        if (ok)
            *ok = false;
        return list;
    }
    for (ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        LocalAddress a;
        a.name = i->ifa_name ? i->ifa_name : "";
        a.ip = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_netmask)
            a.mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        readMac(a.name.c_str(), a.mac);
        list.push_back(a);
    }
    ::freeifaddrs(all);
    if (ok)
        *ok = true;
    return list;
}

std::vector<LocalAddress> GigeSeams::localAddresses(bool* ok)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gListInjected) {
            if (ok)
                *ok = true;
            return gList;
        }
    }
    return systemLocalAddresses(ok);
}

void GigeSeams::setLocalAddresses(const std::vector<LocalAddress>& list)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gListInjected = true;
    gList = list;
}

bool GigeSeams::probeFreeIp(const char* ip)
{
    FreeIpProbe probe;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        probe = gFreeIp;
    }
    return probe ? probe(ip) : IsFreeIp(ip);
}

int GigeSeams::probeArp(unsigned int target, unsigned int sender, const unsigned char* mac, const char* ifname)
{
    ArpProbe probe;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        probe = gArp;
    }
    return probe ? probe(target, sender, mac, ifname) : arpping(target, sender, mac, ifname);
}

void GigeSeams::setFreeIpProbe(FreeIpProbe probe)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gFreeIp = std::move(probe);
}

void GigeSeams::setArpProbe(ArpProbe probe)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gArp = std::move(probe);
}

void GigeSeams::reset()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gWaits = GevWaits();
    gListInjected = false;
    gList.clear();
    gFreeIp = nullptr;
    gArp = nullptr;
}
