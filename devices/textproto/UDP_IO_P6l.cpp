#include "devices/textproto/UDP_IO_P6l.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtDebug>

#include "app/Clock.h"
#include "devices/textproto/TextFrame.h"
#include "devices/udp/NetHelpers.h"

#include <arpa/inet.h>

namespace {
const char kIoCfgFile[] = "./iocfg.json";

QString listText(const QList<int>& values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return "(" + parts.join(", ") + ")";
}
}

UDP_IO_P6l::UDP_IO_P6l(QObject* parent) : UDP_Core(parent)
{
    qRegisterMetaType<VYN_Procotol_IO>("VYN_Procotol_IO");
    qRegisterMetaType<QList<int>>("QList<int>");
    directAnalysis = true;
    for (int i = 0; i < 8; ++i) {
        inputs << 0;
        outputs << 0;
    }
    LoadIOCfg();
    qDebug() << "device uuid:" << deviceUuid;
    const QMap<QString, NetBase> table = netBaseMap;
    for (const NetBase& nb : table) {
        qDebug() << nb.name << ":" << nb.ip << nb.mask;
        addListen(nb.ip.toStdString(), kTextIoPort);
        const QString bcast = subnetBroadcast(nb.ip, nb.mask);
        if (!bcast.isEmpty())
            addListen(bcast.toStdString(), kTextIoPort);
    }

    tickTimer = new QTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &UDP_IO_P6l::heartbeatTick);
    tickTimer->start(kTickMs);
    connect(this, &UDP_IO_P6l::sigFlushTimer, this, [](QTimer* t, int ms) { t->start(ms); }, Qt::QueuedConnection);
    inputTimer = new QTimer(this);
    inputTimer->setSingleShot(true);
    connect(inputTimer, &QTimer::timeout, this, &UDP_IO_P6l::reportInputs);
    outputTimer = new QTimer(this);
    outputTimer->setSingleShot(true);
    connect(outputTimer, &QTimer::timeout, this, &UDP_IO_P6l::reportOutputs);
}

UDP_IO_P6l::~UDP_IO_P6l()
{
    // The parser runs on the listener thread and uses the members below.
    stopListen();
}

QList<int> UDP_IO_P6l::inputsNow() const
{
    QMutexLocker lock(&cfgMutex);
    return inputs;
}

QList<int> UDP_IO_P6l::outputsNow() const
{
    QMutexLocker lock(&cfgMutex);
    return outputs;
}

VYN_Procotol_IO UDP_IO_P6l::bindingNow() const
{
    QMutexLocker lock(&cfgMutex);
    return mainCamCfg;
}

void UDP_IO_P6l::LoadIOCfg()
{
    QMutexLocker lock(&cfgMutex);
    QFile f(kIoCfgFile);
    if (f.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        if (o.contains("pi_io_uuid"))
            deviceUuid = o.value("pi_io_uuid").toString();
        if (o.contains("pi_maincam_uuid"))
            mainCamCfg.pi_maincam_uuid = o.value("pi_maincam_uuid").toString();
        if (o.contains("pi_maincam_ip"))
            mainCamCfg.pi_maincam_ip = o.value("pi_maincam_ip").toString();
    }
    linkState = mainCamCfg.pi_maincam_uuid.isEmpty() ? 0 : 1;
}

void UDP_IO_P6l::SaveIOCfg()
{
    QJsonObject o;
    o.insert("pi_io_uuid", deviceUuid);
    o.insert("pi_maincam_uuid", mainCamCfg.pi_maincam_uuid);
    o.insert("pi_maincam_ip", mainCamCfg.pi_maincam_ip);
    // Written beside and renamed over, so a reader never sees half a file.
    QSaveFile f(kIoCfgFile);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    f.commit();
}

bool UDP_IO_P6l::chkThroughPermit(const VYN_Procotol_IO& io)
{
    QMutexLocker lock(&cfgMutex);
    return ioAdmits(io.pi_uuid, deviceUuid, mainCamCfg.pi_maincam_uuid);
}

void UDP_IO_P6l::sendText(const QString& dstIp, int port, const QStringList& fields, int timeoutMs)
{
    sendTextFrame(*this, dstIp, port, fields, timeoutMs);
}

QString UDP_IO_P6l::AnalysisRecvMessage(sockaddr_in saclient, const QString& recvbuf)
{
    QString mainCam;
    {
        QMutexLocker lock(&cfgMutex);
        mainCam = mainCamCfg.pi_maincam_uuid;
    }
    const IoDispatch d = dispatchIoDatagram(recvbuf, nint2string(saclient.sin_addr.s_addr),
                                            ntohs(saclient.sin_port), deviceUuid, mainCam);
    switch (d.handler) {
    case IoDispatch::Discover:
        do_req_a2s01_discover(d.msg);
        break;
    case IoDispatch::ModifyCells:
        do_req_a2s02_modifycells(d.msg);
        break;
    case IoDispatch::HeartbeatReply:
        do_rsp_s2c03_heartbeat(d.msg);
        break;
    case IoDispatch::NeedRepairReply:
        do_rsp_s2c04_needrepair(d.msg);
        break;
    case IoDispatch::Output:
        QMetaObject::invokeMethod(this, "do_req_c2s06_output", Qt::QueuedConnection,
                                  Q_ARG(VYN_Procotol_IO, d.msg), Q_ARG(QList<int>, d.values));
        break;
    case IoDispatch::GetAllState:
        do_req_a2s07_getallstate(d.msg);
        break;
    case IoDispatch::None:
        break;
    }
    return d.status;
}

