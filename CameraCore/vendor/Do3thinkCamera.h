#pragma once
// Cameras of the Do3think DVP SDK, opened by their name. The grab thread asks the
// SDK for one frame at a time (time-out 1000 ms); colour frames come as 3-byte
// pixels and are widened to 4-byte pixels outside the frame lock.

#include <QVector>

#include "CameraCore/CallbackGate.h"
#include "CameraCore/CameraBase.h"
#include "CameraCore/CameraGrabThread.h"
#include "platform/dvp/DvpSdk.h"

// The camera records of the last FindCameras; a camera's index is its position here.
extern QVector<dvpCameraInfo> d3tCameraList;

// The driver's grab thread is the shared one.
using Do3thinkCameraThread = CameraGrabThread;

class Do3thinkCamera : public CameraBase
{
    Q_OBJECT
public:
    static constexpr unsigned kFrameTimeoutMs = 1000;
    static constexpr int kMaxCameras = 16;

    Do3thinkCamera();
    ~Do3thinkCamera() override;

    bool CameraOpen() override;
    // Ends the grab thread first, then gives the handle back.
    void CameraClose() override;
    bool CameraStart() override;
    void CameraStop() override;
    bool CameraRestart() override;

    void SetExposeTime(int ms) override;
    void SetAdjustPlus(int gain) override;
    void SetSharp(int v) override;
    void SetContrast(int v) override;
    void SetGamma(int v) override;
    void SetWDR(bool on) override;
    void SetOnceWB() override;
    void CameraSetSpeed(int speed) override;
    void CameraChangeTrig(bool trigger) override;
    void RestoreDefaultSettings(WizardPara* para, int camera) override;

    QString GetIID() override;
    QList<cameraInfo> FindCameras() override;
    int FindCamerasCount(bool) override;
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override;

    // One frame from the SDK; a frame of another format or size than the
    // camera's mode and geometry is dropped.
    bool GrabOnce() override;

    // The SDK's disconnect event (SDK thread).
    static int EventCallback(dvpHandle handle, int event, void* context, int param);

private:
    // The handle is open and the SDK can say how its stream stands.
    bool StreamState(int* state);
    // A setting onto the integer range `describe` reports: min + setting x (max - min) / divisor.
    void SetIntSetting(dvpStatus (*describe)(dvpHandle, dvpInt32Descr*), dvpStatus (*set)(dvpHandle, int),
                       int setting, double divisor);

    dvpHandle handle = 0;
    bool hasHandle = false;
    dvpCameraInfo cameraRecord{};
    CallbackGate gate;
};
