/*
 * Simulates cameras from one shared plan, which is read at each call, so changing it affects
 * cameras that already exist. Installing swaps the global camera factories; discovery then invents
 * records, and a camera created from a record enters a map by index, where a test can look it up.
 */
#include "tests/inspection/MainWindowFakeCamera.h"

#include <QMap>
#include <vector>

#include "CameraCore/CameraDiscovery.h"

namespace {
QMap<int, FakeCamera*>& made()
{
    static QMap<int, FakeCamera*> m;
    return m;
}
}  // namespace

FakeCamera::Plan& FakeCamera::plan()
{
    static Plan p;
    return p;
}

void FakeCamera::install(const Plan& p)
{
    plan() = p;
    // Only forgets the pointers; the cameras are not deleted here.
    made().clear();
    CameraPrototypeFactories f;
    f.analog = [] { return new FakeCamera(); };
    cameraPrototypeFactories() = f;
}

void FakeCamera::uninstall()
{
    plan() = Plan();
    made().clear();
    cameraPrototypeFactories() = defaultCameraPrototypeFactories();
}

FakeCamera* FakeCamera::camera(int index) { return made().value(index, nullptr); }

FakeCamera::FakeCamera(int index) : index_(index)
{
    if (index_ >= 0)
        made().insert(index_, this);
}

FakeCamera::~FakeCamera()
{
    // A newer camera with the same index may have replaced this entry, which must then stay.
    if (index_ >= 0 && made().value(index_) == this)
        made().remove(index_);
}

void FakeCamera::unplug() { isConnect = false; }

void FakeCamera::deliver()
{
    std::vector<unsigned char> frame(size_t(frameSize), 0x80);
    DeliverFrame(frame.data(), frame.size());
}

bool FakeCamera::CameraOpen()
{
    if (plan().failOpen.contains(info.index))
        return false;
    SetGeometry(plan().width, plan().height);
    isConnect = true;
    return true;
}

bool FakeCamera::CameraRestart()
{
    // Counted even when the plan makes the restart fail.
    ++restarts;
    isConnect = plan().restartAnswer;
    return isConnect;
}

QList<cameraInfo> FakeCamera::FindCameras()
{
    QList<cameraInfo> found;
    // With found = 2 the serials are FAKE-SERIAL-0 and FAKE-SERIAL-1.
    for (int i = 0; i < plan().found; ++i) {
        cameraInfo record;
        record.index = i;
        record.iid = kIID;
        record.setSn(QByteArray("FAKE-SERIAL-") + QByteArray::number(i));
        found.append(record);
    }
    return found;
}

CameraInterface* FakeCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new FakeCamera(record.index);
    camera->BindRecord(record);
    return camera;
}
