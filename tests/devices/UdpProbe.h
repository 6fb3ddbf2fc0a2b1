#pragma once
// A test-side UDP endpoint: binds one address and port, collects what arrives
// (with the arrival time), and sends from that address. It works through the
// calling thread's event loop, which the waits of the code under test run too.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QUdpSocket>

#include "devices/udp/NetBase.h"

class UdpProbe
{
public:
    struct Datagram
    {
        QByteArray data;
        QString from;
        quint16 fromPort = 0;
        qint64 atMs = 0;  // since the probe's clock started (restart())
    };

    UdpProbe(const QString& ip, quint16 port);
    bool bound() const { return bound_; }
    quint16 localPort() const { return socket_.localPort(); }

    qint64 send(const QString& ip, quint16 port, const QByteArray& data);
    // Waits (event loop) until count datagrams have come; true when they have.
    bool waitFor(int count, int timeoutMs = 30000);
    // Waits for a datagram that starts with prefix; removes and returns it.
    bool takeStartingWith(const QByteArray& prefix, Datagram* out = nullptr, int timeoutMs = 30000);
    QList<Datagram> received() const { return got_; }
    void clear() { got_.clear(); }
    void restart() { clock_.restart(); }

private:
    QUdpSocket socket_;
    QElapsedTimer clock_;
    QList<Datagram> got_;
    bool bound_ = false;
};

// Loopback addresses of this test process: "127.X.Y.last" with X, Y drawn once
// per process, so parallel runs on one machine do not meet on the fixed ports.
QString loopbackIp(int last);
// An interface record on loopback: mask 255.255.255.0, gateway = own address,
// MAC 02:00:00:00:00:<last>.
NetBase loopbackInterface(int last, const QString& name = QString());
