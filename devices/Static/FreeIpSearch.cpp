/*
 * Picks a free host number in a /24 block by asking about one address after the other, by default
 * with the system's ping. The programs run without a shell and with time limits, so a hanging one
 * cannot block the search for good.
 */
#include "devices/Static/FreeIpSearch.h"

#include <QProcess>
#include <QtDebug>

#include "devices/Static/GigeSeams.h"
#include "devices/Static/NetInfo.h"
#include "devices/udp/NetHelpers.h"

namespace {
constexpr int kProgramWaitMs = 10000;

bool tryHost(unsigned int block, unsigned int n, unsigned int* chosen)
{
    char text[20];
    getStrIp(block + n, text);
    const bool free = GigeSeams::probeFreeIp(text);
    qDebug("nSetDeviceIp: %s, bFreeIp: %d", text, free ? 1 : 0);
    if (free)
        *chosen = block + n;
    return free;
}
}  // namespace

bool bChooseNoUseIp(unsigned int block, unsigned int start, unsigned int* chosen)
{
    for (unsigned int n = start; n <= 254; ++n)
        if (n >= 1 && tryHost(block, n, chosen))
            return true;
    // The numbers are unsigned: with start 0, start - 1 wraps to a huge value and n < start ends
    // the loop at once. With start 255 the first loop is empty and this one runs from 254 down to
    // 1.
    for (unsigned int n = start - 1; n >= 1 && n < start; --n)
        if (n <= 254 && tryHost(block, n, chosen))
            return true;
    return false;
}

std::string execProgram(const QString& program, const QStringList& args, bool* ran)
{
    if (ran)
        *ran = false;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(kProgramWaitMs))
        return std::string();
    if (!p.waitForFinished(kProgramWaitMs)) {
        // The killed program is waited for briefly, so that it has ended before the QProcess is
        // destroyed.
        p.kill();
        p.waitForFinished(1000);
        return std::string();
    }
    // The exit code is not judged, because ping also reports an unanswered request through it;
    // only a crash counts as not run.
    if (ran)
        *ran = p.exitStatus() == QProcess::NormalExit;
    return p.readAllStandardOutput().toStdString();
}

std::string execCommand(char const* cmd)
{
    const QStringList words = QProcess::splitCommand(QString::fromLocal8Bit(cmd ? cmd : ""));
    if (words.isEmpty())
        return std::string();
    return execProgram(words.first(), words.mid(1));
}

bool IsFreeIp(char const* ip)
{
    const QString address = QString::fromLatin1(ip ? ip : "");
    if (!isDottedIPv4(address))
        return false;
    bool ran = false;
    const std::string out = execProgram("ping", {address, "-w", "1"}, &ran);
    return ran && out.find("ttl") == std::string::npos;
}
