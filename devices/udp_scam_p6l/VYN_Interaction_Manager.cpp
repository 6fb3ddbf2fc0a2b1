/*
 * Runs the camera's side of the protocol on two threads. On the listener thread
 * AnalysisRecvMessage takes a snapshot of the configuration, lets dispatchCamDatagram choose a
 * handler, and updates the shared state and answers. Work for the manager's own thread goes there
 * through queued signals: starting the two timers and handling discovery replies. The mutex guards
 * the configuration, the device table and the queued function; it is not recursive, so sends,
 * signals and calls to locking methods are made after it is released.
 */
#include "devices/udp_scam_p6l/VYN_Interaction_Manager.h"

#include <QThread>
#include <QtDebug>

#include <arpa/inet.h>

#include "app/Clock.h"
#include "devices/textproto/TextFrame.h"
#include "devices/udp/NetHelpers.h"
#include "devices/udp_scam_p6l/CamCfg.h"
#include "devices/udp_scam_p6l/CameraSideRules.h"

// Set only by FlushIO; a manager that a host builds itself is not recorded here.
VYN_Interaction_Manager* VYN_Interaction_Manager::__instance = nullptr;

namespace {
QList<int> eightZeros() { return QList<int>{0, 0, 0, 0, 0, 0, 0, 0}; }
}

VYN_Interaction_Manager::VYN_Interaction_Manager() : UDP_Core(nullptr)
{
    // Starts the link's age at zero, so IOIsConnected is true for the first 5000 ms even if the IO
    // module is silent.
    Update_IOLastRecvMsg();
    qInfo().noquote() << "start VYN_Interaction_Manager working" << QThread::currentThreadId();
    // Queued connections copy their arguments into an event, which needs these types registered.
    qRegisterMetaType<VYN_Procotol_Struct>("VYN_Procotol_Struct");
    qRegisterMetaType<VYN_WorkDevices>("VYN_WorkDevices");
    qRegisterMetaType<QList<int>>("QList<int>");
    // Has to run before the table is filled, which reads camCfg, and outside the block below,
    // because it takes the mutex itself.
    LoadCamCfg();
    directAnalysis = true;
    {
        QMutexLocker lock(&mutex);
        workDevices.subCameras.clear();
        workDevices.ioInputs = eightZeros();
        workDevices.ioOutputs = eightZeros();
        // The sub cameras start with a time of 0, as none has answered yet; do_rsp_a2c21_discover
        // later puts in the real time.
        if (isMainLocked())
            for (const VYN_Procotol_Device_Cell& c : camCfg.ps_sub_camera)
                workDevices.subCameras.insert(c.uuid, {c.uuid, c.address, 0, 0, 3});
    }
    connect(this, &VYN_Interaction_Manager::sig_do_queueslotfunc, this, &VYN_Interaction_Manager::runQueuedSlot,
            Qt::QueuedConnection);
    // A QTimer may only be started from its own thread, and the signal is also emitted on the
    // listener thread. The queued connection moves the start to the manager's thread.
    connect(this, &VYN_Interaction_Manager::sigFlushIOTimer, this, [](QTimer* t, int ms) { t->start(ms); },
            Qt::QueuedConnection);
    inputTimer = new QTimer(this);
    // Starting a running timer restarts it, so changes in quick succession end in one report; the
    // same holds for outputTimer.
    inputTimer->setSingleShot(true);
    connect(inputTimer, &QTimer::timeout, this, &VYN_Interaction_Manager::reportInputs);
    outputTimer = new QTimer(this);
    outputTimer->setSingleShot(true);
    connect(outputTimer, &QTimer::timeout, this, &VYN_Interaction_Manager::sendOutputs);
}

VYN_Interaction_Manager::~VYN_Interaction_Manager()
{
    // The parser runs on the listener thread and uses the members below; the
    // core closes the listening sockets once, after this.
    stopListen();
}

