#include "devices/Static/ArpProbe.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/Static/GigeSeams.h"

namespace {
constexpr int kEthHeader = 14;
// offsets in the frame
constexpr int kArpOp = kEthHeader + 6;
constexpr int kArpSenderMac = kEthHeader + 8;
constexpr int kArpSenderIp = kEthHeader + 14;
constexpr int kArpTargetMac = kEthHeader + 18;
constexpr int kArpTargetIp = kEthHeader + 24;
}  // namespace

void BuildArpRequest(unsigned int target, unsigned int sender, const unsigned char* mac, unsigned char* f)
{
    std::memset(f, 0, kArpFrameSize);
    std::memset(f, 0xFF, 6);
    std::memcpy(f + 6, mac, 6);
    f[12] = 0x08;
    f[13] = 0x06;
    unsigned char* a = f + kEthHeader;
    a[0] = 0x00, a[1] = 0x01;  // Ethernet
    a[2] = 0x08, a[3] = 0x00;  // IPv4
    a[4] = 6;
    a[5] = 4;
    a[6] = 0x00, a[7] = 0x01;  // request
    std::memcpy(f + kArpSenderMac, mac, 6);
    std::memcpy(f + kArpSenderIp, &sender, 4);
    std::memcpy(f + kArpTargetIp, &target, 4);
}

bool IsArpReplyFor(const unsigned char* f, int n, unsigned int target, const unsigned char* mac)
{
    if (n < kArpTargetIp + 4)
        return false;
    return f[12] == 0x08 && f[13] == 0x06 && f[kArpOp] == 0x00 && f[kArpOp + 1] == 0x02
           && std::memcmp(f + kArpTargetMac, mac, 6) == 0 && std::memcmp(f + kArpSenderIp, &target, 4) == 0;
}

int arpping(unsigned int target, unsigned int sender, const unsigned char* mac, const char* interface)
{
    const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ARP));
    if (fd < 0) {
        qWarning("arp probe on %s: no raw socket: %s", interface ? interface : "?", std::strerror(errno));
        return -1;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ::close(fd);
        return -1;
    }

    int result = 0;
    sockaddr_ll link;
    std::memset(&link, 0, sizeof link);
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ARP);
    link.sll_ifindex = interface ? int(::if_nametoindex(interface)) : 0;
    link.sll_halen = 6;
    std::memset(link.sll_addr, 0xFF, 6);
    // Bound to the interface, the socket sees only its frames.
    if (link.sll_ifindex > 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&link), sizeof link) == 0) {
        unsigned char frame[kArpFrameSize];
        BuildArpRequest(target, sender, mac, frame);
        if (::sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&link), sizeof link) == kArpFrameSize)
            result = 1;
    }

    using Ms = std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + Ms(GigeSeams::waits().arpWaitMs);
    while (result == 1) {
        const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result = 0;
            break;
        }
        if (ready == 0)
            break;
        unsigned char in[kArpFrameSize];
        const ssize_t n = ::recv(fd, in, sizeof in, 0);
        if (n < 0) {
            result = 0;
            break;
        }
        if (IsArpReplyFor(in, int(n), target, mac))
            result = 0;
    }
    ::close(fd);
    return result;
}
