#include "devices/udp/UDP_Core.h"

#include <memory>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/udp/DatagramLog.h"
#include "devices/udp/DeviceSeams.h"
#include "devices/udp/NetHelpers.h"
#include "devices/udp/VYN_BroadcastSocket.h"

namespace {
QString addrText(const sockaddr_in& a) { return nint2string(a.sin_addr.s_addr); }
}

UDP_Core::UDP_Core(QObject* parent) : QObject(parent)
{
    logClock_.start();
    qRegisterMetaType<sockaddr_in>("sockaddr_in");
    qRegisterMetaType<std::string>("std::string");
    netBaseMap = DeviceSeams::interfaceTable();
    deviceUuid = DeviceSeams::deviceUuid();
}

UDP_Core::~UDP_Core()
{
    stopListen();
    QMutexLocker lock(&socketMutex);
    for (int fd : listenSockets)
        if (fd > 0)
            ::close(fd);
    listenSockets.clear();
}

QString UDP_Core::datagramText(const char* data, int len) { return QString::fromLatin1(data, len); }

VYN_INTER_ERROR UDP_Core::addListen(std::string ip, int port)
{
    qDebug() << "listen:" << ip.c_str() << "/" << port;
    listening = true;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return VYN_INTER_BROADCAST;
    }
    if (set_socket_nonblock(fd) < 0) {
        ::close(fd);
        return VYN_INTER_NONBLOCK;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = ::inet_addr(ip.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return VYN_INTER_BIND;
    }
    {
        QMutexLocker lock(&socketMutex);
        listenSockets.append(fd);
    }
    QMutexLocker lock(&listenerMutex);
    if (!listenerRunning)
        startListenerLocked();
    return VYN_INTER_OK;
}

void UDP_Core::startListenerLocked()
{
    if (listenThread.joinable())
        listenThread.join();  // a listener that ended by itself
    listening = true;
    listenerRunning = true;
    listenThread = std::thread([this] { Slot_StartListen(); });
}

void UDP_Core::stopListen()
{
    listening = false;
    QMutexLocker lock(&listenerMutex);
    if (listenThread.joinable()) {
        if (listenThread.get_id() == std::this_thread::get_id())
            listenThread.detach();  // called by a parser on the listener itself
        else
            listenThread.join();
    }
}

void UDP_Core::Slot_StartListen()
{
    char buf[kMaxDatagram];
    while (listening) {
        QList<int> sockets;
        {
            QMutexLocker lock(&socketMutex);
            sockets = listenSockets;
        }
        if (sockets.isEmpty()) {
            listening = false;
            break;
        }
        fd_set readable;
        FD_ZERO(&readable);
        int maxFd = -1;
        for (int fd : sockets)
            if (fd > 0 && fd < FD_SETSIZE) {
                FD_SET(fd, &readable);
                maxFd = std::max(maxFd, fd);
            }
        timeval tv{0, kSelectPeriodMs * 1000};
        const int n = ::select(maxFd + 1, &readable, nullptr, nullptr, &tv);
        if (n <= 0)
            continue;
        for (int fd : sockets) {
            if (fd <= 0 || fd >= FD_SETSIZE || !FD_ISSET(fd, &readable))
                continue;
            sockaddr_in local;
            socklen_t localLen = sizeof(local);
            std::memset(&local, 0, sizeof(local));
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen);
            sockaddr_in sender;
            socklen_t senderLen = sizeof(sender);
            std::memset(&sender, 0, sizeof(sender));
            const ssize_t got =
                ::recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&sender), &senderLen);
            if (got < 0)
                continue;
            const QString text = datagramText(buf, int(got));
            QString status = "success";
            if (directAnalysis || thread() == QThread::currentThread())
                status = AnalysisRecvMessage(sender, text);
            else
                QMetaObject::invokeMethod(this, "AnalysisRecvMessage", Qt::QueuedConnection,
                                          Q_ARG(sockaddr_in, sender), Q_ARG(QString, text));
            const QString line = QString("--RecvMsg %1/%2 <- %3/%4 (%5): ")
                                     .arg(addrText(local))
                                     .arg(ntohs(local.sin_port))
                                     .arg(addrText(sender))
                                     .arg(ntohs(sender.sin_port))
                                     .arg(got)
                                 + DatagramLog::shown(buf, int(got));
            PrintRecvMsg(status, line);
        }
    }
    qDebug() << "finish listening" << QThread::currentThreadId();
    listenerRunning = false;
}

