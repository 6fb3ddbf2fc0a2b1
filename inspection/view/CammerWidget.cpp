/*
 * Runs one camera's view: it opens the camera, takes its frames, keeps the templates, ignore
 * bitmaps and region blocks of the steps, and turns touches and panel controls into changes of the
 * regions. UpdateImage fills the grab buffer and copies it to the shown frame, which paintEvent
 * hands to ViewPainter inside a ViewPaintInput. Editing works on pEditBlock, while the engine, the
 * thermal camera and the failure pictures are given pLiveBlock. Nearly every buffer and scale
 * comes from the resolution CameraOpen reads, so a view whose camera did not open has no buffers,
 * blocks, panel or engine, and methods test isOpen or a block pointer first.
 */
#include "inspection/view/CammerWidget.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariant>
#include <QtDebug>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <utility>

#include "CameraCore/CameraDiscovery.h"
#include "app/FaultNotice.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/FailPicture.h"
#include "inspection/view/PackedPicture.h"
#include "inspection/view/ViewPainter.h"
#include "inspection/view/editing/RegionCommands.h"
#include "inspection/view/editing/RegionEditContext.h"
#include "inspection/view/editing/RegionPanelRules.h"
#include "inspection/view/editing/RegionTouch.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/screen/IndexButton.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/editor/TemplateFiles.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/Slider.h"
#include "ui/keypads/NumberInput.h"
#include "ui/panel/ArrivingControls.h"

namespace {

// The settings dialog is page 9 of the main window; while it is shown the camera
// setters follow its edit copy.
bool SettingsPageShown()
{
    // The tests run left to right, so a main window or a page 9 that does not exist yet counts as
    // not shown, and CameraParams then falls back to the live parameters.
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
    // The function captures nothing and looks the view up at each call, so it holds no pointer to
    // a view that may be gone. The cast gives null both for an empty page and for a page of
    // another type. The length is bounded by the array, so the text ends there even without a
    // terminator.
    SetViewSerialSource([](int view) -> QByteArray {
        if (!gpWin || view < 0 || view >= kMaxCamera)
            return QByteArray();
        const auto* v = qobject_cast<const CammerWidget*>(gpWin->pages[view]);
        if (!v)
            return QByteArray();
        return QByteArray(v->sn, int(qstrnlen(v->sn, sizeof(v->sn))));
    });
}

// Reads an uncompressed 8-bit BMP of width x height straight into dst (rows
// without padding): the pixel bytes as they stand, as QImage gives them for
// such a file. False (dst untouched or partly written) for any other file,
// which the caller then reads through QImage.
bool ReadGreyBmp(const QString& path, int width, int height, unsigned char* dst)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 14 bytes of file header and the first 40 bytes of the info header. A longer info header is
    // accepted too, because the pixels are found through the stored offset and not by position
    // after these 54 bytes.
    unsigned char head[54];
    if (file.read(reinterpret_cast<char*>(head), sizeof(head)) != qint64(sizeof(head)))
        return false;
    // BMP numbers are little-endian. Putting them together from single bytes works at odd
    // addresses and on any host byte order.
    auto u16 = [&](int at) { return unsigned(head[at]) | unsigned(head[at + 1]) << 8; };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const quint32 offset = u32(10), info = u32(14), colours = u32(46);
    const qint32 w = qint32(u32(18)), h = qint32(u32(22));
    // Accepts one plane, 8 bits, no compression and exactly the wanted size; a negative height
    // marks rows stored from the top down. A colour count of 0 means 256, so with a 40-byte info
    // header the pixels may start at 14 + 40 + 1024 = 1078 at the earliest. The limits on the
    // header size and the colour count are tested first, which keeps this sum from overflowing.
    if (head[0] != 'B' || head[1] != 'M' || info < 40 || info > 124 || u16(26) != 1 || u16(28) != 8 || u32(30) != 0
        || w != width || (h != height && h != -height) || colours > 256
        || offset < 14 + info + 4 * (colours ? colours : 256))
        return false;
    // Stored rows are padded to a multiple of 4 bytes: width 642 gives (642 + 3) / 4 * 4 = 644, so
    // 2 pad bytes are read and dropped after each row. The rows in dst follow each other without a
    // gap.
    const qint64 stride = (qint64(width) + 3) / 4 * 4;
    // A file that is too short is refused before the first row is written, so dst is left partly
    // filled only when a read fails midway.
    if (file.size() < qint64(offset) + stride * height || !file.seek(offset))
        return false;
    const bool bottomUp = h > 0;
    std::vector<char> pad(size_t(stride - width));
    for (int k = 0; k < height; ++k) {
        // In a bottom-up file the first stored row is the lowest one: with height 480, k = 0 goes
        // to row 479 and k = 479 to row 0.
        const int y = bottomUp ? height - 1 - k : k;
        char* row = reinterpret_cast<char*>(dst + size_t(y) * size_t(width));
        if (file.read(row, width) != width || (!pad.empty() && file.read(pad.data(), qint64(pad.size())) != qint64(pad.size())))
            return false;
    }
    return true;
}

// The display buffer of views of `bytes` bytes: one while any view holds it.
std::shared_ptr<FrameBuffer> SharedDisplayBuffer(size_t bytes)
{
    // Only weak references are kept here, so the memory goes when the last view holding a buffer
    // is destroyed. Views with the same frame size share one buffer, so its contents count only
    // for the piece of work that has just filled it, as SaveFailImage does before it paints.
    static std::vector<std::weak_ptr<FrameBuffer>> buffers;
    buffers.erase(std::remove_if(buffers.begin(), buffers.end(), [](const auto& b) { return b.expired(); }),
                  buffers.end());
    for (const auto& b : buffers)
        if (auto held = b.lock(); held->size() == bytes)
            return held;
    auto made = std::make_shared<FrameBuffer>(bytes);
    buffers.push_back(made);
    return made;
}

}  // namespace

void CammerWidget::RecordLine(const QString& text)
{
    qWarning().noquote() << text;
    if (gpWin)
        gpWin->InsertRecord(text);
}

