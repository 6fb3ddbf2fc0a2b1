#include "inspection/view/ViewPainter.h"

#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "inspection/shapes/ImageHelpers.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/editing/RegionEditState.h"

namespace {

// Pixel values written into the 32-bit display buffer (Format_RGB32).
constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kCyan = 0x00FFFFu;
const QColor kSizeColor("#E9967A");
constexpr int kRecentNGShown = 3;   // NG frames a step keeps
constexpr int kNotInspectedRow = 825;
const QColor kNotInspectedColor(255, 165, 0);

QString Row(int row, int lan)
{
    return gaLanStr[row][(lan >= 0 && lan < kLanCols) ? lan : 0];
}

void SetPixelSize(QPainter& p, int size)
{
    QFont font("wqy-microhei");
    font.setWeight(50);
    font.setPixelSize(size);
    p.setFont(font);
}

// The display buffer from the frame shown.
void FillDisplayBuffer(const ViewPaintInput& in)
{
    if (!in.showRGB || !in.showFrame)
        return;
    if (in.color)
        std::memcpy(in.showRGB, in.showFrame, size_t(in.frameSize));
    else
        Gray2RGBA(in.showFrame, reinterpret_cast<int*>(in.showRGB), in.imgWidth, in.imgHeight);
}

void ZoomOn(QPainter& p, const ViewPaintInput& in)
{
    p.save();
    p.translate(in.zoomOffsetX, in.zoomOffsetY);
    p.scale(in.zoomScale, in.zoomScale);
}

// Writes `color` into the display buffer inside `box` (image pixels) wherever
// `plane` is non-zero and no cleared box covers the pixel.
void Mark(const ViewPaintInput& in, QRect box, const unsigned char* plane, uint32_t color,
          const std::vector<QRect>* cleared = nullptr)
{
    if (!plane || !in.showRGB)
        return;
    box = box.intersected(QRect(0, 0, in.imgWidth, in.imgHeight));
    if (box.isEmpty())
        return;
    auto* px = reinterpret_cast<uint32_t*>(in.showRGB);
    const bool anyCleared = cleared && !cleared->empty();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const size_t row = size_t(y) * size_t(in.imgWidth);
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!plane[row + size_t(x)])
                continue;
            if (anyCleared) {
                bool skip = false;
                for (const QRect& c : *cleared)
                    if (c.contains(x, y)) {
                        skip = true;
                        break;
                    }
                if (skip)
                    continue;
            }
            px[row + size_t(x)] = color;
        }
    }
}

// The label anchor of a region: the first point of its shape in display coordinates.
bool Anchor(const CammerSingleton& b, int s, int r, QPoint* at)
{
    switch (b.shapeType[s][r]) {
    case kShapeRect: *at = b.rect[s][r].showRect.topLeft(); return true;
    case kShapeCircle: *at = b.circle[s][r].showRect.topLeft(); return true;
    case kShapePolygon:
        if (b.polygon[s][r].Count() == 0)
            return false;
        *at = b.polygon[s][r].ShowPoints()[0];
        return true;
    default: return false;
    }
}

