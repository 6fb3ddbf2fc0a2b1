#pragma once
// The camera view: one widget per camera in use. It owns the camera object, the
// live and editing region blocks, the detection engine, every frame buffer of its
// camera, the templates, ignore bitmaps and recent NG frames of each step in use,
// the last detection results and the alarm-blink and camera-check timers.
//
// Frames are pulled by the inspection cycle (UpdateImage); the camera's grab
// thread meets this view only inside the camera's GetImage.

#include <QImage>
#include <QWidget>
#include <opencv2/core.hpp>
#include <vector>

#include "CameraCore/CameraInterface.h"
#include "app/Globals.h"
#include "inspection/view/FrameBuffer.h"

class QTimer;
class RoVaRudazo;
class CammerSingleton;
class CammerRecong;

// Recent NG frames kept per step.
constexpr int kRecentNG = 3;
// Box list of one region: slot 0 holds the count, slots 1 .. 99 the boxes.
constexpr int kNgBoxSlots = 100;

class CammerWidget : public QWidget
{
    Q_OBJECT
public:
    // Builds the view of camera `info` as view number `index`. The main window
    // checks isOpen right after: a view whose camera did not open has no buffers,
    // blocks or timers and is deleted at once.
    CammerWidget(RoVaRudazo* parent, int index, cameraInfo info);
    ~CammerWidget() override;

    // --- camera ---
    CameraInterface* CreateCamera(cameraInfo info);
    void CameraOpen();
    void CameraClose();
    bool CameraStart();
    void CameraStop();
    void SetSpeed();
    // Frame pull of the inspection cycle; true when a new frame arrived.
    bool UpdateImage();
    void CameraChangeTrig(bool trigger);
    void RestoreDefaultSettings();
    void SetExposeTime();
    void SetAdjustPlus();
    void SetSharp();
    void SetContrast();
    void SetGamma();
    void SetWDR();
    void SetWB();
    void HotCameraUpdateROI();
    int HotCameraGetTemperature(int step, int region);
    void DeleteAllFailImage();

    // --- pictures ---
    void LoadIgnorePoint();
    void SaveIgnorePoint(int step);
    // Template slot t of step s, allocated (zeroed) when it held no buffer yet.
    // Null for a step or slot outside the steps in use and gTempNum.
    unsigned char* TemplateSlot(int s, int t);
    // File of template slot t of step s, or of the ignore bitmap: "./cammer%1%2/...".
    QString TemplatePath(int s, int t) const;
    QString IgnorePath(int s) const;

    // --- members, in the order of the view's data ---
    CammerSingleton* pLiveBlock = nullptr;   // live region block, loaded from the table
    CammerSingleton* pEditBlock = nullptr;   // editing copy (filled by the editor)
    CammerRecong* pRecong = nullptr;         // detection engine
    int cameraIndex = 0;
    char sn[100] = {};
    bool isOpen = false;
    int imgWidth = 0;
    int imgHeight = 0;
    int pixelCount = 0;
    int frameSize = 0;                        // pixelCount, or pixelCount x 4 for colour
    float showScaleX = 1.0f, showScaleY = 1.0f;   // view size / frame size
    float fullScaleX = 1.0f, fullScaleY = 1.0f;   // screen size / frame size
    float winScaleX = 1.0f, winScaleY = 1.0f;     // view size / screen size
    cv::Mat roiMask[kMaxStep][kMaxRegion];       // masks of the live block
    cv::Mat roiMaskEdit[kMaxStep][kMaxRegion];   // masks of the editing copy
    FrameBuffer pShowFrame;    // frame shown, frameSize
    FrameBuffer pShowRGB;      // 32-bit pixels painted, pixelCount x 4
    QImage showImage;          // Format_RGB32 over pShowRGB
    FrameBuffer pGrabFrame;    // last frame pulled from the camera
    FrameBuffer pAlignFrame;   // frame after homography alignment
    FrameBuffer pCheckFrame;   // frame after positioning, inspected by the engine
    FrameBuffer pPlane;        // grey or hue plane of a colour frame (colour cameras only)
    QTimer* pAlarmTimer = nullptr;
    QTimer* pFpsTimer = nullptr;
    int moveMode = 0;
    int selRoi = -1;
    bool roiOK[kMaxStep][kMaxRegion] = {};
    bool cameraOK = true;
    bool isReTrain[kMaxStep] = {};
    bool noCheck[kMaxStep] = {};
    int roiValue[kMaxStep][kMaxRegion] = {};
    int ngBox[kMaxStep][kMaxRegion][kNgBoxSlots][4] = {};
    FrameBuffer pFailMask;     // result plane of the engine, pixelCount
    int blinkPhase = 0;
    int isTestShow = 0;
    int fps = 0;
    bool isConnected = true;
    FrameBuffer pIgnore[kMaxStep];              // ignore bitmap per step, pixelCount each
    // Template slots per step: gTempNum entries for the steps in use. A slot holds a
    // buffer of frameSize bytes only once it held a template (TemplateSlot).
    std::vector<FrameBuffer> pTemplate[kMaxStep];
    int templateCount[kMaxStep] = {};
    int templateShown = 0;
    std::vector<int> pTemplateValid[kMaxStep];  // 1 when slot t holds a template
    FrameBuffer pRecentNG[kMaxStep][kRecentNG];
    int recentNGIndex = 0;
    int recentNGCount[kMaxStep] = {};
    bool isThermal = false;
    bool isSimulate = true;
    CameraInterface* pCamera = nullptr;

public slots:
    void SaveReTrainImage(int step);
    // In the live block, the regions of the first step of each pair onto its
    // partner: step 0 onto 1 for the standard type, 1 onto 3 and 0 onto 2 for the
    // two-pair types (count, deselected shapes, parameters, types, masks).
    void CopyPara();
    void SaveFailImage(int step, int slot);
    void UpdateFailImage(int step, int slot);
    void TimerShowAlarm();
    void TimerFPS();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Tells the main window that the camera was lost.
    virtual void ReportLostCamera();

private:
    void AllocateBuffers();
    void LoadTemplates();
    // The system-parameter record the picture setters read: the edit copy while
    // the settings page is shown, else the live one (null before parameters exist).
    const WizardPara* CameraParams() const;
};
