#pragma once
// USB video cameras and analog grabbers that the kernel lists as video devices,
// read through OpenCV. They carry no serial number. The grab thread converts each
// frame to grey or 32-bit colour, delivers it and writes it to "000.bmp".

#include <QMutex>
#include <memory>
#include <opencv2/core.hpp>

#include "CameraCore/CameraBase.h"

class UsbCapture;

// Video device numbers 0..31 held by open USB/analog cameras (bit n: device n taken).
// GUI thread only.
extern int gisCountUse;

class AnalogCamera : public CameraBase
{
    Q_OBJECT
public:
    AnalogCamera();
    ~AnalogCamera() override;

    // Lowest free device number n with from <= n <= 31, -1 when there is none.
    static int checkCount(int from);

    bool CameraOpen() override;
    void CameraClose() override;   // stops and waits for the grab thread, then releases the device
    bool CameraStart() override;   // false when the device is not open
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

    // Frames since the last call; the third silent call in a row of this camera
    // clears its connection flag.
    bool CheckFPS(int& frames) override;
    QString GetIID() override;

    QList<cameraInfo> FindCameras() override;
    int FindCamerasCount(bool) override;
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override;

    bool GrabOnce() override;

protected:
    // Writes the delivered frame to "000.bmp" (outside the frame lock).
    virtual void SavePicture(const cv::Mat& frame);
    // The device frame as isColor asks: 8-bit grey or 4-byte BGRx; empty when unusable.
    static cv::Mat ConvertFrame(const cv::Mat& frame, bool color);

    QMutex pCaptureMutex;   // the capture object is used by the GUI and the grab thread
    std::unique_ptr<UsbCapture> capture;
    int deviceNo = -1;      // the device number held while open
    int zeroFpsCount = 0;   // consecutive silent CheckFPS calls of this camera

private:
    void SetProperty(int property, double value);
};
