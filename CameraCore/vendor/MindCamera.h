#pragma once
// Cameras of the MindVision SDK. The grab thread fetches one raw frame at a time
// (time-out 100 ms) and lets the SDK's image processor turn it into 8-bit grey or
// 3-byte colour, widened to 4-byte pixels. The one driver whose one-shot
// automatic exposure reports the exposure and gain it settled at.

#include <vector>

#include "CameraCore/CallbackGate.h"
#include "CameraCore/CameraBase.h"
#include "CameraCore/CameraGrabThread.h"
#include "platform/mindvision/MindSdk.h"

// Device records of the last enumeration; a camera's index is its position here.
constexpr int kMindMaxCameras = 12;
extern tSdkCameraDevInfo gCList[kMindMaxCameras];

// The driver's grab thread is the shared one.
using MindCameraThread = CameraGrabThread;

class MindCamera : public CameraBase
{
    Q_OBJECT
public:
    static constexpr unsigned kFrameTimeoutMs = 100;

    MindCamera();
    ~MindCamera() override;

    bool CameraOpen() override;
    // Ends the grab thread first, then releases the SDK camera.
    void CameraClose() override;
    bool CameraStart() override;
    void CameraStop() override;
    bool CameraRestart() override;

    // false reports "ExposureTime" (microseconds) and "Gain" on the 0..64 scale.
    QJsonObject setOnceExposeTime(bool on) override;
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

    // One frame; a frame of another size than the camera's geometry is dropped.
    bool GrabOnce() override;

    // The SDK's connection messages (SDK thread): 0 gone, 1 back.
    static void ConnectionCallback(CameraHandle handle, unsigned msg, unsigned param, void* context);

private:
    // The full sensor as the output size; returns it.
    QSize SetUpResolution();
    // Gain range of the automatic exposure and the step of one setting of 0..64.
    void GainScale(int* min, double* step);

    CameraHandle handle = 0;
    tSdkCameraDevInfo deviceRecord{};
    tSdkCameraCapbility capability{};
    tSdkFrameHead frameHead{};
    bool isColorSensor = true;
    unsigned char* rawBuffer = nullptr;
    std::vector<unsigned char> processed;   // image processor output (grab thread)
    CallbackGate gate;
};
