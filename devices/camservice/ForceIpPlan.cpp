#include "devices/camservice/ForceIpPlan.h"

#include <QStringList>

#include "devices/udp/NetHelpers.h"
#include "devices/udp/UDP_Core.h"

QList<ForceIpCommand> planForceIp(const QMap<QString, gvcp_discover_ack_payload>& cameras,
                                  const QMap<QString, NetBase>& interfaces)
{
    // 1. One plan record per camera whose interface and subnets read.
    QList<ForceIpCommand> plan;
    for (auto it = cameras.cbegin(); it != cameras.cend(); ++it) {
        const gvcp_discover_ack_payload& p = it.value();
        const QString requester = nint2string(p.requester_ip);
        const QString camIp = nint2string(p.ip);
        const QString camMask = nint2string(p.mask);
        const NetBase nb = UDP_Core::findByIp(interfaces, requester);
        if (nb.isEmpty())
            continue;
        const QString camNet = getSubNet(camIp, camMask);
        const QString ifNet = getSubNet(nb.ip, nb.mask);
        if (camNet.isEmpty() || ifNet.isEmpty())
            continue;
        ForceIpCommand rec;
        rec.name = nb.ip;
        rec.mac = it.key();
        if (camNet == ifNet) {
            rec.ip = camIp;
            rec.mask = camMask;
        } else {
            rec.ip = nb.ip;
            rec.mask = nb.mask;
        }
        plan << rec;
    }

    // 2. Address choice against the interface addresses and earlier choices.
    QStringList used;
    for (const NetBase& nb : interfaces)
        used << nb.ip;
    QList<ForceIpCommand> send;
    for (ForceIpCommand rec : plan) {
        if (!used.contains(rec.ip)) {
            used << rec.ip;
            continue;
        }
        const QStringList parts = rec.ip.split('.');
        if (parts.size() != 4)
            continue;
        const int j = parts[3].toInt();  // no number counts as 0
        for (int i = 0; i < 250; ++i) {
            QString candidate = rec.ip;
            if (!setIPLast(candidate, (j + i) % 253 + 1))
                break;
            if (!used.contains(candidate)) {
                rec.ip = candidate;
                rec.gateway = candidate;
                used << candidate;
                send << rec;
                break;
            }
        }
    }
    return send;
}
