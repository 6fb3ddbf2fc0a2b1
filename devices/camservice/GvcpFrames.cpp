#include "devices/camservice/GvcpFrames.h"

#include <cstring>

#include "app/Clock.h"
#include "devices/udp/NetHelpers.h"

namespace {

void putU16be(std::string& f, int at, uint16_t v)
{
    f[size_t(at)] = char(v >> 8);
    f[size_t(at + 1)] = char(v & 0xff);
}

void putU32le(std::string& f, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[size_t(at + i)] = char((v >> (8 * i)) & 0xff);
}

void putU64le(std::string& f, int at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        f[size_t(at + i)] = char((v >> (8 * i)) & 0xff);
}

// Network-order address bytes as they lie in memory.
void putAddr(std::string& f, int at, const QString& dotted)
{
    const uint32_t a = string2nint(dotted);
    std::memcpy(&f[size_t(at)], &a, 4);
}

// A zero-padded text field; at most size-1 bytes so it always ends in a zero.
void putText(std::string& f, int at, int size, const QByteArray& text)
{
    const QByteArray t = text.left(size - 1);
    std::memcpy(&f[size_t(at)], t.constData(), size_t(t.size()));
}

std::string frame(bool command, uint16_t cmd, int payload)
{
    std::string f(size_t(kGvcpHeaderSize + payload), '\0');
    if (command) {
        f[0] = char(0x42);
        f[1] = char(0x11);
    }
    putU16be(f, 2, cmd);
    putU16be(f, 4, uint16_t(payload));
    putU16be(f, 6, 1);
    return f;
}

void putMac(std::string& f, int at, const QString& mac)
{
    unsigned char bytes[6] = {0, 0, 0, 0, 0, 0};
    string2ethaddr(mac, bytes);
    std::memcpy(&f[size_t(at)], bytes, 6);
}

// The interface block shared by both acknowledgements (offsets 8 to 31).
void putInterface(std::string& f, const QString& requester, const QString& ip, const QString& mask,
                  const QString& gateway, const QString& mac)
{
    putMac(f, 8, mac);
    putAddr(f, 16, requester);
    putAddr(f, 20, ip);
    putAddr(f, 24, mask);
    putAddr(f, 28, gateway);
}

std::string deviceFrame(bool command, uint16_t cmd, uint32_t sub, uint64_t ms)
{
    std::string f = frame(command, cmd, kGvcpDevicePayload);
    putU32le(f, 8, sub);
    putU64le(f, 16, ms);
    return f;
}

QString fieldText(const char* field, int size)
{
    int n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return QString::fromLatin1(field, n);
}

} // namespace

std::string gvcp_cmd_discover() { return frame(true, GVCP_DISCOVERY_CMD, 0); }

std::string gvcp_cmd_forceip(const QString& ip, const QString& mask, const QString& gateway, const QString& uuid)
{
    std::string f = frame(true, GVCP_FORCEIP_CMD, kGvcpForceIpPayload);
    putAddr(f, 20, ip);
    putAddr(f, 24, mask);
    putAddr(f, 28, gateway);
    putText(f, 32, 32, uuid.toUtf8());
    return f;
}

std::string gvcp_cmd_uptime()
{
    return deviceFrame(true, GVCP_DEVICE_CMD, GVCP_SUB_UPTIME, uint64_t(Clock::currentMSecsSinceEpoch()));
}

std::string gvcp_cmd_rebootdaemon() { return deviceFrame(true, GVCP_DEVICE_CMD, GVCP_SUB_REBOOTDAEMON, 0); }

std::string gvcp_ack_discover(const QString& uuid, const QString& requester, const QString& ip, const QString& mask,
                              const QString& gateway, const QString& mac)
{
    std::string f = frame(false, GVCP_DISCOVERY_ACK, kGvcpDiscoverAckPayload);
    putInterface(f, requester, ip, mask, gateway, mac);
    putText(f, 32, 4, "GEV");
    putText(f, 64, 32, kGvcpModel);
    putText(f, 96, 32, kGvcpVersion);
    putText(f, 128, 48, kGvcpManufacturer);
    putText(f, 176, 32, uuid.toUtf8());
    return f;
}

