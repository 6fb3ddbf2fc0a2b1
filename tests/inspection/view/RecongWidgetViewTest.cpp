// The detection engine on a real camera view: the view builds it, and the
// engine reads the view's regions (of the live block and of the editing copy),
// frames and templates and writes the view's results.

#include <opencv2/imgproc.hpp>

#include "inspection/engine/CammerRecong.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/WidgetRecongView.h"
#include "tests/inspection/view/CammerWidgetFixture.h"

namespace {

class RecongWidgetView : public ViewFixture
{
};

} // namespace

TEST_F(RecongWidgetView, EngineJudgesTheViewsRegionsOnItsFrames)
{
    script.width = 960;   // full-screen scale 2
    script.height = 540;
    gpWPara->motionCorrect = -1;
    ProbeView* v = MakeView();
    ASSERT_TRUE(v->isOpen);
    ASSERT_NE(v->pRecong, nullptr);
    CammerRecong& e = *v->pRecong;
    EXPECT_EQ(e.param, v->pLiveBlock);
    EXPECT_EQ(e.view, v);
    QStringList sent;
    e.outputs.regionResult = [&sent](const param_roi& r) { sent << QString("%1/%2").arg(r.roiId).arg(r.value); };

    // Three white-area regions in display pixels: a rectangle, a disc and a triangle.
    CammerSingleton& b = *v->pLiveBlock;
    b.roiCount[0] = 3;
    for (int r = 0; r < 3; ++r) {
        b.funcType[0][r] = 5;
        b.sensitivity[0][r] = 200;
        b.area[0][r] = 10;
    }
    b.shapeType[0][0] = kShapeRect;
    b.rect[0][0].showRect = QRect(QPoint(200, 200), QPoint(399, 399));
    b.shapeType[0][1] = kShapeCircle;
    b.circle[0][1].centerX = 900;
    b.circle[0][1].centerY = 300;
    b.circle[0][1].radius = 100;
    b.circle[0][1].UpdateRect();
    b.shapeType[0][2] = kShapePolygon;
    const QPoint triangle[3] = {{1200, 600}, {1600, 600}, {1400, 900}};
    b.polygon[0][2].SetPoints(3, triangle);
    const CammerSingleton::MaskTarget target{v->fullScaleX, v->fullScaleY, v->roiMask};
    for (int r = 0; r < 3; ++r)
        ASSERT_TRUE(b.BuildRegion(0, r, target).isEmpty()) << r;

    EXPECT_EQ(WidgetRecongView::RegionRect(b, 0, 0), cv::Rect(100, 100, 100, 100));
    EXPECT_EQ(WidgetRecongView::RegionRect(b, 0, 1), cv::Rect(400, 100, 100, 100));
    EXPECT_EQ(WidgetRecongView::RegionRect(b, 0, 1).size(), v->roiMask[0][1].size());
    EXPECT_EQ(WidgetRecongView::RegionRect(b, 0, 2).size(), v->roiMask[0][2].size());

    // White blobs: 10 x 10 in the rectangle, one in the disc's middle, one in the
    // triangle and one outside every region.
    cv::Mat frame(540, 960, CV_8UC1, v->pCheckFrame.data());
    frame.setTo(30);
    frame(cv::Rect(120, 130, 10, 10)).setTo(255);
    frame(cv::Rect(445, 145, 10, 10)).setTo(255);
    frame(cv::Rect(695, 320, 10, 10)).setTo(255);
    frame(cv::Rect(20, 20, 10, 10)).setTo(255);
    e.VarTrain(0);
    e.Run(0);
    EXPECT_FALSE(v->cameraOK);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(v->roiValue[0][r], 81) << r;
        EXPECT_FALSE(v->roiOK[0][r]) << r;
        EXPECT_EQ(v->ngBox[0][r][0][0], 1) << r;
    }
    EXPECT_EQ(v->ngBox[0][0][1][0], 120);
    EXPECT_EQ(v->ngBox[0][0][1][3], 140);
    EXPECT_EQ(sent, (QStringList{"0/81", "1/81", "2/81"}));
    cv::Mat fail(540, 960, CV_8UC1, v->pFailMask.data());
    EXPECT_EQ(cv::countNonZero(fail), 300);

    // The preview works on the editing copy and the template shown.
    *v->pEditBlock = b;
    for (int r = 0; r < 3; ++r)
        v->roiMaskEdit[0][r] = v->roiMask[0][r].clone();
    v->pEditBlock->area[0][0] = 1000;
    v->pEditBlock->sensitivity[0][0] = 20;   // the background joins the band
    frame.copyTo(cv::Mat(540, 960, CV_8UC1, v->TemplateSlot(0, 0)));
    v->templateShown = 0;
    e.RunTest(0, 0);
    EXPECT_EQ(v->isTestShow, 1);
    EXPECT_EQ(v->roiValue[0][0], 99 * 99);
    EXPECT_EQ(v->ngBox[0][0][0][0], 0);
}

// Without angle correction the engine takes the camera's frame as the aligned
// one: the view's align plane is never written (its pages stay unused), and
// the detection frame is the camera's frame. With angle correction on, the
// aligned frame lands in the view's plane (an untrained step passes it as it came).
TEST_F(RecongWidgetView, AlignPlaneIsUsedOnlyWithAngleCorrection)
{
    script.width = 960;
    script.height = 540;
    gpWPara->motionCorrect = -1;
    ProbeView* v = MakeView();
    ASSERT_TRUE(v->isOpen);
    CammerRecong& e = *v->pRecong;
    const cv::Mat grab(540, 960, CV_8UC1, v->pGrabFrame.data());
    const cv::Mat align(540, 960, CV_8UC1, v->pAlignFrame.data());
    const cv::Mat check(540, 960, CV_8UC1, v->pCheckFrame.data());
    cv::randu(grab, 0, 256);
    for (const int angleCorrect : {0, 1}) {
        SCOPED_TRACE(angleCorrect);
        gpWPara->isAngleCorrect = angleCorrect;
        e.HomoTransShape(0);
        e.ShapeMatch(0);
        EXPECT_EQ(cv::norm(check, grab, cv::NORM_INF), 0);
        if (angleCorrect)
            EXPECT_EQ(cv::norm(align, grab, cv::NORM_INF), 0);
        else
            EXPECT_EQ(cv::countNonZero(align), 0) << "the align plane was written";
    }
}
