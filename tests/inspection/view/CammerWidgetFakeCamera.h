#pragma once
// A camera kind for the view tests: no device, a chosen frame geometry and type,
// scripted answers, and a log of every call the view makes.

#include <QStringList>

#include "tools/fixtures/StubCamera.h"

struct FakeCameraScript
{
    int width = 640;
    int height = 480;
    bool opens = true;
    CAMERA_TYPE type = CAMERA_TYPE_NORMAL;
    bool connected = true;     // IsCameraConnect
    bool restartResult = true; // CameraRestart
    QStringList log;           // calls, in order, with their arguments
    QVariant lastParams;       // payload of the last SetParams
    int temperature = 0;       // answer of GetParams
};

class FakeCamera : public StubCamera
{
    Q_OBJECT
public:
    static constexpr const char* kIID = "fakecamera_IID";

    explicit FakeCamera(FakeCameraScript* script) : StubCamera(kIID), script(script) {}

    // Registers a prototype under kIID (replacing an earlier one) and returns a
    // record of that kind.
    static cameraInfo Install(FakeCameraScript* script, const QByteArray& sn = "FAKE-1");
    static void Uninstall();

    bool CameraOpen() override;
    void CameraClose() override { note("CameraClose"); }
    bool CameraStart() override { note("CameraStart"); return true; }
    void CameraStop() override { note("CameraStop"); }
    void CameraLost() override { note("CameraLost"); }
    bool CameraRestart() override { note("CameraRestart"); return script->restartResult; }
    void SetExposeTime(int v) override { note(QString("SetExposeTime %1").arg(v)); }
    void SetAdjustPlus(int v) override { note(QString("SetAdjustPlus %1").arg(v)); }
    void SetSharp(int v) override { note(QString("SetSharp %1").arg(v)); }
    void SetContrast(int v) override { note(QString("SetContrast %1").arg(v)); }
    void SetGamma(int v) override { note(QString("SetGamma %1").arg(v)); }
    void SetWDR(bool on) override { note(QString("SetWDR %1").arg(on)); }
    void SetOnceWB() override { note("SetOnceWB"); }
    void setColor(bool color) override;
    void CameraSetSpeed(int v) override { note(QString("CameraSetSpeed %1").arg(v)); }
    void CameraChangeTrig(bool t) override { note(QString("CameraChangeTrig %1").arg(t)); }
    void RestoreDefaultSettings(WizardPara*, int camera) override { note(QString("RestoreDefaultSettings %1").arg(camera)); }
    void SetParams(QVariant value, INTERFACE_SET_PARAMS) override;
    void GetParams(QVariant request, QVariant& answer, INTERFACE_GET_PARAMS) override;
    bool IsCameraConnect() override { note("IsCameraConnect"); return script->connected; }
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override { return script->type; }

private:
    void note(const QString& call) { script->log.append(call); }
    FakeCameraScript* script;
};