bool VYN_Interaction_Manager::FlushIO()
{
    // Creation needs a lock of its own, since the instance's mutex does not exist before the
    // instance does.
    static QMutex creation;
    VYN_Interaction_Manager* self;
    {
        QMutexLocker lock(&creation);
        if (!__instance)
            __instance = new VYN_Interaction_Manager();
        self = __instance;
    }
    QString io;
    {
        // The address is copied out so that the mutex is not held while the send waits for its
        // reply.
        QMutexLocker lock(&self->mutex);
        io = self->camCfg.ps_io.address;
    }
    return sendTextFrame(*self, io, kTextIoPort, {"A", "7"}, kStateWaitMs) == kReplied;
}

// The caller holds the mutex. The test for an empty uuid keeps a camera without a configuration
// from counting as main when its own uuid is empty as well.
bool VYN_Interaction_Manager::isMainLocked() const
{
    return !camCfg.ps_main_camera.uuid.isEmpty() && camCfg.ps_main_camera.uuid == deviceUuid;
}

bool VYN_Interaction_Manager::IsMainCamera() const
{
    QMutexLocker lock(&mutex);
    return isMainLocked();
}

// Applies the same address and uuid rules as dispatchCamDatagram, but not its extra rule that only
// the main camera takes discovery replies.
bool VYN_Interaction_Manager::chkThroughPermit(const VYN_Procotol_Struct& msg)
{
    if (!foundNetBaseByIP(msg.ps_ip).isEmpty())
        return false;
    QMutexLocker lock(&mutex);
    return camAdmits(msg.ps_uuid, deviceUuid, camCfg, isMainLocked());
}

QString VYN_Interaction_Manager::MakeCamCfg2Str(const VYN_Procotol_Struct& cfg) { return camCfgString(cfg); }

bool VYN_Interaction_Manager::ParseStr2CamCfg(const QString& text, VYN_Procotol_Struct& out)
{
    return readCamCfgString(text, out);
}

void VYN_Interaction_Manager::LoadCamCfg()
{
    // The file is read before the lock is taken, so other threads wait only for the assignment.
    const VYN_Procotol_Struct loaded = loadCamCfgFile(kCamCfgFile);
    QMutexLocker lock(&mutex);
    camCfg = loaded;
}

void VYN_Interaction_Manager::SaveCamCfg() { saveCamCfgFile(kCamCfgFile, camCfg); }

// Takes the mutex, so code that already holds it must read camCfg directly.
VYN_Procotol_Struct VYN_Interaction_Manager::camCfgNow() const
{
    QMutexLocker lock(&mutex);
    return camCfg;
}

QList<int> VYN_Interaction_Manager::ioInputsNow() const
{
    QMutexLocker lock(&mutex);
    return workDevices.ioInputs;
}

QList<int> VYN_Interaction_Manager::ioOutputsNow() const
{
    QMutexLocker lock(&mutex);
    return workDevices.ioOutputs;
}

// The caller holds the mutex and has already stored the new camCfg. Output values set by the host
// are lost here and start again from zero.
void VYN_Interaction_Manager::resetWorkDevicesLocked(qint64 seenMs)
{
    workDevices.subCameras.clear();
    workDevices.ioInputs = eightZeros();
    workDevices.ioOutputs = eightZeros();
    for (const VYN_Procotol_Device_Cell& c : camCfg.ps_sub_camera)
        workDevices.subCameras.insert(c.uuid, {c.uuid, c.address, seenMs, 0, 3});
}

