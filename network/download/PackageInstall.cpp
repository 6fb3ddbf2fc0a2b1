#include "network/download/PackageInstall.h"

#include "app/device/DeviceGate.h"
#include "app/Globals.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStorageInfo>

#include <cstdio>
#include <exception>

#include "network/download/TarStaging.h"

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

ArchiveCheck::Result PackageInstall::archiveCheck(const QString& path, const QString& pendingName,
                                                 const std::atomic<bool>* cancel)
{
    return ArchiveCheck::check(path, ArchiveCheck::kindOf(pendingName), ArchiveCheck::Limits(), cancel);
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

qint64 PackageInstall::bytesBelow(const QString& folder, const QStringList& excludes)
{
    const QDir root(folder);
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!excludes.contains(root.relativeFilePath(it.filePath())))
            total += it.fileInfo().size();
    }
    return total;
}

bool PackageInstall::backUp(const QString& programFolder, const QDateTime& at, const QStringList& excludes,
                            bool* noSpace)
{
    const QDir folder(programFolder);
    if (!folder.exists())
        return false;
    const QString archive = backupPath(programFolder, at);
    const QString parent = QFileInfo(folder.absolutePath()).path();
    // The archive may take as much as what it holds (pictures do not compress):
    // without that room beside the disk's reserve it is not begun.
    QString why;
    if (!roomFor(parent, bytesBelow(programFolder, excludes), &why)) {
        qWarning() << "version download: no room for the backup of" << programFolder << ":" << why;
        if (noSpace)
            *noSpace = true;
        return false;
    }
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

void PackageInstall::removePending(const QString& programFolder, const QString& keep)
{
    const QDir folder(programFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name.split('.').first() == "newupdate" && name != keep)
            QFile::remove(folder.absoluteFilePath(name));
    }
}

bool PackageInstall::roomFor(const QString& folder, qint64 bytes, QString* why)
{
    QStorageInfo disk(folder);
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    if (free >= 0 && free - bytes >= diskReserve())
        return true;
    if (why)
        *why = QString("%1 bytes free on the disk of %2, %3 needed and %4 kept free")
                   .arg(free)
                   .arg(folder)
                   .arg(bytes)
                   .arg(diskReserve());
    return false;
}

void PackageInstall::removeLeftovers(const QString& programFolder)
{
    const QDir folder(programFolder);
    for (const QString& name : folder.entryList({".newupdate-*"}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        if (!TarStaging::removeTree(folder.absoluteFilePath(name)))
            qWarning() << "version download: cannot remove the leftover" << folder.absoluteFilePath(name);
    }
}

int PackageInstall::Outcome::textRow() const
{
    if (stored)
        return -1;
    if (!check.clean())
        return ArchiveCheck::textRow(check.verdict);
    return noSpace ? ArchiveCheck::kNoSpaceRow : 648;
}

PackageInstall::Outcome PackageInstall::install(const QString& downloaded, const QString& programFolder,
                                                const QString& pendingName, const QDateTime& at,
                                                const std::atomic<bool>* cancel)
{
    Outcome out;
    try {
        if (pendingName.isEmpty()) {
            out.check.verdict = ArchiveCheck::Verdict::UnknownKind;
            out.why = "no pending name";
            return out;
        }
        out.check = archiveCheck(downloaded, pendingName, cancel);
        if (!out.check.clean()) {
            out.why = out.check.detail;
            return out;
        }
        QStringList excludes;
        if (QFileInfo(downloaded).absolutePath() == QDir(programFolder).absolutePath())
            excludes << QFileInfo(downloaded).fileName();
        if (!backUp(programFolder, at, excludes, &out.noSpace)) {
            out.why = "backup failed";
            return out;
        }
        QFile::setPermissions(downloaded, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther);
        const QString target = QDir(programFolder).absoluteFilePath(pendingName);
        if (std::rename(QFile::encodeName(downloaded).constData(), QFile::encodeName(target).constData()) != 0) {
            out.why = "cannot store " + target;
            return out;
        }
        // only a stored package retires the earlier pending ones
        removePending(programFolder, pendingName);
        out.stored = true;
    } catch (const std::exception& e) {
        out = Outcome();
        out.check.verdict = ArchiveCheck::Verdict::Failed;
        out.why = QString("the installation failed: ") + e.what();
    } catch (...) {
        out = Outcome();
        out.check.verdict = ArchiveCheck::Verdict::Failed;
        out.why = "the installation failed";
    }
    return out;
}
