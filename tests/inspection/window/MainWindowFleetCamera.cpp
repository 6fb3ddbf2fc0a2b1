#include "tests/inspection/window/MainWindowFleetCamera.h"

#include <QMap>

#include "CameraCore/CameraDiscovery.h"

namespace {
QMap<int, FleetCamera*>& made()
{
    static QMap<int, FleetCamera*> m;
    return m;
}
}  // namespace

FleetCamera::Plan& FleetCamera::plan()
{
    static Plan p;
    return p;
}

void FleetCamera::install(const Plan& p)
{
    plan() = p;
    made().clear();
    CameraPrototypeFactories f;
    f.analog = [] { return new FleetCamera(); };
    cameraPrototypeFactories() = f;
}

void FleetCamera::uninstall()
{
    plan() = Plan();
    made().clear();
    cameraPrototypeFactories() = defaultCameraPrototypeFactories();
}

FleetCamera* FleetCamera::camera(int index) { return made().value(index, nullptr); }

FleetCamera::FleetCamera(int index) : StubCamera(kIID), index_(index)
{
    if (index_ >= 0)
        made().insert(index_, this);
}

FleetCamera::~FleetCamera()
{
    if (index_ >= 0 && made().value(index_) == this)
        made().remove(index_);
}

void FleetCamera::unplug() { isConnect = false; }

void FleetCamera::deliver() { DeliverValue(0x80); }

bool FleetCamera::CameraOpen()
{
    if (plan().failOpen.contains(info.index))
        return false;
    openWidth = plan().width;
    openHeight = plan().height;
    return StubCamera::CameraOpen();
}

bool FleetCamera::CameraRestart()
{
    ++restarts;
    isConnect = plan().restartAnswer;
    return isConnect;
}

QList<cameraInfo> FleetCamera::FindCameras()
{
    return Records(kIID, plan().found, "FAKE-SERIAL-");
}

CameraInterface* FleetCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new FleetCamera(record.index);
    camera->BindRecord(record);
    return camera;
}
