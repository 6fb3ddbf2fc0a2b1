#include "tests/inspection/view/CammerWidgetFakeCamera.h"

#include <QJsonObject>

cameraInfo FakeCamera::Install(FakeCameraScript* script, const QByteArray& sn)
{
    // The prototype stands in the registry until Uninstall.
    delete cameraInterfaceMap.take(kIID);
    cameraInterfaceMap.insert(kIID, new FakeCamera(script));
    return Record(kIID, 0, sn);
}

void FakeCamera::Uninstall()
{
    delete cameraInterfaceMap.take(kIID);
}

CameraInterface* FakeCamera::CreateNewCamera(cameraInfo record)
{
    auto* camera = new FakeCamera(script);
    camera->BindRecord(record);
    return camera;
}

bool FakeCamera::CameraOpen()
{
    note("CameraOpen");
    if (!script->opens)
        return false;
    SetGeometry(script->width, script->height);
    return true;
}

void FakeCamera::setColor(bool color)
{
    note(QString("setColor %1").arg(color));
    CameraBase::setColor(color);
}

void FakeCamera::SetParams(QVariant value, INTERFACE_SET_PARAMS kind)
{
    note(QString("SetParams %1").arg(int(kind)));
    script->lastParams = value;
}

void FakeCamera::GetParams(QVariant request, QVariant& answer, INTERFACE_GET_PARAMS kind)
{
    const QJsonObject json = request.toJsonObject();
    note(QString("GetParams %1 %2 %3").arg(int(kind)).arg(json.value("detect").toInt()).arg(json.value("funcNO").toInt()));
    if (script->temperature)
        answer = script->temperature;
}
