#pragma once
// The GigE roles of devhost:
//   gige-camera  stands for GigE cameras on the raw GVCP port 3956: answers
//                discovery with a 256-byte acknowledgement (broadcast back out of
//                the interface the command came in on), applies force-IP
//                (0x0004, 0xF008) to its own record and answers bootloader;
//                every datagram it receives is reported as a "command" event.
//   gige-repair  runs RepairAllCameraIP on this machine's cards and prints its
//                result, then the devices a new discovery finds (GetDevInfo).
//   gige-reach   runs EnsureDeviceReach on the MVS stand-in's devices
//                (MOLDMONITOR_CAMERA_SIM) and prints its result and each device's
//                address after it.

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <vector>

#include "devices/Static/GevGvcp.h"

struct GigeCameraOptions
{
    QStringList cameras;   // "MAC,IP,MASK,INFO[,MODEL,SERIAL]" (MAC with ':' or '-')
    QString on;            // the one interface the cameras are plugged into (empty: every one)
    bool staleAck = false; // before each acknowledgement, one with the previous id and an error status
};

class GigeCameraRole : public QObject
{
    Q_OBJECT
public:
    // Reads the camera specs; false in *ok (with the reason in *why) for a bad one.
    GigeCameraRole(const GigeCameraOptions& options, bool* ok, QString* why);
    ~GigeCameraRole() override;

    // The 256-byte discovery acknowledgement of a camera record.
    static gvcp_discovery_ack_s ackOf(const gvcp_discovery_ack_s& record, uint16_t id);

private:
    void readDatagrams();
    // port and ifindex: where the command came from, where the answers go.
    void answer(const unsigned char* data, int n, unsigned short port, int ifindex);
    void sendTo(unsigned short port, int ifindex, const void* data, int n);
    void ackHeader(unsigned short port, int ifindex, uint16_t answer, uint16_t id);

    GigeCameraOptions options;
    std::vector<gvcp_discovery_ack_s> records;
    int fd = -1;
    int onIndex = 0;
    QSocketNotifier* notifier = nullptr;
};

// The one-shot roles: print their events and return the exit code.
int runGigeRepair();
int runGigeReach();
