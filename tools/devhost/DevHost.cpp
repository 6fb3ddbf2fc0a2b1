/*
 * Runs one device peer picked by the role string and bridges it to text pipes: lines from standard
 * input become calls on the peer, and its signals, timer ticks and results go out as JSON lines.
 * The constructor builds the peer, reports its first state and then starts watching standard
 * input, so the ready event comes before any command is handled. readStdin cuts the bytes into
 * lines for command, which offers kelcam words to kelcamCommand first. Events raised on other
 * threads are queued to the host's own thread.
 */
#include "DevHost.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/KelCameraCore/KelCamera.h"
#include "devices/KelCameraCore/KelCameraApi.h"
#include "devices/camservice/UDP_ACam_Client.h"
#include "devices/camservice/UDP_ACam_Server.h"
#include "devices/textproto/UDP_IO_P6l.h"
#include "devices/udp/NetHelpers.h"
#include "devices/udp_scam_p6l/VYN_Interaction_Manager.h"

namespace {
QJsonArray valuesArray(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}
}

// The constructor does not reject a role: any string it does not recognise ends in its acam-client
// branch. Check the role here before building a host.
bool DevHost::knownRole(const QString& role)
{
    return role == "io" || role == "acam-server" || role == "acam-client" || role == "camera" || role == "kelcam";
}

void DevHost::emitEvent(const QJsonObject& event)
{
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // and a reader can split the stream on it.
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Standard output is block buffered when it is a pipe, so without the flush a waiting reader
    // would see events late.
    std::fflush(stdout);
}

DevHost::DevHost(const QString& r, const QString& address) : role(r)
{
    // kelcam has no peer. The early return keeps it away from the code below that dereferences
    // peer, and its ready event carries no uuid or interfaces.
    if (role == "kelcam") {
        emitEvent({{"ev", "ready"}, {"role", role}});
        if (!address.isEmpty())
            openKelCamera(address);
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(stdinNotifier, &QSocketNotifier::activated, this, &DevHost::readStdin);
        return;
    }
    if (role == "io") {
        // peer owns the object; io, camera and client are plain typed pointers to the same object.
        // They stay null in other roles, and command uses them as its role test.
        io = new UDP_IO_P6l();
        peer.reset(io);
        connect(io, &UDP_IO_P6l::sigOutputChged, this,
                [](const QList<int>& values) { emitEvent({{"ev", "outputs"}, {"values", valuesArray(values)}}); });
        // After the module's own tick (connected first), report a changed link state.
        connect(io->heartbeatTimer(), &QTimer::timeout, this, &DevHost::reportLink);
    } else if (role == "acam-server") {
        // No typed pointer is kept for this role, so quit is its only command and anything else is
        // answered with an error event.
        auto* server = new UDP_ACam_Server();
        peer.reset(server);
        connect(server, &UDP_ACam_Server::sig_updatetime, this, [] { emitEvent({{"ev", "updatetime"}}); });
        connect(server, &UDP_ACam_Server::sig_rebootdaemon, this, [] { emitEvent({{"ev", "rebootdaemon"}}); });
    } else if (role == "camera") {
        camera = new VYN_Interaction_Manager();
        peer.reset(camera);
        listenAsSmartCamera(*camera);
        connect(camera, &VYN_Interaction_Manager::sig_chgIO_InputState, this,
                [](const QList<int>& values) { emitEvent({{"ev", "inputs"}, {"values", valuesArray(values)}}); });
        // Emitted on the listener thread: reported from this one.
        connect(camera, &VYN_Interaction_Manager::sig_do_req_a2c22_modifycells, this, &DevHost::reportConfig,
                Qt::QueuedConnection);
        connect(camera, &VYN_Interaction_Manager::sig_do_req_s2c04_needrepair, this, &DevHost::reportConfig,
                Qt::QueuedConnection);
    } else {
        client = new UDP_ACam_Client();
        peer.reset(client);
    }

    QJsonArray interfaces;
    for (const NetBase& nb : peer->getNetBaseMap())
        interfaces.append(QJsonObject{{"name", nb.name}, {"ip", nb.ip}, {"mask", nb.mask},
                                      {"gateway", nb.gateway}, {"mac", nb.mac}});
    emitEvent({{"ev", "ready"}, {"role", role}, {"uuid", peer->getDeviceUuid()}, {"interfaces", interfaces}});
    // lastLink starts at -2, so this first call reports the current state unless that is -2 as
    // well.
    if (io)
        reportLink();
    if (camera)
        reportConfig();

    stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdinNotifier, &QSocketNotifier::activated, this, &DevHost::readStdin);
}

