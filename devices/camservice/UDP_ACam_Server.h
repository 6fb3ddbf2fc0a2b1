#pragma once
// The device side of the camera service: listens on 255.255.255.255 port 3956,
// answers discovery from every local interface, takes a force-IP addressed to its
// uuid on its first interface, and obeys the device command (set the clock, or
// restart the daemon, which it only signals). Interface and route changes go
// through DeviceGate as network actions; the zone file, date and hwclock go
// through it as device commands.

#include "devices/udp/UDP_Core.h"

class UDP_ACam_Server : public UDP_Core
{
    Q_OBJECT
public:
    explicit UDP_ACam_Server(QObject* parent = nullptr);
    ~UDP_ACam_Server() override;

    // "yyyyMMdd hh:mm:ss" of ms since the epoch in the zone that set-time installs
    // (Asia/Shanghai), so that date -s sets the instant the client sent.
    static QString setTimeText(qint64 ms);

public slots:
    QString AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf) override;

signals:
    void sig_updatetime();
    void sig_rebootdaemon();

private:
    void answerDiscovery(const QString& requester);
    void applyForceIp(const QString& requester, const struct GvcpFrame& frame);
    void setTime(qint64 ms);
    void broadcast(const std::string& frame, const QString& localIp);
};
