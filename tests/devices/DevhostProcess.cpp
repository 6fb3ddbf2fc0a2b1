#include "tests/devices/DevhostProcess.h"

#include <QJsonDocument>

#include "tests/devices/NetnsHarness.h"
#include "tests/support/EventWait.h"

DevhostProcess::DevhostProcess(const QString& folder, const QStringList& args, Where where)
{
    proc.setWorkingDirectory(folder);
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = qEnvironmentVariable("MOLDMONITOR_DEVHOST");
    const QStringList cmd = where == InPeer ? netns::peerCommand(program, args) : QStringList{program} + args;
    proc.start(cmd.first(), cmd.mid(1));
}

DevhostProcess::~DevhostProcess()
{
    if (!quit()) {
        proc.kill();
        proc.waitForFinished();
    }
}

bool DevhostProcess::available() { return !qEnvironmentVariableIsEmpty("MOLDMONITOR_DEVHOST"); }

void DevhostProcess::send(const QString& line) { proc.write((line + "\n").toUtf8()); }

bool DevhostProcess::quit()
{
    if (proc.state() == QProcess::NotRunning)
        return true;
    send("quit");
    return testsupport::waitUntil([&] { return proc.state() == QProcess::NotRunning; }, 5000);
}

QString DevhostProcess::errors() { return QString::fromUtf8(proc.readAllStandardError()); }

QJsonObject DevhostProcess::waitEvent(const QString& ev, int timeoutMs)
{
    QJsonObject found;
    testsupport::waitUntil(
        [&] {
            buffer += proc.readAllStandardOutput();
            int nl;
            while ((nl = buffer.indexOf('\n')) >= 0) {
                const QJsonObject o = QJsonDocument::fromJson(buffer.left(nl)).object();
                buffer.remove(0, nl + 1);
                if (o.value("ev").toString() == ev) {
                    found = o;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}
