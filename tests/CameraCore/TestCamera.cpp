#include "tests/CameraCore/TestCamera.h"

TestCamera::TestCamera(const QString& iid, const QList<cameraInfo>& found, QStringList* findLog)
    : StubCamera(iid), findLog(findLog)
{
    setFound(found);
    setRestartAnswer(false);
}

void TestCamera::Prepare(int w, int h, bool color)
{
    setColor(color);
    SetGeometry(w, h);
}

QList<cameraInfo> TestCamera::FindCameras()
{
    if (findLog)
        findLog->append(iid);
    return found;
}

CameraInterface* TestCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new TestCamera(iid);
    camera->BindRecord(record);
    return camera;
}