std::string gvcp_ack_forceip(const QString& uuid, const QString& requester, const QString& ip, const QString& mask,
                             const QString& gateway, const QString& mac)
{
    std::string f = frame(false, GVCP_FORCEIP_ACK, kGvcpForceIpPayload);
    putInterface(f, requester, ip, mask, gateway, mac);
    putText(f, 32, 32, uuid.toUtf8());
    return f;
}

std::string gvcp_ack_updatetime()
{
    return deviceFrame(false, GVCP_DEVICE_ACK, GVCP_SUB_UPTIME, uint64_t(Clock::currentMSecsSinceEpoch()));
}

std::string gvcp_ack_rebootdaemon()
{
    return deviceFrame(false, GVCP_DEVICE_ACK, GVCP_SUB_REBOOTDAEMON, uint64_t(Clock::currentMSecsSinceEpoch()));
}

int gvcpPayloadSize(uint16_t command)
{
    switch (command) {
    case GVCP_DISCOVERY_ACK:
        return kGvcpDiscoverAckPayload;
    case GVCP_FORCEIP_CMD:
    case GVCP_FORCEIP_ACK:
        return kGvcpForceIpPayload;
    case GVCP_DEVICE_CMD:
    case GVCP_DEVICE_ACK:
        return kGvcpDevicePayload;
    default:
        return 0;
    }
}

bool readGvcpFrame(const QString& text, GvcpFrame& out)
{
    if (text.size() <= 7)
        return false;
    const QByteArray bytes = text.toLatin1();
    GvcpFrame f;
    f.key = static_cast<unsigned char>(bytes[0]);
    f.command = uint16_t((uint8_t(bytes[2]) << 8) | uint8_t(bytes[3]));
    f.length = uint16_t((uint8_t(bytes[4]) << 8) | uint8_t(bytes[5]));
    const int size = gvcpPayloadSize(f.command);
    f.payload = QByteArray(size, '\0');
    const int carried = std::max(0, bytes.size() - kGvcpHeaderSize);
    const int n = std::min({int(f.length), size, carried});
    if (n > 0)
        std::memcpy(f.payload.data(), bytes.constData() + kGvcpHeaderSize, size_t(n));
    out = f;
    return true;
}

uint32_t GvcpFrame::u32be(int frameOffset) const
{
    const int at = frameOffset - kGvcpHeaderSize;
    if (at < 0 || at + 4 > payload.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t GvcpFrame::u32le(int frameOffset) const
{
    const int at = frameOffset - kGvcpHeaderSize;
    if (at < 0 || at + 4 > payload.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t GvcpFrame::u64le(int frameOffset) const
{
    const int at = frameOffset - kGvcpHeaderSize;
    if (at < 0 || at + 8 > payload.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData() + at);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

QString GvcpFrame::address(int frameOffset) const
{
    const int at = frameOffset - kGvcpHeaderSize;
    if (at < 0 || at + 4 > payload.size())
        return nint2string(0);
    uint32_t a = 0;
    std::memcpy(&a, payload.constData() + at, 4);
    return nint2string(a);
}

QString GvcpFrame::text(int frameOffset, int size) const
{
    const int at = frameOffset - kGvcpHeaderSize;
    if (at < 0 || at >= payload.size())
        return {};
    return fieldText(payload.constData() + at, std::min(size, payload.size() - at));
}

gvcp_discover_ack_payload discoverPayloadOf(const GvcpFrame& frame)
{
    gvcp_discover_ack_payload p;
    std::memset(&p, 0, sizeof(p));
    std::memcpy(&p, frame.payload.constData(), std::min(size_t(frame.payload.size()), sizeof(p)));
    return p;
}

QString payloadUuid(const gvcp_discover_ack_payload& p) { return fieldText(p.uuid, sizeof(p.uuid)); }
QString payloadModel(const gvcp_discover_ack_payload& p) { return fieldText(p.model, sizeof(p.model)); }
QString payloadMac(const gvcp_discover_ack_payload& p) { return ethaddr2string(p.mac); }
