#pragma once
// A camera kind without a device for tests and benches: the settings calls do
// nothing, CameraOpen takes a chosen frame geometry, FindCameras reports a preset
// list, and the test delivers the frames. Kinds with their own rules derive from
// it and override only what differs.

#include <QList>
#include <QString>
#include <vector>

#include "CameraCore/CameraBase.h"

class StubCamera : public CameraBase
{
    Q_OBJECT
public:
    // width/height: the geometry CameraOpen sets (0: keep the current one).
    explicit StubCamera(const QString& iid, int width = 0, int height = 0);

    // What FindCameras reports (and cameras made by CreateNewCamera inherit).
    void setFound(const QList<cameraInfo>& list) { found = list; }
    // What CameraRestart reports.
    void setRestartAnswer(bool answer) { restartAnswer = answer; }

    // One frame arrives, as the grab thread would deliver it.
    void Deliver(const std::vector<unsigned char>& frame);
    // One frame of a single grey value arrives.
    void DeliverValue(unsigned char value);

    bool CameraOpen() override;
    void CameraClose() override {}
    bool CameraStart() override { return true; }
    void CameraStop() override {}
    bool CameraRestart() override { return restartAnswer; }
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
    QList<cameraInfo> FindCameras() override { return found; }
    int FindCamerasCount(bool) override { return found.size(); }
    // A camera of the same kind (iid, geometry, found list, restart answer) bound to record.
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override { return CAMERA_TYPE_NORMAL; }

    // A discovery record of kind iid.
    static cameraInfo Record(const QString& iid, int index, const QByteArray& sn);
    // count records of kind iid, indexes 0.., serials snPrefix + index.
    static QList<cameraInfo> Records(const QString& iid, int count, const QByteArray& snPrefix);

protected:
    QString iid;
    int openWidth;
    int openHeight;
    QList<cameraInfo> found;
    bool restartAnswer = true;
};
