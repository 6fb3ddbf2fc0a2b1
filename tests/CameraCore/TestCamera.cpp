#include "tests/CameraCore/TestCamera.h"

TestCamera::TestCamera(const QString& iid, const QList<cameraInfo>& found, QStringList* findLog)
    : iid(iid), found(found), findLog(findLog)
{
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

cameraInfo TestCamera::Record(const QString& iid, int index, const QByteArray& sn)
{
    cameraInfo record;
    record.index = index;
    record.iid = iid;
    record.setSn(sn);
    return record;
}
