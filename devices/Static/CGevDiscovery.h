#pragma once
// GigE Vision discovery on the subnet of one network card: broadcasts the
// discovery command and keeps the acknowledgements that come back in a table
// (GevDeviceTable). A receive thread collects them for the engine's whole life;
// in automatic mode a send thread also broadcasts once a second and a check
// thread marks devices inactive that were not seen for three seconds.

#include <atomic>
#include <cstdint>
#include <thread>

#include "devices/Static/CBroadcastSocket.h"
#include "devices/Static/GevDeviceTable.h"
#include "devices/Static/GevGvcp.h"

class CGevDiscovery
{
public:
    // filter: manufacturer-specific prefix a device must have (null: any);
    // cardIp: the card's address in host order.
    CGevDiscovery(char const* filter, unsigned int cardIp, bool autoMode);
    ~CGevDiscovery();
    CGevDiscovery(const CGevDiscovery&) = delete;
    CGevDiscovery& operator=(const CGevDiscovery&) = delete;

    // Broadcasts one discovery command (outside automatic mode it first empties the table).
    void SendDiscovery();
    // The active devices in table order into out (room for 250); their number.
    int GetDiscoveryList(gvcp_discovery_ack_s* out);

    // Internal steps (public for the threads).
    // The next discovery command (8 bytes) into buf; the per-engine request id advances.
    int MakeDiscoveryCmd(unsigned char* buf);
    // Reads one datagram (waiting one receive period); true with an acknowledgement in ack.
    bool DiscoveryReceive(gvcp_discovery_ack_s* ack);
    void DeviceListAdd(const gvcp_discovery_ack_s& ack);
    void DeviceListChk();
    void BroadCastSend();
    void BroadCastRecv();
    void CheckLoop();

    bool socketOpen() const { return m_socket.isOpen(); }

private:
    static uint32_t nowMs();
    // Wakes every wakeMs to look at the stop flag; every wakesPerRound wakes runs step.
    void everyRound(void (CGevDiscovery::*step)());

    CBroadcastSocket m_socket;
    GevDeviceTable m_table;
    std::atomic<uint16_t> m_requestId{0};
    bool m_autoMode;
    std::thread m_sendThread;
    std::thread m_recvThread;
    std::thread m_checkThread;
    std::atomic<bool> m_stop{false};
};
