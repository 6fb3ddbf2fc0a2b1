#include "devices/camservice/UDP_ACam_Client.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDebug>

#include <cstring>

#include "app/device/DeviceGate.h"
#include "devices/camservice/ForceIpPlan.h"
#include "devices/udp/NetHelpers.h"

UDP_ACam_Client::UDP_ACam_Client(QObject* parent) : UDP_Core(parent)
{
    addListen(kGvcpBroadcast, kGvcpClientPort);
    ActUpdateTime();
}

UDP_ACam_Client::~UDP_ACam_Client() { stopListen(); }

void UDP_ACam_Client::waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void UDP_ACam_Client::sendCommand(const std::string& frame, const QString& fromIp, const QString& what, bool gated)
{
    if (gated
        && !DeviceGate::allowNetworkAction(
            QString("udp %1:%2 from %3: %4").arg(kGvcpBroadcast).arg(kGvcpDevicePort).arg(fromIp, what)))
        return;
    sendOnce(kGvcpBroadcast, kGvcpDevicePort, fromIp, frame, 0);
}

QString UDP_ACam_Client::AnalysisRecvMessage(sockaddr_in, const QString& recvbuf)
{
    GvcpFrame frame;
    if (!readGvcpFrame(recvbuf, frame))
        return "success";
    if (frame.command == GVCP_DISCOVERY_ACK) {
        const gvcp_discover_ack_payload p = discoverPayloadOf(frame);
        const QString uuid = payloadUuid(p);
        if (cameraMap.contains(uuid) || cameraMap.size() < kMaxCameras)
            cameraMap.insert(uuid, p);
        else
            qWarning() << "AppCli-Recv(GVCP_DISCOVERY_ACK): camera table full, dropped" << uuid;
        qInfo().noquote() << "AppCli-Recv(GVCP_DISCOVERY_ACK):" << payloadModel(p) << uuid << nint2string(p.ip)
                << nint2string(p.mask) << "->" << nint2string(p.requester_ip);
    } else if (frame.command == GVCP_FORCEIP_ACK) {
        const QString uuid = frame.text(32, 32);
        auto it = cameraMap.find(uuid);
        if (it != cameraMap.end()) {
            // Offsets 16..31 are the same in both records: requester, address, mask, gateway.
            std::memcpy(reinterpret_cast<char*>(&it.value()) + 8, frame.payload.constData() + 8, 16);
            qInfo().noquote() << "AppCli-Recv(GVCP_FORCEIP_ACK) found:" << uuid << nint2string(it->ip)
                    << nint2string(it->mask) << "->" << nint2string(it->requester_ip);
        }
    }
    qInfo().noquote() << "-----------------------------------------------------";
    return "success";
}

QMap<QString, gvcp_discover_ack_payload> UDP_ACam_Client::findCamera()
{
    cameraMap.clear();
    const QMap<QString, NetBase> table = netBaseMap;
    for (const NetBase& nb : table) {
        qDebug() << "AppCli-Send(gvcp_cmd_discover) by:" << nb.ip;
        sendCommand(gvcp_cmd_discover(), nb.ip, "discover", false);
    }
    waitMs(kFindWaitMs);
    return cameraMap;
}

void UDP_ACam_Client::ActForceIP()
{
    const QList<ForceIpCommand> send = planForceIp(cameraMap, netBaseMap);
    if (send.isEmpty())
        return;
    for (const ForceIpCommand& rec : send) {
        qDebug() << "AppCli-Send(gvcp_cmd_forceip) by:" << rec.name;
        sendCommand(gvcp_cmd_forceip(rec.ip, rec.mask, rec.gateway, rec.mac), rec.name,
                    QString("forceip %1 netmask %2 gw %3 uuid %4").arg(rec.ip, rec.mask, rec.gateway, rec.mac),
                    true);
    }
    waitMs(kForceIpWaitMs);
}

void UDP_ACam_Client::ActUpdateTime()
{
    const QMap<QString, NetBase> table = netBaseMap;
    for (const NetBase& nb : table) {
        qDebug() << "AppCli-Send(gvcp_cmd_uptime) by:" << nb.ip;
        sendCommand(gvcp_cmd_uptime(), nb.ip, "settime", true);
    }
    waitMs(kFindWaitMs);
}

void UDP_ACam_Client::ActRebootDaemon(const QString& uuid)
{
    auto it = cameraMap.constFind(uuid);
    if (it == cameraMap.constEnd()) {
        qInfo().noquote() << "Reboot KelCamera error!";
        return;
    }
    const QString local = getSameUseNet(nint2string(it->ip));
    if (local.isEmpty())
        return;
    qDebug() << "AppCli-Send(gvcp_cmd_rebootdaemon) by:" << local;
    sendCommand(gvcp_cmd_rebootdaemon(), local, QString("rebootdaemon uuid %1").arg(uuid), true);
    waitMs(kFindWaitMs);
}