// The order of the steps matters. CameraOpen sets the frame size and scales, AllocateBuffers needs
// the size, loading the live block needs the scales, the engine needs that block, and each step
// needs the engine for its training. The stream starts only after all of that. With any other
// Preparation than Now the caller has to run PrepareStep for the steps itself.
CammerWidget::CammerWidget(RoVaRudazo* parent, int index, cameraInfo info, Preparation preparation) : QWidget(parent)
{
    // plain state
    cameraIndex = index;
    // One allocation for all steps, regions and slots, viewed as a four-dimensional array. The
    // first number of slot 0 is the box count of the region; slots 1 and up hold left, top, right
    // and bottom, where right and bottom lie one past the box, as SaveFailImage reads them.
    ngBoxPages.allocate(sizeof(int[kMaxStep][kMaxRegion][kNgBoxSlots][4]));
    ngBox = reinterpret_cast<int(*)[kMaxRegion][kNgBoxSlots][4]>(ngBoxPages.data());
    isOpen = false;
    isConnected = true;
    isThermal = false;
    isSimulate = true;
    pCamera = nullptr;

    // widget and serial text
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();
    // The whole array is copied and its last byte then forced to zero, so the serial text ends
    // inside sn even when the source fills it completely.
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
    // Thermal is tested as a bit, so it may come together with other type bits; a simulated camera
    // is recognised only when its type is exactly that value.
    isThermal = (type & CAMERA_TYPE_THERMAL) != 0;
    isSimulate = type == CAMERA_TYPE_SIMULATE;

    // frame buffers, NG history
    AllocateBuffers();
    BuildPanel();

    // region blocks: the live one loaded (it needs the scales), the editing copy empty
    pLiveBlock = new CammerSingleton(cameraIndex);
    pLiveBlock->LoadDatafromFile(this);
    pEditBlock = new CammerSingleton(cameraIndex);

    // the detection engine on the live block; each step trains once its templates
    // and ignore bitmap are loaded (PrepareStep), here or by the views' start-up
    pRecong = new CammerRecong(pLiveBlock, this, CammerRecong::Training::Later);
    // All kMaxStep steps are prepared, not only those in use: PrepareStep loads files just for the
    // steps below gDNum but trains every one. A notice about an unusable ignore bitmap goes to the
    // operation record and does not stop the start.
    if (preparation == Preparation::Now) {
        for (int s = 0; s < kMaxStep; ++s) {
            const QString notice = PrepareStep(s);
            if (!notice.isEmpty())
                RecordLine(notice);
        }
        PackedPicture::GiveBackFreedMemory();
    }

    // hand the regions to a thermal camera, start streaming
    HotCameraUpdateROI();
    CameraStart();

    // timers
    pAlarmTimer = new QTimer(this);
    // This timer is connected but not started here. TimerShowAlarm stops it again by itself once
    // cameraOK is true.
    connect(pAlarmTimer, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
    pFpsTimer = new QTimer(this);
    connect(pFpsTimer, &QTimer::timeout, this, &CammerWidget::TimerFPS);
    pFpsTimer->start(1000);
    moveMode = 0;
}

// The camera is stopped before it is closed, and only when it is open; CameraClose clears isOpen,
// so a view closed earlier does not do it twice. The timers and panel controls are children of the
// widget and are deleted by QWidget after this body.
CammerWidget::~CammerWidget()
{
    // The engine (its trained models and matchers) before the block it reads.
    delete pRecong;
    pRecong = nullptr;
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
    // A grey frame has one byte per pixel and a colour frame four. For 1280 x 1024 pixelCount is
    // 1310720, and frameSize is the same for grey but 5242880 for colour. Masks use pixelCount,
    // frames use frameSize, and the extra plane is needed for colour only.
    if (gisColor)
        pPlane.allocate(size_t(pixelCount));
    pShowFrame.allocate(size_t(frameSize));
    pShowRGB = SharedDisplayBuffer(size_t(pixelCount) * 4);
    // This QImage does not copy the pixels, it looks into the shared buffer. pShowRGB therefore
    // has to be held as long as showImage is used, and whatever is written to the buffer shows in
    // the image at once.
    showImage = QImage(pShowRGB->data(), imgWidth, imgHeight, imgWidth * 4, QImage::Format_RGB32);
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
    }
    // The last argument is the number of bytes per pixel, 1 or 4. The lower bound of 1 on the
    // divisor rules out a division by zero.
    pRecentNG.Reset(qBound(0, gDNum, kMaxStep), imgWidth, imgHeight, frameSize / qMax(1, pixelCount));
}

// Indices count from 0 but the folder name counts from 1, with the camera's number and the step's
// number side by side: camera index 0, step 1, slot 0 gives "./cammer12/template0.bmp". The
// template number stays zero-based, and the path is relative to the working directory.
QString CammerWidget::TemplatePath(int s, int t) const
{
    return QString("./cammer%1%2/template%3.bmp").arg(cameraIndex + 1).arg(s + 1).arg(t);
}

QString CammerWidget::IgnorePath(int s) const
{
    return QString("./cammer%1%2/ignorepoint.bmp").arg(cameraIndex + 1).arg(s + 1);
}

// Gives a slot for writing, allocating it when it holds nothing. Unpacking comes first so that the
// caller finds the current picture, and the packed copy is dropped afterwards, because ParkStep
// takes a non-empty copy as up to date and would throw the changed picture away. The swap frees
// the memory, which clear would keep reserved. Null is returned for a step or slot out of range.
unsigned char* CammerWidget::TemplateSlot(int s, int t)
{
    if (s < 0 || s >= kMaxStep || t < 0 || t >= int(pTemplate[s].size()))
        return nullptr;
    TemplatePicture(s, t);   // a parked picture is unpacked first
    FrameBuffer& slot = pTemplate[s][size_t(t)];
    if (slot.isNull())
        slot.allocate(size_t(frameSize));
    // the caller may change the picture: the packed copy no longer holds it
    if (size_t(t) < pTemplatePacked[s].size())
        std::vector<unsigned char>().swap(pTemplatePacked[s][size_t(t)]);
    return slot.data();
}

// Gives a picture for reading, so the packed copy stays and ParkStep can later release the raw one
// without packing again. Code that changes the pixels has to go through TemplateSlot instead. Null
// means an index out of range or a slot that holds neither a raw nor a packed picture.
const unsigned char* CammerWidget::TemplatePicture(int s, int t)
{
    if (s < 0 || s >= kMaxStep || t < 0 || t >= int(pTemplate[s].size()))
        return nullptr;
    FrameBuffer& slot = pTemplate[s][size_t(t)];
    if (!slot.isNull())
        return slot.data();
    if (size_t(t) >= pTemplatePacked[s].size() || pTemplatePacked[s][size_t(t)].empty())
        return nullptr;
    slot.allocate(size_t(frameSize));
    if (!PackedPicture::Unpack(pTemplatePacked[s][size_t(t)], imgWidth, imgHeight, frameSize / qMax(1, pixelCount),
                               slot.data()))
        qWarning("camera %d: template %d of step %d could not be unpacked", cameraIndex + 1, t, s + 1);
    return slot.data();
}

// Loading has to come before TrainStep, which works with the templates and the ignore mask, and
// parking comes last because it releases the raw pictures. Steps from gDNum up load nothing but
// are still trained and parked. The returned text is the notice of LoadIgnorePoint, empty when
// there is nothing to report.
QString CammerWidget::PrepareStep(int s)
{
    if (s < 0 || s >= kMaxStep)
        return QString();
    QString notice;
    if (s < qBound(0, gDNum, kMaxStep)) {
        LoadTemplates(s);
        notice = LoadIgnorePoint(s);
    }
    if (pRecong)
        pRecong->TrainStep(s);
    ParkStep(s);
    return notice;
}

// Brings each slot of the step from raw to packed. A slot may hold only a raw picture, a raw one
// with its packed copy, only the copy, or nothing.
void CammerWidget::ParkStep(int s)
{
    if (s < 0 || s >= kMaxStep)
        return;
    pTemplatePacked[s].resize(pTemplate[s].size());
    const int bytesPerPixel = frameSize / qMax(1, pixelCount);
    for (size_t t = 0; t < pTemplate[s].size(); ++t) {
        if (pTemplate[s][t].isNull())
            continue;
        // a picture whose packed copy still holds it is not packed again
        std::vector<unsigned char>& copy = pTemplatePacked[s][t];
        // The left test spares the packing when TemplatePicture had only unpacked the slot for
        // reading. When Pack fails the raw picture is kept, so no template is lost.
        if (!copy.empty() || PackedPicture::Pack(pTemplate[s][t].data(), imgWidth, imgHeight, bytesPerPixel, copy))
            pTemplate[s][t].release();
    }
}

// The tasks need no lock because each step has its own vectors and ParkStep touches only those of
// s. Nothing else may use the templates while this runs.
void CammerWidget::ParkTemplates()
{
    // Side by side, a step per task: packing one picture takes a few milliseconds.
    cv::parallel_for_(cv::Range(0, kMaxStep), [this](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s)
            ParkStep(s);
    });
    PackedPicture::GiveBackFreedMemory();
}

