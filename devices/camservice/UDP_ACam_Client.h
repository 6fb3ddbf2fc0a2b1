#pragma once
// The client side of the camera service: finds the smart cameras on every local
// network, moves a camera whose address lies outside the subnet of the interface
// that reached it (or clashes with another) to a free address of that subnet,
// sets the cameras' clocks and asks one camera to restart its daemon. Listens on
// 255.255.255.255 port 10400. Force-IP, set-time and restart-daemon are network
// actions: DeviceGate lets them out or records them.
//
// All calls block the client's thread in a local event loop for their wait
// (200 ms, 1000 ms for force-IP) while the acknowledgements come in.

#include <QMap>

#include "devices/camservice/GvcpFrames.h"
#include "devices/udp/UDP_Core.h"

class UDP_ACam_Client : public UDP_Core
{
    Q_OBJECT
public:
    static constexpr int kMaxCameras = 256;
    static constexpr int kFindWaitMs = 200;
    static constexpr int kForceIpWaitMs = 1000;

    // Listens, then sets the clock of every reachable camera (ActUpdateTime).
    explicit UDP_ACam_Client(QObject* parent = nullptr);
    ~UDP_ACam_Client() override;

    QMap<QString, gvcp_discover_ack_payload> findCamera();
    void ActForceIP();
    void ActUpdateTime();
    void ActRebootDaemon(const QString& uuid);

    QMap<QString, gvcp_discover_ack_payload> cameras() const { return cameraMap; }

public slots:
    QString AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf) override;

private:
    // One command to 255.255.255.255:3956 from fromIp, no wait. gated: a network
    // action that DeviceGate may only record (described by what).
    void sendCommand(const std::string& frame, const QString& fromIp, const QString& what, bool gated);
    void waitMs(int ms);

    QMap<QString, gvcp_discover_ack_payload> cameraMap;  // uuid -> last acknowledgement
};
