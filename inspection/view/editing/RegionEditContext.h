#pragma once
// Everything the region editing rules work on besides their own state: the
// editing copy of a camera's region block at one step, its masks, the view's
// scales and size, the editor's tool switches (kept by the main window), the
// region values and the operator boxes. The camera view fills one per call; tests
// fill one with plain members. The helpers here are shared by the touch rules and
// the edit commands.

#include <QPoint>
#include <QRect>
#include <functional>
#include <opencv2/core.hpp>

#include "app/Globals.h"
#include "inspection/view/editing/RegionEditState.h"

class CammerSingleton;
class WizardPara;

struct RegionEditContext
{
    RegionEditState& st;
    CammerSingleton& block;          // the editing copy
    cv::Mat (*masks)[kMaxRegion];    // its masks, [step][region]; replaced, never written into
    int step = 0;                    // the editor's step
    float fullScaleX = 1.0f;         // display pixels per image pixel
    float fullScaleY = 1.0f;
    int viewWidth = 0;               // the view, in display pixels
    int viewHeight = 0;
    int* drawTool = nullptr;         // 0 none, 1 rectangle, 2 polygon (or freehand), 4 circle
    bool* copyArea = nullptr;        // the next press places a copy of the selected region
    bool* drawHand = nullptr;        // the polygon tool follows the finger
    int (*roiValue)[kMaxRegion] = nullptr;
    const WizardPara* para = nullptr;
    bool thermal = false;            // the camera is a thermal camera
    std::function<void(int row)> warn;     // text row in the warning box, modal
    std::function<bool(int row)> ask;      // text row in the question box; true for yes
    std::function<void()> closePolygon;    // the editor's "End Polygon"

    // Regions in use in the step, 0 .. kMaxRegion.
    int Count() const;
    bool Valid(int r) const { return r >= 0 && r < Count(); }
    int Shape(int r) const;
    int Tool() const { return drawTool ? *drawTool : 0; }
    void SetTool(int tool) const
    {
        if (drawTool)
            *drawTool = tool;
    }

    // The shape in use of region r contains p, or (selected) has a handle at p;
    // the handle number goes to *handle (-1 when none).
    bool Hits(int r, QPoint p, int* handle = nullptr) const;
    bool HasHandle(int r, QPoint p, int* handle) const;
    bool IsMarked(int r) const;
    void Mark(int r, bool on) const;
    // Display box of the shape in use: rectangle box, circle box, polygon bounds.
    QRect DisplayBox(int r) const;
    // Image box of the shape in use (inclusive corners).
    QRect ImageBox(int r) const;
    // Number of parts the step buttons choose from: 2 corners, 3 circle parts, one per vertex.
    int PartCount(int r) const;

    // Scales, image box and mask of region r recomputed from its display coordinates.
    void Refresh(int r) const;
    // The function and parameters of a new region n (copied from region n - 1, or
    // the first function on offer with its defaults), its value and, in step 0,
    // its output; then the count grows and n is selected.
    void AddRegion(int n) const;
    // Warns (row 36) and returns false when the step is full.
    bool RoomForRegion() const;
    // Ends any drawing (tool disarmed, no points) and drops the selection.
    void Deselect() const;
};