void UDP_IO_P6l::do_req_a2s01_discover(VYN_Procotol_IO io)
{
    const VYN_Procotol_IO b = bindingNow();
    sendText(io.pi_ip, kTextAppPort,
             {"S", "1", deviceUuid, QString::number(linkState), b.pi_maincam_uuid, b.pi_maincam_ip}, 0);
}

void UDP_IO_P6l::do_req_a2s02_modifycells(VYN_Procotol_IO io)
{
    {
        QMutexLocker lock(&cfgMutex);
        mainCamCfg.pi_maincam_uuid = io.pi_maincam_uuid;
        mainCamCfg.pi_maincam_ip = io.pi_maincam_ip;
        SaveIOCfg();
        qInfo().noquote() << "<< --Action" << "APP 修改IO单元组配置：" << io.pi_maincam_uuid << io.pi_maincam_ip << ">>";
    }
    sendText(io.pi_ip, kTextAppPort, {"S", "2", deviceUuid, "OK"}, 0);
}

void UDP_IO_P6l::do_rsp_s2c03_heartbeat(VYN_Procotol_IO) { lastRecvMs = Clock::currentMSecsSinceEpoch(); }

void UDP_IO_P6l::do_rsp_s2c04_needrepair(VYN_Procotol_IO io)
{
    if (!io.pi_maincam_uuid.isEmpty()) {
        QMutexLocker lock(&cfgMutex);
        mainCamCfg.pi_maincam_uuid = io.pi_maincam_uuid;
        mainCamCfg.pi_maincam_ip = io.pi_maincam_ip;
        SaveIOCfg();
    }
    lastRecvMs = Clock::currentMSecsSinceEpoch();
}

void UDP_IO_P6l::do_req_c2s06_output(VYN_Procotol_IO io, QList<int> values)
{
    {
        QMutexLocker lock(&cfgMutex);
        outputs = values;
    }
    emit sigFlushTimer(outputTimer, 1);
    sendText(io.pi_ip, kTextCameraPort, {"S", "6", deviceUuid, "OK"}, 0);
}

void UDP_IO_P6l::do_req_a2s07_getallstate(VYN_Procotol_IO io)
{
    QList<int> in, out;
    {
        QMutexLocker lock(&cfgMutex);
        in = inputs;
        out = outputs;
    }
    sendText(io.pi_ip, kTextAppPort, {"S", "7", deviceUuid, switchValuesText(in), switchValuesText(out)}, 0);
}

void UDP_IO_P6l::do_snd_s2c03_heartbeat()
{
    const VYN_Procotol_IO b = bindingNow();
    if (!b.pi_maincam_ip.isEmpty())
        sendText(b.pi_maincam_ip, kTextCameraPort, {"S", "3", deviceUuid}, kSendWaitMs);
}

void UDP_IO_P6l::do_snd_s2c04_needrepair()
{
    const QMap<QString, NetBase> table = netBaseMap;
    for (const NetBase& nb : table) {
        const QString bcast = subnetBroadcast(nb.ip, nb.mask);
        if (!bcast.isEmpty())
            sendText(bcast, kTextCameraPort, {"S", "4", deviceUuid, nb.ip}, kSendWaitMs);
    }
}

void UDP_IO_P6l::do_snd_s2c05_input()
{
    const VYN_Procotol_IO b = bindingNow();
    const QList<int> in = inputsNow();
    // Nothing bound: no camera to report to.
    if (!b.pi_maincam_ip.isEmpty())
        sendText(b.pi_maincam_ip, kTextCameraPort, {"S", "5", deviceUuid, switchValuesText(in)}, kSendWaitMs);
}

void UDP_IO_P6l::chgInput(int index, bool value)
{
    {
        QMutexLocker lock(&cfgMutex);
        if (index < 0 || index >= inputs.size())
            return;
        inputs[index] = value ? 1 : 0;
    }
    emit sigFlushTimer(inputTimer, 1);
}

void UDP_IO_P6l::reportInputs()
{
    qInfo().noquote() << "<< --Action" << "改变输入状态：" << listText(inputsNow()) << ">>";
    do_snd_s2c05_input();
}

void UDP_IO_P6l::reportOutputs()
{
    const QList<int> out = outputsNow();
    qInfo().noquote() << "<< --Action" << "改变输出状态：" << listText(out) << ">>";
    emit sigOutputChged(out);
}

void UDP_IO_P6l::heartbeatTick()
{
    const VYN_Procotol_IO b = bindingNow();
    const bool bound = !b.pi_maincam_uuid.isEmpty() && !b.pi_maincam_ip.isEmpty();
    const IoLinkWatch::Step s = watch.tick(Clock::currentMSecsSinceEpoch(), lastRecvMs, bound);
    if (s.aliveChanged)
        qInfo().noquote() << "<< --Action" << "↓↓↓ 连接状态发生改变" << (s.alive ? "true" : "false") << ">>";
    linkState = s.linkState;
    if (s.action == IoLinkWatch::Action::Heartbeat) {
        do_snd_s2c03_heartbeat();
    } else if (s.action == IoLinkWatch::Action::Repair) {
        do_snd_s2c04_needrepair();
        QList<int> out;
        bool changed = false;
        {
            QMutexLocker lock(&cfgMutex);
            for (int& v : outputs) {
                changed = changed || v != 0;
                v = 0;
            }
            out = outputs;
        }
        if (changed) {
            qInfo().noquote() << "<< --Action" << "改变输出状态：" << listText(out) << ">>";
            emit sigOutputChged(out);
        }
    }
}
