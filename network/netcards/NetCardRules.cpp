#include "network/netcards/NetCardRules.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>

namespace NetCardRules {

const char* const kNoCardsText = "无法找到网卡信息 请联系开发人员!!";
const char* const kCardsChangedText = "Warning: Number of nics Changed";

QStringList interfaceNames(const QString& procNetDev)
{
    static const QRegularExpression re(R"(\s+(\S+):\s+)");
    QStringList names;
    QRegularExpressionMatchIterator it = re.globalMatch(procNetDev);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (name != "lo")
            names << name;
    }
    return names;
}

QStringList essidNames(const QString& scanOutput)
{
    static const QRegularExpression re(R"RE(\s+ESSID:"(.*)")RE");
    QStringList names;
    for (const QString& line : scanOutput.split('\n')) {
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

stu_netinfo cardFromJson(const QJsonObject& card)
{
    stu_netinfo info;
    const auto text = [&card](const char* key, QString& field) {
        const QJsonValue v = card.value(key);
        if (v.isString())
            field = v.toString();
    };
    const auto flag = [&card](const char* key, bool& field) {
        const QJsonValue v = card.value(key);
        if (v.isBool())
            field = v.toBool();
    };
    text("mac", info.mac);
    text("name", info.name);
    text("address", info.address);
    text("netmask", info.netmask);
    text("gateway", info.gateway);
    text("dns", info.dns);
    flag("isdhcp", info.isdhcp);
    text("describe", info.describe);
    text("status", info.status);
    flag("iswifi", info.iswifi);
    flag("ispriority", info.ispriority);
    const QJsonValue netplan = card.value("describe_netplan");
    if (netplan.isString())
        info.describe += "(" + netplan.toString() + ")";
    if (info.iswifi) {
        flag("use", info.use);
        text("hotname", info.hotname);
        text("passwd", info.passwd);
    }
    return info;
}

QJsonObject cardToJson(const stu_netinfo& info, const QString& preferredCard)
{
    QJsonObject card;
    card.insert("name", info.name);
    card.insert("dns", info.dns);
    card.insert("gateway", info.gateway);
    card.insert("netmask", info.netmask);
    card.insert("address", info.address);
    card.insert("mac", info.mac);
    card.insert("isdhcp", info.isdhcp);
    card.insert("describe", info.describe);
    card.insert("status", info.status);
    card.insert("iswifi", info.iswifi);
    card.insert("ispriority", info.ispriority);
    if (info.name != preferredCard)
        card.insert("ispriority", false);
    if (info.iswifi) {
        card.insert("use", info.use);
        card.insert("hotname", info.hotname);
        card.insert("passwd", info.passwd);
    }
    return card;
}

Discovery discover(const QByteArray& wiredText, const QByteArray& wifiText, const QString& procNetDev)
{
    Discovery result;
    QStringList present = interfaceNames(procNetDev);

    const QJsonValue wired = QJsonDocument::fromJson(wiredText).object().value("netcard_info");
    if (wired.isArray()) {
        for (const QJsonValue& v : wired.toArray()) {
            const QString name = v.toObject().value("name").toString();
            if (present.contains(name)) {
                result.cards.append(v);
                present.removeAll(name);
            } else {
                result.errorText = kCardsChangedText;
            }
        }
    }
    if (result.cards.isEmpty()) {
        result.errorText = kNoCardsText;
        return result;
    }
    result.found = true;

    QJsonParseError error;
    const QJsonDocument wifiDoc = QJsonDocument::fromJson(wifiText, &error);
    const QJsonValue wifi = wifiDoc.object().value("netcard_info");
    if (error.error == QJsonParseError::NoError && wifi.isArray()) {
        for (const QJsonValue& v : wifi.toArray()) {
            const QString name = v.toObject().value("name").toString();
            if (present.contains(name)) {
                result.cards.append(v);
                present.removeAll(name);
            }
        }
    }
    return result;
}

QString speedText(float bytesPerSecond)
{
    const float r = bytesPerSecond;
    if (static_cast<int>(r / 1048576.0f) > 0)
        return QString::number(r / 1048576.0f, 'f', 2) + " MB/s";
    if (static_cast<int>(r / 1024.0f) < 1)
        return QString::number(r, 'f', 2) + " B/s";
    return QString::number(r / 1024.0f, 'f', 2) + " KB/s";
}

QStringList widestSpeedTexts()
{
    QStringList texts;
    for (const char* unit : {" B/s", " KB/s", " MB/s"})
        for (char digit = '0'; digit <= '9'; ++digit)
            texts << QString(4, QChar(digit)) + '.' + QString(2, QChar(digit)) + unit;
    return texts;
}

LinkFlags linkFlags(const QString& name, const QString& flagsText, const QString& operstate)
{
    constexpr uint kUp = 0x1;         // IFF_UP
    constexpr uint kBroadcast = 0x2;  // IFF_BROADCAST
    bool ok = false;
    const uint flags = flagsText.trimmed().toUInt(&ok, 16);
    LinkFlags f;
    f.name = name;
    if (!ok)
        return f;
    f.up = flags & kUp;
    f.broadcast = flags & kBroadcast;
    const QString state = operstate.trimmed();
    f.running = f.up && (state == "up" || state == "unknown");
    return f;
}

void applyLinkFlags(QMap<QString, stu_speedinfo>& speeds, const QList<LinkFlags>& flags)
{
    for (const LinkFlags& f : flags) {
        if (!f.up || !f.broadcast || f.name.isEmpty())
            continue;
        stu_speedinfo entry = speeds.value(f.name);
        if (!f.running)
            entry.active = false;
        speeds.insert(f.name, entry);
    }
}

void applySpeedSample(QMap<QString, stu_speedinfo>& speeds, const QString& procNetDev, float windowSeconds)
{
    static const QRegularExpression re(R"(^\s*(\S+):\s+(\d+)\s+.)");
    for (const QString& line : procNetDev.split('\n')) {
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        if (name == "lo" || !speeds.contains(name))
            continue;
        bool ok = false;
        const quint64 bytes = m.captured(2).toULongLong(&ok);
        if (!ok)
            continue;
        stu_speedinfo& entry = speeds[name];
        if (!entry.sampled || bytes < entry.lastbytes) {
            // No sample of this window's start (a new card, the monitor just switched
            // on), or the counter was reset (card re-created): measure from here on,
            // rather than show the bytes since start-up as one window's rate.
            entry.lastbytes = bytes;
            entry.sampled = true;
            continue;
        }
        const float rate = static_cast<float>(bytes - entry.lastbytes) / windowSeconds;
        entry.lastbytes = bytes;
        entry.active = rate != 0.0f;
        entry.speed = speedText(rate);
    }
}

int linkStateRow(int allowSnd)
{
    switch (allowSnd) {
    case -1: return 605;
    case -2: return 603;
    case -3: return 604;
    case -4: return 606;
    default: return 607;
    }
}

QStringList pingArguments(const QString& target)
{
    const QString t = target.trimmed();
    QHostAddress address;
    if (address.setAddress(t) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return {"--", t};
    static const QRegularExpression host(
        R"(^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\.?$)");
    if (t.size() <= 253 && host.match(t).hasMatch())
        return {"--", t};
    return {};
}

} // namespace NetCardRules
