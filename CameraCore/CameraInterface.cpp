#include "CameraCore/CameraInterface.h"

#include <cstring>

QList<cameraInfo> cameraList;
QList<cameraTypeInfo> cameraTypeList;
QMap<QString, CameraInterface*> cameraInterfaceMap;

namespace {
const int kCameraTypeMetaId = qRegisterMetaType<CAMERA_TYPE>("CAMERA_TYPE");
}

void cameraInfo::setSn(const QByteArray& text)
{
    std::memset(sn, 0, sizeof(sn));
    std::memcpy(sn, text.constData(), std::min<size_t>(size_t(text.size()), sizeof(sn) - 1));
}

QByteArray cameraInfo::snText() const
{
    return QByteArray(sn, int(strnlen(sn, sizeof(sn))));
}

CameraInterface::CameraInterface()
{
    Q_UNUSED(kCameraTypeMetaId);
    info.index = -1;
}

CameraInterface::~CameraInterface() = default;

cameraInfo CameraInterface::getCameraInfo()
{
    return info;
}

CameraInterface* CreateCameraFromRegistry(const cameraInfo& info)
{
    CameraInterface* prototype = cameraInterfaceMap.value(info.iid, nullptr);
    return prototype ? prototype->CreateNewCamera(info) : nullptr;
}
