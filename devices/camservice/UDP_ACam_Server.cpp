#include "devices/camservice/UDP_ACam_Server.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtDebug>

#include "app/device/DeviceGate.h"
#include "devices/camservice/GvcpFrames.h"
#include "devices/udp/NetHelpers.h"

UDP_ACam_Server::UDP_ACam_Server(QObject* parent) : UDP_Core(parent)
{
    addListen(kGvcpBroadcast, kGvcpDevicePort);
}

UDP_ACam_Server::~UDP_ACam_Server() { stopListen(); }

QString UDP_ACam_Server::setTimeText(qint64 ms)
{
    QTimeZone zone("Asia/Shanghai");
    if (!zone.isValid())
        zone = QTimeZone(8 * 3600);
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString("yyyyMMdd hh:mm:ss");
}

void UDP_ACam_Server::broadcast(const std::string& frame, const QString& localIp)
{
    sendOnce(kGvcpBroadcast, kGvcpClientPort, localIp, frame, 0);
}

QString UDP_ACam_Server::AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf)
{
    GvcpFrame frame;
    if (!readGvcpFrame(recvbuf, frame) || frame.key != 0x42)
        return "success";
    const QString requester = nint2string(saclient.sin_addr.s_addr);
    switch (frame.command) {
    case GVCP_DISCOVERY_CMD:
        answerDiscovery(requester);
        break;
    case GVCP_FORCEIP_CMD:
        applyForceIp(requester, frame);
        break;
    case GVCP_DEVICE_CMD: {
        const uint32_t sub = frame.u32le(8);
        if (sub == GVCP_SUB_UPTIME) {
            setTime(qint64(frame.u64le(16)));
            emit sig_updatetime();
        } else if (sub == GVCP_SUB_REBOOTDAEMON) {
            emit sig_rebootdaemon();
        }
        break;
    }
    default:
        break;
    }
    return "success";
}

void UDP_ACam_Server::answerDiscovery(const QString& requester)
{
    const QMap<QString, NetBase> table = netBaseMap;
    for (const NetBase& nb : table) {
        broadcast(gvcp_ack_discover(deviceUuid, requester, nb.ip, nb.mask, nb.gateway, nb.mac), nb.ip);
        qInfo().noquote() << "ArmServ-Send(gvcp_ack_discover) callback from:" << deviceUuid << nb.ip << "to" << requester;
    }
}

void UDP_ACam_Server::applyForceIp(const QString& requester, const GvcpFrame& frame)
{
    const QString ip = frame.address(20);
    const QString mask = frame.address(24);
    const QString gateway = frame.address(28);
    const QString uuid = frame.text(32, 32);
    qInfo().noquote() << "ArmServ-Recv(gvcp_forceip_req):" << uuid << ip << mask << gateway;
    if (uuid == deviceUuid && !netBaseMap.isEmpty()) {
        const NetBase first = netBaseMap.first();
        DeviceGate::runNetworkProgram("ip", {"addr", "flush", "dev", first.name});
        DeviceGate::runNetworkProgram("ip", {"route", "flush", "table", "main"});
        DeviceGate::runNetworkProgram("ifconfig", {first.name, ip, "netmask", mask});
        DeviceGate::runNetworkProgram("route", {"add", "default", "gw", gateway});

        char nip[20] = {0}, nmask[20] = {0}, ngw[20] = {0}, nmac[20] = {0};
        if (GetIfAddr(first.name.toLatin1().constData(), nip, nmask, ngw, nmac) == 0) {
            NetBase fresh{first.name, QString::fromLatin1(nip), QString::fromLatin1(nmask),
                          QString::fromLatin1(ngw), QString::fromLatin1(nmac)};
            netBaseMap.insert(fresh.mac, fresh);
        }
        const NetBase now = netBaseMap.first();
        broadcast(gvcp_ack_forceip(deviceUuid, requester, now.ip, now.mask, now.gateway, now.mac), now.ip);
        qInfo().noquote() << "ArmServ-Send(gvcp_forceip_req) response new info:" << deviceUuid << now.ip;
    }
    qInfo().noquote() << "---------------------------------";
}

void UDP_ACam_Server::setTime(qint64 ms)
{
    DeviceGate::runProgram("cp", {"/usr/share/zoneinfo/Asia/Shanghai", "/etc/localtime"});
    const QString text = setTimeText(ms);
    if (DeviceGate::runProgram("date", {"-s", text}) == 0)
        DeviceGate::runProgram("hwclock", {"--systohc"});
}
