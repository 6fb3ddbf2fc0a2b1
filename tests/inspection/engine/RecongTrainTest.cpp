// Training of a step: step mask, grey template matchers and similarity
// matchers from the step's template slots; what the constructor trains.

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"
#include "inspection/shapes/ImageHelpers.h"

namespace {

constexpr int kW = 100;
constexpr int kH = 80;

cv::Mat Flat(int grey)
{
    return cv::Mat(kH, kW, CV_8UC1, cv::Scalar(grey));
}

class RecongTrain : public RecongFixture
{
};

} // namespace

TEST_F(RecongTrain, StepMaskIsTheInverseOfBitmapAndIgnoreAreas)
{
    NewView(kW, kH);
    view->ignore[2](cv::Rect(5, 5, 10, 10)).setTo(255);   // ignored by the bitmap
    view->ignore[2](cv::Rect(80, 60, 10, 10)).setTo(255);
    // An ignore circle: its rectangle is copied whole, the corners (0) included.
    const int circle = view->AddRegion(2, 2, cv::Rect(40, 20, 21, 21));
    view->Reg(2, circle).mask.setTo(0);
    cv::circle(view->Reg(2, circle).mask, cv::Point(10, 10), 10, cv::Scalar(255), cv::FILLED);
    // An ignore area whose mask is empty over part of the bitmap.
    const int over = view->AddRegion(2, 2, cv::Rect(75, 55, 10, 10));
    view->Reg(2, over).mask.setTo(0);
    view->AddRegion(2, 5, cv::Rect(0, 0, 30, 30));        // other types leave the mask alone
    Make();
    engine->VarTrain(2);

    const cv::Mat m = engine->stepMask[2].Whole();
    ASSERT_EQ(m.size(), cv::Size(kW, kH));
    ASSERT_EQ(m.type(), CV_8UC1);
    struct Probe
    {
        int x, y, value;
    } probes[] = {
        {0, 0, 255},    {5, 5, 0},     {14, 14, 0},  {15, 15, 255}, // bitmap
        {50, 30, 0},    {40, 20, 255}, {60, 40, 255},               // circle and its corners
        {77, 57, 255},  {84, 64, 255}, {85, 65, 0},  {89, 69, 0},   // area over the bitmap
    };
    for (const Probe& p : probes)
        EXPECT_EQ(m.at<uchar>(p.y, p.x), p.value) << p.x << "," << p.y;
    // The view's bitmap itself is not changed.
    EXPECT_EQ(view->ignore[2].at<uchar>(60, 80), 255);
}

TEST_F(RecongTrain, StepsThatIgnoreNothingShareOneOpenMask)
{
    NewView(kW, kH);
    view->ignore[1](cv::Rect(3, 3, 2, 2)).setTo(255);                   // step 1: a bitmap
    const int area = view->AddRegion(2, 2, cv::Rect(20, 20, 10, 10));   // step 2: an ignore area
    view->Reg(2, area).mask.setTo(255);
    view->AddRegion(3, 5, cv::Rect(0, 0, 30, 30));                      // step 3: other types only
    Make();
    for (int s = 0; s < 4; ++s)
        engine->VarTrain(s);
    auto open = [](const StepMask& m) {
        return m.size() == cv::Size(kW, kH) && m.Bytes() == 0 && cv::countNonZero(m.Whole()) == kW * kH;
    };
    EXPECT_TRUE(open(engine->stepMask[0]));
    EXPECT_TRUE(open(engine->stepMask[3]));
    EXPECT_EQ(engine->stepMask[0].Whole().data, engine->stepMask[3].Whole().data) << "one open mask";
    EXPECT_EQ(engine->stepMask[1].Whole().at<uchar>(3, 3), 0);
    EXPECT_EQ(engine->stepMask[2].Whole().at<uchar>(25, 25), 0);
    EXPECT_GT(engine->stepMask[1].Bytes(), 0u);
    EXPECT_GT(engine->stepMask[2].Bytes(), 0u);
    // an ignore bitmap drawn later gives the step a mask of its own; the shared one stays open
    view->ignore[0](cv::Rect(0, 0, 1, 1)).setTo(255);
    engine->VarTrain(0);
    EXPECT_EQ(engine->stepMask[0].Whole().at<uchar>(0, 0), 0);
    EXPECT_TRUE(open(engine->stepMask[3]));
}

TEST_F(RecongTrain, TemplateSlotsAreWalkedInOrderUpToTheTemplateCount)
{
    // Slot 2 is empty; slots hold flat pictures of 100, 110, -, 120, 250.
    struct Case
    {
        int count;
        int frame;
        bool ok;
        int lastSlot;   // its picture is the brightness reference
    } cases[] = {
        {3, 120, true, 3},  {3, 135, true, 3}, {3, 250, false, 3}, {3, 30, false, 3},
        {4, 250, true, 4},  {1, 135, false, 0}, {0, 100, true, 0}, {0, 135, false, 0},
    };
    const int greys[] = {100, 110, 30, 120, 250};
    for (const Case& c : cases) {
        NewView(kW, kH, false, 5);
        for (int t = 0; t < 5; ++t)
            view->SetTemplate(0, t, Flat(greys[t]));
        view->valid[0][2] = 0;
        view->templateCount[0] = c.count;
        view->SetFrame(Flat(c.frame));
        view->AddRegion(0, 0, cv::Rect(10, 10, 50, 40), 0, 45, 0);
        Make();
        engine->VarTrain(0);
        engine->Run(0);
        EXPECT_EQ(Out().cameraOK, c.ok) << "count " << c.count << " frame " << c.frame;
        EXPECT_DOUBLE_EQ(engine->brightRef[0], greys[c.lastSlot]) << c.count;
    }
}

