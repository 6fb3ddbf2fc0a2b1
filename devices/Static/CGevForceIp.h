#pragma once
// Single-device commands of the raw GVCP engine, sent by broadcast from one
// network card: the standard force-IP (0x0004), the vendor force-IP (0xF008),
// enter bootloader (0xF00A) and enter aging test (0xF00C).
//
// They reconfigure cameras, so they are sent only where the device gate allows
// network actions (panel mode, or a private network namespace); otherwise each is
// recorded in sandbox-commands.log and the call returns false. The two vendor
// commands need the installation's access phrases (GevAccessPhrases.h) and return
// false without them.
//
// All objects share one 16-bit request counter and one receive buffer, so the
// exchanges of a process run one at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/Static/CBroadcastSocket.h"

class CGevForceIp
{
public:
    // cardIp: the card's address in host order.
    explicit CGevForceIp(unsigned int cardIp);

    // mac points at six bytes; ip, mask and gateway at four in network order.
    // With ack the call waits for the acknowledgement (true for status 0);
    // without, true once the command was sent.
    bool GevSetForceIp(unsigned char const* mac, unsigned char const* ip, unsigned char const* mask,
                       unsigned char const* gateway, bool ack);
    bool GevSetForceIpCustom(unsigned char const* mac, unsigned char const* ip, unsigned char const* mask,
                             unsigned char const* gateway, unsigned char optionA, unsigned char optionB, bool ack);
    bool DeviceEnterBootloader(unsigned char const* mac, bool ack);
    // To every camera; true if the command was sent (never answered).
    bool DeviceEnterAgingTest();

    // Writes a command header with the next shared request id; returns that id.
    static uint16_t MakeGvcpHead(unsigned char* buffer, uint16_t command, uint16_t length, bool broadcastFlag,
                                 bool ackFlag);
    // Tests: the next request id is 1 again.
    static void ResetCmdId();

    bool socketOpen() const { return m_socket.isOpen(); }

private:
    // Sends frame (header already made) and, with ack, waits for its answer.
    bool exchange(std::vector<unsigned char>& frame, bool ack, const std::string& what);

    CBroadcastSocket m_socket;
};
