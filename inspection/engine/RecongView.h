#pragma once
// What the detection engine reads and writes of its camera view: the frame
// geometry, the frame buffers, the templates and ignore bitmaps of each step,
// the regions of the live block and of the editing copy, and the result
// members. The camera view's adapter (WidgetRecongView) serves it from a
// CammerWidget and its blocks; tests serve it from plain images.
//
// Every buffer is a contiguous W x H plane (8-bit) or, for a colour frame,
// W x H 4-byte pixels; W = Width(), H = Height().

#include <opencv2/core.hpp>

#include "app/Globals.h"

// Box list of one region: slot 0 holds the count in its first word, slots 1 .. 99
// hold x1, y1, x2, y2 of one box in frame pixels.
constexpr int kRecongBoxSlots = 100;
constexpr int kRecongMaxBoxes = kRecongBoxSlots - 1;

// One region as the engine sees it.
struct RecongRegion
{
    int funcType = 0;
    int minWH = 0;
    int sensitivity = 0;
    int area = 0;
    // Bounding rectangle of the region's shape in frame pixels:
    // x1, y1, x2 - x1 + 1, y2 - y1 + 1 of the shape's image rectangle.
    cv::Rect rect;
    // The region mask (8-bit, rect's size, 255 inside the shape); never null.
    const cv::Mat* mask = nullptr;
};

// The view's result members.
struct RecongResults
{
    bool* cameraOK = nullptr;                              // the step passed
    bool (*roiOK)[kMaxRegion] = nullptr;                   // [step][region], 1 passed
    int (*roiValue)[kMaxRegion] = nullptr;                 // [step][region]
    int (*ngBox)[kMaxRegion][kRecongBoxSlots][4] = nullptr; // [step][region][slot][4]
    int* isTestShow = nullptr;                             // the panel's test display
};

class RecongView
{
public:
    virtual ~RecongView() = default;

    virtual int CameraIndex() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Bytes of one frame: W x H, or W x H x 4 for a colour camera.
    virtual int FrameSize() const = 0;
    virtual bool IsThermal() const = 0;
    virtual bool IsSimulate() const = 0;

    // Frame buffers of one pass: raw, corrected (homography), detection
    // (positioning); FrameSize() bytes each. The corrected one may be the raw
    // one itself when no correction runs (the engine then copies nothing).
    virtual unsigned char* GrabFrame() = 0;
    virtual unsigned char* AlignFrame() = 0;
    virtual unsigned char* CheckFrame() = 0;
    // W x H: the grey or hue plane of a colour frame (null for a grey camera),
    // and the result plane that painting shows.
    virtual unsigned char* Plane() = 0;
    virtual unsigned char* FailMask() = 0;

    // W x H ignore bitmap of step s, 255 = ignored; null when the step has none.
    virtual const unsigned char* Ignore(int s) = 0;
    // Template slots of step s (gTempNum for the steps in use).
    virtual int TemplateSlots(int s) const = 0;
    // 1 when slot t of step s holds a template.
    virtual bool TemplateValid(int s, int t) const = 0;
    // The picture of slot t (FrameSize() bytes), null when the slot has no buffer.
    virtual const unsigned char* Template(int s, int t) = 0;
    virtual int TemplateCount(int s) const = 0;
    // The slot the editor shows.
    virtual int TemplateShown() const = 0;

    // Regions of step s: of the live block, or of the editing copy (edit).
    virtual int RegionCount(int s, bool edit) const = 0;
    virtual RecongRegion Region(int s, int r, bool edit) const = 0;

    virtual RecongResults Results() = 0;
    // The thermal camera's reading of region r of step s, hundredths of a degree.
    virtual int Temperature(int s, int r) = 0;
    virtual void Repaint() = 0;
};