// Starts the step afresh: raw pictures, packed copies, valid flags and the count are all reset
// before the files are read, so nothing of an earlier load stays behind. Each slot that loads sets
// its flag and raises templateCount by one, and the two have to stay in step.
void CammerWidget::LoadTemplates(int s)
{
    const int slotCount = qMax(0, gTempNum);
    isReTrain[s] = false;
    const int bytesPerRow = frameSize / qMax(1, imgHeight);
    {
        pTemplate[s].clear();
        pTemplate[s].resize(size_t(slotCount));
        pTemplatePacked[s].clear();
        pTemplatePacked[s].resize(size_t(slotCount));
        pTemplateValid[s].assign(size_t(slotCount), 0);
        templateCount[s] = 0;
        QList<int> unusable;   // slots whose file exists (or not) but gives no template
        for (int t = 0; t < slotCount; ++t) {
            // ReadGreyBmp may have written part of the slot before it failed, so the slot is
            // released before the file is tried again through QImage. Otherwise a slot without a
            // valid template would keep leftover pixels.
            if (!gisColor && frameSize == pixelCount) {
                // the common file of a grey camera read straight into its slot
                unsigned char* dst = TemplateSlot(s, t);
                if (ReadGreyBmp(TemplatePath(s, t), imgWidth, imgHeight, dst)) {
                    pTemplateValid[s][size_t(t)] = 1;
                    templateCount[s] += 1;
                    continue;
                }
                pTemplate[s][size_t(t)].release();
            }
            const QImage picture(TemplatePath(s, t));
            // A template is valid only with the frame's size and the frame's pixel depth.
            const bool valid = !picture.isNull() && picture.width() == imgWidth && picture.height() == imgHeight
                               && qint64(picture.depth()) * imgWidth * imgHeight == qint64(frameSize) * 8;
            // The depth is compared in bits: a 640 x 480 grey frame needs 8 * 307200 = 2457600,
            // which equals 307200 bytes * 8. A colour frame has four bytes per pixel, so only a
            // 32-bit picture passes and a 24-bit one is refused. A missing file gives a null
            // picture and ends here too.
            if (!valid) {
                unusable << t;
                continue;
            }
            unsigned char* dst = TemplateSlot(s, t);
            // QImage may pad its rows to a multiple of 4 bytes while the slot has no padding, so
            // the picture is copied row by row.
            for (int y = 0; y < imgHeight; ++y)
                std::memcpy(dst + size_t(y) * size_t(bytesPerRow), picture.constScanLine(y), size_t(bytesPerRow));
            pTemplateValid[s][size_t(t)] = 1;
            templateCount[s] += 1;
        }
        // A template file that is there but cannot be used (empty, not a picture,
        // another size or depth) is named to the operator; a missing one is an
        // empty slot. The notice ends once the slot loads again.
        for (int t = 0; t < slotCount; ++t) {
            // The key names camera, step and slot with their zero-based indices. Raising and
            // clearing use the same key, so a later load of the same slot ends its own notice and
            // no other.
            const QString key = QString("template/%1/%2/%3").arg(cameraIndex).arg(s).arg(t);
            const QString path = TemplatePath(s, t);
            if (unusable.contains(t) && QFileInfo::exists(path)) {
                qWarning().noquote() << "camera" << cameraIndex + 1 << "step" << s + 1 << ": template" << path
                                     << "cannot be used";
                const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
                FaultNotice::raise(key, gaLanStr[kUnusableTemplateRow][lan].arg(cameraIndex + 1).arg(s + 1)
                                            .arg(QDir::cleanPath(path)));
            } else {
                FaultNotice::clear(key);
            }
        }
        // After this a step with at least one slot has a valid template in slot 0, even when no
        // file could be read. It exists in memory only; no file is written for it.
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

// Opens the camera, takes over its frame size and derives the sizes and scales the rest of the
// view is built on. A camera that reports no usable size is closed again and counts as not opened,
// which ends the constructor early.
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
    // Display pixels per image pixel: a screen 1920 wide and a frame 1280 wide give 1.5. The
    // full-screen scales stay as set here and are what regions are converted with; the show scales
    // follow the widget's size from the first resize on.
    showScaleX = fullScaleX = float(gShowW) / float(w);
    showScaleY = fullScaleY = float(gShowH) / float(h);

    // The setters below do nothing unless isOpen is true, so they can only run now. SetAdjustPlus
    // and SetExposeTime each ask for a white balance themselves, and the last call asks for it
    // once more after all other settings are in place; on a grey camera SetWB does nothing.
    CameraChangeTrig(false);
    SetAdjustPlus();
    SetExposeTime();
    SetContrast();
    SetSharp();
    SetGamma();
    SetWDR();
    SetWB();
}

// Clearing isOpen makes a second call harmless and also turns off the setters, UpdateImage and the
// painting, which test it.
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

// The stream is stopped around the change and started again afterwards, also when it was not
// running before the call.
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
    // A camera that came back at another resolution does not fit this view's
    // buffers, templates and regions: its frames are refused (GetImage copies only
    // a frame of exactly the buffer's size) until it delivers this view's size again.
    int w = 0, h = 0;
    pCamera->GetImageResolution(w, h);
    const bool fits = w == imgWidth && h == imgHeight;
    // True only when the state changes, so each change is logged once and not at every frame:
    // fitting frames after a refusal, or the first misfit after fitting ones. The flag then takes
    // the new state and the following frames pass by silently.
    if (fits == frameSizeRefused) {
        frameSizeRefused = !fits;
        if (fits)
            qInfo("camera %d delivers %d x %d frames again", cameraIndex + 1, w, h);
        else
            qWarning("camera %d now delivers %d x %d frames, its view is set up for %d x %d: frames refused",
                     cameraIndex + 1, w, h, imgWidth, imgHeight);
    }
    const bool fresh = pCamera->GetImage(pGrabFrame, pGrabFrame.size());
    if (fresh)
        grabArrivalMs = pCamera->ImageArrivalMs();
    const bool extTrigger = gpWPara && gpWPara->isExtTrigger != 0;
    // The shown frame follows the grabbed one only in these two sources and without an external
    // trigger. The copy is made even when no new frame came, which shows the last good one again.
    // In source 0, the one for editing regions, the picture stands still.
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

// While the settings page is open the setters take their values from its edit copy, so a changed
// value acts on the camera before it is accepted. The result may be null, which the setters test
// for.
const WizardPara* CammerWidget::CameraParams() const
{
    return SettingsPageShown() ? gpWParaBak : gpWPara;
}

// The white balance is asked for again after the exposure, and after the adjust value in
// SetAdjustPlus. On a grey camera this extra call has no effect.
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

// The variant carries the pointer and not a copy of the block. The type is known to QVariant
// through the metatype declaration in the block's header.
void CammerWidget::HotCameraUpdateROI()
{
    if (!pCamera || !pLiveBlock)
        return;
    pCamera->SetParams(QVariant::fromValue(pLiveBlock), SET_PARAMS_ROI);
}

// Step and region are passed on as zero-based indices. The answer starts as the integer 0, so a
// camera that leaves it untouched, or no camera at all, gives 0.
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

// Runs once a second. While frames arrive nothing happens, except that a view still marked as
// disconnected restarts its camera. Without frames, a view already marked as lost tries one
// restart per tick and ends there. Only a view still marked as connected asks the camera whether
// it is there, and a mere pause in the frames changes nothing.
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
    // Reached once per loss: isConnected is false from here on, so later ticks end in the branch
    // above until a restart succeeds. The operator is therefore told once and not every second.
    ReportLostCamera();
    pCamera->CameraLost();
    update();
    isConnected = pCamera->CameraRestart();
}

// Flips the blink phase between 0 and 1 at each tick while the camera is not OK. When it is OK
// again the phase goes back to 0, the timer stops itself and one last repaint removes the alarm.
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

// ---------------------------------------------------------------------------
// NG/OK, retrain and ignore-mask pictures
// ---------------------------------------------------------------------------

namespace {

// A language outside the table falls back to column 0. The row is not checked, so it has to be a
// valid row of the text table.
QString Text(int row)
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

// The size is given in pixels and not in points, so captions have the same height in a saved
// picture as on a screen of any resolution.
QFont PictureFont(int pixelSize)
{
    QFont font("wqy-microhei");
    font.setPixelSize(pixelSize);
    return font;
}

// A frame-sized picture of a buffer without row padding, as stored in the BMP files.
QImage PictureOf(const unsigned char* src, int w, int h, bool color)
{
    return TemplateFiles::Picture(src, w, h, color);
}

}  // namespace

// Fills the step's mask, one byte per pixel, where any value but 0 excludes the pixel. The mask is
// allocated before the file is looked at, so a step without a bitmap still has one that excludes
// nothing.
QString CammerWidget::LoadIgnorePoint(int s)
{
    pIgnore[s].allocate(size_t(pixelCount));
    const QString path = IgnorePath(s);
    const QImage picture(path);
    if (picture.isNull())
        return QString();   // no bitmap: every pixel inspected
    // The bytes are used directly as the mask, so a bitmap of another size or depth cannot be
    // fitted and is refused as a whole. The mask then stays at zero, every pixel is inspected, and
    // the text goes back through PrepareStep to its caller.
    if (picture.width() != imgWidth || picture.height() != imgHeight || picture.depth() != 8)
        return QString("Camera %1 step %2: ignore bitmap %3 is %4 x %5 x %6 bit, not %7 x %8 x 8 bit; "
                       "it is not used")
            .arg(cameraIndex + 1).arg(s + 1).arg(path)
            .arg(picture.width()).arg(picture.height()).arg(picture.depth())
            .arg(imgWidth).arg(imgHeight);
    // Rows without excluded pixels stay as they are (zero and, mostly, untouched).
    for (int y = 0; y < imgHeight; ++y) {
        const uchar* row = picture.constScanLine(y);
        if (std::any_of(row, row + imgWidth, [](uchar b) { return b != 0; }))
            std::memcpy(pIgnore[s].data() + size_t(y) * size_t(imgWidth), row, size_t(imgWidth));
    }
    return QString();
}