TEST_F(RecongTrain, RetrainingDropsModelsOfRegionsThatChangedType)
{
    NewView(kW, kH);
    cv::Mat picture(kH, kW, CV_8UC1);
    cv::randu(picture, 40, 160);
    cv::GaussianBlur(picture, picture, cv::Size(5, 5), 0);
    view->SetTemplate(0, 0, picture);
    view->templateCount[0] = 1;
    view->AddRegion(0, 0, cv::Rect(10, 10, 40, 30), 0, 45, 0);
    view->AddRegion(0, 6, cv::Rect(50, 30, 40, 30), 0, 60, 0);
    view->AddRegion(0, 0, cv::Rect(10, 10, 0, 30), 0, 45, 0);  // empty rectangle: not trained
    Make();
    engine->VarTrain(0);
    EXPECT_TRUE(engine->grayMatch[0][0].IsValid());
    EXPECT_TRUE(engine->surf[0][1].IsValid());
    EXPECT_FALSE(engine->grayMatch[0][2].IsValid());
    EXPECT_FALSE(engine->surf[0][0].IsValid());

    view->Reg(0, 0).funcType = 6;
    view->Reg(0, 1).funcType = 5;
    engine->VarTrain(0);
    EXPECT_FALSE(engine->grayMatch[0][0].IsValid());
    EXPECT_TRUE(engine->surf[0][0].IsValid());
    EXPECT_FALSE(engine->surf[0][1].IsValid());
    EXPECT_FALSE(engine->grayMatch[0][1].IsValid());
}

TEST_F(RecongTrain, ConstructorTrainsTheFourEnabledStepsOnly)
{
    para.stepEnable[0] = 1;
    para.stepEnable[1] = 0;
    para.stepEnable[2] = 0;
    para.stepEnable[3] = 1;
    para.isSameParam = 1;   // the words after the four entries are not steps
    para.motionCorrect = 0;
    NewView(kW, kH);
    for (int s = 0; s < kMaxStep; ++s) {
        view->SetTemplate(s, 0, Flat(90));
        view->templateCount[s] = 1;
        view->AddRegion(s, 0, cv::Rect(10, 10, 20, 20), 0, 45, 0);
    }
    Make();
    for (int s = 0; s < kMaxStep; ++s) {
        const bool trained = s == 0 || s == 3;
        EXPECT_EQ(!engine->stepMask[s].empty(), trained) << s;
        EXPECT_EQ(engine->grayMatch[s][0].IsValid(), trained) << s;
        EXPECT_EQ(engine->searchRect[s].area() > 0, trained) << s;
    }
}

TEST_F(RecongTrain, ColourCamerasWorkOnTheGreyPlane)
{
    gisColor = 1;
    gisGrayHue = 1;
    cv::Mat grey(kH, kW, CV_8UC1);
    cv::randu(grey, 60, 140);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGRA);
    colour.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 0; });
    cv::Mat broken = colour.clone();
    broken(cv::Rect(30, 30, 6, 6)).setTo(cv::Scalar(255, 255, 255, 0));

    NewView(kW, kH, true);
    view->SetTemplate(0, 0, colour);
    view->templateCount[0] = 1;
    view->AddRegion(0, 0, cv::Rect(10, 10, 60, 50), 0, 45, 0);
    Make();
    engine->VarTrain(0);
    cv::Mat plane(kH, kW, CV_8UC1);
    RGBA2Gray(plane.data, reinterpret_cast<const int*>(colour.data), kW, kH);
    // The brightness reference is measured on the grey plane.
    EXPECT_NEAR(engine->brightRef[0], cv::mean(plane)[0], 3.0);

    view->SetFrame(colour);
    engine->Run(0);
    EXPECT_TRUE(Out().cameraOK);
    view->SetFrame(broken);
    engine->Run(0);
    EXPECT_FALSE(Out().cameraOK);
    EXPECT_EQ(Out().roiValue[0][0], 25);
    // Colour frames are neither aligned nor positioned: both pass as they are.
    para.motionCorrect = 0;
    para.isAngleCorrect = 1;
    engine->CreateShape(0);
    EXPECT_FALSE(engine->shapeModel[0].IsValid());
    view->align.setTo(cv::Scalar(1, 2, 3, 4));
    EXPECT_TRUE(engine->HomoTransShape(0));
    EXPECT_EQ(cv::norm(view->align, view->grab, cv::NORM_INF), 0);
    engine->ShapeMatch(0);
    EXPECT_EQ(cv::norm(view->check, view->align, cv::NORM_INF), 0);
}
