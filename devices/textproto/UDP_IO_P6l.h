#pragma once
// The IO module's end of the device text protocol: eight inputs and eight
// outputs, bound to one main camera that it watches with a heartbeat (repair
// broadcasts and all outputs at 0 while the camera is silent), input reports to
// the camera, output values from it, and answers to the configuration
// application. The binding lives in ./iocfg.json (written whole, atomically).
//
// A host feeds input changes through chgInput and drives its outputs from
// sigOutputChged. The parser runs on the listener thread; message 6, the tick
// and the reports run on the object's thread, which must run an event loop.

#include <QList>
#include <QMutex>
#include <QTimer>
#include <atomic>

#include "devices/textproto/IoModuleRules.h"
#include "devices/textproto/VYN_Procotol_IO.h"
#include "devices/udp/UDP_Core.h"

class UDP_IO_P6l : public UDP_Core
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kSendWaitMs = 100;

    explicit UDP_IO_P6l(QObject* parent = nullptr);
    ~UDP_IO_P6l() override;

    // Sets input index (0..7) and schedules the input report; others are ignored.
    void chgInput(int index, bool value);
    bool chkThroughPermit(const VYN_Procotol_IO& io);
    void LoadIOCfg();
    void SaveIOCfg();  // callers hold cfgMutex

    int linkStateNow() const { return linkState; }
    QList<int> inputsNow() const;
    QList<int> outputsNow() const;
    VYN_Procotol_IO bindingNow() const;
    // The 1000 ms heartbeat timer (hosts and tests may stop it and call heartbeatTick).
    QTimer* heartbeatTimer() const { return tickTimer; }

public slots:
    QString AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf) override;
    void do_req_a2s01_discover(VYN_Procotol_IO io);
    void do_req_a2s02_modifycells(VYN_Procotol_IO io);
    void do_rsp_s2c03_heartbeat(VYN_Procotol_IO io);
    void do_rsp_s2c04_needrepair(VYN_Procotol_IO io);
    void do_req_c2s06_output(VYN_Procotol_IO io, QList<int> values);
    void do_req_a2s07_getallstate(VYN_Procotol_IO io);
    void do_snd_s2c03_heartbeat();
    void do_snd_s2c04_needrepair();
    void do_snd_s2c05_input();
    // One heartbeat tick (the timer's slot).
    void heartbeatTick();

signals:
    void sigFlushTimer(QTimer* timer, int msec);
    void sigOutputChged(QList<int> outputs);

private:
    void sendText(const QString& dstIp, int port, const QStringList& fields, int timeoutMs);
    void reportOutputs();
    void reportInputs();

    VYN_Procotol_IO mainCamCfg;  // the binding (pi_maincam_uuid, pi_maincam_ip)
    std::atomic<int> linkState{-1};
    mutable QMutex cfgMutex;     // binding, inputs, outputs, ./iocfg.json
    std::atomic<qint64> lastRecvMs{0};
    QList<int> outputs;
    QList<int> inputs;
    QTimer* inputTimer = nullptr;
    QTimer* outputTimer = nullptr;
    QTimer* tickTimer = nullptr;
    IoLinkWatch watch;
};
