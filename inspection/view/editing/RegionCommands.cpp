#include "inspection/view/editing/RegionCommands.h"

#include <QtGlobal>

#include "app/params/WizardPara.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/view/CammerSingleton.h"

namespace {

// A rectangle or circle box moved by d and shifted back inside the screen, its size kept.
void MoveBox(QRect& box, QPoint d)
{
    box.translate(d);
    CheckInRange(&box, true);
}

// Every moved vertex keeps 3 pixels inside the view.
bool PolygonFits(const RePolygon& shape, QPoint d, int viewW, int viewH)
{
    const QPoint* pts = shape.ShowPoints();
    for (int i = 0; i < shape.Count(); ++i) {
        const QPoint q = pts[i] + d;
        if (q.x() < 3 || q.y() < 3 || q.x() >= viewW - 3 || q.y() >= viewH - 3)
            return false;
    }
    return true;
}

// Region `from` of step fs becomes region `to` of step ts: the shape in use (by
// the source's shape type), the type and the three parameters.
void TakeRegion(CammerSingleton& dst, int ts, int to, const CammerSingleton& src, int fs, int from)
{
    switch (src.shapeType[fs][from]) {
    case kShapeRect: dst.rect[ts][to] = src.rect[fs][from]; break;
    case kShapeCircle: dst.circle[ts][to] = src.circle[fs][from]; break;
    case kShapePolygon: dst.polygon[ts][to] = src.polygon[fs][from]; break;
    default: break;
    }
    dst.shapeType[ts][to] = src.shapeType[fs][from];
    dst.minWH[ts][to] = src.minWH[fs][from];
    dst.sensitivity[ts][to] = src.sensitivity[fs][from];
    dst.area[ts][to] = src.area[fs][from];
    dst.funcType[ts][to] = src.funcType[fs][from];
}

}  // namespace

bool RegionCommands::NextROI()
{
    RegionEditState& st = c.st;
    const int n = c.Count();
    if (n == 0)
        return false;
    const int start = st.selRoi + 1 < 0 ? 0 : st.selRoi + 1;
    for (int i = 0; i < n; ++i) {
        const int r = (start + i) % n;
        if (c.Hits(r, st.touchPoint)) {
            c.Deselect();
            st.selRoi = r;
            c.Mark(r, true);
            return true;
        }
    }
    return false;
}

bool RegionCommands::ChangeObject()
{
    RegionEditState& st = c.st;
    if (!c.Valid(st.selRoi))
        return false;
    const int next = st.objIndex + 1;
    st.objIndex = next >= c.PartCount(st.selRoi) ? 0 : next;
    return true;
}

bool RegionCommands::Size(int k)
{
    RegionEditState& st = c.st;
    const int sel = st.selRoi;
    if (!c.Valid(sel) || k < 0 || k > 3)
        return false;
    const int s = c.step;
    CammerSingleton& b = c.block;
    // k: 0 y - 1 (radius + 10), 1 x - 1 (+ 1), 2 y + 1 (- 1), 3 x + 1 (- 10)
    const int dx = k == 1 ? -1 : k == 3 ? 1 : 0;
    const int dy = k == 0 ? -1 : k == 2 ? 1 : 0;
    const int dr = k == 0 ? 10 : k == 1 ? 1 : k == 2 ? -1 : -10;
    switch (c.Shape(sel)) {
    case kShapeRect: {
        QRect& box = b.rect[s][sel].showRect;
        if (st.objIndex == 1) {
            box.setBottom(box.bottom() + dy);
            box.setRight(box.right() + dx);
        } else {
            box.setTop(box.top() + dy);
            box.setLeft(box.left() + dx);
        }
        CheckInRange(&box, false);
        break;
    }
    case kShapePolygon: {
        RePolygon& shape = b.polygon[s][sel];
        if (st.objIndex < 0 || st.objIndex >= shape.Count())
            return false;
        QPoint& v = shape.ShowPoints()[st.objIndex];
        int x = v.x() + dx, y = v.y() + dy;
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        v = QPoint(x, y);
        break;
    }
    case kShapeCircle: {
        Circle& shape = b.circle[s][sel];
        if (st.objIndex == 1) {
            shape.radius += dr;
            shape.UpdateRect();
        } else if (st.objIndex == 2) {
            shape.centerX += dx;
            shape.centerY += dy;
            shape.UpdateRect();
        } else {
            shape.innerRadius += dr;
        }
        CheckInRange(&shape.showRect, false);
        shape.UpdateAll();
        break;
    }
    default:
        return false;
    }
    c.Refresh(sel);
    return true;
}

bool RegionCommands::Move(int dx, int dy)
{
    RegionEditState& st = c.st;
    const int s = c.step;
    CammerSingleton& b = c.block;
    int first = st.selRoi, last = st.selRoi;
    if (st.moveMode == 2) {
        first = 0;
        last = c.Count() - 1;
    } else if (!c.Valid(st.selRoi)) {
        return false;
    }
    const QPoint d(dx, dy);
    // A polygon that would leave the screen stops the whole move before anything moved.
    for (int r = first; r <= last; ++r)
        if (c.Shape(r) == kShapePolygon && !PolygonFits(b.polygon[s][r], d, c.viewWidth, c.viewHeight))
            return false;
    for (int r = first; r <= last; ++r) {
        switch (c.Shape(r)) {
        case kShapeRect: MoveBox(b.rect[s][r].showRect, d); break;
        case kShapeCircle:
            MoveBox(b.circle[s][r].showRect, d);
            b.circle[s][r].UpdateAll();
            break;
        case kShapePolygon: {
            RePolygon& shape = b.polygon[s][r];
            for (int i = 0; i < shape.Count(); ++i)
                shape.ShowPoints()[i] += d;
            break;
        }
        default: continue;
        }
        c.Refresh(r);
    }
    return true;
}

