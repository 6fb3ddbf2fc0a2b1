#pragma once
// The camera that stands in when no real camera opens: a black 1920 x 1080 picture,
// always connected, never a new frame.

#include "CameraCore/CameraBase.h"

class SimulateCamera : public CameraBase
{
    Q_OBJECT
public:
    SimulateCamera();

    bool CameraOpen() override;
    void CameraClose() override;
    bool CameraStart() override;
    void CameraStop() override;
    void CameraLost() override;
    bool CameraRestart() override;

    void SetExposeTime(int ms) override;
    void SetAdjustPlus(int gain) override;
    void SetSharp(int v) override;
    void SetContrast(int v) override;
    void SetGamma(int v) override;
    void SetWDR(bool on) override;
    void SetOnceWB() override;
    void setColor(bool color) override;
    void CameraSetSpeed(int speed) override;
    void CameraChangeTrig(bool trigger) override;
    void RestoreDefaultSettings(WizardPara* para, int camera) override;

    // Loads the next template picture of the camera's folder into the frame.
    void SoftWareTrig() override;
    // Copies the picture on every call (when dst is its size); never reports a new frame.
    bool GetImage(unsigned char* dst, size_t dstBytes) override;
    bool CheckFPS(int& frames) override;
    void GetImageResolution(int& w, int& h) override;
    bool IsCameraConnect() override;
    QString GetIID() override;

    QList<cameraInfo> FindCameras() override;
    int FindCamerasCount(bool) override;
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override;

private:
    int picNo = 0;   // number of the next picture to load, alternating 0 and 1
};

// Frame-rate gate: passes (and stamps lastMs with the wall-clock time in ms) when
// more than 1000 / fps ms have passed since lastMs. fps 0 or below never passes.
bool AllowPass_byfps(int fps, long long& lastMs);
