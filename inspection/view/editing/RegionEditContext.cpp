#include "inspection/view/editing/RegionEditContext.h"

#include <QtGlobal>

#include "inspection/view/CammerSingleton.h"
#include "inspection/view/editing/RegionPanelRules.h"

int RegionEditContext::Count() const
{
    if (step < 0 || step >= kMaxStep)
        return 0;
    return qBound(0, block.roiCount[step], kMaxRegion);
}

int RegionEditContext::Shape(int r) const { return block.shapeType[step][r]; }

bool RegionEditContext::HasHandle(int r, QPoint p, int* handle) const
{
    int h = -1;
    bool hit = false;
    switch (Shape(r)) {
    case kShapeRect: hit = block.rect[step][r].PtInCtrl(p, &h); break;
    case kShapeCircle: hit = block.circle[step][r].PtInCtrl(p, &h); break;
    case kShapePolygon: hit = block.polygon[step][r].PtInCtrl(p, &h); break;
    default: break;
    }
    if (handle)
        *handle = h;
    return hit;
}

bool RegionEditContext::Hits(int r, QPoint p, int* handle) const
{
    bool inside = false;
    switch (Shape(r)) {
    case kShapeRect: inside = block.rect[step][r].Contains(p); break;
    case kShapeCircle: inside = block.circle[step][r].Contains(p); break;
    case kShapePolygon: inside = block.polygon[step][r].Contains(p); break;
    default: break;
    }
    const bool onHandle = HasHandle(r, p, handle);
    return inside || onHandle;
}

bool RegionEditContext::IsMarked(int r) const
{
    switch (Shape(r)) {
    case kShapeRect: return block.rect[step][r].IsSelected();
    case kShapeCircle: return block.circle[step][r].IsSelected();
    case kShapePolygon: return block.polygon[step][r].IsSelected();
    default: return false;
    }
}

void RegionEditContext::Mark(int r, bool on) const
{
    switch (Shape(r)) {
    case kShapeRect: block.rect[step][r].SetSelected(on); break;
    case kShapeCircle: block.circle[step][r].SetSelected(on); break;
    case kShapePolygon: block.polygon[step][r].SetSelected(on); break;
    default: break;
    }
}

QRect RegionEditContext::DisplayBox(int r) const
{
    switch (Shape(r)) {
    case kShapeRect: return block.rect[step][r].showRect;
    case kShapeCircle: return block.circle[step][r].showRect;
    case kShapePolygon: return block.polygon[step][r].showRect;
    default: return QRect();
    }
}

QRect RegionEditContext::ImageBox(int r) const { return block.ImageRect(step, r); }

int RegionEditContext::PartCount(int r) const
{
    switch (Shape(r)) {
    case kShapeRect: return 2;
    case kShapeCircle: return 3;
    case kShapePolygon: return block.polygon[step][r].Count();
    default: return 1;
    }
}

void RegionEditContext::Refresh(int r) const
{
    block.BuildRegion(step, r, {fullScaleX, fullScaleY, masks});
}

bool RegionEditContext::RoomForRegion() const
{
    if (Count() < kMaxRegion)
        return true;
    if (warn)
        warn(36);
    return false;
}

void RegionEditContext::AddRegion(int n) const
{
    const int s = step;
    if (n > 0) {
        block.minWH[s][n] = block.minWH[s][n - 1];
        block.sensitivity[s][n] = block.sensitivity[s][n - 1];
        block.area[s][n] = block.area[s][n - 1];
        block.funcType[s][n] = block.funcType[s][n - 1];
    } else {
        const int type = RegionPanelRules::FirstNewFunc(para, thermal);
        int sens = 0, area = 0, minWH = 0;
        RegionPanelRules::FuncInitParam(para, type, sens, area, minWH);
        block.funcType[s][n] = type;
        block.sensitivity[s][n] = sens;
        block.area[s][n] = area;
        block.minWH[s][n] = minWH;
    }
    if (roiValue)
        roiValue[s][n] = 0;
    if (s == 0)
        block.outNo[n] = 0;
    block.roiCount[s] = n + 1;
    st.selRoi = n;
}

void RegionEditContext::Deselect() const
{
    st.isPolyEdit = false;
    st.drawState = 0;
    SetTool(0);
    st.drawPointCount = 0;
    if (st.selRoi != -1) {
        if (Valid(st.selRoi))
            Mark(st.selRoi, false);
        st.selRoi = -1;
    }
}