QString UDP_Core::AnalysisRecvMessage(sockaddr_in, const QString& recvbuf)
{
    emit sig_sync_send_core(recvbuf);
    return "success";
}

void UDP_Core::PrintRecvMsg(QString, QString line) { logLine(line); }

void UDP_Core::logLine(const QString& line)
{
    // a flood writes a bounded log: repeats and lines past the rate are counted
    QMutexLocker lock(&logMutex_);
    for (const QString& admitted : lineLog_.admit(line, logClock_.elapsed()))
        qInfo().noquote() << admitted;
}

int UDP_Core::send_core(Udpsend_Cond cond, std::string msg, std::string& reply)
{
    if (cond.timeoutMs < 0 || cond.resendMs < 0)
        return kBadWait;

    // An empty or malformed address would read as 255.255.255.255 and broadcast.
    const bool addressesOk = isDottedIPv4(QString::fromStdString(cond.dstIp))
                             && isDottedIPv4(QString::fromStdString(cond.localIp));
    if (!addressesOk)
        qWarning() << "send_core: no send to" << cond.dstIp.c_str() << "from" << cond.localIp.c_str();
    std::unique_ptr<VYN_BroadcastSocket> sock(addressesOk ? new VYN_BroadcastSocket(cond) : nullptr);

    auto sendOnce = [&] {
        if (!sock)
            return;
        sock->send(msg);
        sockaddr_in local;
        sock->localAddress(local);
        const QString line = QString("--SendMsg %1/%2 -> %3/%4 (%5): ")
                                 .arg(addrText(local))
                                 .arg(ntohs(local.sin_port))
                                 .arg(QString::fromStdString(cond.dstIp))
                                 .arg(cond.dstPort)
                                 .arg(msg.size())
                             + DatagramLog::shown(msg.data(), int(msg.size()));
        PrintRecvMsg(line, line);
    };

    const int wait = std::min(cond.timeoutMs, kMaxReplyWaitMs);
    if (cond.resendMs == 0)
        sendOnce();
    if (wait == 0)
        return kNoReply;

    QEventLoop loop;
    bool answered = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, &loop, [&] { loop.quit(); });
    connect(this, &UDP_Core::sig_sync_send_core, &loop,
            [&](const QString& recv) {
                if (answered)
                    return;
                answered = true;
                reply = recv.toUtf8().toStdString();
                timeout.stop();
                loop.quit();
            },
            Qt::QueuedConnection);
    QTimer resend;
    resend.setTimerType(Qt::PreciseTimer);
    if (cond.resendMs > 0)
        connect(&resend, &QTimer::timeout, &loop, sendOnce);
    timeout.start(wait);
    if (cond.resendMs > 0)
        resend.start(cond.resendMs);
    loop.exec();
    return answered ? kReplied : kNoReply;
}

int UDP_Core::sendOnce(const QString& dstIp, int dstPort, const QString& localIp, const std::string& msg,
                       int timeoutMs)
{
    Udpsend_Cond cond;
    cond.dstIp = dstIp.toStdString();
    cond.dstPort = dstPort;
    cond.localIp = localIp.toStdString();
    cond.timeoutMs = timeoutMs;
    cond.resendMs = 0;
    std::string reply;
    return send_core(cond, msg, reply);
}

NetBase UDP_Core::findByIp(const QMap<QString, NetBase>& table, const QString& ip)
{
    for (const NetBase& nb : table)
        if (nb.ip == ip)
            return nb;
    return {};
}

NetBase UDP_Core::foundNetBaseByIP(const QString& ip) const { return findByIp(netBaseMap, ip); }

QString UDP_Core::getSameUseNet(QString peerIp) const
{
    QString found;
    for (const NetBase& nb : netBaseMap) {
        const QString mine = getSubNet(nb.ip, nb.mask);
        if (!mine.isEmpty() && mine == getSubNet(peerIp, nb.mask))
            found = nb.ip;
    }
    return found;
}
