#pragma once
// ARP probe of the raw GVCP address repair: asks on one interface whether any
// machine holds an address before a camera is given it.

#include <cstdint>

constexpr int kArpFrameSize = 60;

// ARP probe of target from sender (both addresses as in_addr_t, network order)
// with the sender MAC, on the named interface. 1: nobody answered within the wait
// (GigeSeams::waits().arpWaitMs); 0: the address is in use, or the probe failed on
// the way (frame not sent, wait or read failed); -1: no link-level socket can be
// opened. The socket is bound by interface index, so names of any length work.
int arpping(unsigned int target, unsigned int sender, const unsigned char* mac, const char* interface);

// The 60-byte Ethernet frame of the request: broadcast destination, ARP request
// (RFC 826) from mac/sender for target, zero padding.
void BuildArpRequest(unsigned int target, unsigned int sender, const unsigned char* mac,
                     unsigned char* frame /* kArpFrameSize */);
// Whether n received bytes are an ARP reply from target to mac.
bool IsArpReplyFor(const unsigned char* frame, int n, unsigned int target, const unsigned char* mac);