// The mask has one byte per pixel for colour cameras too, hence the fixed false for the colour
// argument.
void CammerWidget::SaveIgnorePoint(int step)
{
    if (step < 0 || step >= kMaxStep || pIgnore[step].isNull())
        return;
    PictureOf(pIgnore[step], imgWidth, imgHeight, false).save(IgnorePath(step));
}

// Reads through TemplatePicture, so a parked picture is unpacked for saving and its packed copy
// stays valid. The raw picture then stays in memory until the step is parked again.
bool CammerWidget::SaveTemplate(int s, int t)
{
    const unsigned char* picture = TemplatePicture(s, t);
    if (!picture)
        return false;
    return PictureOf(picture, imgWidth, imgHeight, gisColor != 0).save(TemplatePath(s, t));
}

// Makes the last grabbed frame the template in slot 0, in memory and in its file, and also the
// checked and the shown frame. Taking the slot through TemplateSlot drops the packed copy, so the
// old picture cannot come back at the next unpacking.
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
    // the slot holds the frame's pixels (blue, green, red, 0 in memory)
    QImage picture(imgWidth, imgHeight, QImage::Format_RGB32);
    const size_t bytes = size_t(pixelCount) * 4;
    {
        // The mutex is held only while pixels are copied. The picture is painted on a private copy
        // in between, so a thread that needs the failure pictures does not wait for the text
        // drawing. Rows of this format are exactly 4 * width bytes, so one copy moves the whole
        // picture.
        QMutexLocker lock(pMutexSaveFail);
        if (!gpFailImage[cameraIndex][step][slot]) {
            qWarning("UpdateFailImage: camera %d step %d has no picture slot", cameraIndex, step);
            return;
        }
        std::memcpy(picture.bits(), gpFailImage[cameraIndex][step][slot], bytes);
    }
    // A reference into the main window's table: the caption is chosen from the present state, and
    // the state that follows is stored there for the next call.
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

