#pragma once
// A camera kind for tests: no device, a preset list of found cameras, and direct
// access to the shared frame state of the driver base.

#include <QStringList>

#include "CameraCore/CameraBase.h"

class TestCamera : public CameraBase
{
    Q_OBJECT
public:
    // findLog: FindCameras appends the kind identifier to it.
    explicit TestCamera(const QString& iid = "testcamera_IID", const QList<cameraInfo>& found = {},
                        QStringList* findLog = nullptr);

    void Prepare(int w, int h, bool color);
    void SetFrameCount(quint32 count) { frameCount = count; }

    bool CameraOpen() override { return true; }
    void CameraClose() override {}
    bool CameraStart() override { return true; }
    void CameraStop() override {}
    bool CameraRestart() override { return false; }
    void SetExposeTime(int) override {}
    void SetAdjustPlus(int) override {}
    void SetSharp(int) override {}
    void SetContrast(int) override {}
    void SetGamma(int) override {}
    void SetWDR(bool) override {}
    void SetOnceWB() override {}
    void CameraSetSpeed(int) override {}
    void CameraChangeTrig(bool) override {}
    void RestoreDefaultSettings(WizardPara*, int) override {}
    QString GetIID() override { return iid; }
    QList<cameraInfo> FindCameras() override;
    int FindCamerasCount(bool) override { return found.size(); }
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override { return CAMERA_TYPE_NORMAL; }

    static cameraInfo Record(const QString& iid, int index, const QByteArray& sn);

private:
    QString iid;
    QList<cameraInfo> found;
    QStringList* findLog;
};
