#pragma once
// The camera view: one widget per camera in use. It owns the camera object, the
// live and editing region blocks, the detection engine, every frame buffer of its
// camera, the templates, ignore bitmaps and recent NG frames of each step in use,
// the last detection results and the alarm-blink and camera-check timers.
//
// Frames are pulled by the inspection cycle (UpdateImage); the camera's grab
// thread meets this view only inside the camera's GetImage.
//
// The view paints itself (ViewPainter), takes touches (a camera chosen in the
// overview, the button bar, panning a zoomed picture, and on the template the
// region editing of RegionTouch), and carries the region parameter panel and
// the region commands (RegionPanelRules, RegionCommands). The editing state is
// its own (RegionEditState); edits change the editing copy and its masks only.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "CameraCore/CameraInterface.h"
#include "app/Globals.h"
#include "inspection/view/FrameBuffer.h"
#include "inspection/view/NgHistory.h"
#include "inspection/view/editing/RegionEditState.h"

class QLabel;
class QTimer;
class RoVaRudazo;
class CammerSingleton;
class CammerRecong;
class ColorButton;
class ComboBox;
class Slider;
struct RegionEditContext;
struct ViewPaintInput;

// Box list of one region: slot 0 holds the count, slots 1 .. 99 the boxes.
constexpr int kNgBoxSlots = 100;

class CammerWidget : public QWidget, public RegionEditState
{
    Q_OBJECT
public:
    // Builds the view of camera `info` as view number `index`. The main window
    // checks isOpen right after: a view whose camera did not open has no buffers,
    // blocks or timers and is deleted at once.
    //
    // The steps' templates, ignore bitmaps and training (PrepareStep) follow at
    // once (Now), or are left to the caller (Later: the main window prepares
    // the steps of all its views side by side, see ViewPreparation).
    enum class Preparation
    {
        Now,
        Later,
    };
    CammerWidget(RoVaRudazo* parent, int index, cameraInfo info, Preparation preparation = Preparation::Now);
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
    // Step s of a view whose steps are not prepared yet: its templates and
    // ignore bitmap loaded (steps in use), its training (enabled steps), its
    // templates packed. Touches only step s of the view and of its engine, so
    // the steps of one grey view and those of different views may be prepared
    // on different threads at once; a colour view's steps share the engine's
    // plane buffer and are prepared one after the other. Returns the line for
    // the operation record that the ignore bitmap's check gives (empty: none),
    // for the caller to record on the GUI thread.
    QString PrepareStep(int s);
    // Ignore bitmap of step s from its file; a bitmap of another size is not
    // used and the returned line says so (empty when loaded or missing).
    QString LoadIgnorePoint(int s);
    void SaveIgnorePoint(int step);
    // Template slot t of step s for writing, allocated (zeroed) when it held no
    // buffer yet, its picture unpacked when it was parked (the packed copy goes).
    // Null for a step or slot outside the steps in use and gTempNum.
    unsigned char* TemplateSlot(int s, int t);
    // Template slot t of step s for reading, unpacked into its buffer when it was
    // parked (and kept so until the next ParkTemplates). Null for a slot that
    // holds no picture, or outside the steps in use and gTempNum.
    const unsigned char* TemplatePicture(int s, int t);
    // Packs every template picture (lossless) and releases its buffer: between
    // trainings the templates are read only by a retraining, the editor, and,
    // template 0, by angle correction on every frame (which unpacks it once).
    // Called after every training.
    void ParkTemplates();
    // The same for the templates of step s only (the calling thread packs them).
    void ParkStep(int s);
    // A line for the operation record (and the log).
    static void RecordLine(const QString& text);
    // Text row naming a template file that cannot be used (camera, step, file).
    static constexpr int kUnusableTemplateRow = 656;
    // File of template slot t of step s, or of the ignore bitmap: "./cammer%1%2/...".
    QString TemplatePath(int s, int t) const;
    QString IgnorePath(int s) const;
    // Writes template slot t of step s to its file, in the one format the views
    // load back (grey: 8-bit with the grey table; colour: 32-bit). False when the
    // slot holds no picture or the file could not be written.
    bool SaveTemplate(int s, int t);

