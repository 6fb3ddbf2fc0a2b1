#pragma once
// The IO module's rules of the device text protocol, without sockets: which
// datagrams it takes and from whom (dispatchIoDatagram), and how its link to the
// main camera ages (IoLinkWatch). UDP_IO_P6l runs them.

#include <QList>
#include <QString>

#include "devices/textproto/VYN_Procotol_IO.h"

// Admission: a message is handled when its uuid is empty, the module's own, or
// that of its main camera.
bool ioAdmits(const QString& uuid, const QString& ownUuid, const QString& mainCamUuid);

struct IoDispatch
{
    enum Handler
    {
        None,
        Discover,         // (1, "A")
        ModifyCells,      // (2, "A"), exactly five fields
        HeartbeatReply,   // (3, "C")
        NeedRepairReply,  // (4, "C")
        Output,           // (6, "C") with eight values
        GetAllState,      // (7, "A")
    };
    // "format_error", "discard", or "unknow error" (also after a handled message).
    QString status;
    Handler handler = None;
    VYN_Procotol_IO msg;
    QList<int> values;  // message 6
};

// Frames a datagram text from senderIp:senderPort and picks its handler. Besides
// the protocol's own format errors, a uuid over 64 characters or a main-camera
// address that is not dotted IPv4 (empty only where message 2 clears the binding)
// is a format error.
IoDispatch dispatchIoDatagram(const QString& text, const QString& senderIp, int senderPort,
                              const QString& ownUuid, const QString& mainCamUuid);

// The heartbeat tick's view of the main camera: alive while its last reply is
// younger than 2900 ms.
class IoLinkWatch
{
public:
    static constexpr qint64 kAliveMs = 2900;
    enum class Action { None, Heartbeat, Repair };
    struct Step
    {
        int linkState = 0;          // 0 nothing bound, 1 bound and silent, 2 bound and answering
        Action action = Action::None;
        bool alive = false;
        bool aliveChanged = false;  // log the change of the connection state
    };
    Step tick(qint64 nowMs, qint64 lastRecvMs, bool bound);

private:
    bool lastAlive = false;
};
