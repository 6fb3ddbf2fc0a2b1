#pragma once
// The painting of a camera view, free of the widget: the picture (frame, stored
// record or recent NG frame), the pixel overlays (blinking failed pixels, ignore
// points, the panel's test result), region outlines, labels, size boxes and NG
// boxes, the legend, the header texts, the verdict and the shape being drawn.
// CammerWidget::paintEvent gathers a ViewPaintInput from the view, the main
// window and the editor and calls Paint; tests paint into a picture.
//
// Coordinates: image pixels (the frame), display coordinates (the picture
// stretched over the whole screen, where regions live) and view pixels (the
// painter's device). The view's scale pairs relate them: show = view / frame,
// full = screen / frame, win = view / screen.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "app/Globals.h"
#include "inspection/engine/RecongView.h"

class CammerSingleton;
class QPainter;
struct RegionEditState;

struct ViewPaintInput
{
    // --- the view ---
    int cameraIndex = 0;
    int imgWidth = 0;
    int imgHeight = 0;
    int frameSize = 0;
    bool color = false;
    const unsigned char* showFrame = nullptr;  // the frame shown, frameSize bytes
    unsigned char* showRGB = nullptr;          // its 32-bit pixels, rewritten on every paint
    const QImage* showImage = nullptr;         // Format_RGB32 over showRGB
    float showScaleX = 1.0f, showScaleY = 1.0f;
    float fullScaleX = 1.0f, fullScaleY = 1.0f;
    float winScaleX = 1.0f, winScaleY = 1.0f;
    const CammerSingleton* liveBlock = nullptr;
    const CammerSingleton* editBlock = nullptr;
    const RegionEditState* edit = nullptr;
    const bool (*roiOK)[kMaxRegion] = nullptr;
    bool cameraOK = true;
    bool uninspected = false;   // the last verdict inspected nothing (no region while the teaching is lost)
    const int (*roiValue)[kMaxRegion] = nullptr;
    const int (*ngBox)[kMaxRegion][kRecongBoxSlots][4] = nullptr;
    const unsigned char* failMask = nullptr;
    int blinkPhase = 0;
    int isTestShow = 0;
    int fps = 0;
    const unsigned char* ignore[kMaxStep] = {};          // ignore bitmaps, null when none
    const std::vector<QRect>* ignoreCleared = nullptr;   // [kMaxStep] image boxes cleared by the edit
    const int* templateCount = nullptr;                  // [kMaxStep]
    int templateShown = 0;
    int recentNGIndex = 0;
    const int* recentNGCount = nullptr;                  // [kMaxStep]

    // --- the main window ---
    int viewCamera = 0;      // the camera shown alone (numCamera: the overview)
    int numCamera = 0;
    int currentStep = 0;     // step of the running cycle
    int editStep = 0;        // step chosen in the editor
    int drawTool = 0;        // 0 none, 1 rectangle, 2 polygon, 4 circle
    int detectState = 1;     // 2 resampling, 3 stopped
    int viewState = 0;       // 0 running, 1 NG shown, 2 alarm view, 3 editor
    int displayPhase = 3;    // 1 detecting, 2 detected, 3 waiting
    double zoomOffsetX = 0, zoomOffsetY = 0, zoomScale = 1.0;
    int headerLeft = 0;      // view pixels the captions keep clear on the left (an editor panel there)
    bool stepActive[kMaxStep] = {};   // the step delay timers running
    float stepRemain[kMaxStep] = {};  // their remaining seconds

    // --- the editor's picture under review (gSource 3, 4) ---
    QImage reviewImage;
    QString reviewName;
    int reviewCamera = 0;
    int reviewCount = 0;
    int reviewIndex = 0;

    // --- globals and system parameters ---
    int source = -1;         // gSource
    int dNum = 2;
    int lan = 0;
    int failNum = 0;         // this camera's NG and cycle counters
    int allNum = 0;
    QString tempTime;        // time of the template shown
    bool tempAlarm = false;
    int filterSize = 0;
    int minArea = 0;
    bool showAllParam = false;
    bool showROI = false;
    int detectMode = 0;
};

class ViewPainter
{
public:
    // Paints the view (width x height view pixels).
    static void Paint(QPainter& painter, int width, int height, const ViewPaintInput& in);

    // --- the plan and texts ---
    // The step the view shows: the editor's step while editing the template, else the cycle's.
    static int ViewStep(const ViewPaintInput& in) { return in.source == 0 ? in.editStep : in.currentStep; }
    static const CammerSingleton* ViewBlock(const ViewPaintInput& in)
    {
        return in.source == 0 ? in.editBlock : in.liveBlock;
    }
    // "Left prod" ... in the two-pair modes, "Prod" / "Mold" in the standard mode.
    static QString StepName(int step, int detectMode);
    // The caption over a stored NG or OK picture: camera, step, kind, position / count, name.
    static QString ReviewCaption(const ViewPaintInput& in);
    // Status text and colour of the header. withPhase: the camera view's header,
    // which tells the detection phase and the temperature alarm.
    struct Status
    {
        QString text;
        QColor color;
    };
    static Status StatusOf(int detectState, int displayPhase, bool tempAlarm, bool withPhase);
    // The region layer (verdict, legend, outlines, labels) is drawn.
    static bool RegionLayerDrawn(int viewState, int source, bool showROI);
    // Region r passes the filter of the step shown.
    static bool RegionShown(int funcType, int r, int source, int selRoi, int moveMode);
    // The remaining time of the first running step delay timer below dNum, when
    // above 0.02 s; empty otherwise (later timers are not looked at).
    static QString Countdown(const bool active[kMaxStep], const float remain[kMaxStep], int dNum);
    static QString ValueText(int funcType, int value);
    static QString LimitText(int funcType, int sensitivity, int area, bool showAllParam, int minArea);
    // Row 314 of the recent NG frame: the step, the frame shown and the frames kept (at most 3).
    static QString RecentNGText(const ViewPaintInput& in);
    // "n: limit / value " for steps of up to ten regions, else "n: value".
    static QString LabelText(int region, int count, const QString& limit, const QString& value);
    // The filter-size and area boxes of a defect region (view pixels): sides f and
    // s around points a quarter of the region's width left and right of its centre.
    static void SizeBoxes(const QRect& imageBox, float fullScaleX, float fullScaleY, int filter, int areaSide,
                          QRect* filterBox, QRect* areaBox);

private:
    static void PaintReview(QPainter& p, int width, int height, const ViewPaintInput& in);
    static void PaintRecentNG(QPainter& p, int width, int height, const ViewPaintInput& in);
    static void PaintCamera(QPainter& p, int width, int height, const ViewPaintInput& in);
    static void PixelOverlays(const ViewPaintInput& in, int step, const CammerSingleton& block, int count);
};
