#include "devices/udp/DeviceIdentity.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "app/Clock.h"

QString ext4UuidFromBlkid(const QString& blkidOutput)
{
    static const QRegularExpression uuidRe(R"re(^.*\s+UUID="(\S+)".*)re");
    QString candidate;
    for (const QString& line : blkidOutput.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split("TYPE=", Qt::SkipEmptyParts);
        if (parts.size() != 2 || !parts[1].contains("ext4"))
            continue;
        const QRegularExpressionMatch m = uuidRe.match(line);
        if (m.hasMatch())
            candidate = m.captured(1);
    }
    return candidate;
}

void udp_genarateSystemID(QString& out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("blkid", QStringList());
    QByteArray text;
    if (p.waitForStarted(1000)) {
        p.waitForFinished(1000);
        text = p.readAll();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
    }
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    out = ext4UuidFromBlkid(QString::fromLocal8Bit(text));
}

QString uuidFromSources(qint64 nowMs, bool cpuinfoExists, const QString& cpuinfo,
                        const std::function<QString()>& systemId)
{
    QString result = QString::number(nowMs);
    if (!cpuinfoExists)
        return result;
    static const QRegularExpression serialRe(R"(^Serial\s+:\s+(\S+))");
    bool found = false;
    for (const QString& line : cpuinfo.split('\n')) {
        const QRegularExpressionMatch m = serialRe.match(line);
        if (m.hasMatch()) {
            result = m.captured(1);
            found = true;
        }
    }
    if (!found) {
        const QString id = systemId();
        if (!id.isEmpty())
            result = id;
    }
    result.remove(';');
    const QStringList parts = result.split('-');
    if (!parts.isEmpty())
        result = parts.last();
    return result;
}

QString getuuid()
{
    const qint64 now = Clock::currentMSecsSinceEpoch();
    QFile cpu("/proc/cpuinfo");
    if (!cpu.exists())
        return QString::number(now);
    QString cpuinfo;
    if (cpu.open(QIODevice::ReadOnly))
        cpuinfo = QString::fromLocal8Bit(cpu.readAll());
    return uuidFromSources(now, true, cpuinfo, [] {
        QString id;
        udp_genarateSystemID(id);
        return id;
    });
}
