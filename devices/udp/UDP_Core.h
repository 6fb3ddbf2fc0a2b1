#pragma once
// Common base of the UDP peers of the device protocols (camera service, IO
// module, smart camera). It gives each peer the table of local interfaces and the
// device uuid (both taken from DeviceSeams at construction), one listener thread
// that waits on any number of bound UDP sockets and hands each datagram to the
// virtual parser AnalysisRecvMessage, and a blocking send with reply wait and
// resend (send_core) from a temporary socket bound to a chosen local address.
//
// A subclass whose parser runs on the listener thread (directAnalysis) must call
// stopListen() first in its own destructor, before its members go.

#include <QElapsedTimer>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <thread>

#include "devices/udp/DatagramLog.h"
#include "devices/udp/NetBase.h"

Q_DECLARE_METATYPE(sockaddr_in)
Q_DECLARE_METATYPE(std::string)

class UDP_Core : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxDatagram = 2048;
    static constexpr int kSelectPeriodMs = 200;
    static constexpr int kMaxReplyWaitMs = 1000;
    // send_core results
    static constexpr int kReplied = 0;
    static constexpr int kNoReply = 16;
    static constexpr int kBadWait = 32;

    explicit UDP_Core(QObject* parent = nullptr);
    ~UDP_Core() override;

    // Binds one more listening socket to ip:port and makes sure the listener runs.
    VYN_INTER_ERROR addListen(std::string ip, int port);
    // Stops the listener and waits until it has ended (at most one select period
    // plus the parser calls of the current pass).
    void stopListen();
    bool isListening() const { return listening; }

    // Sends msg as one datagram as cond says and waits for a reply: 0 a reply came
    // (in reply, as UTF-8); 16 none within the wait; 32 a negative wait or resend.
    // Nothing is sent when the destination or the local address is not a dotted
    // address (the wait still runs). With resendMs 0 the one send is made at once.
    int send_core(Udpsend_Cond cond, std::string msg, std::string& reply);
    // send_core with one send (no resend) and the given reply wait; the reply is dropped.
    int sendOnce(const QString& dstIp, int dstPort, const QString& localIp, const std::string& msg, int timeoutMs);

    // The first interface (map order) with that address; empty when none.
    NetBase foundNetBaseByIP(const QString& ip) const;
    // The address of the (last, in map order) interface sharing a subnet with peerIp.
    QString getSameUseNet(QString peerIp) const;

    const QMap<QString, NetBase>& getNetBaseMap() const { return netBaseMap; }
    const QString& getDeviceUuid() const { return deviceUuid; }

    // The first record of table (map order) whose address is ip; empty when none.
    static NetBase findByIp(const QMap<QString, NetBase>& table, const QString& ip);

    // The text of a datagram: every byte one Latin-1 character, zero bytes included.
    static QString datagramText(const char* data, int len);

public slots:
    // The parser; the result is a status for the receive log. The base emits
    // sig_sync_send_core(recvbuf) and returns "success".
    virtual QString AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf);
    // The listener's body; run by the listener thread.
    void Slot_StartListen();

public:
    // Writes a log line (info); status is for subclasses that filter.
    virtual void PrintRecvMsg(QString status, QString line);
    // Writes a datagram's log line, bounded (DatagramLog): repeated lines and lines
    // past the rate are counted and summarised. Any thread.
    void logLine(const QString& line);

signals:
    // Ends a waiting send_core of this object.
    void sig_sync_send_core(const QString& recv);

protected:
    // Keyed by MAC text. The listener thread, the peer's own thread and callers of
    // its sends read it at once, so they read it through const access only: a
    // non-const begin() or first() detaches a shared map, which is a write.
    QMap<QString, NetBase> netBaseMap;
    QString deviceUuid;
    std::atomic<bool> directAnalysis{false};

private:
    void startListenerLocked();

    std::atomic<bool> listening{false};
    std::atomic<bool> listenerRunning{false};
    std::thread listenThread;
    QMutex listenerMutex;  // start and stop of the listener thread
    QList<int> listenSockets;
    QMutex socketMutex;    // guards listenSockets
    DatagramLog lineLog_;  // lines of datagrams sent and received
    QElapsedTimer logClock_;
    QMutex logMutex_;      // the listener thread and senders log
};
