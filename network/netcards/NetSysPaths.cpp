#include "network/netcards/NetSysPaths.h"

#include "app/device/DeviceGate.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

QString NetSysPaths::sandboxRoot()
{
    return QDir::current().absoluteFilePath("sandbox-root");
}

QString NetSysPaths::mapped(const QString& systemPath)
{
    if (DeviceGate::panelMode())
        return systemPath;
    return sandboxRoot() + systemPath;
}

QString NetSysPaths::kernel(const QString& systemPath)
{
    if (DeviceGate::panelMode())
        return systemPath;
    for (const char* root : {kProcNetDev, kSysClassNet}) {
        const QString top = QString::fromLatin1(root);
        if ((systemPath == top || systemPath.startsWith(top + "/")) && QFileInfo::exists(sandboxRoot() + top))
            return sandboxRoot() + systemPath;
    }
    return systemPath;
}

bool NetSysPaths::write(const QString& systemPath, const QByteArray& data, bool ownerOnly)
{
    // The bytes are staged owner-only in the program folder and installed with
    // their final mode in one step, so the file is never seen half-written nor,
    // for the Wi-Fi file, readable by others.
    QTemporaryFile staged(QDir::current().absoluteFilePath(".netfile-XXXXXX"));
    if (!staged.open() || staged.write(data) != data.size() || !staged.flush()) {
        qWarning() << "network files: cannot stage" << systemPath;
        return false;
    }
    const QFileDevice::Permissions mode = ownerOnly
                                              ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    staged.setPermissions(mode);
    staged.close();
    const QStringList install{"-m", ownerOnly ? "0600" : "0644", "-T", staged.fileName(), systemPath};

    if (DeviceGate::panelMode()) {
        const int rc = DeviceGate::runProgram("install", install);
        if (rc != 0)
            qWarning() << "network files: install of" << systemPath << "failed:" << rc;
        return rc == 0;
    }
    DeviceGate::runProgram("install", install);  // recorded only
    const QString target = mapped(systemPath);
    QDir().mkpath(QFileInfo(target).path());
    if (std::rename(QFile::encodeName(staged.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        qWarning() << "network files: cannot write" << target;
        return false;
    }
    staged.setAutoRemove(false);
    return true;
}

void NetSysPaths::remove(const QString& systemPath)
{
    DeviceGate::runProgram("rm", {"-f", "--", systemPath});  // runs on the panel, else recorded
    if (!DeviceGate::panelMode())
        QFile::remove(mapped(systemPath));
}
