#include "inspection/view/CammerWidget.h"

#include <QJsonObject>
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>
#include <QVariant>
#include <QtDebug>
#include <algorithm>
#include <cstring>

#include "CameraCore/CameraDiscovery.h"
#include "app/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/FailPicture.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/window/RoVaRudazo.h"

namespace {

// The settings dialog is page 9 of the main window; while it is shown the camera
// setters follow its edit copy.
bool SettingsPageShown()
{
    return gpWin && gpWin->pages[9] && gpWin->pages[9]->isVisible();
}

// Once per process: the block's meta type for the thermal hand-over, and the serial
// source of SaveSN, which reads each open view's serial text from the main window's pages.
void RegisterViewServices()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qRegisterMetaType<CammerSingleton*>("CammerSingleton *");
    SetViewSerialSource([](int view) -> QByteArray {
        if (!gpWin || view < 0 || view >= kMaxCamera)
            return QByteArray();
        const auto* v = qobject_cast<const CammerWidget*>(gpWin->pages[view]);
        if (!v)
            return QByteArray();
        return QByteArray(v->sn, int(qstrnlen(v->sn, sizeof(v->sn))));
    });
}

}  // namespace

CammerWidget::CammerWidget(RoVaRudazo* parent, int index, cameraInfo info) : QWidget(parent)
{
    // plain state
    cameraIndex = index;
    isOpen = false;
    isConnected = true;
    isThermal = false;
    isSimulate = true;
    pCamera = nullptr;

    // widget and serial text
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();
    std::memcpy(sn, info.sn, sizeof(sn));
    sn[sizeof(sn) - 1] = '\0';
    RegisterViewServices();

    // camera
    pCamera = CreateCamera(info);
    if (pCamera)
        CameraOpen();

    // a camera that did not open ends the construction here
    if (!isOpen)
        return;

    // camera type
    const int type = int(pCamera->GetCameraType());
    isThermal = (type & CAMERA_TYPE_THERMAL) != 0;
    isSimulate = type == CAMERA_TYPE_SIMULATE;

    // frame buffers, NG history, templates and ignore bitmaps
    AllocateBuffers();
    // The region parameter panel (sliders, function and output selectors, step and
    // move buttons) is built here by the panel code.
    LoadTemplates();
    LoadIgnorePoint();

    // region blocks: the live one loaded (it needs the scales), the editing copy empty
    pLiveBlock = new CammerSingleton(cameraIndex);
    pLiveBlock->LoadDatafromFile(this);
    pEditBlock = new CammerSingleton(cameraIndex);

    // the detection engine on the live block, once the templates and ignore bitmaps
    // are loaded; it trains the steps in use
    pRecong = new CammerRecong(pLiveBlock, this);

    // hand the regions to a thermal camera, start streaming
    HotCameraUpdateROI();
    CameraStart();

    // timers
    pAlarmTimer = new QTimer(this);
    connect(pAlarmTimer, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
    pFpsTimer = new QTimer(this);
    connect(pFpsTimer, &QTimer::timeout, this, &CammerWidget::TimerFPS);
    pFpsTimer->start(1000);
    moveMode = 0;
}

CammerWidget::~CammerWidget()
{
    // The detection engine, once the view creates one, is deleted here as well.
    delete pEditBlock;
    delete pLiveBlock;
    if (pCamera) {
        if (isOpen) {
            pCamera->CameraStop();
            pCamera->CameraClose();
        }
        delete pCamera;
    }
}

void CammerWidget::AllocateBuffers()
{
    if (gisColor)
        pPlane.allocate(size_t(pixelCount));
    pShowFrame.allocate(size_t(frameSize));
    pShowRGB.allocate(size_t(pixelCount) * 4);
    showImage = QImage(pShowRGB.data(), imgWidth, imgHeight, imgWidth * 4, QImage::Format_RGB32);
    selRoi = -1;
    fps = 0;
    pGrabFrame.allocate(size_t(frameSize));
    pCheckFrame.allocate(size_t(frameSize));
    pAlignFrame.allocate(size_t(frameSize));
    pFailMask.allocate(size_t(pixelCount));
    cameraOK = true;
    blinkPhase = 0;

    recentNGIndex = 0;
    for (int s = 0; s < gDNum && s < kMaxStep; ++s) {
        recentNGCount[s] = 0;
        noCheck[s] = false;
        for (int k = 0; k < kRecentNG; ++k)
            pRecentNG[s][k].allocate(size_t(frameSize));
    }
}

QString CammerWidget::TemplatePath(int s, int t) const
{
    return QString("./cammer%1%2/template%3.bmp").arg(cameraIndex + 1).arg(s + 1).arg(t);
}

QString CammerWidget::IgnorePath(int s) const
{
    return QString("./cammer%1%2/ignorepoint.bmp").arg(cameraIndex + 1).arg(s + 1);
}

unsigned char* CammerWidget::TemplateSlot(int s, int t)
{
    if (s < 0 || s >= kMaxStep || t < 0 || t >= int(pTemplate[s].size()))
        return nullptr;
    FrameBuffer& slot = pTemplate[s][size_t(t)];
    if (slot.isNull())
        slot.allocate(size_t(frameSize));
    return slot.data();
}

void CammerWidget::LoadTemplates()
{
    const int steps = qBound(0, gDNum, kMaxStep);
    const int slotCount = qMax(0, gTempNum);
    for (int s = 0; s < steps; ++s)
        isReTrain[s] = false;
    const int bytesPerRow = frameSize / qMax(1, imgHeight);
    for (int s = 0; s < steps; ++s) {
        pTemplate[s].clear();
        pTemplate[s].resize(size_t(slotCount));
        pTemplateValid[s].assign(size_t(slotCount), 0);
        templateCount[s] = 0;
        for (int t = 0; t < slotCount; ++t) {
            const QImage picture(TemplatePath(s, t));
            // A template is valid only with the frame's size and the frame's pixel depth.
            const bool valid = !picture.isNull() && picture.width() == imgWidth && picture.height() == imgHeight
                               && qint64(picture.depth()) * imgWidth * imgHeight == qint64(frameSize) * 8;
            if (!valid)
                continue;
            unsigned char* dst = TemplateSlot(s, t);
            for (int y = 0; y < imgHeight; ++y)
                std::memcpy(dst + size_t(y) * size_t(bytesPerRow), picture.constScanLine(y), size_t(bytesPerRow));
            pTemplateValid[s][size_t(t)] = 1;
            templateCount[s] += 1;
        }
        if (slotCount > 0 && !pTemplateValid[s][0]) {
            // Synthetic template: a white rectangle over the middle half, on black.
            unsigned char* dst = TemplateSlot(s, 0);   // freshly zeroed
            const int x0 = imgWidth / 4, x1 = 3 * (imgWidth / 4);
            const int y0 = imgHeight / 4, y1 = 3 * (imgHeight / 4);
            for (int y = y0; y <= y1 && y < imgHeight; ++y)
                std::memset(dst + size_t(y) * size_t(imgWidth) + size_t(x0), 255,
                            size_t(qMin(x1, imgWidth - 1) - x0 + 1));
            pTemplateValid[s][0] = 1;
            templateCount[s] += 1;
        }
    }
}

CameraInterface* CammerWidget::CreateCamera(cameraInfo info)
{
    return CreateCameraFromRegistry(info);
}

void CammerWidget::CameraOpen()
{
    pCamera->setColor(gisColor != 0);
    isOpen = pCamera->CameraOpen();
    if (!isOpen)
        return;
    int w = 0, h = 0;
    pCamera->GetImageResolution(w, h);
    if (w <= 0 || h <= 0) {
        qWarning() << "camera" << cameraIndex << "reports no frame size" << w << h;
        pCamera->CameraClose();
        isOpen = false;
        return;
    }
    imgWidth = w;
    imgHeight = h;
    pixelCount = w * h;
    frameSize = gisColor ? pixelCount * 4 : pixelCount;
    showScaleX = fullScaleX = float(gShowW) / float(w);
    showScaleY = fullScaleY = float(gShowH) / float(h);

    CameraChangeTrig(false);
    SetAdjustPlus();
    SetExposeTime();
    SetContrast();
    SetSharp();
    SetGamma();
    SetWDR();
    SetWB();
}

void CammerWidget::CameraClose()
{
    if (!isOpen)
        return;
    pCamera->CameraClose();
    isOpen = false;
}

bool CammerWidget::CameraStart()
{
    if (!isOpen)
        return false;
    pCamera->CameraStart();
    return true;
}

void CammerWidget::CameraStop()
{
    if (isOpen)
        pCamera->CameraStop();
}

void CammerWidget::SetSpeed()
{
    if (!isOpen || !gpWPara)
        return;
    pCamera->CameraStop();
    pCamera->CameraSetSpeed(gpWPara->speed);
    pCamera->CameraStart();
}

bool CammerWidget::UpdateImage()
{
    if (!isOpen)
        return false;
    const bool fresh = pCamera->GetImage(pGrabFrame);
    const bool extTrigger = gpWPara && gpWPara->isExtTrigger != 0;
    if ((gSource == -1 || gSource == 1) && !extTrigger) {
        std::memcpy(pShowFrame, pGrabFrame, size_t(frameSize));
        update();
    }
    return fresh;
}

void CammerWidget::CameraChangeTrig(bool trigger)
{
    if (isOpen)
        pCamera->CameraChangeTrig(trigger);
}

void CammerWidget::RestoreDefaultSettings()
{
    if (pCamera && gpWParaBak)
        pCamera->RestoreDefaultSettings(gpWParaBak, cameraIndex);
}

const WizardPara* CammerWidget::CameraParams() const
{
    return SettingsPageShown() ? gpWParaBak : gpWPara;
}

void CammerWidget::SetExposeTime()
{
    const WizardPara* p = CameraParams();
    if (!isOpen || !p)
        return;
    pCamera->SetExposeTime(p->exposeTime[cameraIndex]);
    SetWB();
}

void CammerWidget::SetAdjustPlus()
{
    const WizardPara* p = CameraParams();
    if (!isOpen || !p)
        return;
    pCamera->SetAdjustPlus(p->adjustPlus[cameraIndex]);
    SetWB();
}

void CammerWidget::SetSharp()
{
    const WizardPara* p = CameraParams();
    if (isOpen && p)
        pCamera->SetSharp(p->sharp[cameraIndex]);
}

void CammerWidget::SetContrast()
{
    const WizardPara* p = CameraParams();
    if (isOpen && p)
        pCamera->SetContrast(p->contrast[cameraIndex]);
}

void CammerWidget::SetGamma()
{
    const WizardPara* p = CameraParams();
    if (isOpen && p)
        pCamera->SetGamma(p->gamma[cameraIndex]);
}

void CammerWidget::SetWDR()
{
    const WizardPara* p = CameraParams();
    if (isOpen && p)
        pCamera->SetWDR(p->isAutoWDR != 0);
}

void CammerWidget::SetWB()
{
    if (isOpen && gisColor)
        pCamera->SetOnceWB();
}

void CammerWidget::HotCameraUpdateROI()
{
    if (!pCamera || !pLiveBlock)
        return;
    pCamera->SetParams(QVariant::fromValue(pLiveBlock), SET_PARAMS_ROI);
}

int CammerWidget::HotCameraGetTemperature(int step, int region)
{
    if (!pCamera)
        return 0;
    QJsonObject request;
    request.insert("detect", step);
    request.insert("funcNO", region);
    QVariant answer(int(0));
    pCamera->GetParams(QVariant(request), answer, GET_PARAMS_TEMPERATURE);
    return answer.toInt();
}

void CammerWidget::DeleteAllFailImage() {}

void CammerWidget::ReportLostCamera()
{
    if (gpWin)
        gpWin->LostCamera();
}

void CammerWidget::TimerFPS()
{
    if (!pCamera)
        return;
    if (pCamera->CheckFPS(fps)) {
        if (!isConnected)
            isConnected = pCamera->CameraRestart();
        return;
    }
    if (!isConnected) {
        isConnected = pCamera->CameraRestart();
        return;
    }
    isConnected = pCamera->IsCameraConnect();
    if (isConnected)
        return;
    ReportLostCamera();
    pCamera->CameraLost();
    update();
    isConnected = pCamera->CameraRestart();
}

void CammerWidget::TimerShowAlarm()
{
    if (cameraOK) {
        blinkPhase = 0;
        if (pAlarmTimer)
            pAlarmTimer->stop();
    } else {
        blinkPhase = blinkPhase == 0 ? 1 : 0;
    }
    update();
}

void CammerWidget::paintEvent(QPaintEvent*)
{
    // The shown frame only; the overlays, texts and the editing marks are drawn by
    // the view's painting code.
    if (!isOpen || pShowFrame.isNull())
        return;
    if (gisColor)
        std::memcpy(pShowRGB, pShowFrame, size_t(frameSize));
    else
        Gray2RGBA(pShowFrame, reinterpret_cast<int*>(pShowRGB.data()), imgWidth, imgHeight);
    QPainter painter(this);
    painter.drawImage(rect(), showImage);
}

// ---------------------------------------------------------------------------
// NG/OK, retrain and ignore-mask pictures
// ---------------------------------------------------------------------------

namespace {

void RecordLine(const QString& text)
{
    qWarning().noquote() << text;
    if (gpWin)
        gpWin->InsertRecord(text);
}

QString Text(int row)
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

QFont PictureFont(int pixelSize)
{
    QFont font("wqy-microhei");
    font.setPixelSize(pixelSize);
    return font;
}

// A frame-sized picture of a buffer without row padding, as stored in the BMP files.
QImage PictureOf(const unsigned char* src, int w, int h, bool color)
{
    QImage picture(w, h, color ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (picture.isNull())
        return picture;
    if (!color) {
        if (gpWin && gpWin->grayColorTable)
            picture.setColorTable(*gpWin->grayColorTable);
        else {
            QVector<QRgb> grey(256);
            for (int i = 0; i < 256; ++i)
                grey[i] = qRgba(i, i, i, 255);
            picture.setColorTable(grey);
        }
    }
    const size_t row = size_t(w) * (color ? 4 : 1);
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.scanLine(y), src + size_t(y) * row, row);
    return picture;
}

}  // namespace

void CammerWidget::LoadIgnorePoint()
{
    const int steps = qBound(0, gDNum, kMaxStep);
    for (int s = 0; s < steps; ++s) {
        pIgnore[s].allocate(size_t(pixelCount));
        const QString path = IgnorePath(s);
        const QImage picture(path);
        if (picture.isNull())
            continue;   // no bitmap: every pixel inspected
        if (picture.width() != imgWidth || picture.height() != imgHeight || picture.depth() != 8) {
            RecordLine(QString("Camera %1 step %2: ignore bitmap %3 is %4 x %5 x %6 bit, not %7 x %8 x 8 bit; "
                               "it is not used")
                           .arg(cameraIndex + 1).arg(s + 1).arg(path)
                           .arg(picture.width()).arg(picture.height()).arg(picture.depth())
                           .arg(imgWidth).arg(imgHeight));
            continue;
        }
        // Rows without excluded pixels stay as they are (zero and, mostly, untouched).
        for (int y = 0; y < imgHeight; ++y) {
            const uchar* row = picture.constScanLine(y);
            if (std::any_of(row, row + imgWidth, [](uchar b) { return b != 0; }))
                std::memcpy(pIgnore[s].data() + size_t(y) * size_t(imgWidth), row, size_t(imgWidth));
        }
    }
}

void CammerWidget::SaveIgnorePoint(int step)
{
    if (step < 0 || step >= kMaxStep || pIgnore[step].isNull())
        return;
    PictureOf(pIgnore[step], imgWidth, imgHeight, false).save(IgnorePath(step));
}

void CammerWidget::SaveReTrainImage(int step)
{
    if (step < 0 || step >= kMaxStep || pTemplate[step].empty() || pGrabFrame.isNull())
        return;
    std::memcpy(pCheckFrame, pGrabFrame, size_t(frameSize));
    std::memcpy(pShowFrame, pCheckFrame, size_t(frameSize));
    unsigned char* slot = TemplateSlot(step, 0);
    std::memcpy(slot, pCheckFrame, size_t(frameSize));
    PictureOf(slot, imgWidth, imgHeight, gisColor != 0).save(TemplatePath(step, 0));
}

void CammerWidget::UpdateFailImage(int step, int slot)
{
    if (step < 0 || step >= kMaxStep || slot < 0 || slot >= kFailSlots || !gpWin)
        return;
    qInfo("**********************UpdateFailImage start****************************");
    // the slot holds the system's pixel (red, green, blue, 0): painted in that order
    QImage picture(imgWidth, imgHeight, QImage::Format_RGBX8888);
    const size_t bytes = size_t(pixelCount) * 4;
    {
        QMutexLocker lock(pMutexSaveFail);
        if (!gpFailImage[cameraIndex][step][slot]) {
            qWarning("UpdateFailImage: camera %d step %d has no picture slot", cameraIndex, step);
            return;
        }
        std::memcpy(picture.bits(), gpFailImage[cameraIndex][step][slot], bytes);
    }
    int& state = gpWin->camStepState[cameraIndex][step];
    const FailPicture::Caption caption = FailPicture::ClearCaption(state);
    state = caption.nextState;
    {
        QPainter painter(&picture);
        painter.setFont(PictureFont(26));
        painter.setPen(Qt::red);
        painter.drawText(55, 80, FailPicture::CaptionText(caption));
    }
    {
        QMutexLocker lock(pMutexSaveFail);
        std::memcpy(gpFailImage[cameraIndex][step][slot], picture.constBits(), bytes);
    }
    qInfo("**********************UpdateFailImage end****************************");
}

void CammerWidget::SaveFailImage(int step, int slot)
{
    if (step < 0 || step >= kMaxStep || slot < 0 || slot >= kFailSlots || !pLiveBlock || pCheckFrame.isNull())
        return;
    qInfo("**********************SaveFailImage start****************************");
    // the inspected frame as 32-bit pixels
    if (gisColor)
        std::memcpy(pShowRGB, pCheckFrame, size_t(frameSize));
    else
        Gray2RGBA(pCheckFrame, reinterpret_cast<int*>(pShowRGB.data()), imgWidth, imgHeight);
    // painted in the system's pixel order (red, green, blue, 0), as the saver writes it
    QImage picture(pShowRGB.data(), imgWidth, imgHeight, imgWidth * 4, QImage::Format_RGBX8888);
    const QString doorText = (gpWin && gpWin->doorTriggerRun) ? Text(265) : QString();
    const bool showAll = gpWPara && gpWPara->isShowAllParam != 0;
    const int minArea = gpWPara ? gpWPara->minArea : 0;
    {
        QPainter painter(&picture);
        painter.setFont(PictureFont(26));
        painter.setPen(slot == 0 ? Qt::red : Qt::green);
        painter.drawText(5, 80, slot == 0 ? QString("NG") : QString("OK"));
        painter.drawText(5, 110, doorText);

        painter.setFont(PictureFont(16));
        const CammerSingleton& block = *pLiveBlock;
        const int count = qBound(0, block.roiCount[step], kMaxRegion);
        int ax = 5, ay = 80;
        for (int r = 0; r < count; ++r) {
            const bool ok = roiOK[step][r];
            if (!ok) {
                {
                    QMutexLocker lock(pMutexSaveFail);
                    if (gFailIndex[cameraIndex][step] == 0)
                        gFailIndex[cameraIndex][step] = r + 1;
                }
                painter.setPen(Qt::red);
                const int boxes = qBound(0, ngBox[step][r][0][0], kNgBoxSlots - 1);
                for (int b = 1; b <= boxes; ++b) {
                    const int* box = ngBox[step][r][b];
                    painter.drawRect(QRect(QPoint(box[0], box[1]), QPoint(box[2] - 1, box[3] - 1)));
                }
            } else {
                painter.setPen(Qt::green);
            }
            switch (block.shapeType[step][r]) {
            case kShapePolygon: {
                const RePolygon& polygon = block.polygon[step][r];
                if (polygon.Count() > 0) {
                    painter.drawPolygon(polygon.ImagePoints(), polygon.Count());
                    ax = polygon.ImagePoints()[0].x();
                    ay = polygon.ImagePoints()[0].y();
                }
                break;
            }
            case kShapeCircle: {
                const Circle& circle = block.circle[step][r];
                painter.save();
                painter.scale(1.0 / double(fullScaleX), 1.0 / double(fullScaleY));
                circle.Draw(painter);
                painter.restore();
                ax = circle.imageRect.left();
                ay = circle.imageRect.top();
                break;
            }
            case kShapeRect: {
                const QRect& box = block.rect[step][r].imageRect;
                painter.drawRect(box);
                ax = box.left();
                ay = box.top();
                break;
            }
            default:
                break;
            }
            painter.setPen(ok ? Qt::green : Qt::red);
            const int value = roiValue[step][r];
            const QString limit = FailPicture::LimitText(block.funcType[step][r], block.sensitivity[step][r],
                                                         block.area[step][r], value, showAll, minArea);
            painter.drawText(QRect(QPoint(ax, ay - 26), QPoint(ax + 399, ay - 2)), Qt::AlignLeft | Qt::AlignVCenter,
                             FailPicture::LabelText(r, count, limit, value));
        }
    }
    {
        QMutexLocker lock(pMutexSaveFail);
        if (gpFailImage[cameraIndex][step][slot])
            std::memcpy(gpFailImage[cameraIndex][step][slot], pShowRGB, size_t(pixelCount) * 4);
        else
            qWarning("SaveFailImage: camera %d step %d has no picture slot", cameraIndex, step);
    }
    qInfo("**********************SaveFailImage end****************************");
}

void CammerWidget::CopyPara()
{
    if (!pLiveBlock || !gpWPara)
        return;
    CammerSingleton& b = *pLiveBlock;
    auto take = [&](int from, int to) {
        b.roiCount[to] = b.roiCount[from];
        for (int r = 0; r < b.roiCount[from] && r < kMaxRegion; ++r) {
            switch (b.shapeType[from][r]) {
            case kShapeRect:
                b.rect[to][r] = b.rect[from][r];
                b.rect[to][r].SetSelected(false);
                break;
            case kShapeCircle:
                b.circle[to][r] = b.circle[from][r];
                b.circle[to][r].SetSelected(false);
                break;
            case kShapePolygon:
                b.polygon[to][r] = b.polygon[from][r];
                b.polygon[to][r].SetSelected(false);
                break;
            default:
                break;
            }
            roiMask[to][r] = roiMask[from][r].clone();
            b.shapeType[to][r] = b.shapeType[from][r];
            b.minWH[to][r] = b.minWH[from][r];
            b.sensitivity[to][r] = b.sensitivity[from][r];
            b.area[to][r] = b.area[from][r];
            b.funcType[to][r] = b.funcType[from][r];
        }
    };
    if (gpWPara->detectMode == 1 || gpWPara->detectMode == 2) {
        take(1, 3);
        take(0, 2);
    } else if (gpWPara->detectMode == 0) {
        take(0, 1);
    }
}
