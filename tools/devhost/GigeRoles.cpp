/*
 * Plays GigE cameras at the GVCP message level and runs two one-shot address checks, reporting
 * through DevHost::emitEvent. The constructor turns each camera spec into a prepared discovery
 * record and binds the socket. From then on readDatagrams takes one message per notifier signal,
 * filters it and passes it to answer. Discovery is answered from the stored records and force-IP
 * rewrites them, so a later discovery shows the new address. The one-shot functions use neither
 * the socket nor the records.
 */
#include "GigeRoles.h"

#include <QJsonArray>
#include <QJsonObject>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DevHost.h"
#include "devices/Static/CIpConfig.h"
#include "devices/Static/EnsureDeviceReach.h"
#include "devices/Static/NetInfo.h"
#include "devices/camservice/GvcpFrames.h"
#include "platform/mvs/MvsSim.h"

namespace {
bool readAddress(const QString& text, unsigned char* out)
{
    return GetIpFromString(text.toLatin1().constData(), out);
}

// Takes six hexadecimal parts and rejects one above 255, such as 1FF. Bytes are written as they
// are parsed, so out may be partly filled when this returns false.
bool readMac(QString text, unsigned char* out)
{
    const QStringList parts = text.replace('-', ':').split(':');
    if (parts.size() != 6)
        return false;
    for (int k = 0; k < 6; ++k) {
        bool ok = false;
        const uint v = parts[k].toUInt(&ok, 16);
        if (!ok || v > 255)
            return false;
        out[k] = static_cast<unsigned char>(v);
    }
    return true;
}

// Longer text is cut to the field, and text that fills it leaves no terminating zero. Shorter text
// relies on the caller having zeroed the record.
void copyField(char* field, size_t size, const QString& text)
{
    const QByteArray b = text.toLatin1();
    std::memcpy(field, b.constData(), std::min(size, size_t(b.size())));
}

// A message header over one buffer, with room for one IP_PKTINFO control block.
struct PacketMessage
{
    // msg points at iov and control inside the same object, so a copy would still refer to the
    // original's members. Use it in place, as a local.
    PacketMessage(sockaddr_in* address, void* data, size_t size) : iov{data, size}
    {
        std::memset(&msg, 0, sizeof msg);
        // The zeroes matter when sending: sendTo sets only the interface index, and a zero source
        // address in the control block leaves that choice to the system.
        std::memset(control, 0, sizeof control);
        msg.msg_name = address;
        msg.msg_namelen = sizeof *address;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    iovec iov;
    char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg;
};

QString hex(const unsigned char* data, int n) { return QString::fromLatin1(QByteArray((const char*)data, n).toHex(' ')); }

QJsonObject infoObject(const MV_GE_DEV_INF_& d)
{
    return {{"ip", d.ip},         {"mask", d.mask},   {"gateway", d.gateway}, {"mac", d.mac},    {"info", d.info},
            {"model", d.model},   {"serial", d.serial}, {"speed", d.speed},   {"state", d.state}};
}
}  // namespace

// The caller must check *ok before relying on the role: it turns true only on the last line, and
// after any early return there is no notifier and nothing is answered.
GigeCameraRole::GigeCameraRole(const GigeCameraOptions& o, bool* ok, QString* why) : options(o)
{
    *ok = false;
    for (const QString& spec : o.cameras) {
        const QStringList f = spec.split(',');
        gvcp_discovery_ack_s r;
        std::memset(&r, 0, sizeof r);
        if (f.size() < 4 || !readMac(f[0], r.mac) || !readAddress(f[1], r.current_ip)
            || !readAddress(f[2], r.current_mask)) {
            *why = "bad --camera " + spec + " (MAC,IP,MASK,INFO[,MODEL,SERIAL])";
            return;
        }
        copyField(r.manufacturer, sizeof r.manufacturer, "GEV devhost");
        copyField(r.manufacturer_info, sizeof r.manufacturer_info, f[3]);
        // The defaults apply only when a field is absent; an empty field between commas stays
        // empty. The serial uses the record count before the push, so the first camera gets SN0
        // and the second SN1.
        copyField(r.model, sizeof r.model, f.value(4, "MV-CA013"));
        copyField(r.serial, sizeof r.serial, f.value(5, "SN" + QString::number(records.size())));
        records.push_back(r);
    }
    // if_nametoindex gives 0 for an unknown name, and 0 also means "no filter" in readDatagrams.
    // Failing here keeps a mistyped name from opening the role to all interfaces.
    if (!o.on.isEmpty() && !(onIndex = int(::if_nametoindex(o.on.toLocal8Bit().constData())))) {
        *why = "no interface " + o.on;
        return;
    }
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The interface of each command, so that the answers leave through it.
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in a;
    // The zeroed address is the wildcard address, so the socket also receives commands sent as
    // broadcasts.
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(kGvcpDevicePort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        *why = "cannot listen on port 3956";
        return;
    }
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &GigeCameraRole::readDatagrams);
    *ok = true;
}

