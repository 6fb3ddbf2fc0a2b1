#include "tests/devices/NetnsHarness.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

#include "app/device/DeviceGate.h"

namespace netns {

NetBase hereIf0() { return {"mma0", "10.0.0.7", "255.255.255.0", "10.0.0.7", "02:6d:6d:00:0a:00"}; }
NetBase hereIf1() { return {"mma1", "10.0.1.7", "255.255.255.0", "10.0.1.7", "02:6d:6d:00:0a:01"}; }
NetBase peerIf0() { return {"mmb0", "192.168.5.20", "255.255.255.0", "192.168.5.20", "02:6d:6d:00:0b:00"}; }
NetBase peerIf1() { return {"mmb1", "10.0.1.30", "255.255.255.0", "10.0.1.30", "02:6d:6d:00:0b:01"}; }

bool inside()
{
    return !qEnvironmentVariableIsEmpty("MOLDMONITOR_NETNS_PEER") && DeviceGate::privateNetworkNamespace();
}

QString skipReason()
{
    return "needs the private network namespace of tests/devices/netns-run.sh (ctest entry test_devices_netns)";
}

static int runArgs(const QStringList& command, QByteArray* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int runHere(const QString& program, const QStringList& args, QByteArray* output)
{
    if (!inside())
        return -1;
    return runArgs(QStringList{program} + args, output);
}

QStringList peerCommand(const QString& program, const QStringList& args)
{
    return QStringList{"nsenter", "-t", qEnvironmentVariable("MOLDMONITOR_NETNS_PEER"), "-n", "--", program} + args;
}

int runInPeer(const QString& program, const QStringList& args, QByteArray* output)
{
    if (!inside())
        return -1;
    return runArgs(peerCommand(program, args), output);
}

bool waitForOperstate(const QString& card, bool up)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        // ip reads the card of this namespace, where /sys may show the host's.
        QByteArray line;
        if (runHere("ip", {"-o", "link", "show", "dev", card}, &line) == 0 && line.contains(" state UP ") == up)
            return true;
        QThread::msleep(20);
    }
    return false;
}

SimulatedHost::SimulatedHost() : saved_(qgetenv("MOLDMONITOR_NETNS_HOST"))
{
    struct stat st;
    if (::stat("/proc/thread-self/ns/net", &st) == 0)
        qputenv("MOLDMONITOR_NETNS_HOST", QByteArray::number(quint64(st.st_ino)));
}

SimulatedHost::~SimulatedHost() { qputenv("MOLDMONITOR_NETNS_HOST", saved_); }

} // namespace netns
