#include "devices/udp/NetHelpers.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QtDebug>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/device/DeviceGate.h"

namespace {

void copyOut(char* buf, const QString& text)
{
    const QByteArray b = text.toLatin1().left(19);
    std::memcpy(buf, b.constData(), size_t(b.size()));
    buf[b.size()] = '\0';
}

void fillAddr(sockaddr* sa, in_addr_t addr)
{
    auto* in = reinterpret_cast<sockaddr_in*>(sa);
    std::memset(in, 0, sizeof(*in));
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = addr;
}

// Deletes any default route and adds one via the interface's own address.
// 0 done; -7 no socket; -8 refused.
int installDefaultRoute(const char* ifname, in_addr_t own)
{
    const QString ownText = nint2string(own);
    if (!DeviceGate::allowNetworkAction(
            QString("route add default gw %1 (no default route; read of %2)").arg(ownText, QString::fromLatin1(ifname))))
        return 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -7;
    rtentry rt;
    std::memset(&rt, 0, sizeof(rt));
    fillAddr(&rt.rt_dst, INADDR_ANY);
    fillAddr(&rt.rt_genmask, INADDR_ANY);
    rt.rt_flags = RTF_UP;
    int rc = ::ioctl(fd, SIOCDELRT, &rt);
    if ((rc == 0 || errno == ESRCH) && own != INADDR_ANY) {
        std::memset(&rt, 0, sizeof(rt));
        fillAddr(&rt.rt_dst, INADDR_ANY);
        fillAddr(&rt.rt_genmask, INADDR_ANY);
        fillAddr(&rt.rt_gateway, own);
        rt.rt_flags = RTF_UP | RTF_GATEWAY;
        rc = ::ioctl(fd, SIOCADDRT, &rt);
    }
    ::close(fd);
    return rc < 0 ? -8 : 0;
}

} // namespace

bool defaultRouteGateway(const QByteArray& routeTable, unsigned int* gateway)
{
    const QList<QByteArray> lines = routeTable.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        char name[257] = {0};
        unsigned long dst = 1, gw = 0;
        const QByteArray line = lines[i].left(256);
        if (std::sscanf(line.constData(), "%256s\t%lX\t%lX", name, &dst, &gw) == 3 && dst == 0) {
            *gateway = static_cast<unsigned int>(gw);
            return true;
        }
    }
    return false;
}

int GetIfAddr(const char* ifname, char* ip, char* mask, char* gateway, char* mac)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        qWarning() << "socket error";
        return -1;
    }
    ifreq ifr;
    std::memset(&ifr, 0, sizeof(ifr));
    std::strncpy(ifr.ifr_name, ifname, IFNAMSIZ - 1);

    if (::ioctl(fd, SIOCGIFHWADDR, &ifr) < 0) {
        ::close(fd);
        qWarning() << "ioctl SIOCGIFHWADDR error";
        return -2;
    }
    copyOut(mac, ethaddr2string(reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data)));

    if (::ioctl(fd, SIOCGIFADDR, &ifr) < 0) {
        ::close(fd);
        return -4;
    }
    const in_addr_t own = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr.s_addr;
    copyOut(ip, nint2string(own));

    if (::ioctl(fd, SIOCGIFNETMASK, &ifr) < 0) {
        ::close(fd);
        return -5;
    }
    copyOut(mask, nint2string(reinterpret_cast<sockaddr_in*>(&ifr.ifr_netmask)->sin_addr.s_addr));
    ::close(fd);

    QFile route("/proc/net/route");
    if (!route.open(QIODevice::ReadOnly))
        return -6;
    unsigned int gw = 0;
    if (defaultRouteGateway(route.readAll(), &gw)) {
        copyOut(gateway, nint2string(gw));
        return 0;
    }
    const int rc = installDefaultRoute(ifname, own);
    if (rc != 0)
        return rc;
    copyOut(gateway, nint2string(own));
    return 0;
}

QString ethaddr2string(const unsigned char* mac)
{
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

int string2ethaddr(const QString& text, unsigned char* out)
{
    const QStringList parts = text.split(':');
    if (parts.size() != 6)
        return 0;
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<unsigned char>(parts[i].toUInt(nullptr, 16) & 0xff);
    return 0;
}

QString nint2string(unsigned int addr)
{
    in_addr a;
    a.s_addr = addr;
    char buf[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &a, buf, sizeof(buf));
    return QString::fromLatin1(buf);
}

unsigned int string2nint(const QString& text)
{
    return ::inet_addr(text.toUtf8().constData());
}

bool setIPLast(QString& ip, int last)
{
    QStringList parts = ip.split('.');
    if (parts.size() != 4)
        return false;
    parts[3] = QString::number(last);
    ip = parts.join('.');
    return true;
}

QString getSubNet(const QString& ip, const QString& mask)
{
    const QStringList a = ip.split('.');
    const QStringList m = mask.split('.');
    if (a.size() != 4 || m.size() != 4)
        return {};
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        bool okA = false, okM = false;
        const int x = a[i].toInt(&okA, 10);
        const int y = m[i].toInt(&okM, 10);
        if (!okA || !okM)
            return {};
        out << QString::number(x & y);
    }
    return out.join('.');
}

unsigned short RandPort()
{
    unsigned short port = 0;
    do
        port = static_cast<unsigned short>(std::rand() & 0xffff);
    while (port <= 10000 || (port >= 10410 && port <= 10419));
    return port;
}

int set_socket_nonblock(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool isDottedIPv4(const QString& text)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    in_addr a;
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
}
