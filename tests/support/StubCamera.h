#pragma once
// A camera kind without a device for tests and benches: the settings calls are
// only noted (settingCalls), the one-shot exposure answers from a script,
// CameraOpen takes a chosen frame geometry, FindCameras reports a preset list,
// and the test delivers the frames. Kinds with their own rules derive from it
// and override only what differs.

#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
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

    // The settings calls so far, "<name> <argument>" (booleans as 0/1), in order.
    QStringList settingCalls;
    // Replies of setOnceExposeTime(false), taken in order.
    QQueue<QJsonObject> onceExposeReplies;
    // What RestoreDefaultSettings writes for its camera: exposure, gain, sharpness,
    // contrast, gamma (negative: nothing is written).
    int defaults[5] = {-1, -1, -1, -1, -1};

    // One frame arrives, as the grab thread would deliver it.
    void Deliver(const std::vector<unsigned char>& frame);
    // One frame of a single grey value arrives.
    void DeliverValue(unsigned char value);

    bool CameraOpen() override;
    void CameraClose() override {}
    bool CameraStart() override { return true; }
    void CameraStop() override {}
    bool CameraRestart() override { return restartAnswer; }
    void SetExposeTime(int v) override { note("SetExposeTime", v); }
    void SetAdjustPlus(int v) override { note("SetAdjustPlus", v); }
    void SetSharp(int v) override { note("SetSharp", v); }
    void SetContrast(int v) override { note("SetContrast", v); }
    void SetGamma(int v) override { note("SetGamma", v); }
    void SetWDR(bool on) override { note("SetWDR", on); }
    void SetOnceWB() override { settingCalls << "SetOnceWB"; }
    void CameraSetSpeed(int v) override { note("CameraSetSpeed", v); }
    void CameraChangeTrig(bool t) override { note("CameraChangeTrig", t); }
    void RestoreDefaultSettings(WizardPara* para, int camera) override;
    // Notes "setOnceExposeTime 1|0"; switched off, answers the next scripted reply
    // (an empty object when none is left).
    QJsonObject setOnceExposeTime(bool on) override;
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
    void note(const char* call, int argument) { settingCalls << QString("%1 %2").arg(call).arg(argument); }

    QString iid;
    int openWidth;
    int openHeight;
    QList<cameraInfo> found;
    bool restartAnswer = true;
};
