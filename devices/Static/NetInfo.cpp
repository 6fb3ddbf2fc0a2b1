#include "devices/Static/NetInfo.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "devices/Static/GigeSeams.h"

int GetNetInfo(ALL_NET_INFO* info)
{
    if (!info)
        return -1;
    bool ok = false;
    const std::vector<LocalAddress> list = GigeSeams::localAddresses(&ok);
    if (!ok)
        return -1;
    info->count = 0;
    for (const LocalAddress& a : list) {
        if (info->count >= kMaxNetInfo)
            break;
        NET_INFO_ENTRY& e = info->entry[info->count++];
        std::memset(e.name, 0, sizeof e.name);
        std::strncpy(e.name, a.name.c_str(), sizeof e.name - 1);
        e.ip = a.ip;
        e.mask = a.mask;
    }
    return 0;
}

bool GetMaskFromIp(unsigned int ip, unsigned int* mask, ALL_NET_INFO* info)
{
    if (!info || !mask || info->count <= 0)
        return false;
    bool found = false;
    for (int i = 0; i < info->count && i < kMaxNetInfo; ++i)
        if (info->entry[i].ip == ip) {
            *mask = info->entry[i].mask;
            found = true;
        }
    return found;
}

unsigned int getIntIp(char const* text) { return text ? unsigned(inet_addr(text)) : INADDR_NONE; }

char* getStrIp(unsigned long ip, char* buf)
{
    std::sprintf(buf, "%lu.%lu.%lu.%lu", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return buf;
}
