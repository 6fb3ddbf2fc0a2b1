#include "tests/devices/UdpProbe.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QNetworkDatagram>

#include "devices/udp/NetBase.h"
#include "tests/support/EventWait.h"

UdpProbe::UdpProbe(const QString& ip, quint16 port)
{
    clock_.start();
    bound_ = socket_.bind(QHostAddress(ip), port);
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
        while (socket_.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket_.receiveDatagram(65536);
            got_.append({d.data(), d.senderAddress().toString(), quint16(d.senderPort()), clock_.elapsed()});
        }
    });
}

qint64 UdpProbe::send(const QString& ip, quint16 port, const QByteArray& data)
{
    return socket_.writeDatagram(data, QHostAddress(ip), port);
}

bool UdpProbe::waitFor(int count, int timeoutMs)
{
    return testsupport::waitUntil([&] { return got_.size() >= count; }, timeoutMs);
}

bool UdpProbe::takeStartingWith(const QByteArray& prefix, Datagram* out, int timeoutMs)
{
    int index = -1;
    const bool ok = testsupport::waitUntil(
        [&] {
            for (int i = 0; i < got_.size(); ++i)
                if (got_[i].data.startsWith(prefix)) {
                    index = i;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (!ok)
        return false;
    if (out)
        *out = got_[index];
    got_.removeAt(index);
    return true;
}

QString loopbackIp(int last)
{
    static const QString base = [] {
        QRandomGenerator* r = QRandomGenerator::global();
        return QString("127.%1.%2.").arg(r->bounded(16, 250)).arg(r->bounded(1, 250));
    }();
    return base + QString::number(last);
}

NetBase loopbackInterface(int last, const QString& name)
{
    const QString ip = loopbackIp(last);
    return {name.isEmpty() ? QString("lo%1").arg(last) : name, ip, "255.255.255.0", ip,
            QString::asprintf("02:00:00:00:00:%02x", last)};
}
