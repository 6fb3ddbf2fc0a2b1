// Defect regions at the factory settings (positioning off, sensitivity 45,
// filter size 3, alarm area 100) on the camera stand-in's pictures of a
// four-cavity mould, the camera shaken against the taught template; and the
// filter size against thin crescents.

#include <opencv2/imgproc.hpp>

#include "RecongFixture.h"
#include "platform/camsim/MouldPicture.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr unsigned kCamera = 3;

// The cavities of the stand-in's mould (fractions of the picture), in the
// order the left-over parts visit them.
const cv::Point2d kCavities[4] = {{0.28, 0.30}, {0.72, 0.30}, {0.28, 0.70}, {0.72, 0.70}};

// A region over cavity i with its rim.
cv::Rect CavityRegion(int i)
{
    const int cw = int(0.22 * kW), ch = int(0.26 * kH);
    const cv::Point c(int(kCavities[i].x * kW), int(kCavities[i].y * kH));
    return cv::Rect(c.x - cw / 2 - 20, c.y - ch / 2 - 20, cw + 40, ch + 40);
}

cv::Mat Float(const cv::Mat& m)
{
    cv::Mat f;
    m.convertTo(f, CV_32F);
    return f;
}

// Picture n of the stand-in, laid so that it shows the mould of `templ`
// shifted by `shift` and turned by `turn` degrees about the picture's centre
// (the stand-in's own jitter between pictures taken out first).
cv::Mat Shaken(const cv::Mat& templ, int n, cv::Point2d shift, double turn)
{
    const cv::Mat raw = camsim::MouldPicture(kW, kH, false, n, kCamera);
    const cv::Point2d own = cv::phaseCorrelate(Float(templ), Float(raw));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), turn, 1.0);
    m.at<double>(0, 2) += shift.x - std::round(own.x);
    m.at<double>(1, 2) += shift.y - std::round(own.y);
    cv::Mat out;
    cv::warpAffine(raw, out, m, raw.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

using RecongShake = RecongFactoryFixture;

struct Shake
{
    cv::Point2d shift;
    double turn;
    int picture;   // of the stand-in; 9, 19, 29, 39 hold a left-over part
    int leftIn;    // the cavity holding it, -1 none
};

} // namespace

// Positioning stays off as the factory sets it: the regions' own alignment
// takes up the shake. An unchanged mould is OK in every region; a part left
// in a cavity fails that cavity's region only.
TEST_F(RecongShake, ShakenMouldIsOkAndALeftPartFailsItsCavityOnly)
{
    ASSERT_EQ(para.motionCorrect, -1);
    ASSERT_EQ(para.filterSize, 3);
    ASSERT_EQ(para.minArea, 100);
    const cv::Mat templ = camsim::MouldPicture(kW, kH, false, 0, kCamera);
    NewView(kW, kH);
    view->SetTemplate(0, 0, templ);
    view->templateCount[0] = 1;
    for (int i = 0; i < 4; ++i)
        view->AddRegion(0, 0, CavityRegion(i), 0, 45, 100);
    Make();
    engine->VarTrain(0);

    const Shake cases[] = {
        {{6, 0}, 0.3, 1, -1},       {{0, -6}, -0.3, 2, -1},    {{-4.24, 4.24}, 0.3, 3, -1},
        {{4.5, -3.9}, -0.15, 4, -1}, {{-6, 0}, 0, 5, -1},       {{2, 1}, 0.1, 6, -1},
        {{6, 0}, 0.3, 9, 0},        {{-4.24, -4.24}, -0.3, 19, 1}, {{0, 6}, 0.3, 29, 2},
        {{-6, 0}, -0.3, 39, 3},
    };
    for (const Shake& c : cases) {
        ASSERT_EQ(camsim::HasLeftOverPart(c.picture), c.leftIn >= 0);
        const cv::Mat frame = Shaken(templ, c.picture, c.shift, c.turn);
        view->SetFrame(frame);
        engine->Run(0);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(Out().roiOK[0][r], r != c.leftIn)
                << "picture " << c.picture << " shift " << c.shift << " turn " << c.turn << ": region " << r
                << " value " << Out().roiValue[0][r];
        EXPECT_EQ(Out().cameraOK, c.leftIn < 0) << "picture " << c.picture;
    }
}

namespace {

// Pins (discs of grey 190 on 60) and a frame, drawn smooth (8 x, averaged
// down, blurred a little); the whole drawing moved by `shift`, pins 1 and 4
// by `moved` more.
cv::Mat Pins(cv::Point2f shift, float moved)
{
    constexpr int kScale = 8;
    cv::Mat big(150 * kScale, 200 * kScale, CV_8UC1, cv::Scalar(60));
    const auto at = [&](float x, float y) {
        return cv::Point(cvRound((x + shift.x) * kScale * 16), cvRound((y + shift.y) * kScale * 16));
    };
    cv::rectangle(big, at(15, 12), at(185, 138), cv::Scalar(150), 6 * kScale, cv::LINE_AA, 4);
    const cv::Point2f pins[] = {{50, 45}, {100, 45}, {150, 45}, {50, 105}, {100, 105}, {150, 105}};
    for (int i = 0; i < 6; ++i) {
        const float extra = (i == 1 || i == 4) ? moved : 0.0f;
        const cv::Point c = at(pins[i].x + extra, pins[i].y);
        cv::circle(big, c, 14 * kScale * 16, cv::Scalar(190), cv::FILLED, cv::LINE_AA, 4);
    }
    cv::Mat small;
    cv::resize(big, small, cv::Size(200, 150), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 0.6);
    return small;
}

} // namespace

// Two pins sit 1 or 2 px away from where the template shows them while the
// rest moved by 1 px: crescents up to 2 px wide on both sides of each. The
// filter size drops blobs thinner than itself, however long: nothing is left
// at filter size 6, while filter size 1 shows them; a larger filter never
// shows more.
TEST_F(RecongShake, FilterSizeDropsCrescentsThinnerThanItself)
{
    para.filterSize = 1;
    para.minArea = 0;
    NewView(200, 150);
    view->SetTemplate(0, 0, Pins({0, 0}, 0));
    view->templateCount[0] = 1;
    view->AddRegion(0, 0, cv::Rect(5, 5, 190, 140), 0, 45, 0);
    Make();
    engine->VarTrain(0);

    for (const float moved : {0.0f, 1.0f, -1.0f, 2.0f, -2.0f}) {
        view->SetFrame(Pins({1, 0}, moved));
        int previous = INT32_MAX;
        int atOne = 0;
        for (int filter : {1, 2, 3, 4, 6}) {
            para.filterSize = filter;
            engine->Run(0);
            const int value = Out().roiValue[0][0];
            EXPECT_LE(value, previous) << "moved " << moved << " filter " << filter;
            previous = value;
            if (filter == 1)
                atOne = value;
        }
        EXPECT_EQ(previous, 0) << "moved " << moved << " at filter size 6";
        if (moved != 0)
            EXPECT_GT(atOne, 0) << "moved " << moved;
        else
            EXPECT_EQ(atOne, 0);
    }
}