// Draws the result of one step into a failure picture: the checked frame, then the verdict, the
// regions with their labels and the NG boxes. Slot 0 takes the NG picture and the other slots an
// OK picture. The tables roiOK, roiValue and ngBox must still belong to the frame in pCheckFrame.
// The drawing is done in the display buffer shared with other views and copied out at the end.
void CammerWidget::SaveFailImage(int step, int slot)
{
    if (step < 0 || step >= kMaxStep || slot < 0 || slot >= kFailSlots || !pLiveBlock || pCheckFrame.isNull())
        return;
    qInfo("**********************SaveFailImage start****************************");
    // the inspected frame as 32-bit pixels
    if (gisColor)
        std::memcpy(pShowRGB->data(), pCheckFrame, size_t(frameSize));
    else
        Gray2RGBA(pCheckFrame, reinterpret_cast<int*>(pShowRGB->data()), imgWidth, imgHeight);
    // the frame's pixels: blue, green, red, 0 in memory, as the camera delivers them
    QImage picture(pShowRGB->data(), imgWidth, imgHeight, imgWidth * 4, QImage::Format_RGB32);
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
        // The place of the next label. It carries over from region to region: a polygon without
        // points or a region of unknown shape puts its label at the place of the region before it,
        // and the first one at 5, 80.
        int ax = 5, ay = 80;
        for (int r = 0; r < count; ++r) {
            const bool ok = roiOK[step][r];
            if (!ok) {
                {
                    QMutexLocker lock(pMutexSaveFail);
                    // Keeps the first failing region of the step, counted from 1 because 0 stands
                    // for none yet. If the regions with index 2 and 4 fail, the entry becomes 3
                    // and the later one leaves it alone. Resetting it to 0 is up to other code.
                    if (gFailIndex[cameraIndex][step] == 0)
                        gFailIndex[cameraIndex][step] = r + 1;
                }
                painter.setPen(Qt::red);
                // The count is limited to the slots behind slot 0, so a larger stored number
                // cannot lead the loop past the region's boxes.
                const int boxes = qBound(0, ngBox[step][r][0][0], kNgBoxSlots - 1);
                for (int b = 1; b <= boxes; ++b) {
                    // Right and bottom lie one past the box, while a QRect made of two points
                    // includes both corners. A box 10, 20, 30, 40 therefore becomes the corners
                    // 10, 20 and 29, 39.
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
                // A circle draws itself in display pixels, the picture is in image pixels. With a
                // full-screen scale of 2 the painter shrinks by 0.5, so display x 200 lands on
                // image x 100. The restore takes the scale away again before the label and the
                // next region are drawn.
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
            // The label box is 400 pixels wide and 25 high, just above the anchor: for ay = 100 it
            // covers rows 74 to 98. The text takes the colour of the region's result.
            painter.drawText(QRect(QPoint(ax, ay - 26), QPoint(ax + 399, ay - 2)), Qt::AlignLeft | Qt::AlignVCenter,
                             FailPicture::LabelText(r, count, limit, value));
        }
    }
    {
        // The painter's block has ended, so all drawing is in the buffer before it is copied. A
        // missing picture slot is only logged, since the results have already been recorded.
        QMutexLocker lock(pMutexSaveFail);
        if (gpFailImage[cameraIndex][step][slot])
            std::memcpy(gpFailImage[cameraIndex][step][slot], pShowRGB->data(), size_t(pixelCount) * 4);
        else
            qWarning("SaveFailImage: camera %d step %d has no picture slot", cameraIndex, step);
    }
    qInfo("**********************SaveFailImage end****************************");
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void CammerWidget::setWinSW() { winScaleX = float(width()) / float(qMax(1, gShowW)); }
void CammerWidget::setWinSH() { winScaleY = float(height()) / float(qMax(1, gShowH)); }

// The show scale relates the widget to the camera's frame, the win scale above relates it to the
// whole screen. A widget 640 wide has a show scale of 0.5 for a frame 1280 wide and a win scale of
// a third on a screen 1920 wide. Before a frame size is known the show scale keeps its value.
void CammerWidget::setShowSW()
{
    if (imgWidth > 0)
        showScaleX = float(width()) / float(imgWidth);
}

void CammerWidget::setShowSH()
{
    if (imgHeight > 0)
        showScaleY = float(height()) / float(imgHeight);
}

void CammerWidget::resizeEvent(QResizeEvent* event)
{
    setWinSW();
    setWinSH();
    setShowSW();
    setShowSH();
    QWidget::resizeEvent(event);
}

// Gathers what one paint needs, so that ViewPainter does not have to reach into the globals copied
// here. Frames, blocks and result tables are passed as pointers into this view, so the result is
// good for the paint call only and must not be stored. Without parameters or a main window the
// fields concerned keep their defaults.
ViewPaintInput CammerWidget::PaintInput() const
{
    ViewPaintInput in;
    in.cameraIndex = cameraIndex;
    in.imgWidth = imgWidth;
    in.imgHeight = imgHeight;
    in.frameSize = frameSize;
    in.color = gisColor != 0;
    in.showFrame = pShowFrame;
    in.showRGB = pShowRGB ? pShowRGB->data() : nullptr;
    in.showImage = &showImage;
    in.showScaleX = showScaleX;
    in.showScaleY = showScaleY;
    in.fullScaleX = fullScaleX;
    in.fullScaleY = fullScaleY;
    in.winScaleX = winScaleX;
    in.winScaleY = winScaleY;
    in.liveBlock = pLiveBlock;
    in.editBlock = pEditBlock;
    in.edit = this;
    in.roiOK = roiOK;
    in.cameraOK = cameraOK;
    in.uninspected = uninspected;
    in.roiValue = roiValue;
    in.ngBox = ngBox;
    in.failMask = pFailMask;
    in.blinkPhase = blinkPhase;
    in.isTestShow = isTestShow;
    in.fps = fps;
    for (int s = 0; s < kMaxStep; ++s)
        in.ignore[s] = pIgnore[s].data();
    in.ignoreCleared = ignoreCleared;
    in.templateCount = templateCount;
    in.templateShown = templateShown;
    in.recentNGIndex = recentNGIndex;
    in.recentNGCount = recentNGCount;

    in.numCamera = numCamera;
    in.source = gSource;
    in.dNum = gDNum;
    in.lan = gLan;
    in.tempTime = gTempTime;
    in.tempAlarm = gisTempAlarm;
    if (cameraIndex >= 0 && cameraIndex < kMaxCamera) {
        in.failNum = gFailNum[cameraIndex];
        in.allNum = gAllNum[cameraIndex];
    }
    if (const WizardPara* p = gpWPara) {
        in.filterSize = p->filterSize;
        in.minArea = p->minArea;
        in.showAllParam = p->isShowAllParam != 0;
        in.showROI = p->isShowROI != 0;
        in.detectMode = p->detectMode;
    }
    if (const RoVaRudazo* w = gpWin) {
        in.viewCamera = w->viewCamera;
        in.currentStep = w->currentStep;
        in.editStep = w->editStep;
        in.drawTool = w->drawMode;
        in.detectState = w->detectState;
        in.viewState = w->viewState;
        in.displayPhase = w->displayPhase;
        in.zoomOffsetX = w->zoomOffsetX;
        in.zoomOffsetY = w->zoomOffsetY;
        in.zoomScale = w->zoomScale;
        for (int s = 0; s < kMaxStep; ++s) {
            in.stepActive[s] = w->stepTimer[s] && w->stepTimer[s]->isActive();
            in.stepRemain[s] = w->stepRemain[s];
        }
        if (const auto* editor = qobject_cast<const DrawROIWidget*>(w->pages[8])) {
            // the captions keep clear of the editor panel at the left
            in.headerLeft = qMax(0, editor->leftCover() - x());
            if (in.headerLeft >= width())
                in.headerLeft = 0;
            in.reviewImage = editor->recordImage;
            in.reviewName = editor->recordName;
            in.reviewCamera = editor->recordCamera;
            in.reviewCount = editor->recordCount;
            in.reviewIndex = editor->recordIndex;
        }
    }
    return in;
}

void CammerWidget::paintEvent(QPaintEvent*)
{
    if (!isOpen || pShowFrame.isNull())
        return;
    QPainter painter(this);
    ViewPainter::Paint(painter, width(), height(), PaintInput());
}

// ---------------------------------------------------------------------------
// Region editing by touch
// ---------------------------------------------------------------------------

RegionEditContext CammerWidget::EditContext()
{
    // Dereferences pEditBlock, so every caller here tests that pointer first. The context refers
    // to this view and its edit block instead of copying them, which is how the touch and command
    // classes change them. It is built anew for each event, so step and widget size are current.
    RegionEditContext c{*this, *pEditBlock, roiMaskEdit};
    RoVaRudazo* w = gpWin;
    // The step is forced into the valid range, so the code behind the context can index the block
    // with it. Without a main window it is step 0.
    c.step = w ? qBound(0, w->editStep, kMaxStep - 1) : 0;
    c.fullScaleX = fullScaleX;
    c.fullScaleY = fullScaleY;
    c.viewWidth = width();
    c.viewHeight = height();
    if (w) {
        c.drawTool = &w->drawMode;
        c.copyArea = &w->copyPending;
        c.drawHand = &w->handDrawing;
    }
    c.roiValue = roiValue;
    c.para = gpWPara;
    c.thermal = isThermal;
    c.warn = [](int row) {
        if (!gpWarnBox)
            return;
        gpWarnBox->setText(Text(row));
        gpWarnBox->exec();
    };
    // The question is given as a row of the text table, and only the result 1 counts as yes.
    // Without a dialog box the answer is no, so nothing that needs consent happens.
    c.ask = [](int row) {
        if (!gpChooseBox)
            return false;
        gpChooseBox->setText(Text(row));
        return gpChooseBox->exec() == 1;
    };
    c.closePolygon = [this] {
        // the editor's "End Polygon" (it saves the polygon through SavePolygon)
        auto* editor = gpWin ? qobject_cast<DrawROIWidget*>(gpWin->pages[8]) : nullptr;
        if (editor)
            editor->SlotDrawPloygn();
        else
            SavePolygon();
    };
    return c;
}

// Undoes the pan and then the zoom of the picture, giving the coordinates regions are edited in. A
// touch at x 410.4 is rounded to 410; with a pan of 10 and a zoom of 2 it becomes (410 - 10) / 2 =
// 200.
QPoint CammerWidget::DisplayPoint(const QPointF& pos) const
{
    const double zoom = gpWin && gpWin->zoomScale > 0 ? gpWin->zoomScale : 1.0;
    const double panX = gpWin ? gpWin->zoomOffsetX : 0.0;
    const double panY = gpWin ? gpWin->zoomOffsetY : 0.0;
    const int x = qFloor(pos.x() + 0.5);
    const int y = qFloor(pos.y() + 0.5);
    return QPoint(int((x - panX) / zoom), int((y - panY) / zoom));
}

void CammerWidget::MUpdateXYV(int x, int y)
{
    RoVaRudazo* w = gpWin;
    if (!w || gShowW <= 0 || gShowH <= 0)
        return;
    // no zoom factor (or a broken one) counts as 1, as in DisplayPoint
    const float zoom = w->zoomScale > 0 ? float(w->zoomScale) : 1.0f;
    // From screen to image pixels in one step. On a screen 1920 wide with a frame 1280 wide, x =
    // 960 gives 640 without pan or zoom, and 320 at zoom 2.
    const int ix = int((float(x) - float(w->zoomOffsetX)) * float(imgWidth) / (float(gShowW) * zoom));
    const int iy = int((float(y) - float(w->zoomOffsetY)) * float(imgHeight) / (float(gShowH) * zoom));
    w->probeX = ix;
    w->probeY = iy;
    // Outside the picture only the coordinates change, and probeValue keeps the last value read.
    // For colour the bytes are passed to qGray in the order red, green, blue, the reverse of how
    // they lie in memory.
    if (ix >= 0 && ix < imgWidth && iy >= 0 && iy < imgHeight && !pShowFrame.isNull()) {
        const size_t at = size_t(iy) * size_t(imgWidth) + size_t(ix);
        if (gisColor) {
            const unsigned char* px = pShowFrame.data() + at * 4;   // blue, green, red, 0
            w->probeValue = qGray(px[2], px[1], px[0]);
        } else {
            w->probeValue = pShowFrame[at];
        }
    }
}

// A press goes through these decisions in order: note the place for panning and the pixel readout,
// handle the button bar, choose a camera in the overview, and only in source 0 edit the regions.
// In the overview and in the other sources the press never reaches RegionTouch.
void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    RoVaRudazo* w = gpWin;
    const QPoint rounded(qFloor(event->localPos().x() + 0.5), qFloor(event->localPos().y() + 0.5));
    // The place is kept in the main window as the start of a pan, and mouseMoveEvent measures the
    // finger's way from it. Only the view on show may set it.
    if (w && w->viewCamera == cameraIndex) {
        w->pressX = rounded.x();
        w->pressY = rounded.y();
        MUpdateXYV(rounded.x(), rounded.y());
    }

    // the button bar folds away two minutes after the last press on a camera
    if (auto* bar = w ? qobject_cast<IndexButton*>(w->pages[11]) : nullptr) {
        bar->hideTimer->start(120000);
        if (w->viewState == 0 || w->viewState == 1) {
            if (bar->isVisible()) {
                bar->checkShowHide();
            } else if (!(w->pages[9] && w->pages[9]->isVisible())) {
                bar->show();
                if (gpNumPad)
                    gpNumPad->HideUpdate();
            }
        }
    }

    if (!w || cameraIndex >= numCamera) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (w->viewCamera == numCamera) {
        // a touch in the overview only chooses the camera
        w->viewCamera = cameraIndex;
        w->ChangeCammer();
        if (w->viewState == 2 && gSource == 1)
            if (auto* editor = qobject_cast<DrawROIWidget*>(w->pages[8]))
                if (editor->cameraCombo)
                    editor->cameraCombo->setCurrentIndex(cameraIndex);
        QWidget::mousePressEvent(event);
        return;
    }
    if (gSource != 0 || !pEditBlock) {
        setCursor(Qt::ArrowCursor);
        QWidget::mousePressEvent(event);
        return;
    }

    const QPoint p = DisplayPoint(event->localPos());
    const RegionTouch::Result result = RegionTouch(EditContext()).Press(p);
    if (result.cursor >= 0)
        setCursor(Qt::CursorShape(result.cursor));
    // The press was the target of a pending area copy. SlotCopyArea refreshes the panel and
    // repaints by itself, and the base handler is left out, so the press is not passed on to the
    // parent widget.
    if (result.copy) {
        SlotCopyArea(p);
        return;
    }
    update();
    QWidget::mousePressEvent(event);
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event)
{
    RoVaRudazo* w = gpWin;
    const QPoint rounded(qFloor(event->localPos().x() + 0.5), qFloor(event->localPos().y() + 0.5));
    if (w && w->viewCamera == cameraIndex)
        MUpdateXYV(rounded.x(), rounded.y());
    if (!w || cameraIndex >= numCamera) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // a zoomed picture follows a held finger while the zoom buttons are open
    const auto pan = [&] {
        // Mouse tracking is on, so moves arrive without a pressed button too. The left button has
        // to be the only one held, and a picture hardly larger than the screen does not pan.
        if (w->zoomButtons != 2 || w->zoomScale <= 1.1 || event->buttons() != Qt::LeftButton)
            return;
        // Adds only the way since the last move and then makes this place the new start. From a
        // press at 100, a move to 110 adds 10 and a further move to 115 adds 5. Without the new
        // start the second move would add 15.
        w->zoomOffsetX += rounded.x() - w->pressX;
        w->zoomOffsetY += rounded.y() - w->pressY;
        w->pressX = rounded.x();
        w->pressY = rounded.y();
        update();
    };
    if (gSource == -1 || gSource == 1)
        pan();
    if (gSource == 0 && pEditBlock) {
        const RegionTouch::Result result = RegionTouch(EditContext()).Move(DisplayPoint(event->localPos()));
        if (result.pan)
            pan();
        if (result.cursor >= 0)
            setCursor(Qt::CursorShape(result.cursor));
        update();
    }
    QWidget::mouseMoveEvent(event);
}

// Ends the touch begun in mousePressEvent. The panel is laid out again because its place and
// contents depend on the region that is now selected and where it lies.
void CammerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (gSource == 0 && cameraIndex < numCamera && pEditBlock) {
        RegionTouch(EditContext()).Release();
        ShowHideROIPara();
        isPressed = false;
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void CammerWidget::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }

// The panel is refreshed only when a polygon was really saved, but the view is repainted in either
// case.
void CammerWidget::SavePolygon()
{
    if (!pEditBlock)
        return;
    if (RegionTouch(EditContext()).SavePolygon())
        ShowHideROIPara();
    update();
}

void CammerWidget::DeselectROI()
{
    if (pEditBlock)
        EditContext().Deselect();
}

bool CammerWidget::PtInRegion(QPoint p) { return pEditBlock && RegionTouch(EditContext()).PtInRegion(p); }
bool CammerWidget::PtInRect(QPoint p) { return pEditBlock && RegionTouch(EditContext()).PtInRect(p); }
bool CammerWidget::PtInRectMove(QPoint p) { return pEditBlock && RegionTouch(EditContext()).PtInRectMove(p); }
bool CammerWidget::GetSelectedRect() { return pEditBlock && RegionTouch(EditContext()).GetSelectedRect(); }

// ---------------------------------------------------------------------------
// Region edit commands
// ---------------------------------------------------------------------------

void CammerWidget::SlotNextROI()
{
    if (!pEditBlock)
        return;
    // the operator taps it again and again: its row stays where the finger is
    const int row = pBtnNextROI->isVisible() ? pBtnNextROI->y() : -1;
    if (RegionCommands(EditContext()).NextROI()) {
        // The kept row holds for this one layout. It is set back to -1 right after, so that after
        // any other action the panel follows its region again.
        keepRowY_ = row;
        ShowHideROIPara();
        keepRowY_ = -1;
        update();
    }
}

void CammerWidget::SlotChangeObject()
{
    if (pEditBlock && RegionCommands(EditContext()).ChangeObject()) {
        ShowHideROIPara();
        update();
    }
}

void CammerWidget::SlotAdd10() { SlotSize(0); }
void CammerWidget::SlotAdd1() { SlotSize(1); }
void CammerWidget::SlotSub1() { SlotSize(2); }
void CammerWidget::SlotSub10() { SlotSize(3); }

// The number is the key's place among the four size keys, in the same order in which
// ShowHideROIPara puts the step texts on them. A change of size repaints but does not lay the
// panel out again, unlike SlotMove.
void CammerWidget::SlotSize(int k)
{
    if (pEditBlock && RegionCommands(EditContext()).Size(k))
        update();
}

void CammerWidget::SlotMove(int dx, int dy)
{
    if (pEditBlock && RegionCommands(EditContext()).Move(dx, dy)) {
        ShowHideROIPara();
        update();
    }
}

void CammerWidget::SlotMoveT() { SlotMove(0, -1); }
void CammerWidget::SlotMoveB() { SlotMove(0, 1); }
void CammerWidget::SlotMoveL() { SlotMove(-1, 0); }
void CammerWidget::SlotMoveR() { SlotMove(1, 0); }

void CammerWidget::SetMoveAllText()
{
    if (pBtnMoveAll)
        pBtnMoveAll->setText(Text(RegionCommands::MoveAllTextRow(moveMode)));
}

// The command runs first, because both the key's text and the visibility of the panel are worked
// out from moveMode afterwards.
void CammerWidget::SlotMoveAll()
{
    if (!pEditBlock)
        return;
    RegionCommands(EditContext()).MoveAll();
    SetMoveAllText();
    ShowHideROIPara();
}

void CammerWidget::SlotCopyArea(QPoint p)
{
    if (pEditBlock && RegionCommands(EditContext()).CopyArea(p)) {
        ShowHideROIPara();
        update();
    }
}

// The ignore mask is not touched here. The box of the deleted region is only noted for its step;
// CommitIgnoreClearances later removes it from the mask and the file, while DropIgnoreClearances
// forgets it, so abandoned editing leaves the mask as it was.
void CammerWidget::DeleteROI(int r)
{
    if (!pEditBlock)
        return;
    const RegionEditContext c = EditContext();
    QRect box;
    if (RegionCommands(c).Delete(r, &box))
        ignoreCleared[c.step].push_back(box);
    update();
}

void CammerWidget::CommitIgnoreClearances()
{
    const QRect frame(0, 0, imgWidth, imgHeight);
    for (int s = 0; s < kMaxStep; ++s) {
        if (ignoreCleared[s].empty())
            continue;
        if (!pIgnore[s].isNull()) {
            for (const QRect& cleared : ignoreCleared[s]) {
                // A noted box may reach beyond the frame, and clipping keeps the writes inside the
                // mask. An empty result writes nothing. The clearing goes row by row, since a box
                // covers only part of each row.
                const QRect box = cleared.intersected(frame);
                for (int y = box.top(); !box.isEmpty() && y <= box.bottom(); ++y)
                    std::memset(pIgnore[s].data() + size_t(y) * size_t(imgWidth) + size_t(box.left()), 0,
                                size_t(box.width()));
            }
            // The file is written once per step, after all its boxes are cleared. The list is
            // emptied even when the step has no mask, so old boxes cannot act on a later one.
            SaveIgnorePoint(s);
        }
        ignoreCleared[s].clear();
    }
    update();
}

// Notes a box as large as the frame, which clears the whole mask of the step. It waits for the
// commit like the single boxes and can still be dropped.
void CammerWidget::ClearIgnoreStep(int s)
{
    if (s >= 0 && s < kMaxStep)
        ignoreCleared[s].push_back(QRect(0, 0, imgWidth, imgHeight));
    update();
}

void CammerWidget::DropIgnoreClearances()
{
    for (auto& boxes : ignoreCleared)
        boxes.clear();
    update();
}

void CammerWidget::BackMask() { RegionCommands::BackMask(roiMaskEdit, roiMask, gDNum); }

void CammerWidget::RestorMask() { RegionCommands::RestorMask(roiMask, roiMaskEdit, gDNum, gpWPara); }

void CammerWidget::CopyPara()
{
    if (pLiveBlock)
        RegionCommands::CopyPara(*pLiveBlock, roiMask, gpWPara);
}

// ---------------------------------------------------------------------------
// Region parameter panel
// ---------------------------------------------------------------------------

void CammerWidget::BuildPanel()
{
    // The ranges given here are only start values; ShowHideROIPara sets those of the selected
    // region's function. All controls are children of this view and start hidden, because nothing
    // is selected yet.
    pSliderMinWH = new Slider(0, 10, 1, 25, this, "");
    pSliderMinWH->hide();
    connect(pSliderMinWH, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotMinWH);
    pSliderSens = new Slider(0, 255, 1, 25, this, "");
    pSliderSens->hide();
    connect(pSliderSens, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotSensitivity);
    pSliderArea = new Slider(0, 1000, 1, 50, this, "");
    pSliderArea->hide();
    connect(pSliderArea, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotArea);

    pFuncLabel = new QLabel(Text(2), this);
    pFuncLabel->setFont(PictureFont(30));
    QPalette palette = pFuncLabel->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, Qt::green);
    pFuncLabel->setPalette(palette);
    pFuncLabel->hide();

    const auto button = [this](const QString& text, int style, void (CammerWidget::*slot)(), bool repeat) {
        auto* b = new ColorButton(text, this, style);
        if (repeat)
            b->SetRepeat();
        connect(b, &QPushButton::clicked, this, slot);
        b->hide();
        return b;
    };
    pBtnFunc = button("", 3, &CammerWidget::SlotChangeFunc, false);
    pBtnParaShow = button(Text(3), 3, &CammerWidget::SlotChangeParaShow, false);

    pComboOut = new ComboBox(this);
    // The entries are added before the signal is connected, since the first one changes the
    // current index and would otherwise call SlotOutN while the panel is being built.
    for (int i = 0; i < 4; ++i)
        pComboOut->addItem(tr("N%1").arg(i + 1), i);
    pComboOut->setFont(PictureFont(20));
    pComboOut->setItemHeight(50);
    connect(pComboOut, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CammerWidget::SlotOutN);
    pComboOut->hide();

    pBtnNextROI = button(Text(4), 3, &CammerWidget::SlotNextROI, false);
    pBtnObject = button("", 3, &CammerWidget::SlotChangeObject, false);
    pBtnAdd10 = button(tr(""), 3, &CammerWidget::SlotAdd10, true);
    pBtnAdd1 = button(tr(""), 3, &CammerWidget::SlotAdd1, true);
    pBtnSub1 = button(tr(""), 3, &CammerWidget::SlotSub1, true);
    pBtnSub10 = button(tr(""), 3, &CammerWidget::SlotSub10, true);

    // the move buttons keep their places along the bottom of the screen
    const int top = gShowH - 80, bottom = gShowH - 6;
    pBtnMoveT = button(Text(5), 4, &CammerWidget::SlotMoveT, true);
    pBtnMoveT->setGeometry(QRect(QPoint(300, top), QPoint(499, bottom)));
    pBtnMoveB = button(Text(6), 4, &CammerWidget::SlotMoveB, true);
    pBtnMoveB->setGeometry(QRect(QPoint(510, top), QPoint(709, bottom)));
    pBtnMoveL = button(Text(7), 4, &CammerWidget::SlotMoveL, true);
    pBtnMoveL->setGeometry(QRect(QPoint(720, top), QPoint(919, bottom)));
    pBtnMoveR = button(Text(8), 4, &CammerWidget::SlotMoveR, true);
    pBtnMoveR->setGeometry(QRect(QPoint(930, top), QPoint(1129, bottom)));
    pBtnMoveAll = button(Text(RegionCommands::MoveAllTextRow(0)), 4, &CammerWidget::SlotMoveAll, false);
    pBtnMoveAll->setGeometry(QRect(QPoint(1140, top), QPoint(1359, bottom)));
}

