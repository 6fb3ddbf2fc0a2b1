#include "devices/textproto/TextFrame.h"

#include "devices/udp/NetHelpers.h"
#include "devices/udp/UDP_Core.h"

bool readTextFrame(const QString& datagram, TextFrame& out)
{
    QString text = datagram;
    text.remove(' ');
    if (text.size() <= 1)
        return false;
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.size() <= 4 || !text.startsWith('<') || !text.endsWith('>'))
        return false;
    const QString framed = text.mid(1, text.size() - 2);
    const QStringList fields = framed.split(';');
    if (fields.size() < 2)
        return false;
    out.framed = framed;
    out.fields = fields;
    return true;
}

QByteArray makeTextFrame(const QStringList& fields) { return ("<" + fields.join(';') + ">").toUtf8(); }

int sendTextFrame(UDP_Core& peer, const QString& dstIp, int port, const QStringList& fields, int timeoutMs)
{
    return peer.sendOnce(dstIp, port, peer.getSameUseNet(dstIp), makeTextFrame(fields).toStdString(), timeoutMs);
}

int readTextNumber(const QString& field)
{
    bool ok = false;
    const int v = field.toInt(&ok, 10);
    return ok ? v : 0;
}

bool readSwitchValues(const QString& field, QList<int>& values)
{
    const QStringList parts = field.split(',');
    if (parts.size() != 8)
        return false;
    QList<int> read;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok, 10);
        if (!ok)
            return false;
        read << (v == 1 ? 1 : 0);
    }
    values = read;
    return true;
}

QString switchValuesText(const QList<int>& values)
{
    QStringList parts;
    for (int i = 0; i < 8 && i < values.size(); ++i)
        parts << QString::number(values[i]);
    return parts.join(',');
}

QString subnetBroadcast(const QString& ip, const QString& mask)
{
    QString net = getSubNet(ip, mask);
    if (net.isEmpty() || !setIPLast(net, 255))
        return {};
    return net;
}
