#pragma once
// The socket pair of the raw GVCP engine: a sending socket bound to one network
// card's address and a receiving socket bound to the limited broadcast address,
// both on one random port of 10001..65535. Datagrams go to 255.255.255.255 at the
// peer port and leave through the card (the sending socket's address picks it);
// the devices broadcast their answers back to that port.

#include <netinet/in.h>

class CBroadcastSocket
{
public:
    // cardIp: the card's address in host order; port: the peer port.
    CBroadcastSocket(unsigned int cardIp, unsigned short port);
    ~CBroadcastSocket();
    CBroadcastSocket(const CBroadcastSocket&) = delete;
    CBroadcastSocket& operator=(const CBroadcastSocket&) = delete;

    // Opens and binds the pair (up to 1000 attempts); always 1. Without a free
    // port the pair stays closed.
    int Init();
    // The bytes to 255.255.255.255 at the peer port: the count sent, -1 without a socket.
    int send(void const* data, int len);
    // Waits up to GigeSeams::waits().recvMs for one datagram (at most len bytes):
    // its size, 0 on time-out or error, -1 without a socket.
    int recv(void* data, int len);

    bool isOpen() const { return m_sendSocket >= 0 && m_recvSocket >= 0; }
    unsigned short localPort() const { return m_localPort; }
    unsigned int cardIp() const { return m_cardIp; }

private:
    void closeAll();

    int m_sendSocket = -1;   // -1: no socket
    int m_recvSocket = -1;
    sockaddr_in m_dst;
    unsigned int m_cardIp;
    unsigned short m_port;
    unsigned short m_localPort = 0;
};
