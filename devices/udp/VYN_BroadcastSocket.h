#pragma once
// A temporary sending socket for one UDP_Core::send_core call. It binds to the
// condition's local address on a random source port; binding to one interface's
// address is what makes a datagram to 255.255.255.255 leave through that interface.

#include <netinet/in.h>
#include <string>

#include "devices/udp/NetBase.h"

class VYN_BroadcastSocket
{
public:
    explicit VYN_BroadcastSocket(Udpsend_Cond cond);
    ~VYN_BroadcastSocket();
    VYN_BroadcastSocket(const VYN_BroadcastSocket&) = delete;
    VYN_BroadcastSocket& operator=(const VYN_BroadcastSocket&) = delete;

    // One datagram to the destination; the system's byte count, or -1 (also
    // without a socket).
    int send(std::string data);
    int send(const void* data, int len);

    int descriptor() const { return fd; }
    // The bound local address and port (for the send log).
    bool localAddress(sockaddr_in& out) const;

private:
    Udpsend_Cond cond;
    int fd = 0;  // 0: no socket
    sockaddr_in dst;
};