QString VYN_Interaction_Manager::AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf)
{
    const QString ip = nint2string(saclient.sin_addr.s_addr);
    VYN_Procotol_Struct cfg;
    bool main;
    {
        // The rules work on this snapshot, so the lock is free again when the handlers below take
        // it.
        QMutexLocker lock(&mutex);
        cfg = camCfg;
        main = isMainLocked();
    }
    const CamDispatch d = dispatchCamDatagram(recvbuf, ip, ntohs(saclient.sin_port), !foundNetBaseByIP(ip).isEmpty(),
                                              deviceUuid, cfg, main);
    if (d.msg.ps_index == 22)
        qDebug() << "Procotol.ps_index == 22";
    switch (d.handler) {
    case CamDispatch::Heartbeat:
        do_req_s2c03_heartbeat(d.msg);
        Update_IOLastRecvMsg();
        // fetch_add returns the count before the increment, so the first heartbeat is number 0 and
        // is logged, then the 101st.
        return countedStatus(heartbeatCount.fetch_add(1));
    case CamDispatch::NeedRepair:
        return handleNeedRepair(d.msg);
    case CamDispatch::InputState:
        return handleInputState(d.msg, d.fields);
    case CamDispatch::Discover:
        do_req_a2c21_discover(d.msg);
        break;
    case CamDispatch::DiscoverReply:
        // The table update runs later on the manager's thread, so the status returned here does
        // not tell whether the uuid was in the table.
        QueueRunSlot(&VYN_Interaction_Manager::do_rsp_a2c21_discover, d.reply);
        break;
    case CamDispatch::ModifyCells:
        return handleModifyCells(d.msg, d.framed);
    case CamDispatch::StateReply:
    case CamDispatch::None:
        break;
    }
    return d.status;
}

QString VYN_Interaction_Manager::handleNeedRepair(VYN_Procotol_Struct msg)
{
    Update_IOLastRecvMsg();
    {
        QMutexLocker lock(&mutex);
        // The sender's address is taken as the IO module's current one. When it changed, the file
        // and ps_cfgstr are renewed, so the next discovery answer carries it; an unchanged address
        // costs no file write.
        if (camCfg.ps_io.address != msg.ps_ip) {
            camCfg.ps_io.address = msg.ps_ip;
            SaveCamCfg();
            camCfg.ps_cfgstr = MakeCamCfg2Str(camCfg);
        }
        // Read again under the lock, because the address in msg comes from the earlier snapshot
        // and may have been replaced since.
        msg.ps_main_camera.address = camCfg.ps_main_camera.address;
    }
    do_req_s2c04_needrepair(msg);
    // Emitted without the lock, since a directly connected slot may call back into methods that
    // take it.
    emit sig_do_req_s2c04_needrepair(msg);
    return countedStatus(needrepairCount.fetch_add(1));
}

QString VYN_Interaction_Manager::handleInputState(const VYN_Procotol_Struct& msg, const QStringList& fields)
{
    Update_IOLastRecvMsg();
    QList<int> values;
    // A report with another field count or unreadable values still renews the link's time, but it
    // changes no inputs and gets no answer.
    if (fields.size() != 4 || !readSwitchValues(fields[3], values))
        return "success";
    {
        QMutexLocker lock(&mutex);
        workDevices.ioInputs = values;
    }
    // Started for each readable report, even when the values are the same as before.
    emit sigFlushIOTimer(inputTimer, 1);
    do_req_s2c05_inputstate(msg);
    return "success";
}

QString VYN_Interaction_Manager::handleModifyCells(const VYN_Procotol_Struct& msg, const QString& framed)
{
    // The "OK" goes out before the string is examined, so it confirms receipt only and is sent
    // even when the result is "format_error".
    do_req_a2c22_modifycells(msg);
    QString s;
    if (!modifyCellsString(framed, s))
        return "format_error";
    // A repeated request ends here, which keeps the current IO values and sub-camera times and
    // avoids a file write and a signal.
    if (s == MakeCamCfg2Str(camCfgNow()))
        return "success";
    VYN_Procotol_Struct r;
    if (!ParseStr2CamCfg(s, r) || !camCfgAcceptable(r))
        return "format_error";
    {
        QMutexLocker lock(&mutex);
        camCfg = r;
        // Tested after camCfg is replaced, so the new configuration decides the role. A camera
        // that is no longer main keeps its old table, but getSubCamera_VYN then returns an empty
        // list.
        if (isMainLocked())
            resetWorkDevicesLocked(Clock::currentMSecsSinceEpoch());
        SaveCamCfg();
        // ParseStr2CamCfg left ps_cfgstr unset. Discovery answers now return the received text
        // itself, not a string rebuilt from the cells.
        camCfg.ps_cfgstr = s;
    }
    // msg still holds the main camera cell from before the change; a receiver gets the new
    // configuration from camCfgNow.
    emit sig_do_req_a2c22_modifycells(msg);
    return "success";
}

