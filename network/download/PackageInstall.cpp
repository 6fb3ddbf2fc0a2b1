#include "network/download/PackageInstall.h"

#include "app/DeviceGate.h"
#include "app/Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdio>

namespace {

constexpr int kTarTimeoutMs = 30 * 60 * 1000;

// Runs tar with C-locale output. One that writes beside the program folder
// (into /root on the panel) goes through the device gate on the panel.
int runTar(const QStringList& args, bool writesBeside, QByteArray* output = nullptr)
{
    if (writesBeside && DeviceGate::panelMode())
        return DeviceGate::runProgram("tar", args, output, kTarTimeoutMs);
    QProcess tar;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    tar.setProcessEnvironment(env);
    tar.start("tar", args);
    if (!tar.waitForStarted(10000))
        return -1;
    if (!tar.waitForFinished(kTarTimeoutMs)) {
        tar.kill();
        tar.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = tar.readAllStandardOutput();
    return tar.exitStatus() == QProcess::NormalExit ? tar.exitCode() : -1;
}

// Removes a file beside the program folder (through the gate on the panel).
void removeBeside(const QString& path)
{
    if (DeviceGate::panelMode())
        DeviceGate::runProgram("rm", {"-f", "--", path});
    else
        QFile::remove(path);
}

// Whether a path inside an archive stays inside the folder it is unpacked in.
bool staysInside(const QString& name)
{
    if (name.startsWith('/'))
        return false;
    for (const QString& part : name.split('/')) {
        if (part == "..")
            return false;
    }
    return true;
}

// Whether a symbolic link at name pointing to target stays inside the folder.
bool linkStaysInside(const QString& name, const QString& target)
{
    if (target.startsWith('/'))
        return false;
    QStringList parts = name.split('/', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();  // the link's own name
    int depth = 0;
    for (const QString& p : parts)
        depth += p == "." ? 0 : 1;
    for (const QString& p : target.split('/', Qt::SkipEmptyParts)) {
        if (p == "..")
            --depth;
        else if (p != ".")
            ++depth;
        if (depth < 0)
            return false;
    }
    return true;
}

} // namespace

QString PackageInstall::pendingName(const QString& package)
{
    int c = 100;
    for (const QString& suffix : ::package) {
        const int at = package.indexOf(suffix);
        if (at >= 0 && at < c)
            c = at;
    }
    if (c == 100 || c < 1)
        return {};
    const QString ext = package.mid(c - 1);
    if (ext.contains('/') || ext.contains('\\') || ext.contains(QChar(0)))
        return {};
    return "newupdate" + ext;
}

bool PackageInstall::listingClean(const QString& verboseListing, QString* why)
{
    static const QRegularExpression entry(
        R"(^(\S)\S*\s+\S+\s+(?:\d+,\s*\d+|\d+)\s+\d{4}-\d{2}-\d{2}\s+\d{2}:\d{2}(?::\d{2})?\s(.*)$)");
    for (const QString& line : verboseListing.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = entry.match(line);
        bool clean = m.hasMatch();
        if (clean) {
            const QChar type = m.captured(1).at(0);
            QString name = m.captured(2);
            if (type == 'l') {
                const int arrow = name.indexOf(" -> ");
                clean = arrow > 0 && staysInside(name.left(arrow))
                        && linkStaysInside(name.left(arrow), name.mid(arrow + 4));
            } else if (type == 'h') {
                const int link = name.indexOf(" link to ");
                clean = link > 0 && staysInside(name.left(link)) && staysInside(name.mid(link + 9));
            } else {
                clean = staysInside(name);
            }
        }
        if (!clean) {
            if (why)
                *why = "archive entry leaves the folder or cannot be read: " + line;
            return false;
        }
    }
    return true;
}

bool PackageInstall::archiveClean(const QString& path, const QString& pendingName, QString* why)
{
    if (pendingName.endsWith(".rar")) {
        QFile f(path);
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
        const QByteArray rar4("Rar!\x1a\x07\x00", 7);
        const QByteArray rar5("Rar!\x1a\x07\x01\x00", 8);
        if (head.startsWith(rar4) || head.startsWith(rar5))
            return true;
        if (why)
            *why = "not a rar archive";
        return false;
    }
    QByteArray listing;
    const int rc = runTar({"--force-local", "-tvf", path}, false, &listing);
    if (rc != 0) {
        if (why)
            *why = QString("tar cannot list the archive (%1)").arg(rc);
        return false;
    }
    return listingClean(QString::fromUtf8(listing), why);
}

QString PackageInstall::backupPath(const QString& programFolder, const QDateTime& at)
{
    const QDir folder(programFolder);
    const QString parent = QFileInfo(folder.absolutePath()).path();
    return parent + "/" + folder.dirName() + "-" + at.toString("yyyy-MM-dd-hh:mm:ss") + ".tar.gz";
}

bool PackageInstall::isBackupName(const QString& fileName, const QString& folderName)
{
    return fileName.contains(".tar.gz") && fileName.startsWith(folderName + "-")
           && fileName.size() > folderName.size() + 1;
}

bool PackageInstall::backUp(const QString& programFolder, const QDateTime& at, const QStringList& excludes)
{
    const QDir folder(programFolder);
    if (!folder.exists())
        return false;
    const QString archive = backupPath(programFolder, at);
    const QString parent = QFileInfo(folder.absolutePath()).path();
    QStringList args{"--force-local", "-zcf", archive, "-C", parent};
    for (const QString& pattern : excludes)
        args << "--exclude=" + folder.dirName() + "/" + pattern;
    args << folder.dirName();
    // 1: some file changed while it was read (the log); the archive is whole.
    const int rc = runTar(args, true);
    if ((rc != 0 && rc != 1) || runTar({"--force-local", "-tzf", archive}, false) != 0) {
        qWarning() << "version download: backup of" << programFolder << "failed:" << rc;
        removeBeside(archive);
        return false;
    }
    removeBackups(programFolder, archive);
    return true;
}

void PackageInstall::removeBackups(const QString& programFolder, const QString& keep)
{
    const QDir folder(programFolder);
    const QDir parent(QFileInfo(folder.absolutePath()).path());
    for (const QString& name : parent.entryList(QDir::Files | QDir::Hidden)) {
        const QString path = parent.absoluteFilePath(name);
        if (isBackupName(name, folder.dirName()) && path != keep)
            removeBeside(path);
    }
}

void PackageInstall::removePending(const QString& programFolder)
{
    const QDir folder(programFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name.split('.').first() == "newupdate")
            QFile::remove(folder.absoluteFilePath(name));
    }
}

bool PackageInstall::install(const QString& downloaded, const QString& programFolder, const QString& pendingName,
                             const QDateTime& at, QString* why)
{
    if (pendingName.isEmpty()) {
        if (why)
            *why = "no pending name";
        return false;
    }
    if (!archiveClean(downloaded, pendingName, why))
        return false;
    QStringList excludes;
    if (QFileInfo(downloaded).absolutePath() == QDir(programFolder).absolutePath())
        excludes << QFileInfo(downloaded).fileName();
    if (!backUp(programFolder, at, excludes)) {
        if (why)
            *why = "backup failed";
        return false;
    }
    removePending(programFolder);
    QFile::setPermissions(downloaded, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    const QString target = QDir(programFolder).absoluteFilePath(pendingName);
    if (std::rename(QFile::encodeName(downloaded).constData(), QFile::encodeName(target).constData()) != 0) {
        if (why)
            *why = "cannot store " + target;
        return false;
    }
    return true;
}
