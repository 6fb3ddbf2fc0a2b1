/*
 * Builds GVCP command datagrams and reads acknowledgement headers, with the byte-order helpers
 * both need. The Build functions get a zeroed buffer with a finished header from command() and
 * copy their fields in at fixed payload offsets. Numbers travel in network order, high byte first,
 * and nothing here sends or keeps state.
 */
#include "devices/Static/GevGvcp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
std::vector<unsigned char> command(uint16_t cmd, uint16_t length, bool ack, uint16_t id)
{
    // length counts the payload only, so the buffer is larger by the header. The zero fill
    // matters: the builders write just their own fields and leave the gaps as they are.
    std::vector<unsigned char> out(size_t(kGevHeaderSize + length), 0);
    WriteGvcpHead(out.data(), cmd, length, true, ack, id);
    return out;
}
}  // namespace

void WriteGvcpHead(unsigned char* buf, uint16_t command, uint16_t length, bool broadcastFlag, bool ackFlag,
                   uint16_t id)
{
    // 0x42 is the key byte that opens a GVCP command.
    buf[0] = 0x42;
    // Broadcast and acknowledge together give 0x11, and broadcast alone gives 0x10.
    buf[1] = static_cast<unsigned char>((broadcastFlag ? 0x10 : 0x00) | (ackFlag ? 0x01 : 0x00));
    GevPut16(buf + 2, command);
    GevPut16(buf + 4, length);
    GevPut16(buf + 6, id);
}

std::vector<unsigned char> BuildGevDiscovery(uint16_t id) { return command(GVCP_DISCOVERY_CMD, 0, true, id); }

std::vector<unsigned char> BuildGevForceIp(uint16_t id, bool ack, const unsigned char* mac, const unsigned char* ip,
                                           const unsigned char* mask, const unsigned char* gateway)
{
    std::vector<unsigned char> out = command(GVCP_FORCEIP_CMD, kGevForceIpPayload, ack, id);
    unsigned char* p = out.data() + kGevHeaderSize;
    // Each address sits in the last 4 bytes of a 16-byte field: ip at 20, mask at 36, gateway at
    // 52. The 12 bytes before each stay zero.
    std::memcpy(p + 2, mac, 6);
    std::memcpy(p + 20, ip, 4);
    std::memcpy(p + 36, mask, 4);
    std::memcpy(p + 52, gateway, 4);
    return out;
}

std::vector<unsigned char> BuildGevForceIpCustom(uint16_t id, bool ack, const unsigned char* mac,
                                                 const unsigned char* ip, const unsigned char* mask,
                                                 const unsigned char* gateway, unsigned char optionA,
                                                 unsigned char optionB)
{
    std::vector<unsigned char> out = command(GEV_FORCEIP_CUSTOM_CMD, kGevForceIpPayload, ack, id);
    unsigned char* p = out.data() + kGevHeaderSize;
    // The vendor layout is packed, without the gaps of the standard command: the fields fill bytes
    // 0 to 19, and any payload behind them stays zero.
    std::memcpy(p, mac, 6);
    std::memcpy(p + 6, ip, 4);
    std::memcpy(p + 10, mask, 4);
    std::memcpy(p + 14, gateway, 4);
    p[18] = optionA;
    p[19] = optionB;
    return out;
}

std::vector<unsigned char> BuildGevBootloader(uint16_t id, bool ack, const unsigned char* mac,
                                              const std::string& phrase)
{
    std::vector<unsigned char> out = command(GEV_BOOTLOADER_CMD, kGevBootloaderPayload, ack, id);
    unsigned char* p = out.data() + kGevHeaderSize;
    std::memcpy(p, mac, 6);
    // A longer phrase is cut to its field and a shorter one leaves zeros behind it, so the
    // datagram size never changes.
    std::memcpy(p + 6, phrase.data(), std::min<size_t>(phrase.size(), kGevBootloaderPhraseSize));
    return out;
}

std::vector<unsigned char> BuildGevAging(uint16_t id, const std::string& phrase)
{
    // The payload carries no MAC, so the command singles out no camera, and the acknowledge flag
    // is off.
    std::vector<unsigned char> out = command(GEV_AGING_CMD, kGevAgingPayload, false, id);
    std::memcpy(out.data() + kGevHeaderSize, phrase.data(), std::min<size_t>(phrase.size(), kGevAgingPhraseSize));
    return out;
}

bool ReadGevAckHeader(const unsigned char* data, int n, GevAckHeader& out)
{
    // A datagram shorter than the header leaves out unchanged.
    if (n < kGevHeaderSize)
        return false;
    out.status = GevGet16(data);
    out.answer = GevGet16(data + 2);
    out.length = GevGet16(data + 4);
    out.ackId = GevGet16(data + 6);
    return true;
}

uint16_t GevAnswerOf(uint16_t cmd)
{
    switch (cmd) {
    case GVCP_DISCOVERY_CMD: return GVCP_DISCOVERY_ACK;
    case GVCP_FORCEIP_CMD: return GVCP_FORCEIP_ACK;
    case GEV_FORCEIP_CUSTOM_CMD: return GEV_FORCEIP_CUSTOM_ACK;
    case GEV_BOOTLOADER_CMD: return GEV_BOOTLOADER_ACK;
    // 0 means that no answer is defined, as for the aging test command.
    default: return 0;
    }
}

std::string GevDottedIp(const unsigned char* b)
{
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

std::string GevMacText(const unsigned char* m)
{
    char text[20];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

uint32_t GevHostOrder(const unsigned char* b)
{
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would not fit a
    // signed int. Bytes 192, 168, 1, 10 give 0xC0A8010A, and GevNetworkBytes turns that back.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void GevNetworkBytes(uint32_t v, unsigned char* b)
{
    b[0] = static_cast<unsigned char>(v >> 24);
    b[1] = static_cast<unsigned char>(v >> 16);
    b[2] = static_cast<unsigned char>(v >> 8);
    b[3] = static_cast<unsigned char>(v);
}

// The first byte is the high one: 0x12, 0x34 reads as 0x1234 on a host of either byte order.
uint16_t GevGet16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void GevPut16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v & 0xFF);
}
