#include "devices/udp/DeviceSeams.h"

#include <QMutex>
#include <QNetworkInterface>

#include "devices/udp/DeviceIdentity.h"
#include "devices/udp/NetHelpers.h"

namespace {
QMutex gSeamMutex;
bool gTableInjected = false;
QMap<QString, NetBase> gTable;
bool gUuidInjected = false;
QString gUuid;
}

QMap<QString, NetBase> DeviceSeams::buildInterfaceTable(const QStringList& names,
                                                        const std::function<int(const QString&, NetBase&)>& read)
{
    QMap<QString, NetBase> table;
    for (const QString& name : names) {
        if (name == "lo")
            continue;
        NetBase nb;
        if (read(name, nb) < 0)
            continue;
        nb.name = name;
        table.insert(nb.mac, nb);
    }
    return table;
}

QMap<QString, NetBase> DeviceSeams::systemInterfaceTable()
{
    QStringList names;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        names << i.name();
    return buildInterfaceTable(names, [](const QString& name, NetBase& nb) {
        char ip[20] = {0}, mask[20] = {0}, gateway[20] = {0}, mac[20] = {0};
        const int rc = GetIfAddr(name.toLatin1().constData(), ip, mask, gateway, mac);
        nb.ip = QString::fromLatin1(ip);
        nb.mask = QString::fromLatin1(mask);
        nb.gateway = QString::fromLatin1(gateway);
        nb.mac = QString::fromLatin1(mac);
        return rc;
    });
}

QMap<QString, NetBase> DeviceSeams::interfaceTable()
{
    {
        QMutexLocker lock(&gSeamMutex);
        if (gTableInjected)
            return gTable;
    }
    return systemInterfaceTable();
}

QString DeviceSeams::deviceUuid()
{
    {
        QMutexLocker lock(&gSeamMutex);
        if (gUuidInjected)
            return gUuid;
    }
    return getuuid();
}

void DeviceSeams::setInterfaceTable(const QList<NetBase>& table)
{
    QMutexLocker lock(&gSeamMutex);
    gTable.clear();
    for (const NetBase& nb : table)
        gTable.insert(nb.mac, nb);
    gTableInjected = true;
}

void DeviceSeams::setDeviceUuid(const QString& uuid)
{
    QMutexLocker lock(&gSeamMutex);
    gUuid = uuid;
    gUuidInjected = true;
}

bool DeviceSeams::interfaceTableInjected()
{
    QMutexLocker lock(&gSeamMutex);
    return gTableInjected;
}

void DeviceSeams::reset()
{
    QMutexLocker lock(&gSeamMutex);
    gTableInjected = false;
    gTable.clear();
    gUuidInjected = false;
    gUuid.clear();
}

bool DeviceSeams::parseInterfaceSpec(const QString& spec, NetBase& out)
{
    const QStringList parts = spec.split(',');
    if (parts.size() != 4 && parts.size() != 5)
        return false;
    NetBase nb;
    nb.name = parts[0];
    nb.ip = parts[1];
    nb.mask = parts[2];
    nb.mac = parts[3].toLower();
    nb.gateway = parts.size() == 5 ? parts[4] : nb.ip;
    if (nb.name.isEmpty() || !isDottedIPv4(nb.ip) || !isDottedIPv4(nb.mask) || !isDottedIPv4(nb.gateway)
        || nb.mac.split(':').size() != 6)
        return false;
    out = nb;
    return true;
}