    // --- region editing on the template (editing copy at the editor's step) ---
    // Ends any drawing and drops the selection.
    void DeselectROI();
    bool PtInRegion(QPoint p);
    bool PtInRect(QPoint p);
    bool PtInRectMove(QPoint p);
    bool GetSelectedRect();
    // Image pixel under view point (x, y) into the main window's probe.
    void MUpdateXYV(int x, int y);
    // Removes region r of the editor's step. The ignore points inside its image
    // box stay until the editor commits (CommitIgnoreClearances); they show as
    // cleared meanwhile.
    void DeleteROI(int r);
    // The editing masks take (share) the live ones, for the steps in use.
    void BackMask();
    // The live masks take the editing ones, except mirrored steps.
    void RestorMask();
    // The editor's commit: clears the ignore points of the deleted regions in the
    // ignore bitmaps and writes every bitmap that changed.
    void CommitIgnoreClearances();
    // "Del All ROI": every ignore point of step s is cleared at the next commit.
    void ClearIgnoreStep(int s);
    // The editor replaced the editing copy: the deletions' clearances are dropped.
    void DropIgnoreClearances();
    // Image boxes whose ignore points the edit has cleared, per step.
    const std::vector<QRect>& IgnoreClearances(int s) const { return ignoreCleared[s]; }
    // Places, fills and shows or hides the parameter panel for the selection.
    void ShowHideROIPara();
    // Default parameters of a function type (0 where the type sets none).
    static bool GetFuncInitParam(int type, int& sensitivity, int& area, int& minWH);
    // Scale factors from the view's size (resizeEvent).
    void setWinSW();
    void setWinSH();
    void setShowSW();
    void setShowSH();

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
    // 32-bit pixels painted, pixelCount x 4: one buffer for all views of that
    // frame size. Views paint one after the other on the GUI thread, and every
    // paint and every NG picture writes the buffer whole before it reads it.
    std::shared_ptr<FrameBuffer> pShowRGB;
    QImage showImage;          // Format_RGB32 over pShowRGB
    FrameBuffer pGrabFrame;    // last frame pulled from the camera
    qint64 grabArrivalMs = -1; // when pGrabFrame's frame arrived (Clock::monotonicMs); -1 unknown
    FrameBuffer pAlignFrame;   // frame after homography alignment
    FrameBuffer pCheckFrame;   // frame after positioning, inspected by the engine
    FrameBuffer pPlane;        // grey or hue plane of a colour frame (colour cameras only)
    QTimer* pAlarmTimer = nullptr;
    QTimer* pFpsTimer = nullptr;
    // editing state: RegionEditState (drawState, selRoi, moveMode, objIndex, ...)
    // region parameter panel, children of the view, hidden until a region is selected
    Slider* pSliderMinWH = nullptr;
    Slider* pSliderSens = nullptr;
    Slider* pSliderArea = nullptr;
    QLabel* pFuncLabel = nullptr;
    ColorButton* pBtnFunc = nullptr;
    ColorButton* pBtnParaShow = nullptr;
    ComboBox* pComboOut = nullptr;
    ColorButton* pBtnNextROI = nullptr;
    ColorButton* pBtnObject = nullptr;
    ColorButton* pBtnAdd10 = nullptr;
    ColorButton* pBtnAdd1 = nullptr;
    ColorButton* pBtnSub1 = nullptr;
    ColorButton* pBtnSub10 = nullptr;
    ColorButton* pBtnMoveT = nullptr;
    ColorButton* pBtnMoveB = nullptr;
    ColorButton* pBtnMoveL = nullptr;
    ColorButton* pBtnMoveR = nullptr;
    ColorButton* pBtnMoveAll = nullptr;
    bool roiOK[kMaxStep][kMaxRegion] = {};
    bool cameraOK = true;
    bool uninspected = false;   // the last verdict inspected nothing: no region while the teaching is lost
    bool isReTrain[kMaxStep] = {};
    bool noCheck[kMaxStep] = {};
    int roiValue[kMaxStep][kMaxRegion] = {};
    // Box lists, [step][region][slot][4]: slot 0 holds the count. On pages of
    // their own (ngBoxPages), so only the lists the engine wrote take memory.
    int (*ngBox)[kMaxRegion][kNgBoxSlots][4] = nullptr;
    FrameBuffer pFailMask;     // result plane of the engine, pixelCount
    FrameBuffer ngBoxPages;    // zero-filled memory of ngBox
    int blinkPhase = 0;
    int isTestShow = 0;
    int fps = 0;
    bool isConnected = true;
    bool frameSizeRefused = false;   // the camera's frames no longer have this view's size
    FrameBuffer pIgnore[kMaxStep];              // ignore bitmap per step, pixelCount each
    // Template slots per step: gTempNum entries for the steps in use. A slot holds a
    // buffer of frameSize bytes only once it held a template (TemplateSlot) and
    // while it is not parked; read them through TemplatePicture.
    std::vector<FrameBuffer> pTemplate[kMaxStep];
    std::vector<std::vector<unsigned char>> pTemplatePacked[kMaxStep];   // parked pictures (PNG)
    int templateCount[kMaxStep] = {};
    int templateShown = 0;
    std::vector<int> pTemplateValid[kMaxStep];  // 1 when slot t holds a template
    NgHistory pRecentNG;                        // recent NG frames, kRecentNG per step in use, packed
    int recentNGIndex = 0;
    int recentNGCount[kMaxStep] = {};
    bool isThermal = false;
    bool isSimulate = true;
    CameraInterface* pCamera = nullptr;

public slots:
    void SaveReTrainImage(int step);
    void SaveFailImage(int step, int slot);
    void UpdateFailImage(int step, int slot);
    // Turns the drawn points into a new polygon region.
    void SavePolygon();
    // Copies the selected region to p (display coordinates) after asking.
    void SlotCopyArea(QPoint p);
    // The live block's mirrored steps take their source steps' regions and masks.
    void CopyPara();
    void TimerShowAlarm();
    void TimerFPS();
    // panel sliders, function, parameter switch and output selector
    void SlotMinWH(int v);
    void SlotSensitivity(int v);
    void SlotArea(int v);
    void SlotOutN(int i);
    void SlotChangeFunc();
    void SlotChangeParaShow();
    // part, step, region-switch and move buttons
    void SlotChangeObject();
    void SlotAdd10();
    void SlotAdd1();
    void SlotSub1();
    void SlotSub10();
    void SlotSize(int k);
    void SlotNextROI();
    void SlotMove(int dx, int dy);
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();
    void SlotMoveAll();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tells the main window that the camera was lost.
    virtual void ReportLostCamera();

private:
    void AllocateBuffers();
    void BuildPanel();
    // Template slots of step s from their files (a synthetic template 0 when
    // there is none). A file that is there but gives no template is named to
    // the operator (FaultNotice, row kUnusableTemplateRow) until it loads.
    void LoadTemplates(int s);
    // The editing rules' view of this view and the main window.
    RegionEditContext EditContext();
    ViewPaintInput PaintInput() const;
    // Display coordinates of a touch (pan and zoom undone).
    QPoint DisplayPoint(const QPointF& pos) const;
    // Refills one slider; its slot runs when the shown value changed.
    void FillSlider(Slider* slider, int min, int max, int value, int labelRow, void (CammerWidget::*slot)(int));
    void SetMoveAllText();
    // The y at which the panel's row of buttons stays while "ROI Switch" selects
    // another region; -1: the panel is placed by the selected region.
    int keepRowY_ = -1;

    // Image boxes whose ignore points the deletions of the edit cleared, per step.
    std::vector<QRect> ignoreCleared[kMaxStep];
    // The system-parameter record the picture setters read: the edit copy while
    // the settings page is shown, else the live one (null before parameters exist).
    const WizardPara* CameraParams() const;
};
