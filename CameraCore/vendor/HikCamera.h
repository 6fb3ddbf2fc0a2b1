#pragma once
// Industrial cameras of the Hikvision MVS SDK (GigE and USB3). There is no grab
// thread: the SDK calls the image callback on its own thread for every frame and
// the exception callback when a device is lost. In colour mode each frame is
// converted by the SDK to red-green-blue bytes and widened to 4-byte pixels.

#include "CameraCore/CallbackGate.h"
#include "CameraCore/CameraBase.h"
#include "platform/mvs/MvsSdk.h"

#include <vector>

// The accepted devices of the last FindCameras; a camera's index is its position here.
extern MV_CC_DEVICE_INFO_LIST m_stDevList;

class HikCamera : public CameraBase
{
    Q_OBJECT
public:
    HikCamera();
    ~HikCamera() override;

    bool CameraOpen() override;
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

    // The maker and serial texts of a listed device, read from the record of its
    // own transport (GigE or USB).
    static QByteArray Manufacturer(const MV_CC_DEVICE_INFO* device);
    static QByteArray Serial(const MV_CC_DEVICE_INFO* device);
    // A device the driver takes: its maker text holds "Hik" or "GEV" (case-sensitive).
    static bool IsAccepted(const MV_CC_DEVICE_INFO* device);

    // SDK callbacks (SDK threads); user is the camera.
    static void ImageCallback(unsigned char* data, MV_FRAME_OUT_INFO_EX* frame, void* user);
    static void ExceptionCallback(unsigned int type, void* user);

private:
    void OnFrame(unsigned char* data, const MV_FRAME_OUT_INFO_EX& frame);
    void OnException(unsigned int type);
    // Creates a handle for device and opens it exclusively; logs a refused open.
    bool OpenDevice(MV_CC_DEVICE_INFO* device);
    // Closes and destroys the handle, once no callback is inside the camera.
    void ReleaseHandle();

    void* handle = nullptr;
    MV_CC_DEVICE_INFO* device = nullptr;    // the bound device record
    bool convertColor = false;              // frames go through MV_CC_ConvertPixelType (colour mode)
    MV_CC_PIXEL_CONVERT_PARAM convertParam{};
    std::vector<unsigned char> rgbBuf;      // converted 3-byte frame (callback thread)
    CallbackGate gate;
};