void VYN_Interaction_Manager::do_req_s2c03_heartbeat(VYN_Procotol_Struct Procotol)
{
    // Answers go to the sender's address but to the protocol's fixed port, not to the port the
    // request came from. The wait of 0 keeps the listener thread from waiting for a reply.
    sendTextFrame(*this, Procotol.ps_ip, kTextIoPort, {"C", "3", deviceUuid}, 0);
}

void VYN_Interaction_Manager::do_req_s2c04_needrepair(VYN_Procotol_Struct Procotol)
{
    sendTextFrame(*this, Procotol.ps_ip, kTextIoPort, {"C", "4", deviceUuid, Procotol.ps_main_camera.address}, 0);
}

void VYN_Interaction_Manager::do_req_s2c05_inputstate(VYN_Procotol_Struct Procotol)
{
    sendTextFrame(*this, Procotol.ps_ip, kTextIoPort, {"C", "5", deviceUuid, "OK"}, 0);
}

void VYN_Interaction_Manager::do_req_a2c21_discover(VYN_Procotol_Struct Procotol)
{
    // camCfgNow takes the mutex, so this must not be called with it held.
    sendTextFrame(*this, Procotol.ps_ip, kTextAppPort, {"C", "21", deviceUuid, camCfgNow().ps_cfgstr}, 0);
}

void VYN_Interaction_Manager::do_req_a2c22_modifycells(VYN_Procotol_Struct Procotol)
{
    sendTextFrame(*this, Procotol.ps_ip, kTextAppPort, {"C", "22", deviceUuid, "OK"}, 0);
}

void VYN_Interaction_Manager::do_rsp_a2c21_discover(VYN_Procotol_Struct Procotol)
{
    QMutexLocker lock(&mutex);
    // Only uuids already in the table are renewed, with the address the reply came from; an
    // unknown camera is not added.
    if (workDevices.subCameras.contains(Procotol.ps_uuid))
        workDevices.subCameras.insert(Procotol.ps_uuid,
                                      {Procotol.ps_uuid, Procotol.ps_ip, Clock::currentMSecsSinceEpoch(), 0, 3});
}

void VYN_Interaction_Manager::runQueuedSlot(VYN_Procotol_Struct Procotol)
{
    std::function<void(VYN_Procotol_Struct)> fn;
    {
        // The function is copied and called without the lock, because do_rsp_a2c21_discover takes
        // the same mutex and would otherwise block forever.
        QMutexLocker lock(&mutex);
        fn = queuedSlot;
    }
    if (fn)
        fn(Procotol);
}

bool VYN_Interaction_Manager::smartcamera_send_a2c21_discover()
{
    bool all = true;
    const QMap<QString, NetBase> table = netBaseMap;
    for (const NetBase& nb : table) {
        if (nb.ip.isEmpty()) {
            qWarning() << "smartcamera_send_a2c21_discover: local address is empty:" << nb.name;
            continue;
        }
        QString dst = getSubNet(nb.ip, nb.mask);
        if (!setIPLast(dst, 255))
            dst = "255.255.255.255";
        // The send stands before "&& all" so that it runs for each interface with an address; the
        // other way round, the first missing reply would stop all later sends.
        all = sendOnce(dst, kTextCameraPort, nb.ip, makeTextFrame({"A", "21"}).toStdString(), kDiscoverWaitMs)
                  == kReplied
              && all;
    }
    return all;
}

