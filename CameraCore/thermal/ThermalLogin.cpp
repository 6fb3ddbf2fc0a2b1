#include "CameraCore/thermal/ThermalLogin.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSettings>
#include <cstring>

namespace {
const char* const kSettingsFile = "thermal.ini";

QMutex& sdkMutex()
{
    static QMutex m;
    return m;
}
int& sdkUsers()
{
    static int n = 0;
    return n;
}
}  // namespace

void AcquireHikNetSdk()
{
    QMutexLocker lock(&sdkMutex());
    if (sdkUsers()++ == 0)
        NET_DVR_Init();
}

void ReleaseHikNetSdk()
{
    QMutexLocker lock(&sdkMutex());
    if (sdkUsers() > 0 && --sdkUsers() == 0)
        NET_DVR_Cleanup();
}

int HikNetSdkUsers()
{
    QMutexLocker lock(&sdkMutex());
    return sdkUsers();
}

QByteArray ThermalLoginPassword()
{
    QByteArray password;
    if (QFile::exists(kSettingsFile))
        password = QSettings(kSettingsFile, QSettings::IniFormat).value("password").toString().toUtf8();
    if (password.isEmpty())
        qWarning() << "thermal camera: no login password set (key \"password\" of" << kSettingsFile << ")";
    return password;
}

int ThermalLogin(const QByteArray& address, const QByteArray& password, NET_DVR_DEVICEINFO_V40* device)
{
    NET_DVR_USER_LOGIN_INFO login{};
    std::memcpy(login.sDeviceAddress, address.constData(),
                std::min<size_t>(size_t(address.size()), sizeof login.sDeviceAddress - 1));
    login.wPort = kThermalLoginPort;
    std::strcpy(login.sUserName, "admin");
    std::memcpy(login.sPassword, password.constData(), std::min<size_t>(size_t(password.size()), sizeof login.sPassword - 1));
    NET_DVR_DEVICEINFO_V40 info{};
    const int user = NET_DVR_Login_V40(&login, device ? device : &info);
    // the password does not stay in memory longer than the call
    volatile char* secret = login.sPassword;
    for (size_t i = 0; i < sizeof login.sPassword; ++i)
        secret[i] = 0;
    return user;
}