GigeCameraRole::~GigeCameraRole()
{
    if (fd >= 0)
        ::close(fd);
}

// Works on a copy, so the stored record never carries a header. The length field counts only what
// follows the header, 256 - 8 = 248 bytes, and the id repeats the command's so that the asker can
// match the answer.
gvcp_discovery_ack_s GigeCameraRole::ackOf(const gvcp_discovery_ack_s& record, uint16_t id)
{
    gvcp_discovery_ack_s ack = record;
    GevPut16(ack.header, 0);
    GevPut16(ack.header + 2, GVCP_DISCOVERY_ACK);
    GevPut16(ack.header + 4, uint16_t(sizeof ack - kGevHeaderSize));
    GevPut16(ack.header + 6, id);
    return ack;
}

void GigeCameraRole::readDatagrams()
{
    unsigned char buf[1024];
    sockaddr_in from;
    PacketMessage m(&from, buf, sizeof buf);
    msghdr& msg = m.msg;
    const ssize_t n = ::recvmsg(fd, &msg, 0);
    // The header must be complete before offsets 2 and 6 are read. A GVCP command opens with the
    // key byte 0x42, while an acknowledgement opens with its status and is dropped here.
    if (n < kGevHeaderSize || buf[0] != 0x42)
        return;
    int ifindex = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
            ifindex = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex;
    // An onIndex of 0 lets every interface through. With a filter set, a datagram without
    // interface information keeps ifindex 0 and is dropped.
    if (onIndex && ifindex != onIndex)
        return;  // another wire
    // Reported before it is answered, so the command event precedes any moved event it causes.
    // Datagrams dropped above give no event.
    DevHost::emitEvent({{"ev", "command"},
                        {"command", int(GevGet16(buf + 2))},
                        {"id", int(GevGet16(buf + 6))},
                        {"from", QString::fromLatin1(inet_ntoa(from.sin_addr))},
                        {"bytes", hex(buf, int(n))}});
    answer(buf, int(n), ntohs(from.sin_port), ifindex);
}

void GigeCameraRole::sendTo(unsigned short port, int ifindex, const void* data, int n)
{
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // iovec has no const form of its pointer; sendmsg only reads the buffer, so the cast does not
    // lead to a write.
    PacketMessage m(&to, const_cast<void*>(data), size_t(n));
    msghdr& msg = m.msg;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    // The limited broadcast address does not say which card to use, so this index decides it.
    reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex = ifindex;
    ::sendmsg(fd, &msg, 0);
}

void GigeCameraRole::ackHeader(unsigned short port, int ifindex, uint16_t answerCmd, uint16_t id)
{
    unsigned char ack[kGevHeaderSize];
    // For id 5 the asker first gets id 4 with status 0x8001, then id 5 with status 0, so it has to
    // compare ids to find the real answer. The cast makes id 0 wrap to 65535.
    if (options.staleAck) {
        GevPut16(ack, 0x8001);
        GevPut16(ack + 2, answerCmd);
        GevPut16(ack + 4, 0);
        GevPut16(ack + 6, uint16_t(id - 1));
        sendTo(port, ifindex, ack, sizeof ack);
    }
    GevPut16(ack, 0);
    GevPut16(ack + 2, answerCmd);
    GevPut16(ack + 4, 0);
    GevPut16(ack + 6, id);
    sendTo(port, ifindex, ack, sizeof ack);
}

