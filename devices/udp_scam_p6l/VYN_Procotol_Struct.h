#pragma once
// The smart camera's side of the device text protocol: one record serves as a
// parsed datagram (sender, role, number, uuid) and as the camera's cell
// configuration (machine id, IO module, main camera, sub cameras), which travels
// as a configuration string and lives in ./camcfg.json (see CamCfg.h).

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// One device of a cell.
struct VYN_Procotol_Device_Cell
{
    QString uuid;     // device uuid
    QString address;  // dotted IPv4 address
    int ordinal = 0;  // 1-based position of a sub camera read from ./camcfg.json; 0 elsewhere

    bool operator==(const VYN_Procotol_Device_Cell& o) const
    {
        return uuid == o.uuid && address == o.address && ordinal == o.ordinal;
    }
};

struct VYN_Procotol_Struct
{
    // parsed datagram
    QString ps_ip;      // sender's address
    int ps_port = -1;   // sender's source port
    QString ps_role;    // field 1
    int ps_index = 0;   // field 2, the message number
    QString ps_uuid;    // field 3: sender's uuid, or the uuid a request is addressed to
    // configuration
    QString ps_machineid;
    VYN_Procotol_Device_Cell ps_io;
    VYN_Procotol_Device_Cell ps_main_camera;
    QList<VYN_Procotol_Device_Cell> ps_sub_camera;
    QString ps_cfgstr;             // the configuration as a configuration string
    QMap<QString, int> ps_keymap;  // carried along, not used
};
Q_DECLARE_METATYPE(VYN_Procotol_Struct)
