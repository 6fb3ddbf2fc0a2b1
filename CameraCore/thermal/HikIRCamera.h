#pragma once
// A Hikvision thermal network camera: the picture comes from the SDK's live
// stream through its player (decoded YV12 pictures), a conversion thread turns
// each new picture into the frame every 30 ms, and the camera measures the
// temperature regions of its view as thermometry rules. Discovery never
// searches for it; a view gets one only from a registered prototype.

#include <QMap>
#include <QMutex>
#include <atomic>
#include <memory>

#include "CameraCore/CallbackGate.h"
#include "CameraCore/CameraBase.h"
#include "CameraCore/CameraGrabThread.h"
#include "CameraCore/thermal/ThermalRules.h"
#include "platform/hiknet/HikNetSdk.h"
#include "platform/hiknet/PlayM4.h"

class HikIRCamera;

// Player port -> camera, so that the display callback finds its camera. Touched
// by the stream and display callbacks and by the GUI thread: only under
// HikIRCameraListMutex().
extern QMap<long, HikIRCamera*> HikIRCameraList;
QMutex& HikIRCameraListMutex();

// The conversion thread is the shared grab thread with a 30 ms pause.
using HKHotCameraThread = CameraGrabThread;

class HikIRCamera : public CameraBase
{
    Q_OBJECT
public:
    static constexpr int kConvertPauseMs = 30;
    static constexpr int kLostAfterChecks = 2;   // the third silent check in a row loses the camera

    HikIRCamera();
    ~HikIRCamera() override;

    bool CameraOpen() override;
    void CameraClose() override;
    bool CameraStart() override;
    void CameraStop() override;
    void CameraLost() override;   // nothing: the SDK reconnects by itself
    bool CameraRestart() override;
    bool IsCameraConnect() override;

    QJsonObject setOnceExposeTime(bool on) override;   // on: one-shot focus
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
    void SetParams(QVariant value, INTERFACE_SET_PARAMS kind) override;
    void GetParams(QVariant request, QVariant& answer, INTERFACE_GET_PARAMS kind) override;

    QString GetIID() override;
    QList<cameraInfo> FindCameras() override;
    int FindCamerasCount(bool) override;
    CameraInterface* CreateNewCamera(cameraInfo record) override;
    CAMERA_TYPE GetCameraType() override;

    // Image parameter `which` (1 contrast, 2 sharpness) := value.
    void SetParams(int which, int value);
    // The thermometry rules of the region block's temperature regions.
    void SetROI(const QList<ThermalRegion>& regions);
    // Average temperature of rule n in hundredths of a degree; 0 when it cannot be read.
    int GetTemperature(int rule);

    // The conversion thread's step: a picture that arrived since the last step
    // becomes the new frame.
    bool GrabOnce() override;

    // SDK callbacks: the live stream (SDK thread) and the decoded picture (player thread).
    static void RealDataCallBack(int handle, unsigned type, unsigned char* data, unsigned size, void* user);
    static void DisplayCBFunEx(DISPLAY_INFO* info);

private:
    void OnStream(unsigned type, unsigned char* data, unsigned size);
    void OnPicture(const DISPLAY_INFO& info);
    void initConfig();
    // Stops the stream and frees the player port.
    void StopStream();
    void Unlist();

    int userId = -2;
    int channel = 1;
    int realHandle = -1;
    long playPort = -1;
    std::unique_ptr<unsigned char[]> yv12Buf;   // pixelCount x 4 bytes, under pMutex
    size_t yv12Size = 0;
    std::vector<unsigned char> convertBuf;      // the picture being converted (conversion thread)
    std::atomic<bool> hasPicture{false};        // a picture came: the connection state
    bool freshPicture = false;                  // a picture came since the last conversion, under pMutex
    std::atomic<int> lostCount{0};
    unsigned char statusBuf[8192] = {};
    int enumIndex = -1;
    NET_DVR_STD_CONFIG stdConfig{};
    NET_DVR_RULE_TEMPERATURE lastTemp{};
    RuleSlotOwners ruleOwners;
    bool holdsSdk = false;
    CallbackGate gate;
};