bool CammerWidget::GetFuncInitParam(int type, int& sensitivity, int& area, int& minWH)
{
    return RegionPanelRules::FuncInitParam(gpWPara, type, sensitivity, area, minWH);
}

void CammerWidget::FillSlider(Slider* slider, int min, int max, int value, int labelRow,
                              void (CammerWidget::*slot)(int))
{
    // The slider's own signal stays quiet while its range changes (an intermediate
    // value would be written into the region); the region takes the shown value
    // once, when it differs from the slider's previous one or was clamped.
    const int before = slider->value();
    {
        const QSignalBlocker quiet(slider);
        slider->Reset(min, max, 1, value, Text(labelRow));
    }
    const int now = slider->value();
    // Calls the slot by hand, at most once. A slider at 25 that is set to 40 reports 40, and
    // setting it to 40 again is silent. A stored 300 in a range up to 255 is reported as 255, so
    // that the region holds what the slider shows.
    if (now != before || now != value)
        (this->*slot)(now);
}

// Builds the whole panel anew for the selected region: place, slider ranges and values, visibility
// and texts. It has to run after anything that changes the selection, the region's function or
// shape, or moveMode. Filling the sliders may write limited values back into the edit block, so
// this is more than a display step.
void CammerWidget::ShowHideROIPara()
{
    if (!pSliderSens || !pEditBlock)
        return;
    using R = RegionPanelRules;
    isTestShow = 0;
    QWidget* const parameters[] = {pSliderSens, pSliderArea, pSliderMinWH, pFuncLabel, pBtnFunc,  pBtnParaShow,
                                   pBtnObject,  pBtnAdd10,   pBtnAdd1,     pBtnSub1,   pBtnSub10, pBtnNextROI,
                                   pComboOut};
    QWidget* const moves[] = {pBtnMoveT, pBtnMoveB, pBtnMoveL, pBtnMoveR, pBtnMoveAll};
    // a control that comes or moves is not aimed at yet
    const ArrivingControls arriving{pSliderSens, pSliderArea, pSliderMinWH, pFuncLabel, pBtnFunc,  pBtnParaShow,
                                    pBtnObject,  pBtnAdd10,   pBtnAdd1,     pBtnSub1,   pBtnSub10, pBtnNextROI,
                                    pComboOut,   pBtnMoveT,   pBtnMoveB,    pBtnMoveL,  pBtnMoveR, pBtnMoveAll};
    const RegionEditContext c = EditContext();
    const int s = c.step;
    const int sel = selRoi;
    // Without a valid selection everything is hidden, and moveMode and objIndex go back to 0, so
    // the next selected region starts in the plain state.
    if (!c.Valid(sel)) {
        for (QWidget* w : parameters)
            w->hide();
        for (QWidget* w : moves)
            w->hide();
        moveMode = 0;
        objIndex = 0;
        pBtnMoveAll->setText(Text(12));
        update();
        return;
    }

    const CammerSingleton& b = *pEditBlock;
    const int type = b.funcType[s][sel];
    const int shape = b.shapeType[s][sel];
    const bool showAll = gpWPara && gpWPara->isShowAllParam;
    const bool offer = R::OtherFuncOffered(gpWPara);

    // placement: below the region, else above it, else ending 70 pixels above the
    // bottom; with the function key on offer the panel has one layout for every type
    const bool threeRows = R::ThreeRows(type, showAll, offer);
    int y0 = R::PanelTop(b.ImageRect(s, sel), fullScaleY, R::PanelHeight(threeRows), gShowH);
    // The kept row wins over the place next to the region, but only when the panel can be laid out
    // for it; a negative answer keeps the normal place. keepRowY_ is the top of the row of keys
    // and not of the panel, hence the conversion.
    if (keepRowY_ >= 0 && R::PanelTopForRow(keepRowY_, threeRows) >= 0)
        y0 = R::PanelTopForRow(keepRowY_, threeRows);
    const int xr = gShowW / 2 + 424;
    pSliderSens->setGeometry(QRect(QPoint(400, y0), QPoint(xr, y0 + 44)));
    // The sliders are 50 pixels apart. Moving y0 down by 100 lets the row of keys use y0 + 50 in
    // both layouts: with a panel top of 200 the keys lie at 250 below one slider and at 350 below
    // three.
    if (threeRows) {
        pSliderArea->setGeometry(QRect(QPoint(400, y0 + 50), QPoint(xr, y0 + 94)));
        pSliderMinWH->setGeometry(QRect(QPoint(400, y0 + 100), QPoint(xr, y0 + 144)));
        y0 += 100;
    }
    QWidget* const row[] = {pFuncLabel, pBtnFunc, pBtnParaShow, pComboOut, pBtnNextROI,
                            pBtnObject, pBtnAdd10, pBtnAdd1,     pBtnSub1,  pBtnSub10};
    // The extents are matched to the controls above by position only, so both lists need the same
    // order and the extents must not be more than the controls.
    const auto extents = R::ButtonRow(gLan == 3);
    for (size_t i = 0; i < extents.size(); ++i)
        row[i]->setGeometry(QRect(QPoint(extents[i].first, y0 + 50), QPoint(extents[i].second, y0 + 94)));

    // values: every word written back through its slider, limited to its range
    isParaSecond = false;
    // The byte switch has to be back on the first bytes before the sliders are filled, because
    // FillSlider may call a slot, and WriteParam chooses by isParaSecond which byte of a packed
    // word it replaces. Sliders that stay hidden are filled as well, so their words are limited
    // too.
    const R::SliderSpec sens = R::Spec(type, R::kSens);
    FillSlider(pSliderSens, sens.min, sens.max, R::ShownValue(type, R::kSens, b.sensitivity[s][sel]), sens.labelRow,
               &CammerWidget::SlotSensitivity);
    const R::SliderSpec area = R::Spec(type, R::kArea);
    FillSlider(pSliderArea, area.min, area.max, R::ShownValue(type, R::kArea, b.area[s][sel]), area.labelRow,
               &CammerWidget::SlotArea);
    const R::SliderSpec minWH = R::Spec(type, R::kMinWH);
    FillSlider(pSliderMinWH, minWH.min, minWH.max, R::ShownValue(type, R::kMinWH, b.minWH[s][sel]), minWH.labelRow,
               &CammerWidget::SlotMinWH);
    pBtnFunc->setText(Text(R::FuncNameRow(type)));

    for (QWidget* w : moves)
        w->show();
    SetMoveAllText();
    pBtnParaShow->setVisible(R::HasSecondBytes(type));
    // While a move mode is on only the five move keys stay. The second-byte key was given its
    // visibility just before and is hidden again here with the others, so this has to come after
    // it.
    if (moveMode != 0) {
        for (QWidget* w : parameters)
            w->hide();
    } else {
        pSliderSens->setVisible(R::Shown(type, R::kSens, showAll));
        pSliderArea->setVisible(R::Shown(type, R::kArea, showAll));
        pSliderMinWH->setVisible(R::Shown(type, R::kMinWH, showAll));
        pBtnFunc->setVisible(offer);
        pFuncLabel->setVisible(offer);
        for (QWidget* w : {pBtnObject, pBtnAdd10, pBtnAdd1, pBtnSub1, pBtnSub10, pBtnNextROI})
            w->show();
        // The output number belongs to the region index and is shared by all steps, so it is
        // offered in step 0 only. A stored number beyond the four entries is shown as the nearest
        // one, and if that changes the index, SlotOutN stores it: a 7 becomes 3.
        if (s == 0 && gpWPara && gpWPara->isEjectorPulseNG) {
            pComboOut->setCurrentIndex(qBound(0, b.outNo[sel], 3));
            pComboOut->show();
        } else {
            pComboOut->hide();
        }
    }
    const auto steps = R::StepTexts(shape, objIndex);
    pBtnAdd10->setText(steps[0]);
    pBtnAdd1->setText(steps[1]);
    pBtnSub1->setText(steps[2]);
    pBtnSub10->setText(steps[3]);
    pBtnObject->setText(R::ObjectText(shape, objIndex));
    update();
}

