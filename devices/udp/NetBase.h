#pragma once
// Records shared by the UDP peers: one local network interface, the parameters
// of one blocking send, and the result codes of opening a listening socket.

#include <QMetaType>
#include <QString>
#include <string>

// One local IPv4 network interface. All texts empty stands for a missing one.
struct NetBase
{
    QString name;     // interface name as the system reports it
    QString ip;       // dotted address
    QString mask;     // dotted netmask
    QString gateway;  // default gateway found for it
    QString mac;      // six lower-case hex groups joined by ":"

    bool isEmpty() const
    {
        return name.isEmpty() && ip.isEmpty() && mask.isEmpty() && gateway.isEmpty() && mac.isEmpty();
    }
    bool operator==(const NetBase& o) const
    {
        return name == o.name && ip == o.ip && mask == o.mask && gateway == o.gateway && mac == o.mac;
    }
};
Q_DECLARE_METATYPE(NetBase)

// Parameters of one UDP_Core::send_core call.
struct Udpsend_Cond
{
    std::string dstIp = "255.255.255.255";
    int dstPort = 10411;
    std::string localIp = "0.0.0.0";
    int timeoutMs = 100;  // reply wait; above 1000 counts as 1000
    int resendMs = 0;     // resend interval; 0 sends once
};

// Result of UDP_Core::addListen.
enum VYN_INTER_ERROR
{
    VYN_INTER_OK = 0,
    VYN_INTER_BROADCAST = 2,   // the broadcast option could not be set
    VYN_INTER_BIND = 4,        // the bind failed
    VYN_INTER_NONBLOCK = 8,    // the socket could not be made non-blocking
};
