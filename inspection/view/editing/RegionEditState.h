#pragma once
// What a finger on the template is doing: the shape being drawn, the drag under
// way, the selected region and the part of it that the step buttons act on. The
// camera view carries these as its own members (it derives from this state);
// the editing rules (RegionTouch, RegionCommands) work on a reference, so tests
// drive them with points and no window.
//
// drawState: 0 idle, 1 drawing (polygon points, or a new rectangle or circle
// being dragged), 2 moving a whole shape, 3 dragging a handle, 5 a new rectangle
// or circle pressed and not dragged yet. Points are display coordinates (the
// picture stretched over the whole screen).

#include <QPoint>

#include "inspection/shapes/Circle.h"
#include "inspection/shapes/ClustomRect.h"
#include "inspection/shapes/RePolygon.h"

struct RegionEditState
{
    int drawState = 0;
    int ctrlIndex = -1;        // handle being dragged
    bool isShapeDrag = false;  // a rectangle or circle drag is under way (new or existing)
    ClustomRect drawRect;      // the rectangle being drawn
    Circle drawCircle;         // the circle being drawn
    QPoint pressPoint;         // last drag point processed
    QPoint movePoint;          // current drag point
    QPoint touchPoint;         // where the last region was found by touch
    QPoint drawPoints[RePolygon::kMaxPoints];   // points of the polygon being drawn
    int drawPointCount = 0;
    bool isPolyEdit = false;   // a polygon is being drawn, moved or reshaped
    bool isPressed = false;    // a press on the template is under way
    int objIndex = 0;          // part of the selected shape the step buttons act on
    int lastSelRoi = -1;       // region selected before the last deselection by touch
    int selRoi = -1;           // selected region of the step shown, -1 none
    int moveMode = 0;          // arrow buttons: 0 and 1 the selected region, 2 every region
    bool isParaSecond = false; // the panel's packed sliders show the second byte
};
