#pragma once
// Region editing by touch on the template: selecting a region, moving it,
// dragging its handles, drawing new rectangles, circles, polygons and freehand
// outlines, and the parameters a new region starts with. Points are display
// coordinates; the camera view converts the touch, handles the overview, the
// button bar and panning, and applies the cursor and repaint this answers with.
//
// A press with the polygon tool within 9 pixels (x and y) of the first point
// closes the polygon through the editor's "End Polygon"; a new rectangle or
// circle counts only when its box is wider and taller than 9 pixels; a freehand
// outline needs 6 points; a drag moves nothing until it is 3 image pixels long.
// Rectangles and circles are kept 3 pixels inside the screen; a polygon drag
// that would leave it is refused.

#include <QPoint>

#include "inspection/view/editing/RegionEditContext.h"

class RegionTouch
{
public:
    explicit RegionTouch(const RegionEditContext& context) : c(context) {}

    struct Result
    {
        int cursor = -1;     // Qt::CursorShape to set, -1 none
        bool copy = false;   // the press places a copy (the view runs its copy command)
        bool pan = false;    // a hover over nothing: the view may pan a zoomed picture
    };

    Result Press(QPoint p);
    Result Move(QPoint p);
    void Release();
    // Turns the drawn points into a new polygon region. False when nothing changed
    // (not drawing a polygon, fewer than 3 points, or the step full: row 36).
    bool SavePolygon();

    // Hit tests on the regions of the step.
    bool PtInRegion(QPoint p) const;   // the selected region
    bool PtInRect(QPoint p);           // first region from the selected one on; selects it
    bool PtInRectMove(QPoint p) const; // any region
    bool GetSelectedRect();            // the first marked region becomes the selection

    // Cursor of a handle number of a rectangle or circle.
    static int HandleCursor(int handle);

private:
    bool DeadZone(QPoint p) const;
    void AddDrawnShape();

    const RegionEditContext& c;
};
