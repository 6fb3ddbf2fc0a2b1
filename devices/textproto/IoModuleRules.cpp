#include "devices/textproto/IoModuleRules.h"

#include "devices/textproto/TextFrame.h"
#include "devices/udp/NetHelpers.h"

bool ioAdmits(const QString& uuid, const QString& ownUuid, const QString& mainCamUuid)
{
    return uuid.isEmpty() || uuid == ownUuid || uuid == mainCamUuid;
}

IoDispatch dispatchIoDatagram(const QString& text, const QString& senderIp, int senderPort,
                              const QString& ownUuid, const QString& mainCamUuid)
{
    IoDispatch d;
    d.status = "unknow error";
    TextFrame frame;
    if (!readTextFrame(text, frame)) {
        d.status = "format_error";
        return d;
    }
    const QStringList& f = frame.fields;
    VYN_Procotol_IO& m = d.msg;
    m.pi_ip = senderIp;
    m.pi_port = senderPort;
    m.pi_role = f[0];
    m.pi_index = readTextNumber(f[1]);
    if (f.size() >= 3)
        m.pi_uuid = f[2];

    IoDispatch::Handler h = IoDispatch::None;
    if (m.pi_role == "A" && m.pi_index == 1)
        h = IoDispatch::Discover;
    else if (m.pi_role == "A" && m.pi_index == 2)
        h = IoDispatch::ModifyCells;
    else if (m.pi_role == "C" && m.pi_index == 3)
        h = IoDispatch::HeartbeatReply;
    else if (m.pi_role == "C" && m.pi_index == 4)
        h = IoDispatch::NeedRepairReply;
    else if (m.pi_role == "C" && m.pi_index == 6)
        h = IoDispatch::Output;
    else if (m.pi_role == "A" && m.pi_index == 7)
        h = IoDispatch::GetAllState;
    if (h == IoDispatch::None)
        return d;

    bool addressOk = true;
    if (h == IoDispatch::ModifyCells) {
        if (f.size() != 5) {
            d.status = "format_error";
            return d;
        }
        m.pi_maincam_uuid = f[3];
        m.pi_maincam_ip = f[4];
        addressOk = m.pi_maincam_ip.isEmpty() || isDottedIPv4(m.pi_maincam_ip);
    } else if (h == IoDispatch::NeedRepairReply && f.size() == 4) {
        m.pi_maincam_uuid = f[2];
        m.pi_maincam_ip = f[3];
        addressOk = m.pi_maincam_uuid.isEmpty() || isDottedIPv4(m.pi_maincam_ip);
    }
    if (!addressOk || m.pi_uuid.size() > kTextMaxUuid || m.pi_maincam_uuid.size() > kTextMaxUuid) {
        d.status = "format_error";
        return d;
    }
    if (!ioAdmits(m.pi_uuid, ownUuid, mainCamUuid)) {
        d.status = "discard";
        return d;
    }
    if (h == IoDispatch::Output && (f.size() < 4 || !readSwitchValues(f[3], d.values)))
        return d;  // no change, no reply
    d.handler = h;
    return d;
}

IoLinkWatch::Step IoLinkWatch::tick(qint64 nowMs, qint64 lastRecvMs, bool bound)
{
    Step s;
    s.alive = nowMs - lastRecvMs < kAliveMs;
    s.aliveChanged = s.alive != lastAlive;
    lastAlive = s.alive;
    if (!bound) {
        s.linkState = 0;
    } else if (s.alive) {
        s.linkState = 2;
        s.action = Action::Heartbeat;
    } else {
        s.linkState = 1;
        s.action = Action::Repair;
    }
    return s;
}
