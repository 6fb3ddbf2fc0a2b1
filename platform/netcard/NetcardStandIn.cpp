#include "platform/netcard/NetcardStandIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkInterface>
#include <QSaveFile>

namespace {

const char* const kListKey = "netcard_info";

// Card objects of a description file by name (first one of a name wins).
void readCards(const QString& path, QMap<QString, QJsonObject>& cards)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    const QJsonValue list = doc.object().value(kListKey);
    if (!list.isArray())
        return;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject card = v.toObject();
        const QString name = card.value("name").toString();
        if (!name.isEmpty() && !cards.contains(name))
            cards.insert(name, card);
    }
}

QJsonObject freshCard(const QString& name, bool wifi, const QString& sysClassNet)
{
    QString mac;
    QFile address(sysClassNet + "/" + name + "/address");
    if (address.open(QIODevice::ReadOnly))
        mac = QString::fromLatin1(address.readAll()).trimmed();

    QString ip, mask;
    const QNetworkInterface nic = QNetworkInterface::interfaceFromName(name);
    for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            ip = entry.ip().toString();
            mask = entry.netmask().toString();
            break;
        }
    }

    QJsonObject card{{"name", name},         {"mac", mac},         {"address", ip},      {"netmask", mask},
                     {"gateway", QString()}, {"dns", QString()},   {"isdhcp", false},    {"describe", QString()},
                     {"status", QString()},  {"iswifi", wifi},     {"ispriority", false}};
    if (wifi) {
        card.insert("use", true);
        card.insert("hotname", QString());
        card.insert("passwd", QString());
    }
    return card;
}

bool writeCards(const QString& path, const QJsonArray& cards, bool ownerOnly)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (ownerOnly)
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(QJsonDocument(QJsonObject{{kListKey, cards}}).toJson(QJsonDocument::Indented));
    return out.commit();
}

} // namespace

bool NetcardStandIn::regenerate(const QStringList& cards, const Paths& paths)
{
    QMap<QString, QJsonObject> known;
    readCards(paths.wiredFile, known);
    readCards(paths.wifiFile, known);

    QJsonArray wired, wifi;
    QStringList seen;
    for (const QString& name : cards) {
        if (name.isEmpty() || name == "lo" || seen.contains(name))
            continue;
        seen << name;
        const bool wireless = QFileInfo(paths.sysClassNet + "/" + name + "/wireless").isDir();
        QJsonObject card = known.contains(name) ? known.value(name) : freshCard(name, wireless, paths.sysClassNet);
        card.insert("iswifi", wireless);
        (wireless ? wifi : wired).append(card);
    }

    bool ok = writeCards(paths.wiredFile, wired, false);
    if (!wifi.isEmpty() || QFile::exists(paths.wifiFile))
        ok = writeCards(paths.wifiFile, wifi, true) && ok;
    return ok;
}
