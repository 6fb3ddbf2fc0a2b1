#include "devices/Static/CGevDiscovery.h"

#include <chrono>
#include <cstring>

#include "app/Clock.h"
#include "devices/Static/GigeSeams.h"

CGevDiscovery::CGevDiscovery(char const* filter, unsigned int cardIp, bool autoMode)
    : m_socket(cardIp, kGvcpDevicePort), m_table(filter), m_autoMode(autoMode)
{
    m_recvThread = std::thread(&CGevDiscovery::BroadCastRecv, this);
    if (m_autoMode) {
        m_sendThread = std::thread(&CGevDiscovery::BroadCastSend, this);
        m_checkThread = std::thread(&CGevDiscovery::CheckLoop, this);
    }
}

CGevDiscovery::~CGevDiscovery()
{
    m_stop = true;
    for (std::thread* t : {&m_sendThread, &m_recvThread, &m_checkThread})
        if (t->joinable())
            t->join();
}

uint32_t CGevDiscovery::nowMs() { return static_cast<uint32_t>(Clock::monotonicMs()); }

int CGevDiscovery::MakeDiscoveryCmd(unsigned char* buf)
{
    const std::vector<unsigned char> cmd = BuildGevDiscovery(uint16_t(++m_requestId));
    std::memcpy(buf, cmd.data(), cmd.size());
    return int(cmd.size());
}

void CGevDiscovery::SendDiscovery()
{
    if (!m_autoMode)
        m_table.clear();
    unsigned char cmd[kGevHeaderSize];
    const int n = MakeDiscoveryCmd(cmd);
    m_socket.send(cmd, n);
}

int CGevDiscovery::GetDiscoveryList(gvcp_discovery_ack_s* out) { return m_table.list(out); }

bool CGevDiscovery::DiscoveryReceive(gvcp_discovery_ack_s* ack)
{
    // Zeroed first: a short datagram leaves nothing of an earlier one behind.
    std::memset(ack, 0, sizeof *ack);
    const int n = m_socket.recv(ack, int(sizeof *ack));
    if (n <= 0)
        return false;
    return ack->header[2] == 0x00 && ack->header[3] == 0x03;
}

void CGevDiscovery::DeviceListAdd(const gvcp_discovery_ack_s& ack) { m_table.add(ack, nowMs()); }

void CGevDiscovery::DeviceListChk() { m_table.check(nowMs(), uint32_t(GigeSeams::waits().inactiveMs)); }

void CGevDiscovery::BroadCastRecv()
{
    gvcp_discovery_ack_s ack;
    while (!m_stop) {
        if (DiscoveryReceive(&ack))
            DeviceListAdd(ack);
        else if (!m_socket.isOpen())
            std::this_thread::sleep_for(std::chrono::milliseconds(GigeSeams::waits().recvMs));
    }
}

void CGevDiscovery::everyRound(void (CGevDiscovery::*step)())
{
    int wakes = 0;
    while (!m_stop) {
        const GevWaits w = GigeSeams::waits();
        std::this_thread::sleep_for(std::chrono::milliseconds(w.wakeMs));
        if (m_stop)
            break;
        if (++wakes >= w.wakesPerRound) {
            wakes = 0;
            (this->*step)();
        }
    }
}

void CGevDiscovery::BroadCastSend() { everyRound(&CGevDiscovery::SendDiscovery); }

void CGevDiscovery::CheckLoop() { everyRound(&CGevDiscovery::DeviceListChk); }
