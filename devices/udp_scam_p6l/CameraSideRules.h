#pragma once
// The smart camera's rules of the device text protocol, without sockets: which
// datagrams it takes and from whom (dispatchCamDatagram), the configuration that
// a message 22 carries, which lines reach the log, and how the IO link ages.
// VYN_Interaction_Manager runs them.

#include <QList>
#include <QString>
#include <QStringList>

#include "devices/udp_scam_p6l/VYN_Procotol_Struct.h"

// Admission of a datagram from another machine: its uuid is empty or the
// camera's own; the configured IO module is taken by the main camera only; the
// main camera and the configured sub cameras are taken.
bool camAdmits(const QString& uuid, const QString& ownUuid, const VYN_Procotol_Struct& cfg, bool isMain);

struct CamDispatch
{
    enum Handler
    {
        None,
        Heartbeat,      // (3, "S")
        NeedRepair,     // (4, "S"), exactly four fields
        InputState,     // (5, "S")
        StateReply,     // (7, "S"): accepted, not used
        Discover,       // (21, "A")
        DiscoverReply,  // (21, "C") on the main camera; reply holds the configuration it carried
        ModifyCells,    // (22, "A")
    };
    // "success", "discard" or "format_error"; the manager's handling may still
    // turn "success" into "ignore" or "format_error".
    QString status;
    Handler handler = None;
    VYN_Procotol_Struct msg;  // datagram fields, and the main camera cell of cfg
    QString framed;           // the text between the brackets, spaces removed
    QStringList fields;
    VYN_Procotol_Struct reply;  // DiscoverReply: the configuration read, with the sender's uuid and address
};

// Frames a datagram text from senderIp:senderPort and picks its handler.
// fromOwnAddress: the sender's address is one of the camera's interfaces.
CamDispatch dispatchCamDatagram(const QString& text, const QString& senderIp, int senderPort, bool fromOwnAddress,
                                const QString& ownUuid, const VYN_Procotol_Struct& cfg, bool isMain);

// The configuration string of a message 22 (everything after its uuid field of
// at least one character) from the framed text; false when there is none.
bool modifyCellsString(const QString& framed, QString& s);

// Heartbeats and repair requests: the n-th (from 0) is logged when n is a
// multiple of 100.
QString countedStatus(int n);
// The status the log hook acts on: a send line (status holding "SendMsg") is
// "ignore" for the heartbeat and repair answers, else "success".
QString camLogStatus(const QString& status, const QString& line);
bool camLogs(const QString& status);

// The IO link's time stamp: ms since the epoch / 10, modulo 1000000000.
int ioTimeStamp(qint64 msSinceEpoch);
// Fresh while now - last <= 500 (5000 ms), the difference without wrap correction.
bool ioStampFresh(int now, int last);