QList<VYN_WorkCamera> VYN_Interaction_Manager::getSubCamera_VYN()
{
    QMutexLocker lock(&mutex);
    QList<VYN_WorkCamera> list;
    if (!isMainLocked())
        return list;
    for (const VYN_WorkCamera& c : workDevices.subCameras)
        if (c.uuid != deviceUuid)
            list << c;
    return list;
}

bool VYN_Interaction_Manager::setSubCamera_VYN(VYN_WorkCamera cam)
{
    QMutexLocker lock(&mutex);
    if (!isMainLocked() || !workDevices.subCameras.contains(cam.uuid) || cam.uuid == deviceUuid)
        return false;
    // The host's entry lasts until a discovery reply from that camera or a new configuration
    // replaces it.
    workDevices.subCameras.insert(cam.uuid, cam);
    return true;
}

// The time is atomic, so the listener thread can write it and other threads can read it without
// the mutex.
void VYN_Interaction_Manager::Update_IOLastRecvMsg() { ioLastRecv = ioTimeStamp(Clock::currentMSecsSinceEpoch()); }

bool VYN_Interaction_Manager::IOIsConnected()
{
    return ioStampFresh(ioTimeStamp(Clock::currentMSecsSinceEpoch()), ioLastRecv);
}

void VYN_Interaction_Manager::chgIO_OutputState(int index, bool on)
{
    {
        QMutexLocker lock(&mutex);
        if (index >= 0 && index < workDevices.ioOutputs.size())
            workDevices.ioOutputs[index] = on ? 1 : 0;
    }
    // The values are read when the timer fires, so several outputs switched in quick succession
    // leave in one message 6.
    emit sigFlushIOTimer(outputTimer, 1);
}

void VYN_Interaction_Manager::do_snd_c2s06_OutputIO()
{
    QList<int> out;
    QString io;
    {
        QMutexLocker lock(&mutex);
        // On a camera that is not main the values set by chgIO_OutputState are kept but not sent.
        if (!isMainLocked())
            return;
        out = workDevices.ioOutputs;
        io = camCfg.ps_io.address;
    }
    sendTextFrame(*this, io, kTextIoPort, {"C", "6", deviceUuid, switchValuesText(out)}, kOutputWaitMs);
}

void VYN_Interaction_Manager::reportInputs()
{
    // Reads the inputs as they are when the timer fires, so a value that came and went before that
    // is not reported.
    const QList<int> in = ioInputsNow();
    emit sig_chgIO_InputState(in);
    qDebug() << "IO_INPUT -> " << in;
}

void VYN_Interaction_Manager::sendOutputs()
{
    do_snd_c2s06_OutputIO();
    qDebug() << "IO_OUTPUT -> " << ioOutputsNow();
}

void VYN_Interaction_Manager::PrintRecvMsg(QString status, QString line)
{
    status = camLogStatus(status, line);
    if (!camLogs(status))
        return;
    // The counters show how many messages passed between two logged ones. The arg calls act on the
    // suffix alone, so a "%1" inside the received line stays unchanged.
    logLine(line + QString(" ---(%1, %2 %3)").arg(status).arg(heartbeatCount).arg(needrepairCount));
}

void listenAsSmartCamera(VYN_Interaction_Manager& manager)
{
    const QMap<QString, NetBase> table = manager.getNetBaseMap();
    for (const NetBase& nb : table) {
        if (nb.ip.isEmpty())
            continue;
        manager.addListen(nb.ip.toStdString(), kTextCameraPort);
        const QString bcast = subnetBroadcast(nb.ip, nb.mask);
        // An interface without a subnet broadcast still listens on its own address.
        if (!bcast.isEmpty())
            manager.addListen(bcast.toStdString(), kTextCameraPort);
        manager.addListen(nb.ip.toStdString(), kTextAppPort);
    }
}
