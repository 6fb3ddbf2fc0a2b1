#pragma once
// Raw GigE Vision control protocol (GVCP) of the GigE address repair: command
// headers, the payloads of discovery, force-IP and the vendor commands, and the
// acknowledgements read back. Plain functions on bytes; the sockets and threads
// are in CBroadcastSocket, CGevDiscovery and CGevForceIp.
//
// Multi-byte header fields are big-endian; addresses, masks and gateways are four
// bytes in network order; a MAC is six bytes in wire order.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/camservice/GvcpFrames.h"

// Commands and answers beyond the standard ones of GvcpFrames.h.
enum GevVendorCommand : uint16_t
{
    GEV_FORCEIP_CUSTOM_CMD = 0xF008,
    GEV_FORCEIP_CUSTOM_ACK = 0xF009,
    GEV_BOOTLOADER_CMD = 0xF00A,
    GEV_BOOTLOADER_ACK = 0xF00B,
    GEV_AGING_CMD = 0xF00C,   // never answered
};

constexpr int kGevHeaderSize = 8;
constexpr int kGevForceIpPayload = 56;
constexpr int kGevBootloaderPayload = 40;
constexpr int kGevAgingPayload = 64;
constexpr int kGevBootloaderPhraseSize = 26;
constexpr int kGevAgingPhraseSize = 36;

// A discovery acknowledgement as it arrives: the 8-byte acknowledgement header and
// the 248-byte GigE Vision DISCOVERY_ACK payload (256 bytes).
struct gvcp_discovery_ack_s
{
    unsigned char header[8];          // status, answer, length, acknowledge id (big-endian)
    unsigned char spec_version[4];
    unsigned char device_mode[4];
    unsigned char reserved0[2];
    unsigned char mac[6];             // 18
    unsigned char ip_options[4];
    unsigned char ip_current[4];
    unsigned char reserved1[12];
    unsigned char current_ip[4];      // 44
    unsigned char reserved2[12];
    unsigned char current_mask[4];    // 60
    unsigned char reserved3[12];
    unsigned char gateway[4];         // 76
    char manufacturer[32];            // 80
    char model[32];                   // 112
    char version[32];                 // 144
    char manufacturer_info[48];       // 176
    char serial[16];                  // 224
    char user_name[16];               // 240
};
static_assert(sizeof(gvcp_discovery_ack_s) == 256, "discovery acknowledgement is 256 bytes");

// The acknowledgement header.
struct GevAckHeader
{
    uint16_t status = 0;
    uint16_t answer = 0;
    uint16_t length = 0;
    uint16_t ackId = 0;
};

// Writes a command header into buf (8 bytes): key 0x42, flags 0x10 when
// broadcastFlag plus 0x01 when ackFlag, then command, length and id big-endian.
void WriteGvcpHead(unsigned char* buf, uint16_t command, uint16_t length, bool broadcastFlag, bool ackFlag,
                   uint16_t id);

// Whole commands (header and payload). ip, mask and gateway point at four bytes in
// network order, mac at six.
std::vector<unsigned char> BuildGevDiscovery(uint16_t id);
std::vector<unsigned char> BuildGevForceIp(uint16_t id, bool ack, const unsigned char* mac, const unsigned char* ip,
                                           const unsigned char* mask, const unsigned char* gateway);
std::vector<unsigned char> BuildGevForceIpCustom(uint16_t id, bool ack, const unsigned char* mac,
                                                 const unsigned char* ip, const unsigned char* mask,
                                                 const unsigned char* gateway, unsigned char optionA,
                                                 unsigned char optionB);
// phrase: the 26-character access phrase of the installation.
std::vector<unsigned char> BuildGevBootloader(uint16_t id, bool ack, const unsigned char* mac,
                                              const std::string& phrase);
// phrase: the 36-character access phrase of the installation. Never acknowledged.
std::vector<unsigned char> BuildGevAging(uint16_t id, const std::string& phrase);

// Reads the acknowledgement header of n received bytes; false for fewer than 8.
bool ReadGevAckHeader(const unsigned char* data, int n, GevAckHeader& out);
// The answer a command waits for (0 for one without an answer).
uint16_t GevAnswerOf(uint16_t command);

// Texts of the acknowledgement's fields.
std::string GevDottedIp(const unsigned char* fourBytes);  // "%d.%d.%d.%d"
std::string GevMacText(const unsigned char* mac);         // "%02X-%02X-..."
uint32_t GevHostOrder(const unsigned char* fourBytes);
// Big-endian 16-bit fields.
uint16_t GevGet16(const unsigned char* p);
void GevPut16(unsigned char* p, uint16_t v);
void GevNetworkBytes(uint32_t hostOrder, unsigned char* fourBytes);
