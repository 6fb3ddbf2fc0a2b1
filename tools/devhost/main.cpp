// devhost: hosts one UDP device peer in the working folder.
//
//   devhost --role io|acam-server|acam-client|camera [--iface NAME,IP,MASK,MAC[,GATEWAY]]... [--uuid TEXT]
//   devhost --role kelcam [ADDRESS] [--iface ...]... [--uuid TEXT]
//
// --iface (repeatable) replaces the machine's interface table (gateway defaults
// to the interface's own address); --uuid replaces the device uuid. Commands on
// standard input, one per line: "input I 0|1" (io), "find", "forceip"
// (acam-client), "output I 0|1", "discover" (camera), "play", "stop",
// "set KEY VALUE", "get [NAME...]", "enumerate N" (kelcam), "quit". Events on
// standard output, one JSON object per line with "ev": "ready", "link" (io),
// "outputs" (io), "cameras" (acam-client), "updatetime" and "rebootdaemon"
// (acam-server), "inputs" and "config" (camera), "picture" and "result"
// (kelcam), "error".
// Device and network commands go through the device gate (sandbox-commands.log
// in the working folder unless MOLDMONITOR_PANEL=1).

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "DevHost.h"
#include "devices/udp/DeviceSeams.h"

namespace {
int usage(const char* why)
{
    std::fprintf(stderr,
                 "devhost: %s\nusage: devhost --role io|acam-server|acam-client|camera|kelcam [ADDRESS] "
                 "[--iface NAME,IP,MASK,MAC[,GATEWAY]]... [--uuid TEXT]\n",
                 why);
    return 2;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString role;
    QString address;  // kelcam: the camera to open
    QList<NetBase> table;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--role") {
            role = next;
            ++i;
            if (role == "kelcam" && i + 1 < args.size() && !args[i + 1].startsWith("--"))
                address = args[++i];
        } else if (a == "--iface") {
            NetBase nb;
            if (!DeviceSeams::parseInterfaceSpec(next, nb))
                return usage("bad --iface (NAME,IP,MASK,MAC[,GATEWAY])");
            table << nb;
            ++i;
        } else if (a == "--uuid") {
            if (next.isEmpty())
                return usage("empty --uuid");
            DeviceSeams::setDeviceUuid(next);
            ++i;
        } else if (a == "--help" || a == "-h") {
            usage("hosts one UDP device peer");
            return 0;
        } else {
            return usage(qPrintable("unknown option " + a));
        }
    }
    if (!DevHost::knownRole(role))
        return usage("--role is io, acam-server, acam-client, camera or kelcam");
    if (!table.isEmpty())
        DeviceSeams::setInterfaceTable(table);

    DevHost host(role, address);
    return app.exec();
}
