#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTimer>
#include <cstring>

#include "CameraCore/CameraDiscovery.h"
#include "CameraCore/SimulateCamera.h"
#include "app/FaultNotice.h"
#include "app/lang/UiTextTable.h"
#include "inspection/view/CammerSingleton.h"
#include "tests/inspection/view/CammerWidgetFixture.h"

namespace {

using CammerWidgetTest = ViewFixture;

// The calls a view makes from its construction on, without the set-up calls of the
// scripted camera itself.
QStringList Calls(const FakeCameraScript& script) { return script.log; }

void SetLiveCameraValues(WizardPara* p, int camera, int base)
{
    p->adjustPlus[camera] = base + 1;
    p->exposeTime[camera] = base + 2;
    p->contrast[camera] = base + 3;
    p->sharp[camera] = base + 4;
    p->gamma[camera] = base + 5;
    p->isAutoWDR = 1;
    p->speed = base + 6;
}

bool AllBytes(const unsigned char* p, size_t n, unsigned char v)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v)
            return false;
    return true;
}

TEST_F(CammerWidgetTest, GeometryAndBuffersFollowTheCamera)
{
    struct Case
    {
        int w, h, color;
        int frameSize;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {1280, 1024, 0, 1310720, 1.5f, 1080.0f / 1024.0f},
        {640, 480, 1, 640 * 480 * 4, 3.0f, 2.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        script.width = c.w;
        script.height = c.h;
        gisColor = c.color;
        ProbeView* v = MakeView();
        ASSERT_TRUE(v->isOpen);
        EXPECT_EQ(v->imgWidth, c.w);
        EXPECT_EQ(v->imgHeight, c.h);
        EXPECT_EQ(v->pixelCount, c.w * c.h);
        EXPECT_EQ(v->frameSize, c.frameSize);
        EXPECT_FLOAT_EQ(v->fullScaleX, c.scaleX);
        EXPECT_FLOAT_EQ(v->fullScaleY, c.scaleY);
        EXPECT_FLOAT_EQ(v->showScaleX, c.scaleX);
        EXPECT_FLOAT_EQ(v->winScaleX, 1.0f);
        EXPECT_EQ(v->pGrabFrame.size(), size_t(c.frameSize));
        EXPECT_EQ(v->pCheckFrame.size(), size_t(c.frameSize));
        EXPECT_EQ(v->pAlignFrame.size(), size_t(c.frameSize));
        EXPECT_EQ(v->pShowFrame.size(), size_t(c.frameSize));
        ASSERT_NE(v->pShowRGB, nullptr);
        EXPECT_EQ(v->pShowRGB->size(), size_t(c.w) * c.h * 4);
        EXPECT_EQ(v->pFailMask.size(), size_t(c.w) * c.h);
        EXPECT_EQ(v->pPlane.isNull(), c.color == 0);
        EXPECT_EQ(v->showImage.size(), QSize(c.w, c.h));
        EXPECT_EQ(v->showImage.format(), QImage::Format_RGB32);
        EXPECT_EQ(v->showImage.constBits(), v->pShowRGB->data());
        // per-step buffers only for the steps in use, step tables always 8 long
        for (int s = 0; s < kMaxStep; ++s) {
            const bool inUse = s < gDNum;
            EXPECT_EQ(v->pTemplate[s].size(), inUse ? size_t(gTempNum) : 0u) << s;
            EXPECT_EQ(v->pIgnore[s].isNull(), !inUse) << s;
            EXPECT_EQ(s < v->pRecentNG.Steps(), inUse) << s;
        }
        EXPECT_NE(v->pLiveBlock, nullptr);
        EXPECT_NE(v->pEditBlock, nullptr);
        EXPECT_EQ(v->selRoi, -1);
        EXPECT_TRUE(v->cameraOK);
        EXPECT_TRUE(v->isConnected);
        ASSERT_NE(v->pFpsTimer, nullptr);
        EXPECT_TRUE(v->pFpsTimer->isActive());
        EXPECT_EQ(v->pFpsTimer->interval(), 1000);
        EXPECT_FALSE(v->pAlarmTimer->isActive());
        EXPECT_STREQ(v->sn, "FAKE-1");
        EXPECT_FALSE(v->isVisible());
    }
}

// Views of one frame size paint through one 32-bit buffer: each paint shows
// the view's own frame, also after another view painted.
TEST_F(CammerWidgetTest, ViewsSharingTheDisplayBufferEachPaintTheirOwnFrame)
{
    ProbeView* a = MakeView(0);
    ProbeView* b = MakeView(1);
    ASSERT_EQ(a->pShowRGB, b->pShowRGB);
    const int savedCount = numCamera;
    numCamera = 2;
    std::memset(a->pShowFrame, 40, size_t(a->frameSize));
    std::memset(b->pShowFrame, 200, size_t(b->frameSize));
    const auto centreGrey = [](ProbeView* v) {
        v->resize(480, 270);
        const QImage shot = v->grab().toImage();
        return qGray(shot.pixel(shot.width() / 2, shot.height() / 2));
    };
    EXPECT_EQ(centreGrey(a), 40);
    EXPECT_EQ(centreGrey(b), 200);
    EXPECT_EQ(centreGrey(a), 40);
    numCamera = savedCount;
}

TEST_F(CammerWidgetTest, CameraThatDoesNotOpenStopsTheConstruction)
{
    script.opens = false;
    ProbeView* v = MakeView();
    EXPECT_FALSE(v->isOpen);
    EXPECT_EQ(Calls(script), QStringList({"setColor 0", "CameraOpen"}));
    EXPECT_TRUE(v->pGrabFrame.isNull());
    EXPECT_EQ(v->pLiveBlock, nullptr);
    EXPECT_EQ(v->pFpsTimer, nullptr);
    // the setters and the frame pull do nothing on it
    v->SetExposeTime();
    v->SetSpeed();
    v->CameraChangeTrig(true);
    v->CameraStop();
    EXPECT_FALSE(v->CameraStart());
    EXPECT_FALSE(v->UpdateImage());
    EXPECT_EQ(Calls(script).size(), 2);

    // a kind without prototype gives no camera at all
    cameraInfo unknown = record;
    unknown.iid = "nosuchcamera_IID";
    views.push_back(std::make_unique<ProbeView>(win.get(), 1, unknown));
    EXPECT_EQ(views.back()->pCamera, nullptr);
    EXPECT_FALSE(views.back()->isOpen);
}

TEST_F(CammerWidgetTest, CameraTypeDecidesSimulatedAndThermal)
{
    struct Case
    {
        CAMERA_TYPE type;
        bool simulate, thermal;
    };
    for (const Case& c : {Case{CAMERA_TYPE_SIMULATE, true, false}, Case{CAMERA_TYPE_NORMAL, false, false},
                          Case{CAMERA_TYPE_THERMAL, false, true}}) {
        script.type = c.type;
        ProbeView* v = MakeView();
        EXPECT_EQ(v->isSimulate, c.simulate) << c.type;
        EXPECT_EQ(v->isThermal, c.thermal) << c.type;
    }
}

QImage GreyPicture(int w, int h, int seed)
{
    QImage picture(w, h, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    picture.setColorTable(grey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.scanLine(y)[x] = uchar((x + 3 * y + seed) % 251);
    return picture;
}

TEST_F(CammerWidgetTest, TemplatesLoadOnlyPicturesOfTheFramesSizeAndDepth)
{
    // 642 pixels: the BMP rows are padded, the frame rows are not
    const int w = 642, h = 480;
    script.width = w;
    script.height = h;
    GreyPicture(w, h, 1).save("cammer11/template2.bmp");
    QImage(w, h, QImage::Format_RGB32).save("cammer11/template3.bmp");   // 32-bit for a grey camera
    GreyPicture(640, h, 1).save("cammer11/template4.bmp");             // another size
    QFile("cammer11/template5.bmp").open(QIODevice::WriteOnly);         // empty file
    folder.writeFile("cammer11/template6.bmp", "no picture at all");
    GreyPicture(w, h, 9).save("cammer12/template0.bmp");
    LoadUiTextTable();

    ProbeView* v = MakeView();
    EXPECT_EQ(v->templateCount[0], 2);
    EXPECT_EQ(std::vector<int>(v->pTemplateValid[0].begin(), v->pTemplateValid[0].begin() + 7),
              std::vector<int>({1, 0, 1, 0, 0, 0, 0}));
    // the files that are there but give no template are named to the operator:
    // camera, step and file; a missing file is an empty slot and named nowhere
    const auto named = [](int t) {
        return gaLanStr[CammerWidget::kUnusableTemplateRow][gLan].arg(1).arg(1).arg(
            QString("cammer11/template%1.bmp").arg(t));
    };
    QStringList told = FaultNotice::standingTexts();
    EXPECT_EQ(told, (QStringList{named(3), named(4), named(5), named(6)})) << told.join('\n').toStdString();
    // a good file in the place of one of them ends its notice with the next load
    GreyPicture(w, h, 4).save("cammer11/template5.bmp");
    v->PrepareStep(0);
    told = FaultNotice::standingTexts();
    EXPECT_FALSE(told.contains(named(5)));
    EXPECT_TRUE(told.contains(named(6)));
    const QImage expected = GreyPicture(w, h, 1);
    bool same = true;
    for (int y = 0; y < h; ++y)
        same = same && std::memcmp(v->TemplatePicture(0, 2) + y * w, expected.constScanLine(y), size_t(w)) == 0;
    EXPECT_TRUE(same);
    // empty slots hold no memory
    EXPECT_TRUE(v->pTemplate[0][3].isNull());
    EXPECT_TRUE(v->pTemplate[0][9].isNull());
    EXPECT_EQ(v->TemplatePicture(0, 3), nullptr);
    // slot 0 without a file: a white rectangle over the middle half
    const unsigned char* synthetic = v->TemplatePicture(0, 0);
    auto at = [&](int x, int y) { return int(synthetic[y * w + x]); };
    const int x0 = w / 4, x1 = 3 * (w / 4), y0 = h / 4, y1 = 3 * (h / 4);
    EXPECT_EQ(at(x0, y0), 255);
    EXPECT_EQ(at(x1, y1), 255);
    EXPECT_EQ(at(x0 - 1, y0), 0);
    EXPECT_EQ(at(x1 + 1, y1), 0);
    EXPECT_EQ(at(x0, y0 - 1), 0);
    EXPECT_EQ(at(x1, y1 + 1), 0);
    // step 1 has its own template 0
    EXPECT_EQ(v->templateCount[1], 1);
    EXPECT_EQ(v->TemplatePicture(1, 0)[5], GreyPicture(w, h, 9).constScanLine(0)[5]);
}

// An uncompressed 8-bit BMP written by hand: rows top-down (negative height) or
// bottom-up, `colours` palette entries (0: the full 256).
void WriteBmp(const QString& path, int w, int h, bool topDown, int colours, int seed)
{
    const int stride = (w + 3) / 4 * 4;
    const int palette = 4 * (colours ? colours : 256);
    QByteArray b(54 + palette + stride * h, 0);
    auto put = [&](int at, quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, quint32(b.size()), 4);
    put(10, quint32(54 + palette), 4);
    put(14, 40, 4);
    put(18, quint32(w), 4);
    put(22, quint32(topDown ? -h : h), 4);
    put(26, 1, 2);
    put(28, 8, 2);
    put(46, quint32(colours), 4);
    for (int i = 0; i < palette / 4; ++i)
        put(54 + 4 * i, quint32(i * 0x010101), 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b[54 + palette + (topDown ? y : h - 1 - y) * stride + x] = char((x * 7 + y * 3 + seed) % (colours ? colours : 256));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

TEST_F(CammerWidgetTest, GreyTemplateFilesGiveThePixelsQImageReadsFromThem)
{
    const int w = 642, h = 480;   // rows padded in the files
    script.width = w;
    script.height = h;
    GreyPicture(w, h, 5).save("cammer11/template1.bmp");
    WriteBmp("cammer11/template2.bmp", w, h, true, 0, 1);
    WriteBmp("cammer11/template3.bmp", w, h, false, 4, 2);
    WriteBmp("cammer11/template4.bmp", w, h - 1, false, 0, 3);   // another size: not a template
    ProbeView* v = MakeView();
    for (int t = 1; t <= 3; ++t) {
        const QImage expected(v->TemplatePath(0, t));
        ASSERT_EQ(expected.format(), QImage::Format_Indexed8) << t;
        bool same = v->TemplatePicture(0, t) != nullptr;
        for (int y = 0; same && y < h; ++y)
            same = std::memcmp(v->TemplatePicture(0, t) + y * w, expected.constScanLine(y), size_t(w)) == 0;
        EXPECT_TRUE(same) << "template " << t;
    }
    EXPECT_EQ(v->pTemplateValid[0][4], 0);
    EXPECT_EQ(v->templateCount[0], 1 + 3);   // the synthetic template 0 and three files
}

TEST_F(CammerWidgetTest, ColourCamerasTakeOnly32BitTemplates)
{
    gisColor = 1;
    const int w = 320, h = 240;
    script.width = w;
    script.height = h;
    QImage colour(w, h, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    colour.save("cammer11/template0.bmp");
    GreyPicture(w, h, 0).save("cammer11/template1.bmp");
    ProbeView* v = MakeView();
    EXPECT_EQ(v->pTemplateValid[0][0], 1);
    EXPECT_EQ(v->pTemplateValid[0][1], 0);
    EXPECT_EQ(v->templateCount[0], 1);
    const unsigned char* px = v->TemplatePicture(0, 0);   // blue, green, red, fourth byte
    EXPECT_EQ(px[0], 30);
    EXPECT_EQ(px[1], 20);
    EXPECT_EQ(px[2], 10);
}

TEST_F(CammerWidgetTest, OpeningAppliesTheSettingsInOrder)
{
    SetLiveCameraValues(gpWPara, 1, 10);
    struct Case
    {
        int color;
        QStringList calls;
    };
    const Case cases[] = {
        {0, {"setColor 0", "CameraOpen", "CameraChangeTrig 0", "SetAdjustPlus 11", "SetExposeTime 12",
             "SetContrast 13", "SetSharp 14", "SetGamma 15", "SetWDR 1", "SetParams 0", "CameraStart"}},
        {1, {"setColor 1", "CameraOpen", "CameraChangeTrig 0", "SetAdjustPlus 11", "SetOnceWB", "SetExposeTime 12",
             "SetOnceWB", "SetContrast 13", "SetSharp 14", "SetGamma 15", "SetWDR 1", "SetOnceWB", "SetParams 0",
             "CameraStart"}},
    };
    for (const Case& c : cases) {
        gisColor = c.color;
        script.log.clear();
        MakeView(1);
        EXPECT_EQ(Calls(script), c.calls) << c.color;
    }
}

TEST_F(CammerWidgetTest, SettersFollowTheSettingsPageWhileItIsShown)
{
    SetLiveCameraValues(gpWPara, 0, 10);
    SetLiveCameraValues(gpWParaBak, 0, 50);
    ProbeView* v = MakeView();
    auto settersLog = [&] {
        script.log.clear();
        v->SetAdjustPlus();
        v->SetExposeTime();
        v->SetSharp();
        v->SetContrast();
        v->SetGamma();
        v->SetWB();   // grey camera: nothing
        return Calls(script);
    };
    const QStringList live{"SetAdjustPlus 11", "SetExposeTime 12", "SetSharp 14", "SetContrast 13", "SetGamma 15"};
    const QStringList edit{"SetAdjustPlus 51", "SetExposeTime 52", "SetSharp 54", "SetContrast 53", "SetGamma 55"};
    EXPECT_EQ(settersLog(), live);   // no settings page

    auto page = std::make_unique<QWidget>();
    win->pages[9] = page.get();
    EXPECT_EQ(settersLog(), live);   // created, not shown
    page->show();
    EXPECT_EQ(settersLog(), edit);
    page->hide();
    EXPECT_EQ(settersLog(), live);
    win->pages[9] = nullptr;

    // speed always from the live record; defaults go into the edit copy
    script.log.clear();
    v->SetSpeed();
    v->RestoreDefaultSettings();
    EXPECT_EQ(Calls(script), QStringList({"CameraStop", "CameraSetSpeed 16", "CameraStart", "RestoreDefaultSettings 0"}));
}

TEST_F(CammerWidgetTest, FramePullTakesEachFrameOnceAndShowsItOnlyForTheLivePicture)
{
    ProbeView* v = MakeView();
    auto* camera = static_cast<FakeCamera*>(v->pCamera);
    const size_t n = size_t(v->frameSize);

    camera->DeliverValue(7);
    EXPECT_TRUE(v->UpdateImage());
    EXPECT_TRUE(AllBytes(v->pGrabFrame, n, 7));
    EXPECT_TRUE(AllBytes(v->pShowFrame, n, 7));
    EXPECT_FALSE(v->UpdateImage());   // no new frame since
    EXPECT_TRUE(AllBytes(v->pGrabFrame, n, 7));

    struct Case
    {
        int source;
        int extTrigger;
        bool shown;
    };
    const Case cases[] = {{-1, 0, true}, {1, 0, true}, {0, 0, false}, {2, 0, false},
                          {3, 0, false}, {4, 0, false}, {-1, 1, false}, {1, 1, false}};
    unsigned char value = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source * 10 + c.extTrigger);
        std::memset(v->pShowFrame, 0, n);
        gSource = c.source;
        gpWPara->isExtTrigger = c.extTrigger;
        camera->DeliverValue(++value);
        EXPECT_TRUE(v->UpdateImage());   // the arrival is reported in every case
        EXPECT_TRUE(AllBytes(v->pGrabFrame, n, value));
        EXPECT_TRUE(AllBytes(v->pShowFrame, n, c.shown ? value : 0));
    }
}

TEST_F(CammerWidgetTest, LostCameraIsReportedOnceAndRetriedEverySecond)
{
    ProbeView* v = MakeView();
    auto* camera = static_cast<FakeCamera*>(v->pCamera);
    struct Tick
    {
        bool frames;          // a frame arrived during the second
        bool connected;       // the camera's own connection flag
        bool restartResult;
        QStringList calls;    // camera calls of this tick
        int reports;          // lost-camera reports so far
        bool isConnected;     // the view's state afterwards
    };
    const Tick ticks[] = {
        {true, true, true, {}, 0, true},
        {false, true, true, {"IsCameraConnect"}, 0, true},   // silent but connected: not restarted
        {false, false, false, {"IsCameraConnect", "CameraLost", "CameraRestart"}, 1, false},
        {false, false, false, {"CameraRestart"}, 1, false},
        {false, false, false, {"CameraRestart"}, 1, false},
        {true, false, false, {"CameraRestart"}, 1, false},   // frames after a failed restart
        {true, true, true, {"CameraRestart"}, 1, true},
        {true, true, true, {}, 1, true},
        {false, false, true, {"IsCameraConnect", "CameraLost", "CameraRestart"}, 2, true},
    };
    int i = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(i++);
        if (t.frames)
            camera->DeliverValue(1);
        script.connected = t.connected;
        script.restartResult = t.restartResult;
        script.log.clear();
        v->TimerFPS();
        EXPECT_EQ(Calls(script), t.calls);
        EXPECT_EQ(v->lostReports, t.reports);
        EXPECT_EQ(v->isConnected, t.isConnected);
        EXPECT_EQ(v->fps, t.frames ? 1 : 0);
    }
}

TEST_F(CammerWidgetTest, AlarmBlinksWhileTheResultIsNG)
{
    ProbeView* v = MakeView();
    v->cameraOK = false;
    v->pAlarmTimer->start(1000);
    v->TimerShowAlarm();
    EXPECT_EQ(v->blinkPhase, 1);
    v->TimerShowAlarm();
    EXPECT_EQ(v->blinkPhase, 0);
    v->TimerShowAlarm();
    EXPECT_EQ(v->blinkPhase, 1);
    EXPECT_TRUE(v->pAlarmTimer->isActive());
    v->cameraOK = true;
    v->TimerShowAlarm();
    EXPECT_EQ(v->blinkPhase, 0);
    EXPECT_FALSE(v->pAlarmTimer->isActive());
}

TEST_F(CammerWidgetTest, ThermalHandOverCarriesTheLiveBlockAndTheTemperatureRequest)
{
    ProbeView* v = MakeView();
    EXPECT_EQ(script.lastParams.value<CammerSingleton*>(), v->pLiveBlock);
    EXPECT_EQ(QMetaType::type("CammerSingleton *"), qMetaTypeId<CammerSingleton*>());
    script.log.clear();
    EXPECT_EQ(v->HotCameraGetTemperature(1, 4), 0);   // nothing measured
    script.temperature = 4550;
    EXPECT_EQ(v->HotCameraGetTemperature(2, 7), 4550);
    EXPECT_EQ(Calls(script), QStringList({"GetParams 0 1 4", "GetParams 0 2 7"}));
}

TEST_F(CammerWidgetTest, SerialSlotsReadEachViewsSerial)
{
    const int savedCount = numCamera;
    char savedSlots[kMaxCamera][100];
    std::memcpy(savedSlots, gSerialNB, sizeof(savedSlots));

    record.setSn("SERIAL-B");
    ProbeView* v = MakeView();
    win->pages[0] = v;
    numCamera = 1;
    gCamNO[0] = 3;
    SaveSN(0);
    EXPECT_STREQ(gSerialNB[3], "SERIAL-B");
    EXPECT_STREQ(gSerialNB[0], "0");

    win->pages[0] = nullptr;
    numCamera = savedCount;
    gCamNO[0] = 0;
    std::memcpy(gSerialNB, savedSlots, sizeof(savedSlots));
}

TEST_F(CammerWidgetTest, SimulatedCameraStandsInWithABlackPicture)
{
    SimulateCamera prototype;
    cameraInterfaceMap.insert(prototype.GetIID(), &prototype);
    const QList<cameraInfo> found = prototype.FindCameras();
    ASSERT_EQ(found.size(), 2);
    for (int i = 0; i < found.size(); ++i) {
        views.push_back(std::make_unique<ProbeView>(win.get(), i, found.at(i)));
        ProbeView* v = views.back().get();
        ASSERT_TRUE(v->isOpen);
        EXPECT_TRUE(v->isSimulate);
        EXPECT_EQ(v->frameSize, 1920 * 1080);
        EXPECT_FALSE(v->UpdateImage());   // never a new frame
        EXPECT_TRUE(AllBytes(v->pShowFrame, size_t(v->frameSize), 0));
        v->TimerFPS();
        EXPECT_TRUE(v->isConnected);
        EXPECT_EQ(v->lostReports, 0);
    }
    views.clear();
    cameraInterfaceMap.remove(prototype.GetIID());
}

}  // namespace