// The callback registered in openKelCamera holds a raw pointer to this object, so the handle is
// given back before the members go. kelHandle is still -1 when no camera was opened, and then
// there is nothing to release.
DevHost::~DevHost()
{
    if (kelHandle >= 0)
        KelCameraUnInit(kelHandle);
}

void DevHost::readStdin()
{
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
    // End of input and a read error end the program just as quit does. The notifier is switched
    // off first because a closed pipe stays readable and would keep firing.
    if (n <= 0) {
        stdinNotifier->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    // A read may hold part of a line or several lines. After "discover\ndis" one command runs and
    // "dis" waits in pending for the rest. Decoding starts only on a whole line, so a UTF-8
    // character split between two reads survives.
    pending.append(buf, int(n));
    int nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
        pending.remove(0, nl + 1);
        // Lines that follow quit in the same read stay in pending and are not run.
        if (!line.isEmpty() && !command(line)) {
            stdinNotifier->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
    }
}

// False is kept for quit alone. An unknown command, or one meant for another role, gets an error
// event and returns true, so a typing mistake does not end the host.
bool DevHost::command(const QString& line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString cmd = words.value(0);
    if (cmd == "quit")
        return false;
    if (role == "kelcam" && kelcamCommand(words))
        return true;
    if (cmd == "output" && camera && words.size() == 3) {
        // Only the exact word "1" means on: "output 3 1" passes true for 3, while "output 3 on"
        // passes false.
        camera->chgIO_OutputState(words[1].toInt(), words[2] == "1");
        return true;
    }
    if (cmd == "discover" && camera) {
        camera->smartcamera_send_a2c21_discover();
        reportConfig();
        return true;
    }
    if (cmd == "input" && io && words.size() == 3) {
        io->chgInput(words[1].toInt(), words[2] == "1");
        return true;
    }
    if (cmd == "find" && client) {
        client->findCamera();
        reportCameras();
        return true;
    }
    if (cmd == "forceip" && client) {
        client->ActForceIP();
        reportCameras();
        return true;
    }
    emitEvent({{"ev", "error"}, {"text", "unknown command for role " + role + ": " + line}});
    return true;
}

void DevHost::reportCameras()
{
    QJsonArray list;
    // The loop needs both iterators from one container, so the list is taken once into a local
    // instead of calling cameras() twice.
    const auto cameras = client->cameras();
    for (auto it = cameras.cbegin(); it != cameras.cend(); ++it) {
        const gvcp_discover_ack_payload& p = it.value();
        list.append(QJsonObject{{"uuid", it.key()},
                                {"ip", nint2string(p.ip)},
                                {"mask", nint2string(p.mask)},
                                {"gateway", nint2string(p.gateway)},
                                {"requester", nint2string(p.requester_ip)},
                                {"mac", payloadMac(p)},
                                {"model", payloadModel(p)}});
    }
    emitEvent({{"ev", "cameras"}, {"cameras", list}});
}

// Runs after every heartbeat tick but writes only changes: states 0, 0, 1 after the start give two
// events, not three.
void DevHost::reportLink()
{
    const int state = io->linkStateNow();
    if (state == lastLink)
        return;
    lastLink = state;
    emitEvent({{"ev", "link"}, {"state", state}});
}

void DevHost::reportConfig()
{
    // This reads the settings at the time the queued call runs, not when the signal was sent, so
    // two quick changes can give two events with the same content.
    const VYN_Procotol_Struct cfg = camera->camCfgNow();
    QJsonArray subs;
    for (const VYN_WorkCamera& c : camera->getSubCamera_VYN())
        subs.append(QJsonObject{{"uuid", c.uuid}, {"ip", c.ip}, {"seenMs", double(c.seenMs)}});
    emitEvent({{"ev", "config"},
               {"cfgstr", cfg.ps_cfgstr},
               {"main", camera->IsMainCamera()},
               {"io", cfg.ps_io.address},
               {"subcameras", subs}});
}

void DevHost::openKelCamera(const QString& address)
{
    tKelCameraDevInfo info;
    std::memset(&info, 0, sizeof(info));
    // The copy stops one byte short of the field, and the memset above leaves that byte zero, so a
    // long address is cut but still terminated.
    std::strncpy(info.ipAddress, address.toLatin1().constData(), sizeof(info.ipAddress) - 1);
    int handle = -1;
    const int rc = KelCameraInit(&info, 0, 0, handle);
    // kelHandle is set only on success, so a failed open leaves it at -1. The result event is
    // written either way and carries the code.
    if (rc == 0) {
        kelHandle = handle;
        KelCameraRegisterImageCallBack(kelHandle, &DevHost::pictureArrived, this);
    }
    emitEvent({{"ev", "result"}, {"op", "open"}, {"code", rc}, {"handle", handle}});
}

void DevHost::pictureArrived(cv::Mat picture, void* host)
{
    // Called on the camera's image thread; the event is written from the host's.
    const QJsonObject event{{"ev", "picture"}, {"width", picture.cols}, {"height", picture.rows},
                            {"channels", picture.channels()}};
    // The event holds only numbers taken from the picture, so no image data crosses threads. With
    // the host as context object, Qt drops the call if the host is destroyed before it runs.
    QMetaObject::invokeMethod(static_cast<DevHost*>(host), [event] { emitEvent(event); }, Qt::QueuedConnection);
}

// Returns false without writing anything when the words are not understood, which lets command
// write the error event. Otherwise it writes one result event, even when the SDK call returned a
// failure code.
bool DevHost::kelcamCommand(const QStringList& words)
{
    const QString cmd = words.value(0);
    QJsonObject result{{"ev", "result"}, {"op", cmd}};
    if (cmd == "play" && words.size() == 1) {
        result.insert("code", KelCameraPlay(kelHandle));
    } else if (cmd == "stop" && words.size() == 1) {
        result.insert("code", KelCameraStop(kelHandle));
    } else if (cmd == "set" && words.size() == 3) {
        const QString& key = words[1];
        const QString& v = words[2];
        int code;
        if (key == "gain")
            code = KelCameraSetAnalogGain(kelHandle, v.toDouble());
        else if (key == "ispOutFormat")
            code = KelCameraSetIspOutFormat(kelHandle, v.toUInt());
        else if (key == "sharp")
            code = KelCameraSetSharpness(kelHandle, v.toInt());
        else if (key == "exposure")
            code = KelCameraSetExposureTime(kelHandle, v.toDouble());
        else if (key == "gamma")
            code = KelCameraSetGamma(kelHandle, v.toInt());
        else if (key == "contrast")
            code = KelCameraSetContrast(kelHandle, v.toInt());
        else
            return false;
        result.insert("key", key);
        result.insert("code", code);
    } else if (cmd == "get") {
        QStringList names = words.mid(1);
        // A bare get asks for the same six names that set accepts.
        if (names.isEmpty())
            names = QStringList{"gain", "ispOutFormat", "sharp", "exposure", "gamma", "contrast"};
        QMap<QString, QVariant> params;
        result.insert("code", KelCameraGetParams(kelHandle, names, params, false));
        result.insert("params", QJsonObject::fromVariantMap(params));
    } else if (cmd == "enumerate" && words.size() == 2) {
        bool ok = false;
        const int room = words[1].toInt(&ok);
        if (!ok)
            return false;
        // Listing works without an opened camera: the SDK is started here if ACam_Client is not
        // set yet.
        if (!ACam_Client)
            KelCameraSdkInit(0);
        // The requested room is forced into 0 to kMaxCameras, so "enumerate -5" offers space for
        // no records. count starts as that capacity, and the loop below relies on it not exceeding
        // the vector's size after the call.
        std::vector<tKelCameraDevInfo> list(size_t(std::clamp(room, 0, UDP_ACam_Client::kMaxCameras)));
        int count = int(list.size());
        result.insert("code", KelCameraEnumerateDevice(list.data(), count));
        QJsonArray cameras;
        for (int i = 0; i < count; ++i) {
            const tKelCameraDevInfo& rec = list[size_t(i)];
            cameras.append(QJsonObject{{"uuid", devInfoText(rec.cameraUuid)}, {"ip", devInfoText(rec.ipAddress)}});
        }
        result.insert("count", count);
        result.insert("cameras", cameras);
    } else {
        return false;
    }
    emitEvent(result);
    return true;
}
