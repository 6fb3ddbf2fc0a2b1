#pragma once
// The local interface table of the MVS reachability pass, and the address
// conversions it uses. Addresses are 32-bit values in host byte order (only
// getIntIp returns network order).

constexpr int kMaxNetInfo = 64;

struct NET_INFO_ENTRY
{
    char name[256];     // zero-terminated
    unsigned int ip;    // host order
    unsigned int mask;  // host order
};

struct ALL_NET_INFO
{
    int count;
    NET_INFO_ENTRY entry[kMaxNetInfo];
};

// Every IPv4 address of the machine (GigeSeams::localAddresses), up to 64: 0;
// -1 for a missing table or when the interface list cannot be read.
int GetNetInfo(ALL_NET_INFO* info);
// The mask of the entry whose address is ip (the last such entry); false for an
// empty or missing table and when no entry has the address.
bool GetMaskFromIp(unsigned int ip, unsigned int* mask, ALL_NET_INFO* info);

// The dotted text in network byte order, as inet_addr reads it.
unsigned int getIntIp(char const* text);
// A host-order address as dotted text into buf (at least 16 characters); returns buf.
char* getStrIp(unsigned long ip, char* buf);
