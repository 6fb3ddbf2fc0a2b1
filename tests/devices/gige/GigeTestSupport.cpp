/*
 * Builds inputs for the GigE tests: byte lists, discovery answers, network cards and short waits.
 * Two address forms are in use and must not be mixed: camera() and addr() store four bytes from
 * left to right, card() a number in host order. A malformed text is not reported by these helpers.
 */
#include "tests/devices/gige/GigeTestSupport.h"

#include <QStringList>
#include <arpa/inet.h>
#include <cstring>

#include "devices/Static/CIpConfig.h"

namespace gigetest {

// A word *N stands for N zero bytes: "42 *3 ff" gives 42 00 00 00 ff.
std::vector<unsigned char> hexBytes(const std::string& text)
{
    std::vector<unsigned char> out;
    for (const QString& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)) {
        if (word.startsWith('*'))
            out.insert(out.end(), size_t(word.mid(1).toInt()), 0);
        else
            out.push_back(static_cast<unsigned char>(word.toUInt(nullptr, 16)));
    }
    return out;
}

// Runs of zeros are written out, not folded back into *N.
std::string hexText(const std::vector<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex(' ').toStdString();
}

gvcp_discovery_ack_s camera(const char* mac, const char* ip, const char* mask, const char* info, const char* model,
                            const char* serial)
{
    gvcp_discovery_ack_s a;
    // Fields not set below, such as the gateway, stay zero.
    std::memset(&a, 0, sizeof a);
    a.header[3] = 0x03;
    const QStringList parts = QString(mac).split(':');
    for (int k = 0; k < 6; ++k)
        a.mac[k] = static_cast<unsigned char>(parts.value(k).toUInt(nullptr, 16));
    GetIpFromString(ip, a.current_ip);
    GetIpFromString(mask, a.current_mask);
    std::strncpy(a.manufacturer_info, info, sizeof a.manufacturer_info);
    std::strncpy(a.model, model, sizeof a.model);
    std::strncpy(a.serial, serial, sizeof a.serial);
    return a;
}

LocalAddress card(const char* name, const char* ip, const char* mask)
{
    LocalAddress a;
    a.name = name;
    a.ip = ntohl(inet_addr(ip));
    a.mask = ntohl(inet_addr(mask));
    // The same for each card; tests check the last byte, 0x09.
    const unsigned char mac[6] = {0x02, 0x6d, 0x6d, 0x00, 0x0a, 0x09};
    std::copy(mac, mac + 6, a.mac);
    return a;
}

GevWaits shortWaits()
{
    GevWaits w;
    w.recvMs = 50;
    w.recvsPerSend = 5;
    w.pauseMs = 1;
    w.wakeMs = 20;
    w.wakesPerRound = 5;
    w.inactiveMs = 600;
    w.listSettleMs = 300;
    w.arpWaitMs = 300;
    return w;
}

std::vector<unsigned char> addr(const char* dotted)
{
    std::vector<unsigned char> b(4, 0);
    GetIpFromString(dotted, b.data());
    return b;
}

}  // namespace gigetest
