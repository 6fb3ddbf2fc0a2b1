// The camera view as the operator meets it: touches on a full-screen view and in
// the overview, the region parameter panel, deletions and their ignore points, and
// the pixel order of colour frames from the view to the saved pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <cstring>

#include "app/lang/UiTextTable.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/window/screen/IndexButton.h"
#include "tests/inspection/view/CammerWidgetFixture.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/Slider.h"

namespace {

class CammerWidgetEdit : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        LoadUiTextTable();
        savedNum = numCamera;
        savedLan = gLan;
        gLan = 1;
    }
    void TearDown() override
    {
        for (QWidget*& page : win->pages)
            page = nullptr;
        delete bar;
        numCamera = savedNum;
        gLan = savedLan;
        ViewFixture::TearDown();
    }

    // One camera shown full screen on the template of step 0, the editing copy empty.
    ProbeView* FullScreenEditor()
    {
        numCamera = 1;
        ProbeView* v = MakeView();
        win->pages[0] = v;
        win->viewCamera = 0;
        win->editStep = 0;
        v->setGeometry(0, 0, 1920, 1080);
        v->setWinSW();
        v->setWinSH();
        v->setShowSW();
        v->setShowSH();
        gSource = 0;
        return v;
    }

    static void Send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent e(type, at, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void Tap(QWidget* w, QPointF at)
    {
        Send(w, QEvent::MouseButtonPress, at);
        Send(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }

    // A region of the editing copy at step 0, selected, with the panel shown.
    void SelectRect(ProbeView* v, QRect box, int func, int sens, int area, int minWH)
    {
        CammerSingleton& b = *v->pEditBlock;
        const int n = b.roiCount[0]++;
        b.shapeType[0][n] = kShapeRect;
        b.rect[0][n].showRect = box;
        b.funcType[0][n] = func;
        b.sensitivity[0][n] = sens;
        b.area[0][n] = area;
        b.minWH[0][n] = minWH;
        b.BuildRegion(0, n, {v->fullScaleX, v->fullScaleY, v->roiMaskEdit});
        v->DeselectROI();
        v->selRoi = n;
        b.rect[0][n].SetSelected(true);
        v->ShowHideROIPara();
    }

    IndexButton* bar = nullptr;
    int savedNum = 0;
    int savedLan = 0;
};

TEST_F(CammerWidgetEdit, AProbeWithoutAZoomFactorReadsTheUnzoomedPicture)
{
    ProbeView* v = FullScreenEditor();
    win->zoomOffsetX = 0;
    win->zoomOffsetY = 0;
    // no zoom factor set (or a broken one) counts as 1, as for every other touch
    for (double zoom : {0.0, -1.0, -2.5}) {
        win->zoomScale = zoom;
        win->probeX = win->probeY = -7;
        Tap(v, QPointF(960, 540));
        EXPECT_EQ(win->probeX, 320) << zoom;
        EXPECT_EQ(win->probeY, 240) << zoom;
    }
    win->zoomScale = 1.0;
}

TEST_F(CammerWidgetEdit, TouchesDrawOnTheFullScreenTemplate)
{
    ProbeView* v = FullScreenEditor();
    CammerSingleton& b = *v->pEditBlock;

    // a polygon closed by a tap 9 pixels from its first point
    win->drawMode = kShapePolygon;
    for (QPointF p : {QPointF(100, 100), QPointF(300, 100), QPointF(300, 300), QPointF(108.6, 90.5)})
        Tap(v, p);
    ASSERT_EQ(b.roiCount[0], 1);
    EXPECT_EQ(b.shapeType[0][0], kShapePolygon);
    EXPECT_EQ(b.polygon[0][0].Count(), 3);
    EXPECT_EQ(win->drawMode, 0);
    EXPECT_EQ(v->selRoi, 0);
    EXPECT_FALSE(v->roiMaskEdit[0][0].empty());
    EXPECT_TRUE(v->roiMask[0][0].empty());   // the live masks are the editor's to replace
    EXPECT_TRUE(v->pSliderSens->isVisibleTo(v));

    // a rectangle on a zoomed picture: the touch is taken back through pan and zoom
    win->zoomScale = 2.0;
    win->zoomOffsetX = -100;
    win->zoomOffsetY = -50;
    win->drawMode = kShapeRect;
    Send(v, QEvent::MouseButtonPress, QPointF(900, 650));
    EXPECT_EQ(win->probeX, int((900 + 100) * 640.0f / (1920 * 2.0f)));
    EXPECT_EQ(win->probeY, int((650 + 50) * 480.0f / (1080 * 2.0f)));
    Send(v, QEvent::MouseButtonRelease, QPointF(900, 650), Qt::NoButton);   // pressed only: nothing
    EXPECT_EQ(b.roiCount[0], 1);
    EXPECT_EQ(win->drawMode, 0);
    win->drawMode = kShapeRect;
    Send(v, QEvent::MouseButtonPress, QPointF(900, 650));
    Send(v, QEvent::MouseMove, QPointF(1000, 700));
    Send(v, QEvent::MouseMove, QPointF(1100, 750.4));
    Send(v, QEvent::MouseButtonRelease, QPointF(1100, 750), Qt::NoButton);
    ASSERT_EQ(b.roiCount[0], 2);
    EXPECT_EQ(b.rect[0][1].showRect, QRect(QPoint(500, 350), QPoint(600, 400)));
    EXPECT_EQ(v->selRoi, 1);

    // the live picture: a touch only sets the arrow cursor
    gSource = 1;
    v->setCursor(Qt::CrossCursor);
    win->drawMode = kShapeRect;
    Tap(v, QPointF(50, 50));
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(b.roiCount[0], 2);
}

TEST_F(CammerWidgetEdit, APressInTheOverviewOnlyChoosesTheCamera)
{
    numCamera = 2;
    ProbeView* a = MakeView(0);
    ProbeView* c = MakeView(1);
    win->pages[0] = a;
    win->pages[1] = c;
    bar = new IndexButton(win.get());
    bar->hide();
    win->pages[11] = bar;
    win->viewCamera = 2;
    win->viewState = 0;
    win->drawMode = kShapeRect;
    gSource = 0;
    c->setGeometry(960, 0, 960, 1080);

    Tap(c, QPointF(400, 400));
    EXPECT_EQ(win->viewCamera, 1);
    EXPECT_TRUE(bar->isVisibleTo(win.get()));
    EXPECT_TRUE(bar->hideTimer->isActive());
    EXPECT_EQ(bar->hideTimer->interval(), 120000);
    EXPECT_EQ(c->drawState, 0);
    EXPECT_FALSE(c->isPressed);
    EXPECT_EQ(c->pEditBlock->roiCount[0], 0);
    EXPECT_EQ(win->drawMode, kShapeRect);
}

TEST_F(CammerWidgetEdit, PanelTakesTheRegionAndRunsTheTest)
{
    ProbeView* v = FullScreenEditor();
    gpWPara->minArea = 100;
    gpWPara->filterSize = 3;
    // a defect region whose area lies beyond its slider: 1000 stored, the test run
    v->roiValue[0][0] = 99;
    SelectRect(v, QRect(QPoint(300, 200), QPoint(700, 400)), kFuncDefect, 45, 5000, 3);
    EXPECT_EQ(v->pEditBlock->area[0][0], 1000);
    EXPECT_EQ(v->roiValue[0][0], 0);   // the region test cleared the value first
    EXPECT_TRUE(v->pSliderSens->isVisibleTo(v));
    EXPECT_FALSE(v->pSliderArea->isVisibleTo(v));
    EXPECT_FALSE(v->pComboOut->isVisibleTo(v));
    EXPECT_FALSE(v->pBtnFunc->isVisibleTo(v));   // nothing but defect on offer
    EXPECT_TRUE(v->pBtnMoveAll->isVisibleTo(v));
    // below the region: image bottom trunc(400 / 2.25) = 177, (177 + 1) * 2.25 = 400
    EXPECT_EQ(v->pSliderSens->geometry(), QRect(QPoint(400, 405), QPoint(1920 / 2 + 424, 449)));
    EXPECT_EQ(v->pBtnSub10->geometry(), QRect(QPoint(1294, 455), QPoint(1386, 499)));
    EXPECT_EQ(v->pBtnObject->text(), gaLanStr[30][1]);

    // in Japanese the row is wider
    gLan = 3;
    v->ShowHideROIPara();
    EXPECT_EQ(v->pBtnSub10->geometry().right(), 1506);
    gLan = 1;

    // the output selector: step 0 with the ejector pulse option, shared by the region index
    gpWPara->isEjectorPulseNG = 1;
    v->ShowHideROIPara();
    ASSERT_TRUE(v->pComboOut->isVisibleTo(v));
    v->pComboOut->setCurrentIndex(2);
    EXPECT_EQ(v->pEditBlock->outNo[0], 2);
    win->editStep = 1;
    v->pEditBlock->roiCount[1] = 1;
    v->ShowHideROIPara();
    EXPECT_FALSE(v->pComboOut->isVisibleTo(v));
    win->editStep = 0;

    // move modes 1 and 2 keep only the move buttons
    v->SlotMoveAll();
    EXPECT_EQ(v->moveMode, 1);
    EXPECT_EQ(v->pBtnMoveAll->text(), gaLanStr[32][1]);
    EXPECT_FALSE(v->pSliderSens->isVisibleTo(v));
    EXPECT_TRUE(v->pBtnMoveT->isVisibleTo(v));
    v->SlotMoveAll();
    v->SlotMoveAll();
    EXPECT_EQ(v->moveMode, 0);
    EXPECT_TRUE(v->pSliderSens->isVisibleTo(v));

    // no selection: the panel is empty
    v->DeselectROI();
    v->ShowHideROIPara();
    EXPECT_FALSE(v->pSliderSens->isVisibleTo(v));
    EXPECT_FALSE(v->pBtnMoveT->isVisibleTo(v));
}

TEST_F(CammerWidgetEdit, PanelPacksSpotAndTemperatureBytes)
{
    script.type = CAMERA_TYPE(CAMERA_TYPE_NORMAL);
    ProbeView* v = FullScreenEditor();
    gpWPara->funcEnable[kFuncDefect] = 1;
    gpWPara->funcEnable[kFuncSpot] = 1;
    gpWPara->isTempAlarm = 1;
    // a spot region near the bottom: the panel above it
    SelectRect(v, QRect(QPoint(300, 900), QPoint(700, 1000)), kFuncSpot, 80, 500, (50 << 8) | 7);
    const int above = int(float(int(900 / v->fullScaleY)) * v->fullScaleY);
    EXPECT_EQ(v->pSliderSens->geometry().top(), above - 204);
    EXPECT_TRUE(v->pSliderMinWH->isVisibleTo(v));
    EXPECT_EQ(v->pSliderMinWH->value(), 7);
    EXPECT_TRUE(v->pBtnParaShow->isVisibleTo(v));
    EXPECT_TRUE(v->pBtnFunc->isVisibleTo(v));
    EXPECT_EQ(v->pBtnFunc->text(), gaLanStr[15][1]);
    v->SlotChangeParaShow();
    EXPECT_EQ(v->pSliderMinWH->value(), 50);
    v->pSliderMinWH->setValue(60);
    EXPECT_EQ(v->pEditBlock->minWH[0][0], (60 << 8) | 7);
    EXPECT_EQ(v->pEditBlock->sensitivity[0][0], 80);

    // the function button: spot -> defect (temperature only on a thermal camera)
    v->SlotChangeFunc();
    EXPECT_EQ(v->pEditBlock->funcType[0][0], kFuncDefect);
    EXPECT_EQ(v->pEditBlock->sensitivity[0][0], 45);
    EXPECT_FALSE(v->isParaSecond);
    v->SlotChangeFunc();
    EXPECT_EQ(v->pEditBlock->funcType[0][0], kFuncSpot);
    EXPECT_EQ(v->pEditBlock->minWH[0][0], 50 << 8);
}

TEST_F(CammerWidgetEdit, DeletedRegionsClearIgnorePointsOnlyAtTheCommit)
{
    ProbeView* v = FullScreenEditor();
    SelectRect(v, QRect(QPoint(300, 225), QPoint(600, 450)), kFuncDefect, 45, 100, 3);   // image 100,100 .. 200,200
    SelectRect(v, QRect(QPoint(900, 225), QPoint(1200, 450)), kFuncDefect, 45, 100, 3);
    const int inside = 150 * v->imgWidth + 150, outside = 150 * v->imgWidth + 350;
    v->pIgnore[0][inside] = 255;
    v->pIgnore[0][outside] = 255;
    v->SaveIgnorePoint(0);

    v->DeleteROI(5);   // not a region: nothing
    EXPECT_TRUE(v->IgnoreClearances(0).empty());
    v->DeleteROI(0);
    EXPECT_EQ(v->pEditBlock->roiCount[0], 1);
    ASSERT_EQ(v->IgnoreClearances(0).size(), 1u);
    EXPECT_EQ(v->pIgnore[0][inside], 255);   // kept until the editor commits
    // the editor replaces its copy: the clearance is dropped, the bitmap as it was
    v->DropIgnoreClearances();
    EXPECT_TRUE(v->IgnoreClearances(0).empty());
    EXPECT_EQ(QImage(v->IgnorePath(0)).pixelIndex(150, 150), 255);

    // deleted again and committed: cleared in memory and in the file
    SelectRect(v, QRect(QPoint(300, 225), QPoint(600, 450)), kFuncDefect, 45, 100, 3);
    v->DeleteROI(1);
    v->CommitIgnoreClearances();
    EXPECT_TRUE(v->IgnoreClearances(0).empty());
    EXPECT_EQ(v->pIgnore[0][inside], 0);
    EXPECT_EQ(v->pIgnore[0][outside], 255);
    const QImage file(v->IgnorePath(0));
    EXPECT_EQ(file.pixelIndex(150, 150), 0);
    EXPECT_EQ(file.pixelIndex(350, 150), 255);
}

TEST_F(CammerWidgetEdit, ARedPatchStaysRedFromTheViewToTheSavedPictures)
{
    gisColor = 1;
    numCamera = 1;
    ProbeView* v = MakeView();
    ASSERT_EQ(v->frameSize, v->pixelCount * 4);
    // a frame as the camera layer delivers it: blue, green, red, 0; a red patch
    for (FrameBuffer* f : {&v->pGrabFrame, &v->pCheckFrame, &v->pShowFrame}) {
        std::memset(f->data(), 0, size_t(v->frameSize));
        for (int y = 100; y < 200; ++y)
            for (int x = 100; x < 200; ++x) {
                unsigned char* px = f->data() + 4 * size_t(y * v->imgWidth + x);
                px[2] = 230;
                px[1] = 20;
                px[0] = 10;
            }
    }
    // on the view
    v->setGeometry(0, 0, 640, 480);
    v->setWinSW();
    v->setWinSH();
    v->setShowSW();
    v->setShowSH();
    win->viewCamera = 0;
    gSource = 1;
    const QColor shown(v->grab().toImage().pixel(150, 150));
    EXPECT_EQ(shown, QColor(230, 20, 10));
    // in the NG picture handed to the saver (the saver test follows it into the JPEG)
    std::vector<unsigned char> slot(size_t(v->pixelCount) * 4, 0);
    gpFailImage[0][0][0] = slot.data();
    v->SaveFailImage(0, 0);
    gpFailImage[0][0][0] = nullptr;
    const QImage ng(slot.data(), v->imgWidth, v->imgHeight, QImage::Format_RGB32);
    EXPECT_EQ(QColor(ng.pixel(150, 150)), QColor(230, 20, 10));
    // in the template file
    v->SaveReTrainImage(0);
    const QImage file(v->TemplatePath(0, 0));
    ASSERT_FALSE(file.isNull());
    EXPECT_EQ(QColor(file.pixel(150, 150)), QColor(230, 20, 10));
}

}  // namespace