void RegionCommands::MoveAll()
{
    if (c.Valid(c.st.selRoi))
        c.st.moveMode = (c.st.moveMode + 1) % 3;
}

int RegionCommands::MoveAllTextRow(int mode) { return mode == 1 ? 32 : mode == 2 ? 34 : 12; }

bool RegionCommands::CopyArea(QPoint p)
{
    RegionEditState& st = c.st;
    const int n = c.Count();
    if (n == 0)
        return false;
    if (!c.ask || !c.ask(38))
        return false;
    if (!c.RoomForRegion())
        return false;
    const int src = c.Valid(st.selRoi) ? st.selRoi : c.Valid(st.lastSelRoi) ? st.lastSelRoi : n - 1;
    const int s = c.step;
    CammerSingleton& b = c.block;
    TakeRegion(b, s, n, b, s, src);
    switch (b.shapeType[s][n]) {
    case kShapePolygon: {
        RePolygon& shape = b.polygon[s][n];
        if (shape.Count() > 0) {
            const QPoint d = p - shape.ShowPoints()[0];
            for (int i = 0; i < shape.Count(); ++i) {
                QPoint& v = shape.ShowPoints()[i];
                int x = v.x() + d.x(), y = v.y() + d.y();
                CheckInRange(&x, 1);
                CheckInRange(&y, 0);
                v = QPoint(x, y);
            }
        }
        break;
    }
    case kShapeRect: {
        QRect& box = b.rect[s][n].showRect;
        MoveBox(box, p - QPoint((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2));
        break;
    }
    case kShapeCircle: {
        QRect& box = b.circle[s][n].showRect;
        MoveBox(box, p - QPoint((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2));
        b.circle[s][n].UpdateAll();
        break;
    }
    default:
        break;
    }
    c.Mark(src, false);
    c.Mark(n, true);
    c.Refresh(n);
    if (c.roiValue)
        c.roiValue[s][n] = 0;
    if (s == 0)
        b.outNo[n] = b.outNo[src];
    b.roiCount[s] = n + 1;
    st.selRoi = n;
    return true;
}

bool RegionCommands::Delete(int r, QRect* imageBox)
{
    if (!c.Valid(r))
        return false;
    const int s = c.step;
    const int n = c.Count();
    CammerSingleton& b = c.block;
    if (imageBox)
        *imageBox = c.ImageBox(r);
    for (int i = r; i < n - 1; ++i) {
        TakeRegion(b, s, i, b, s, i + 1);
        if (c.masks)
            c.masks[s][i] = c.masks[s][i + 1];
        if (s == 0)
            b.outNo[i] = b.outNo[i + 1];
    }
    if (c.masks)
        c.masks[s][n - 1] = cv::Mat();
    b.roiCount[s] = n - 1;
    return true;
}

void RegionCommands::BackMask(cv::Mat (*edit)[kMaxRegion], cv::Mat (*live)[kMaxRegion], int steps)
{
    for (int s = 0; s < qBound(0, steps, kMaxStep); ++s)
        for (int r = 0; r < kMaxRegion; ++r)
            edit[s][r] = live[s][r];
}

bool RegionCommands::MirroredStep(int s, const WizardPara* p)
{
    if (!p || !p->isSameParam)
        return false;
    if (p->detectMode == 0)
        return p->stepEnable[0] != 0 && s % 2 == 1;
    if (p->detectMode == 1 || p->detectMode == 2)
        return s > 1;
    return false;
}

void RegionCommands::RestorMask(cv::Mat (*live)[kMaxRegion], cv::Mat (*edit)[kMaxRegion], int steps,
                                const WizardPara* para)
{
    for (int s = 0; s < qBound(0, steps, kMaxStep); ++s) {
        if (MirroredStep(s, para))
            continue;
        for (int r = 0; r < kMaxRegion; ++r)
            live[s][r] = edit[s][r];
    }
}

void RegionCommands::CopyPara(CammerSingleton& live, cv::Mat (*masks)[kMaxRegion], const WizardPara* para)
{
    auto take = [&](int to, int from) {
        const int n = qBound(0, live.roiCount[from], kMaxRegion);
        live.roiCount[to] = live.roiCount[from];
        for (int r = 0; r < n; ++r) {
            TakeRegion(live, to, r, live, from, r);
            live.rect[to][r].SetSelected(false);
            live.circle[to][r].SetSelected(false);
            live.polygon[to][r].SetSelected(false);
            if (masks)
                masks[to][r] = masks[from][r];
        }
    };
    const int mode = para ? para->detectMode : 0;
    if (mode == 1 || mode == 2) {
        take(3, 1);
        take(2, 0);
    } else if (mode == 0) {
        take(1, 0);
    }
}
