#pragma once
// Frames of the camera service: a small UDP protocol in the GigE Vision GVCP
// header and command numbering (discovery 0x0002/0x0003, force-IP 0x0004/0x0005)
// with payloads of this system's own layout, plus one device command
// (0x0082/0x0083) that sets the device clock or restarts its daemon.
// Header fields are big-endian, addresses in network order, texts zero-padded;
// the device command's sub-command and time are little-endian.
//
// Builders return the frame as a byte string; readGvcpFrame reads one back from a
// datagram text (one Latin-1 character per byte, as UDP_Core hands it over).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

constexpr int kGvcpDevicePort = 3956;
constexpr int kGvcpClientPort = 10400;
constexpr char kGvcpBroadcast[] = "255.255.255.255";

enum GvcpCommand : uint16_t
{
    GVCP_DISCOVERY_CMD = 0x0002,
    GVCP_DISCOVERY_ACK = 0x0003,
    GVCP_FORCEIP_CMD = 0x0004,
    GVCP_FORCEIP_ACK = 0x0005,
    GVCP_DEVICE_CMD = 0x0082,
    GVCP_DEVICE_ACK = 0x0083,
};

enum GvcpDeviceSubCommand : uint32_t
{
    GVCP_SUB_UPTIME = 1,         // set the device clock
    GVCP_SUB_REBOOTDAEMON = 2,   // restart the device daemon
};

// The 216-byte payload of a discovery acknowledgement (frame offset = field offset + 8).
struct gvcp_discover_ack_payload
{
    unsigned char mac[6];
    unsigned char reserved0[2];
    uint32_t requester_ip;  // network order
    uint32_t ip;
    uint32_t mask;
    uint32_t gateway;
    char gev[4];            // "GEV"
    unsigned char reserved1[28];
    char model[32];
    char version[32];
    char manufacturer[48];
    char uuid[32];          // at most 31 bytes and a zero
    unsigned char reserved2[16];
};
static_assert(sizeof(gvcp_discover_ack_payload) == 216, "discovery acknowledgement payload is 216 bytes");

constexpr int kGvcpHeaderSize = 8;
constexpr int kGvcpDiscoverAckPayload = 216;
constexpr int kGvcpForceIpPayload = 56;
constexpr int kGvcpDevicePayload = 16;

// Texts the device puts into its discovery acknowledgement.
constexpr char kGvcpModel[] = "ORV-KT105-36QX";
constexpr char kGvcpVersion[] = "V2.8.6 180210 143913";
constexpr char kGvcpManufacturer[] = "ORV RORAZIR";

// Client commands.
std::string gvcp_cmd_discover();
std::string gvcp_cmd_forceip(const QString& ip, const QString& mask, const QString& gateway, const QString& uuid);
std::string gvcp_cmd_uptime();  // the current time (app/Clock)
std::string gvcp_cmd_rebootdaemon();

// Device acknowledgements; addresses are dotted texts, mac a MAC text.
std::string gvcp_ack_discover(const QString& uuid, const QString& requester, const QString& ip, const QString& mask,
                              const QString& gateway, const QString& mac);
std::string gvcp_ack_forceip(const QString& uuid, const QString& requester, const QString& ip, const QString& mask,
                             const QString& gateway, const QString& mac);
std::string gvcp_ack_updatetime();
std::string gvcp_ack_rebootdaemon();

// One received frame. payload is a zeroed record of the command's payload size
// (216, 56 or 16 bytes; 0 for others) holding at most the length field's bytes
// and never more than the frame carries.
struct GvcpFrame
{
    unsigned char key = 0;  // first byte: 0x42 for a command
    uint16_t command = 0;
    uint16_t length = 0;
    QByteArray payload;

    // Readers by frame offset (payload offset + 8).
    uint32_t u32be(int frameOffset) const;
    uint32_t u32le(int frameOffset) const;
    uint64_t u64le(int frameOffset) const;
    QString address(int frameOffset) const;  // dotted
    QString text(int frameOffset, int size) const;  // up to the first zero
};

// False for a text of 7 characters or fewer (ignored by both sides).
bool readGvcpFrame(const QString& text, GvcpFrame& out);
int gvcpPayloadSize(uint16_t command);

// Copies a discovery acknowledgement's payload into the record.
gvcp_discover_ack_payload discoverPayloadOf(const GvcpFrame& frame);
// Texts of a stored record.
QString payloadUuid(const gvcp_discover_ack_payload& p);
QString payloadModel(const gvcp_discover_ack_payload& p);
QString payloadMac(const gvcp_discover_ack_payload& p);