void CammerWidget::SlotChangeFunc()
{
    if (!pEditBlock)
        return;
    const RegionEditContext c = EditContext();
    if (!c.Valid(selRoi))
        return;
    // The next function depends on the present one, on the parameters and on whether the camera is
    // thermal. Slider ranges, labels and keys all hang on the function, so the whole panel is
    // built again afterwards.
    c.SetFunc(selRoi, RegionPanelRules::NextFunc(gpWPara, isThermal, pEditBlock->funcType[c.step][selRoi]));
    ShowHideROIPara();
    isParaSecond = false;
}

// Switches the area and minimum-size sliders between the two bytes of their packed words; the
// sensitivity slider is not switched. The flag is turned over before the sliders are filled, since
// the slots write to the byte it names. A slider for which SwitchSpec answers false is left as it
// is.
void CammerWidget::SlotChangeParaShow()
{
    if (!pEditBlock)
        return;
    const RegionEditContext c = EditContext();
    if (!c.Valid(selRoi))
        return;
    using R = RegionPanelRules;
    isParaSecond = !isParaSecond;
    const CammerSingleton& b = *pEditBlock;
    const int type = b.funcType[c.step][selRoi];
    R::SliderSpec spec;
    if (R::SwitchSpec(type, R::kArea, isParaSecond, &spec))
        FillSlider(pSliderArea, spec.min, spec.max, R::SwitchValue(type, R::kArea, isParaSecond, b.area[c.step][selRoi]),
                   spec.labelRow, &CammerWidget::SlotArea);
    if (R::SwitchSpec(type, R::kMinWH, isParaSecond, &spec))
        FillSlider(pSliderMinWH, spec.min, spec.max,
                   R::SwitchValue(type, R::kMinWH, isParaSecond, b.minWH[c.step][selRoi]), spec.labelRow,
                   &CammerWidget::SlotMinWH);
    update();
}

