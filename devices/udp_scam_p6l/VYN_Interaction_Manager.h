#pragma once
// The smart camera's end of the device text protocol. It keeps the camera's cell
// configuration (./camcfg.json), admits or drops each datagram, answers the
// configuration application's discovery (21) and new configuration (22), keeps,
// as main camera of its cell, the table of its sub cameras, and serves the cell's
// IO module: heartbeat (3), repair (4), input reports (5) and the output values
// (6) that its host sets.
//
// One instance per process (FlushIO creates it) or one a host builds itself. The
// host creates it on a thread that runs an event loop (timers and queued
// handlers run there), lets it listen (listenAsSmartCamera) and connects to its
// signals. The parser and the answers run on the listener thread.

#include <QList>
#include <QMutex>
#include <QTimer>
#include <atomic>
#include <functional>

#include "devices/udp/UDP_Core.h"
#include "devices/udp_scam_p6l/VYN_Procotol_Struct.h"
#include "devices/udp_scam_p6l/VYN_WorkDevices.h"

class VYN_Interaction_Manager : public UDP_Core
{
    Q_OBJECT
public:
    static constexpr int kOutputWaitMs = 100;
    static constexpr int kStateWaitMs = 5;
    static constexpr int kDiscoverWaitMs = 100;

    // The instance of FlushIO; never destroyed.
    static VYN_Interaction_Manager* __instance;

    VYN_Interaction_Manager();
    ~VYN_Interaction_Manager() override;

    // Creates the instance on the first call (one even under concurrent first
    // calls; its thread is the caller's), then asks the IO module for its state
    // (message 7); true when that send reported a reply.
    static bool FlushIO();

    bool IsMainCamera() const;
    bool chkThroughPermit(const VYN_Procotol_Struct& msg);
    // Runs fn on this manager with arg on the manager's thread. One function is
    // kept: calls that come before the runner runs all run the latest one.
    template <class T>
    void QueueRunSlot(void (T::*fn)(VYN_Procotol_Struct), VYN_Procotol_Struct arg)
    {
        {
            QMutexLocker lock(&mutex);
            T* self = static_cast<T*>(this);
            queuedSlot = [self, fn](VYN_Procotol_Struct p) { (self->*fn)(p); };
        }
        emit sig_do_queueslotfunc(arg);
    }
    // "<A;21>" to the subnet broadcast of every interface, reply wait 100 ms each;
    // true when every send reported a reply (the answers come as message 21
    // replies, so in practice false whenever an interface has an address).
    bool smartcamera_send_a2c21_discover();
    // The sub-camera table of the main camera (empty on another), without this camera.
    QList<VYN_WorkCamera> getSubCamera_VYN();
    // Replaces an existing entry (not this camera's) on the main camera.
    bool setSubCamera_VYN(VYN_WorkCamera cam);

    QString MakeCamCfg2Str(const VYN_Procotol_Struct& cfg);
    bool ParseStr2CamCfg(const QString& text, VYN_Procotol_Struct& out);
    void LoadCamCfg();
    // Callers hold the manager's mutex.
    void SaveCamCfg();

    // True while the IO module's last admitted message is at most 5000 ms old.
    bool IOIsConnected();
    void Update_IOLastRecvMsg();
    // Sets output index (0..7) and schedules the output send (also for another index).
    void chgIO_OutputState(int index, bool on);

    // Copies for hosts and tests.
    VYN_Procotol_Struct camCfgNow() const;
    QList<int> ioInputsNow() const;
    QList<int> ioOutputsNow() const;

public slots:
    QString AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf) override;
    void do_req_s2c03_heartbeat(VYN_Procotol_Struct Procotol);
    void do_req_s2c04_needrepair(VYN_Procotol_Struct Procotol);
    void do_req_s2c05_inputstate(VYN_Procotol_Struct Procotol);
    void do_req_a2c21_discover(VYN_Procotol_Struct Procotol);
    void do_req_a2c22_modifycells(VYN_Procotol_Struct Procotol);
    void do_rsp_a2c21_discover(VYN_Procotol_Struct Procotol);
    void do_snd_c2s06_OutputIO();

public:
    void PrintRecvMsg(QString status, QString line) override;

signals:
    void sig_do_queueslotfunc(VYN_Procotol_Struct Procotol);
    void sigFlushIOTimer(QTimer* timer, int msec);
    void sig_chgIO_InputState(QList<int> inputs);
    void sig_do_req_a2c22_modifycells(VYN_Procotol_Struct Procotol);
    void sig_do_req_s2c04_needrepair(VYN_Procotol_Struct Procotol);

private:
    bool isMainLocked() const;
    void resetWorkDevicesLocked(qint64 seenMs);
    void runQueuedSlot(VYN_Procotol_Struct Procotol);
    void reportInputs();
    void sendOutputs();
    QString handleNeedRepair(VYN_Procotol_Struct msg);
    QString handleInputState(const VYN_Procotol_Struct& msg, const QStringList& fields);
    QString handleModifyCells(const VYN_Procotol_Struct& msg, const QString& framed);

    VYN_Procotol_Struct camCfg;
    VYN_WorkDevices workDevices;
    std::function<void(VYN_Procotol_Struct)> queuedSlot;
    mutable QMutex mutex;  // camCfg, workDevices, queuedSlot; not recursive
    std::atomic<int> ioLastRecv{0};
    std::atomic<int> heartbeatCount{0};
    std::atomic<int> needrepairCount{0};
    QTimer* inputTimer = nullptr;
    QTimer* outputTimer = nullptr;
};

// What a host does to let the camera hear the protocol: each interface's address
// and its subnet broadcast on 10412 (requests to cameras), its address on 10410
// (replies to the camera's own requests).
void listenAsSmartCamera(VYN_Interaction_Manager& manager);
