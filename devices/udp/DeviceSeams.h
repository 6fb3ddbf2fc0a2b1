#pragma once
// What a UDP peer learns about its machine when it is created: the table of local
// interfaces and the device uuid. Both can be replaced, so that tests and the
// devhost tool run peers on addresses of their choice (127.0.0.x with any mask, or
// one veth of a private namespace) under a chosen uuid. Time comes from app/Clock.
//
//     DeviceSeams::setInterfaceTable({{"io0", "127.0.0.2", "255.255.255.0", "127.0.0.2", "02:00:00:00:00:02"}});
//     DeviceSeams::setDeviceUuid("io-1");
//     UDP_IO_P6l io;            // takes the table and uuid above
//     DeviceSeams::reset();     // later peers read the system again
//
// A peer copies both when it is constructed; changing them later does not touch
// peers that exist.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "devices/udp/NetBase.h"

class DeviceSeams
{
public:
    // The table a new peer takes: the injected one, else the system's.
    static QMap<QString, NetBase> interfaceTable();
    // The uuid a new peer takes: the injected one, else getuuid().
    static QString deviceUuid();

    // Injected table: one entry per record, keyed by its MAC text (a later record
    // with the same MAC replaces an earlier one, as with system interfaces).
    static void setInterfaceTable(const QList<NetBase>& table);
    static void setDeviceUuid(const QString& uuid);
    static bool interfaceTableInjected();
    static void reset();  // both back to the system's

    // The system's table: every interface Qt lists except "lo", read with
    // GetIfAddr; unreadable ones are left out.
    static QMap<QString, NetBase> systemInterfaceTable();
    // The table rule on given names and a reader (GetIfAddr-like: <0 leaves the
    // interface out), for the tests.
    static QMap<QString, NetBase> buildInterfaceTable(const QStringList& names,
                                                      const std::function<int(const QString&, NetBase&)>& read);
    // An "--iface"-style record NAME,IP,MASK,MAC[,GATEWAY]; gateway defaults to the
    // interface's own address (what GetIfAddr reports without a default route).
    // False when a part is missing or IP/MASK are not dotted addresses.
    static bool parseInterfaceSpec(const QString& spec, NetBase& out);
};