namespace {

// A slider's value into the selected region's word (one byte of a packed one),
// then the region test.
void WriteParam(CammerWidget& view, const RegionEditContext& c, RegionPanelRules::SliderId id, int v)
{
    const int sel = view.selRoi;
    if (!c.Valid(sel))
        return;
    // A reference to the word in the edit block itself, so the assignment below changes the region
    // directly. The live block is not touched by the sliders.
    int& word = id == RegionPanelRules::kSens  ? c.block.sensitivity[c.step][sel]
                : id == RegionPanelRules::kArea ? c.block.area[c.step][sel]
                                                : c.block.minWH[c.step][sel];
    // The old word is passed in along with the new value because a packed word must keep its other
    // byte; the function type and isParaSecond decide which part is replaced.
    word = RegionPanelRules::Written(c.block.funcType[c.step][sel], id, view.isParaSecond, word, v);
    // The test runs at every slider change, so the operator sees the effect while dragging. The
    // panel is built before the engine, hence the check for it.
    if (view.pRecong)
        view.pRecong->RunTest(c.step, sel);
}

}  // namespace

void CammerWidget::SlotSensitivity(int v)
{
    if (pEditBlock)
        WriteParam(*this, EditContext(), RegionPanelRules::kSens, v);
}

void CammerWidget::SlotArea(int v)
{
    if (pEditBlock)
        WriteParam(*this, EditContext(), RegionPanelRules::kArea, v);
}

void CammerWidget::SlotMinWH(int v)
{
    if (pEditBlock)
        WriteParam(*this, EditContext(), RegionPanelRules::kMinWH, v);
}

// Accepts a choice only in step 0 and for a valid selection. The limits on i also drop the -1 a
// combo box reports when it has no current entry, so outNo gets only numbers from 0 to 3 from
// here.
void CammerWidget::SlotOutN(int i)
{
    if (!pEditBlock)
        return;
    const RegionEditContext c = EditContext();
    if (c.step != 0 || !c.Valid(selRoi) || i < 0 || i > 3)
        return;
    pEditBlock->outNo[selRoi] = i;
}
