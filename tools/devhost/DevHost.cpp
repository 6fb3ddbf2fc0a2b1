#include "DevHost.h"

#include "GigeRoles.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "devices/camservice/UDP_ACam_Client.h"
#include "devices/camservice/UDP_ACam_Server.h"
#include "devices/textproto/UDP_IO_P6l.h"
#include "devices/udp/NetHelpers.h"

namespace {
QJsonArray valuesArray(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}
}

bool DevHost::knownRole(const QString& role)
{
    return role == "io" || role == "acam-server" || role == "acam-client" || role == "gige-camera"
           || role == "gige-repair" || role == "gige-reach";
}

void DevHost::emitEvent(const QJsonObject& event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

DevHost::DevHost(const QString& r, const GigeCameraOptions* gige) : role(r)
{
    if (role == "gige-camera") {
        QString why;
        camera = new GigeCameraRole(gige ? *gige : GigeCameraOptions(), &ok, &why);
        camera->setParent(this);
        if (!ok) {
            emitEvent({{"ev", "error"}, {"text", why}});
            return;
        }
        emitEvent({{"ev", "ready"}, {"role", role}});
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(stdinNotifier, &QSocketNotifier::activated, this, &DevHost::readStdin);
        return;
    }
    if (role == "io") {
        io = new UDP_IO_P6l();
        peer.reset(io);
        connect(io, &UDP_IO_P6l::sigOutputChged, this,
                [](const QList<int>& values) { emitEvent({{"ev", "outputs"}, {"values", valuesArray(values)}}); });
        // After the module's own tick (connected first), report a changed link state.
        connect(io->heartbeatTimer(), &QTimer::timeout, this, &DevHost::reportLink);
    } else if (role == "acam-server") {
        auto* server = new UDP_ACam_Server();
        peer.reset(server);
        connect(server, &UDP_ACam_Server::sig_updatetime, this, [] { emitEvent({{"ev", "updatetime"}}); });
        connect(server, &UDP_ACam_Server::sig_rebootdaemon, this, [] { emitEvent({{"ev", "rebootdaemon"}}); });
    } else {
        client = new UDP_ACam_Client();
        peer.reset(client);
    }

    QJsonArray interfaces;
    for (const NetBase& nb : peer->getNetBaseMap())
        interfaces.append(QJsonObject{{"name", nb.name}, {"ip", nb.ip}, {"mask", nb.mask},
                                      {"gateway", nb.gateway}, {"mac", nb.mac}});
    emitEvent({{"ev", "ready"}, {"role", role}, {"uuid", peer->getDeviceUuid()}, {"interfaces", interfaces}});
    if (io)
        reportLink();

    stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdinNotifier, &QSocketNotifier::activated, this, &DevHost::readStdin);
}

DevHost::~DevHost() = default;

void DevHost::readStdin()
{
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
    if (n <= 0) {
        stdinNotifier->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    pending.append(buf, int(n));
    int nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
        pending.remove(0, nl + 1);
        if (!line.isEmpty() && !command(line)) {
            stdinNotifier->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
    }
}

bool DevHost::command(const QString& line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString cmd = words.value(0);
    if (cmd == "quit")
        return false;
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

void DevHost::reportLink()
{
    const int state = io->linkStateNow();
    if (state == lastLink)
        return;
    lastLink = state;
    emitEvent({{"ev", "link"}, {"state", state}});
}