void GigeCameraRole::answer(const unsigned char* buf, int n, unsigned short port, int ifindex)
{
    const uint16_t cmd = GevGet16(buf + 2), id = GevGet16(buf + 6);
    // Bit 0 of the flag byte asks for an acknowledgement. Discovery is answered without looking at
    // it.
    const bool wantsAck = buf[1] & 0x01;
    const unsigned char* p = buf + kGevHeaderSize;
    if (cmd == GVCP_DISCOVERY_CMD) {
        for (const gvcp_discovery_ack_s& r : records) {
            const gvcp_discovery_ack_s ack = ackOf(r, id);
            sendTo(port, ifindex, &ack, sizeof ack);
        }
        return;
    }
    const bool forceIp = cmd == GVCP_FORCEIP_CMD || cmd == GEV_FORCEIP_CUSTOM_CMD;
    // The length is checked before any payload byte is read. The bootloader command needs only the
    // 6 bytes of the MAC.
    if ((!forceIp && cmd != GEV_BOOTLOADER_CMD) || n < kGevHeaderSize + (forceIp ? kGevForceIpPayload : 6))
        return;
    // The standard force-IP payload has two bytes before the MAC; the custom one and the
    // bootloader command start with it.
    const unsigned char* mac = cmd == GVCP_FORCEIP_CMD ? p + 2 : p;
    // A MAC that matches no record gets no answer. The loop does not stop at a match, so two
    // records with the same MAC are both changed and both acknowledged.
    for (gvcp_discovery_ack_s& r : records) {
        if (std::memcmp(r.mac, mac, 6) != 0)
            continue;
        if (forceIp) {
            const bool standard = cmd == GVCP_FORCEIP_CMD;
            // The standard form keeps each address in the last 4 bytes of a 16-byte slot, at 20,
            // 36 and 52. The custom form packs them straight after the MAC, at 6, 10 and 14.
            std::memcpy(r.current_ip, p + (standard ? 20 : 6), 4);
            std::memcpy(r.current_mask, p + (standard ? 36 : 10), 4);
            std::memcpy(r.gateway, p + (standard ? 52 : 14), 4);
            DevHost::emitEvent({{"ev", "moved"},
                                {"mac", GevMacText(r.mac).c_str()},
                                {"ip", GevDottedIp(r.current_ip).c_str()},
                                {"mask", GevDottedIp(r.current_mask).c_str()},
                                {"gateway", GevDottedIp(r.gateway).c_str()}});
        }
        if (wantsAck)
            ackHeader(port, ifindex, GevAnswerOf(cmd), id);
    }
}

// The exit code is 0 whatever happened; the outcome is in the event's result. If the new discovery
// cannot start, the event still goes out with an empty device list.
int runGigeRepair()
{
    const int result = RepairAllCameraIP();
    QJsonArray devices;
    std::unique_ptr<CIpConfig> after(new CIpConfig);
    if (after->Init()) {
        const int n = after->RefreshDevList();
        for (int i = 0; i < n; ++i) {
            MV_GE_DEV_INF_ info;
            // A device whose details cannot be read is left out, so the list can be shorter than
            // the count from RefreshDevList.
            if (after->GetDevInfo(i, &info))
                devices.append(infoObject(info));
        }
    }
    DevHost::emitEvent({{"ev", "repair"}, {"result", result}, {"devices", devices}});
    return 0;
}

int runGigeReach()
{
    const int result = EnsureDeviceReach();
    QJsonArray devices;
    for (const auto& device : mvssim::Sim().devices()) {
        // Read after EnsureDeviceReach has returned, so the event shows the addresses it left
        // behind.
        const MV_GIGE_DEVICE_INFO g = mvssim::GigEInfo(device->setup().serial);
        char ip[20], mask[20], gateway[20];
        devices.append(QJsonObject{{"serial", QString::fromStdString(device->setup().serial)},
                                   {"ip", getStrIp(g.nCurrentIp, ip)},
                                   {"mask", getStrIp(g.nCurrentSubNetMask, mask)},
                                   {"gateway", getStrIp(g.nDefultGateWay, gateway)}});
    }
    DevHost::emitEvent({{"ev", "reach"}, {"result", result}, {"devices", devices}});
    return 0;
}
