#include "devices/Static/CBroadcastSocket.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/Static/GigeSeams.h"
#include "devices/udp/NetHelpers.h"

namespace {
constexpr int kAttempts = 1000;

int openBroadcastSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 || set_socket_nonblock(fd) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool bindTo(int fd, in_addr_t addr, unsigned short port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addr;
    a.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

unsigned short drawPort()
{
    unsigned short port;
    do
        port = static_cast<unsigned short>(std::rand() & 0xFFFF);
    while (port <= 10000);
    return port;
}
}  // namespace

CBroadcastSocket::CBroadcastSocket(unsigned int cardIp, unsigned short port) : m_cardIp(cardIp), m_port(port)
{
    std::memset(&m_dst, 0, sizeof m_dst);
    Init();
}

CBroadcastSocket::~CBroadcastSocket() { closeAll(); }

void CBroadcastSocket::closeAll()
{
    if (m_sendSocket >= 0)
        ::close(m_sendSocket);
    if (m_recvSocket >= 0)
        ::close(m_recvSocket);
    m_sendSocket = m_recvSocket = -1;
    m_localPort = 0;
}

int CBroadcastSocket::Init()
{
    closeAll();
    int attempts = 0;
    while (attempts < kAttempts) {
        const int sendFd = openBroadcastSocket();
        const int recvFd = openBroadcastSocket();
        if (sendFd < 0 || recvFd < 0) {
            if (sendFd >= 0)
                ::close(sendFd);
            if (recvFd >= 0)
                ::close(recvFd);
            ++attempts;
            continue;
        }
        bool bound = false;
        while (attempts < kAttempts) {
            const unsigned short port = drawPort();
            if (!bindTo(recvFd, htonl(INADDR_BROADCAST), port)) {
                ++attempts;
                continue;
            }
            if (bindTo(sendFd, htonl(m_cardIp), port)) {
                m_sendSocket = sendFd;
                m_recvSocket = recvFd;
                m_localPort = port;
                bound = true;
            }
            break;
        }
        if (bound)
            break;
        // the receiving socket is bound now: start again with fresh sockets
        ::close(sendFd);
        ::close(recvFd);
        ++attempts;
    }
    m_dst.sin_family = AF_INET;
    m_dst.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    m_dst.sin_port = htons(m_port);
    return 1;
}

int CBroadcastSocket::send(void const* data, int len)
{
    if (m_sendSocket < 0)
        return -1;
    return int(::sendto(m_sendSocket, data, size_t(len), 0, reinterpret_cast<const sockaddr*>(&m_dst), sizeof m_dst));
}

int CBroadcastSocket::recv(void* data, int len)
{
    if (m_recvSocket < 0)
        return -1;
    pollfd p{m_recvSocket, POLLIN, 0};
    if (::poll(&p, 1, GigeSeams::waits().recvMs) <= 0)
        return 0;
    const ssize_t n = ::recv(m_recvSocket, data, size_t(len), 0);
    return n > 0 ? int(n) : 0;
}
