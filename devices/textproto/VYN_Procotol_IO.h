#pragma once
// One parsed datagram of the device text protocol on the IO-module side; the
// same record holds the module's binding to its main camera (last two fields).

#include <QMetaType>
#include <QString>

struct VYN_Procotol_IO
{
    QString pi_ip;            // sender's address
    int pi_port = -1;         // sender's source port
    QString pi_role = "E";    // field 1: sender's role letter
    int pi_index = 0;         // field 2: message number
    QString pi_uuid;          // field 3: sender's uuid, or the uuid a request is addressed to
    QString pi_maincam_uuid;  // main-camera uuid of messages 2 and 4
    QString pi_maincam_ip;    // main-camera address of messages 2 and 4
};
Q_DECLARE_METATYPE(VYN_Procotol_IO)
