#include "CameraCore/thermal/HikIRFinder.h"

#include <QDebug>
#include <QStringList>
#include <cstring>

#include "CameraCore/thermal/ThermalLogin.h"
#include "platform/hiknet/HikNetSdk.h"

QMap<int, QPair<int, int> > gResolutionMap;
char cIP[16][16];
int pValidNum = 0;
int pEnableBind = 0;

void initHikHotResolutionMap()
{
    gResolutionMap.insert(1, qMakePair(352, 288));
    gResolutionMap.insert(3, qMakePair(704, 576));
    gResolutionMap.insert(12, qMakePair(384, 288));
    gResolutionMap.insert(16, qMakePair(640, 480));
    gResolutionMap.insert(17, qMakePair(1600, 1200));
    gResolutionMap.insert(18, qMakePair(800, 600));
    gResolutionMap.insert(19, qMakePair(1280, 720));
    gResolutionMap.insert(76, qMakePair(640, 512));
}

bool GetDVRUserID(int i, cameraInfo& info)
{
    if (i < 0 || i >= 16)
        return false;
    NET_DVR_SetValidIP(unsigned(i), false);
    const QStringList parts = QString::fromLatin1(cIP[i], int(strnlen(cIP[i], sizeof cIP[i]))).split('.');
    // an address without a third part names no camera subnet
    if (parts.size() < 3)
        return false;
    const QByteArray address = QString("192.168.%1.64").arg(parts.at(2).toInt()).toLatin1().left(31);
    QByteArray password = ThermalLoginPassword();
    NET_DVR_DEVICEINFO_V40 device{};
    const int user = password.isEmpty() ? -1 : ThermalLogin(address, password, &device);
    password.fill(0);
    if (user < 0) {
        qDebug("Login DVR failed ... LastError[%d]\n", int(NET_DVR_GetLastError()));
        return false;
    }
    info.setSn(QByteArray(reinterpret_cast<const char*>(device.sSerialNumber),
                          int(strnlen(reinterpret_cast<const char*>(device.sSerialNumber), sizeof device.sSerialNumber))));
    std::memset(info.ip, 0, sizeof info.ip);
    std::memcpy(info.ip, address.constData(), size_t(address.size()));
    NET_DVR_Logout(user);
    return true;
}

bool HotHikCameraEnumDevice(QList<cameraInfo>& list, int& count)
{
    count = 0;
    QByteArray password = ThermalLoginPassword();
    const bool hasPassword = !password.isEmpty();
    password.fill(0);
    if (!hasPassword)
        return false;
    AcquireHikNetSdk();
    std::memset(cIP, 0, sizeof cIP);
    unsigned valid = 1;
    bool bind = false;
    if (!NET_DVR_GetLocalIP(cIP, &valid, &bind)) {
        ReleaseHikNetSdk();
        return false;
    }
    pValidNum = int(std::min(valid, 16u));
    pEnableBind = bind ? 1 : 0;
    for (int i = 0; i < pValidNum; ++i) {
        cameraInfo record;
        record.index = -1;
        if (GetDVRUserID(i, record)) {
            record.iid = "hikircamera_IID";
            record.index = count++;
            list.append(record);
        }
    }
    // a camera found keeps the SDK initialised for the cameras to come
    if (count == 0)
        ReleaseHikNetSdk();
    return true;
}