void DrawShape(QPainter& p, const CammerSingleton& b, int s, int r)
{
    switch (b.shapeType[s][r]) {
    case kShapeRect: b.rect[s][r].Draw(p); break;
    case kShapeCircle: b.circle[s][r].Draw(p); break;
    case kShapePolygon: b.polygon[s][r].Draw(p); break;
    default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------- plan and texts

QString ViewPainter::StepName(int step, int detectMode)
{
    if (detectMode == 1 || detectMode == 2)
        return Row(372 + step, gLan);
    return Row(263 + step, gLan);
}

ViewPainter::Status ViewPainter::StatusOf(int detectState, int displayPhase, bool tempAlarm, bool withPhase)
{
    if (detectState == 2)
        return {Row(310, gLan), Qt::cyan};
    if (detectState == 3) {
        QString text = Row(311, gLan);
        if (withPhase && tempAlarm)
            text += QString("   ") + Row(570, gLan);
        return {text, Qt::red};
    }
    if (!withPhase)
        return {Row(312, gLan), Qt::green};
    switch (displayPhase) {
    case 1: return {Row(312, gLan), Qt::green};
    case 2: return {Row(528, gLan), Qt::green};
    case 3: return {Row(529, gLan), Qt::green};
    default: return {QString(), Qt::green};
    }
}

bool ViewPainter::RegionLayerDrawn(int viewState, int source, bool showROI)
{
    switch (viewState) {
    case 0: return showROI || source == 0;
    case 1: return true;
    case 2: return source == 0 || source == 1;
    case 3: return source == 0;
    default: return false;
    }
}

bool ViewPainter::RegionShown(int funcType, int r, int source, int selRoi, int moveMode)
{
    if (source != 0)
        return funcType != kFuncPosition;
    return selRoi == -1 || r == selRoi || moveMode == 2;
}

QString ViewPainter::Countdown(const bool active[kMaxStep], const float remain[kMaxStep], int dNum)
{
    for (int i = 0; i < qMin(dNum, kMaxStep); ++i) {
        if (!active[i])
            continue;
        if (remain[i] > 0.02f)
            return QString::number(double(remain[i]), 'g', 3);
        return QString();
    }
    return QString();
}

QString ViewPainter::ValueText(int funcType, int value)
{
    if (funcType == kFuncTemperature)
        return QString("%1").arg(double(value) / 100.0);
    return QString::number(value);
}

QString ViewPainter::LimitText(int funcType, int sensitivity, int area, bool showAllParam, int minArea)
{
    switch (funcType) {
    case kFuncDefect:
        if (!showAllParam)
            return QString::number(minArea);
        break;
    case kFuncSimilarity: return QString::number(sensitivity);
    case kFuncSpot: return QString("%1--%2").arg(sensitivity).arg(area);
    case kFuncTemperature:
        // the high alarm limit is the low byte of the area word
        return QString("%1--%2").arg(sensitivity).arg(area & 0xFF);
    default: break;
    }
    return QString::number(area);
}

QString ViewPainter::LabelText(int region, int count, const QString& limit, const QString& value)
{
    if (count > 10)
        return QString("%1: %2").arg(QString::number(region + 1), value);
    return QString("%1: %2 / %3 ").arg(QString::number(region + 1), limit, value);
}

void ViewPainter::SizeBoxes(const QRect& imageBox, float fullScaleX, float fullScaleY, int filter, int areaSide,
                            QRect* filterBox, QRect* areaBox)
{
    const int cx = (imageBox.left() + imageBox.right()) / 2;
    const int q = (imageBox.right() - imageBox.left()) / 4;
    const int cy = (imageBox.top() + imageBox.bottom()) / 2;
    const int y = int(float(cy) * fullScaleY);
    auto square = [y](int x, int side) {
        const QPoint a(x - side / 2, y - side / 2);
        return QRect(a, a + QPoint(side - 1, side - 1));
    };
    *filterBox = square(int(float(cx - q) * fullScaleX), filter);
    *areaBox = square(int(float(cx + q) * fullScaleX), areaSide);
}

// ---------------------------------------------------------------- painting

void ViewPainter::Paint(QPainter& p, int width, int height, const ViewPaintInput& in)
{
    if (in.source == 3 || in.source == 4)
        PaintReview(p, width, height, in);
    else if (in.source == 2)
        PaintRecentNG(p, width, height, in);
    else
        PaintCamera(p, width, height, in);
}

namespace {
// Captions drawn in view pixels start headerLeft further right.
void ShiftCaptions(QPainter& p, const ViewPaintInput& in)
{
    if (in.headerLeft > 0)
        p.translate(in.headerLeft, 0);
}
}  // namespace

QString ViewPainter::ReviewCaption(const ViewPaintInput& in)
{
    const QString title = Row(in.source == 3 ? 216 : 217, in.lan);
    // an empty folder reads "0 / 0" over the empty view, with no name
    const bool none = in.reviewCount < 1;
    const QString position = QString::number(none ? 0 : in.reviewIndex + 1);
    return Row(218, in.lan).arg(QString::number(in.reviewCamera + 1), StepName(in.editStep, in.detectMode), title,
                                QString::number(qMax(in.reviewCount, 0)), position,
                                in.lan == 3 || none ? QString() : in.reviewName);
}

void ViewPainter::PaintReview(QPainter& p, int width, int height, const ViewPaintInput& in)
{
    SetPixelSize(p, 45);
    p.setPen(Qt::green);
    const bool none = in.reviewCount < 1;
    if (!none && !in.reviewImage.isNull()) {
        ZoomOn(p, in);
        p.drawImage(QRect(0, 0, width, height), in.reviewImage);
        p.restore();
    }
    p.save();
    ShiftCaptions(p, in);
    p.drawText(5, 40, ReviewCaption(in));
    if (in.lan == 3 && !none)
        p.drawText(655, 85, in.reviewName);
    p.restore();
}

void ViewPainter::PaintRecentNG(QPainter& p, int width, int height, const ViewPaintInput& in)
{
    FillDisplayBuffer(in);
    if (in.showImage) {
        ZoomOn(p, in);
        p.drawImage(QRect(0, 0, width, height), *in.showImage);
        p.restore();
    }
    const Status status = StatusOf(in.detectState, in.displayPhase, in.tempAlarm, false);
    const QString step = StepName(in.editStep, in.detectMode);
    SetPixelSize(p, 45);
    p.setPen(status.color);
    p.save();
    ShiftCaptions(p, in);
    p.drawText(5, 40, Row(313, in.lan).arg(QString::number(in.cameraIndex + 1), step, status.text));
    p.setPen(Qt::green);
    p.drawText(600, 40, RecentNGText(in));
    p.restore();
}

QString ViewPainter::RecentNGText(const ViewPaintInput& in)
{
    const int kept = in.recentNGCount && in.editStep >= 0 && in.editStep < kMaxStep ? in.recentNGCount[in.editStep] : 0;
    return Row(314, in.lan).arg(StepName(in.editStep, in.detectMode), QString::number(in.recentNGIndex + 1),
                                QString::number(qMin(kept, kRecentNGShown)));
}

void ViewPainter::PixelOverlays(const ViewPaintInput& in, int step, const CammerSingleton& block, int count)
{
    const int sel = in.edit ? in.edit->selRoi : -1;
    if (in.viewState == 2 && in.source == 1 && in.blinkPhase == 1) {
        for (int r = 0; r < count; ++r)
            if (in.roiOK && !in.roiOK[step][r])
                Mark(in, block.ImageRect(step, r), in.failMask, kRed);
    } else if (in.source == 0) {
        const std::vector<QRect>* cleared = in.ignoreCleared ? &in.ignoreCleared[step] : nullptr;
        for (int r = 0; r < count; ++r)
            Mark(in, block.ImageRect(step, r), in.ignore[step], kCyan, cleared);
    }
    if (in.isTestShow && sel >= 0 && sel < count)
        Mark(in, block.ImageRect(step, sel), in.failMask, kCyan);
}

void ViewPainter::PaintCamera(QPainter& p, int width, int height, const ViewPaintInput& in)
{
    if (in.cameraIndex >= in.numCamera)
        return;
    FillDisplayBuffer(in);
    const bool zoomed = in.viewCamera == in.cameraIndex;
    if (zoomed)
        ZoomOn(p, in);

    const int step = qBound(0, ViewStep(in), kMaxStep - 1);
    const CammerSingleton* block = ViewBlock(in);
    const int count = block ? qBound(0, block->roiCount[step], kMaxRegion) : 0;
    const bool editing = in.source == 0;
    const int sel = in.edit ? in.edit->selRoi : -1;
    const int moveMode = in.edit ? in.edit->moveMode : 0;

    if (block)
        PixelOverlays(in, step, *block, count);
    if (in.showImage)
        p.drawImage(QRect(0, 0, width, height), *in.showImage);

    QString selectedLabel;
    if (block && RegionLayerDrawn(in.viewState, in.source, in.showROI)) {
        // verdict and legend, in view pixels
        SetPixelSize(p, 45);
        if (in.viewState == 1 || in.source == 1) {
            if (in.uninspected) {
                p.setPen(kNotInspectedColor);
                p.drawText(5, 85, Row(kNotInspectedRow, in.lan));
            } else {
                p.setPen(in.cameraOK ? Qt::green : Qt::red);
                p.drawText(5, 85, in.cameraOK ? "OK" : "NG");
            }
        }
        SetPixelSize(p, 30);
        QPoint anchor(5, 85);
        if (editing) {
            const int h = height - 1;
            const auto cell = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
            const QString filterCaption = QString("%1 :").arg(Row(22, in.lan));
            const QString areaCaption = QString("%1 :").arg(Row(24, in.lan));
            // the swatches stand after the captions when a caption is wider than its cell
            const int swatch = qMax(160, 16 + qMax(p.fontMetrics().horizontalAdvance(filterCaption),
                                                   p.fontMetrics().horizontalAdvance(areaCaption)));
            p.setPen(Qt::blue);
            p.drawText(cell(10, h - 79, swatch - 1, h - 55), Qt::AlignLeft | Qt::AlignVCenter, filterCaption);
            p.fillRect(cell(swatch, h - 79, swatch + 24, h - 55), Qt::blue);
            p.setPen(kSizeColor);
            p.drawText(cell(10, h - 39, swatch - 1, h - 15), Qt::AlignLeft | Qt::AlignVCenter, areaCaption);
            p.fillRect(cell(swatch, h - 39, swatch + 24, h - 15), kSizeColor);
            anchor = QPoint(10, h - 39);
        }

        const QTransform base = p.transform();
        const QTransform imageT = QTransform::fromScale(in.showScaleX, in.showScaleY) * base;
        const QTransform displayT = QTransform::fromScale(in.winScaleX, in.winScaleY) * base;
        for (int r = 0; r < count; ++r) {
            const int func = block->funcType[step][r];
            if (!RegionShown(func, r, in.source, sel, moveMode))
                continue;
            if (editing && (sel == -1 || r == sel) && func == kFuncDefect) {
                const int filter = in.showAllParam ? block->minWH[step][r] : in.filterSize;
                const int areaWord = in.showAllParam ? block->area[step][r] : in.minArea;
                const int side = int(std::sqrt(double(qMax(0, areaWord))));
                QRect f, a;
                SizeBoxes(block->ImageRect(step, r), in.fullScaleX, in.fullScaleY, filter, side, &f, &a);
                p.setPen(Qt::blue);
                p.drawRect(f);
                p.setPen(kSizeColor);
                p.drawRect(a);
            }
            const bool ok = in.roiOK ? in.roiOK[step][r] : true;
            if (!in.cameraOK && !ok && in.viewState == 2 && in.source == 1 && in.ngBox) {
                p.setTransform(imageT);
                p.setPen(Qt::red);
                const int boxes = qBound(0, in.ngBox[step][r][0][0], kRecongMaxBoxes);
                for (int i = 1; i <= boxes; ++i) {
                    const int* b = in.ngBox[step][r][i];
                    p.drawRect(QRect(QPoint(b[0], b[1]), QPoint(b[2] - 1, b[3] - 1)));
                }
            }
            p.setTransform(displayT);
            const QColor outline = in.viewState == 0 ? QColor(Qt::darkBlue)
                                   : (in.cameraOK || ok)  ? QColor(Qt::green)
                                                          : QColor(Qt::red);
            p.setPen(outline);
            DrawShape(p, *block, step, r);
            Anchor(*block, step, r, &anchor);
            if (editing && r == sel && block->shapeType[step][r] == kShapePolygon && in.edit
                && in.edit->objIndex < block->polygon[step][r].Count()) {
                const QPoint v = block->polygon[step][r].ShowPoints()[qMax(0, in.edit->objIndex)];
                p.setPen(QPen(Qt::cyan, 2));
                p.drawEllipse(QRect(v - QPoint(5, 5), v + QPoint(4, 4)));
            }
            p.setPen(outline);
            const int value = in.roiValue ? in.roiValue[step][r] : 0;
            const QString label = LabelText(r, count,
                                            LimitText(func, block->sensitivity[step][r], block->area[step][r],
                                                      in.showAllParam, in.minArea),
                                            ValueText(func, value));
            if (editing && sel != -1) {
                if (r == sel)
                    selectedLabel = label;
            } else {
                // a label of a region at the picture's edge (or zoomed past it) stays whole on screen
                const QRect seen = displayT.inverted().mapRect(QRect(0, 0, p.device()->width(), p.device()->height()));
                QRect ink(anchor.x(), anchor.y() - 26, p.fontMetrics().horizontalAdvance(label) + 2, 25);
                ink.moveLeft(qMax(seen.left(), qMin(ink.left(), seen.right() - ink.width())));
                ink.moveTop(qMax(seen.top(), qMin(ink.top(), seen.bottom() - ink.height())));
                p.drawText(QRect(ink.topLeft(), QSize(400, 25)), Qt::AlignLeft | Qt::AlignVCenter, label);
            }
            p.setTransform(base);
        }
    }
    if (zoomed)
        p.restore();

    // header, in display coordinates
    p.save();
    p.setTransform(QTransform::fromScale(in.winScaleX, in.winScaleY));
    if (in.headerLeft > 0 && in.winScaleX > 0)
        p.translate(in.headerLeft / in.winScaleX, 0);
    Status status = StatusOf(in.detectState, in.displayPhase, in.tempAlarm, true);
    // a camera whose step was not inspected (no region since the teaching was
    // lost) is not told inspected: the header says what its view says
    if (in.uninspected && in.displayPhase == 2 && in.detectState != 2 && in.detectState != 3)
        status = {Row(kNotInspectedRow, in.lan), kNotInspectedColor};
    SetPixelSize(p, 45);
    p.setPen(status.color);
    p.drawText(5, 40, Row(313, in.lan).arg(QString::number(in.cameraIndex + 1), StepName(step, in.detectMode),
                                           status.text));
    const QString countdown = Countdown(in.stepActive, in.stepRemain, in.dNum);
    if (!countdown.isEmpty())
        p.drawText(525, 40, countdown);
    SetPixelSize(p, 40);
    p.setPen(Qt::green);
    if (editing) {
        const int templates = in.templateCount ? in.templateCount[step] : 0;
        p.drawText(850, 40, Row(315, in.lan).arg(QString::number(in.templateShown + 1), QString::number(templates),
                                                 selectedLabel));
        p.drawText(5, 85, in.tempTime);
    } else {
        p.drawText(750, 40, Row(316, in.lan).arg(QString::number(in.failNum), QString::number(in.allNum),
                                                 QString::number(in.fps)));
    }
    p.restore();

    // the shape being drawn
    if (!in.edit || in.edit->drawState != 1)
        return;
    if (zoomed)
        ZoomOn(p, in);
    p.setPen(Qt::green);
    const RegionEditState& st = *in.edit;
    if (in.drawTool == kShapePolygon) {
        p.setPen(QPen(Qt::green, 2));
        const int n = qBound(0, st.drawPointCount, RePolygon::kMaxPoints);
        if (n > 1)
            p.drawPolyline(st.drawPoints, n);
        if (n >= 1) {
            const QPoint a = st.drawPoints[0];
            p.setPen(QPen(Qt::cyan, 2));
            p.drawEllipse(QRect(a - QPoint(5, 5), a + QPoint(4, 4)));
        }
    } else if (in.drawTool == kShapeCircle) {
        st.drawCircle.Draw(p);
    } else if (in.drawTool == kShapeRect) {
        st.drawRect.Draw(p);
    }
    if (zoomed)
        p.restore();
}
