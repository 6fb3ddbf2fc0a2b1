/*
 * Opens a non-blocking UDP socket with broadcast permission and sends datagrams from it to one
 * fixed destination. The constructor does all the setup, the send methods and localAddress only
 * use the resulting descriptor, and the destructor closes it. The constructor does not report
 * failure: it shows later, as a -1 or false from the methods that find fd still 0.
 */
#include "devices/udp/VYN_BroadcastSocket.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/udp/NetHelpers.h"

VYN_BroadcastSocket::VYN_BroadcastSocket(Udpsend_Cond c) : cond(std::move(c))
{
    std::memset(&dst, 0, sizeof(dst));
    // A random port may be in use, so a failed bind closes the socket and the next round calls
    // RandPort again; after 1000 failed rounds fd stays 0.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0)
            continue;
        const int on = 1;
        sockaddr_in local;
        std::memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_port = htons(RandPort());
        local.sin_addr.s_addr = ::inet_addr(cond.localIp.c_str());
        if (::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0 && set_socket_nonblock(s) >= 0
            && ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0) {
            fd = s;
            break;
        }
        ::close(s);
    }
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(cond.dstPort));
    dst.sin_addr.s_addr = ::inet_addr(cond.dstIp.c_str());
}

VYN_BroadcastSocket::~VYN_BroadcastSocket()
{
    if (fd > 0)
        ::close(fd);
}

int VYN_BroadcastSocket::send(std::string data) { return send(data.data(), int(data.size())); }

int VYN_BroadcastSocket::send(const void* data, int len)
{
    if (fd <= 0)
        return -1;
    return int(::sendto(fd, data, size_t(len), 0, reinterpret_cast<const sockaddr*>(&dst), sizeof(dst)));
}

bool VYN_BroadcastSocket::localAddress(sockaddr_in& out) const
{
    std::memset(&out, 0, sizeof(out));
    if (fd <= 0)
        return false;
    socklen_t len = sizeof(out);
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&out), &len) == 0;
}
