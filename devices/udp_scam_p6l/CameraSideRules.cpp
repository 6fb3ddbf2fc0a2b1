/*
 * Decides what the camera does with a received datagram and which lines are logged, as plain
 * functions that keep no state of their own. dispatchCamDatagram does the main work: it reads the
 * frame, picks a handler by message number and role, applies camAdmits and checks the format, and
 * the caller then runs the handler. The remaining functions serve the caller's log and its IO link
 * timing.
 */
#include "devices/udp_scam_p6l/CameraSideRules.h"

#include <QRegularExpression>

#include "devices/textproto/TextFrame.h"
#include "devices/udp_scam_p6l/CamCfg.h"

bool camAdmits(const QString& uuid, const QString& ownUuid, const VYN_Procotol_Struct& cfg, bool isMain)
{
    // Once an empty uuid has returned here, the comparisons below cannot match a configured cell
    // that has no uuid.
    if (uuid.isEmpty() || uuid == ownUuid)
        return true;
    const bool r = uuid == cfg.ps_io.uuid ? (isMain || uuid == cfg.ps_main_camera.uuid)
                                          : uuid == cfg.ps_main_camera.uuid;
    for (const VYN_Procotol_Device_Cell& c : cfg.ps_sub_camera)
        if (c.uuid == uuid)
            return true;
    return r;
}

// The handler is stored only at the very end, so an early return leaves it None and the caller
// runs nothing. A number or role that is not in the table also gives None, but with status
// "success".
CamDispatch dispatchCamDatagram(const QString& text, const QString& senderIp, int senderPort, bool fromOwnAddress,
                                const QString& ownUuid, const VYN_Procotol_Struct& cfg, bool isMain)
{
    CamDispatch d;
    d.status = "success";
    TextFrame frame;
    if (!readTextFrame(text, frame)) {
        d.status = "format_error";
        return d;
    }
    d.framed = frame.framed;
    d.fields = frame.fields;
    VYN_Procotol_Struct& m = d.msg;
    m.ps_ip = senderIp;
    m.ps_port = senderPort;
    m.ps_role = frame.fields[0];
    m.ps_index = readTextNumber(frame.fields[1]);
    // A two-field message such as "A;21" leaves ps_uuid empty, which camAdmits accepts.
    if (frame.fields.size() >= 3)
        m.ps_uuid = frame.fields[2];
    m.ps_main_camera.uuid = cfg.ps_main_camera.uuid;
    m.ps_main_camera.address = cfg.ps_main_camera.address;

    using H = CamDispatch::Handler;
    H h = H::None;
    const QString& role = m.ps_role;
    switch (m.ps_index) {
    case 3: h = role == "S" ? H::Heartbeat : H::None; break;
    case 4: h = role == "S" ? H::NeedRepair : H::None; break;
    case 5: h = role == "S" ? H::InputState : H::None; break;
    case 7: h = role == "S" ? H::StateReply : H::None; break;
    case 21: h = role == "A" ? H::Discover : role == "C" ? H::DiscoverReply : H::None; break;
    case 22: h = role == "A" ? H::ModifyCells : H::None; break;
    default: break;
    }
    if (h == H::None)
        return d;
    if (h != H::StateReply) {
        const bool admitted = !fromOwnAddress && camAdmits(m.ps_uuid, ownUuid, cfg, isMain)
                              && (h != H::DiscoverReply || isMain);
        if (!admitted) {
            d.status = "discard";
            return d;
        }
    }
    if (h == H::NeedRepair && frame.fields.size() != 4) {
        d.status = "format_error";
        return d;
    }
    if (h == H::DiscoverReply) {
        // The lazy uuid part ends at the first semicolon after at least one character, so
        // "C;21;c2;(M1);();();()" captures "(M1);();();()".
        static const QRegularExpression reply(R"(^C;21;\S+?;(.*))");
        const QRegularExpressionMatch match = reply.match(frame.framed);
        if (!match.hasMatch() || !readCamCfgString(match.captured(1), d.reply)) {
            d.status = "format_error";
            return d;
        }
        d.reply.ps_uuid = m.ps_uuid;
        d.reply.ps_ip = m.ps_ip;
    }
    d.handler = h;
    return d;
}

bool modifyCellsString(const QString& framed, QString& s)
{
    static const QRegularExpression request(R"(^A;22;\S+?;(.*))");
    const QRegularExpressionMatch match = request.match(framed);
    if (!match.hasMatch())
        return false;
    s = match.captured(1);
    return true;
}

// Counts 0, 100 and 200 give "success"; 1 to 99 give "ignore".
QString countedStatus(int n) { return n % 100 == 0 ? "success" : "ignore"; }

QString camLogStatus(const QString& status, const QString& line)
{
    if (!status.contains("SendMsg"))
        return status;
    return line.contains("<C;3") || line.contains("<C;4") ? "ignore" : "success";
}

bool camLogs(const QString& status) { return status != "ignore" && status != "discard"; }

// The modulo keeps the value within an int: 1700000012345 ms becomes 170000001234 and then 1234.
int ioTimeStamp(qint64 msSinceEpoch) { return int((msSinceEpoch / 10) % 1000000000LL); }

bool ioStampFresh(int now, int last) { return now - last <= 500; }
