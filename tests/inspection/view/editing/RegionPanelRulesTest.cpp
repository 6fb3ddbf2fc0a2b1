// The panel's rules without widgets: functions on offer, slider ranges and packed
// bytes, which controls show, placement and the button texts.

#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/WizardPara.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/editing/RegionPanelRules.h"

namespace {

using R = RegionPanelRules;

TEST(RegionPanelRules, FunctionButtonWrapsAndSkips)
{
    WizardPara p;
    p.funcEnable[kFuncDefect] = 1;
    p.funcEnable[kFuncSpot] = 1;
    p.isWhiteNumber = 1;
    p.isTempAlarm = 1;
    p.isAngleCorrect = 0;
    // defect -> spot -> white-blob count -> (8 never, temperature not on a plain camera) -> defect
    EXPECT_EQ(R::NextFunc(&p, false, kFuncDefect), kFuncSpot);
    EXPECT_EQ(R::NextFunc(&p, false, kFuncSpot), kFuncWhiteCount);
    EXPECT_EQ(R::NextFunc(&p, false, kFuncWhiteCount), kFuncDefect);
    EXPECT_EQ(R::NextFunc(&p, true, kFuncWhiteCount), kFuncTemperature);
    EXPECT_EQ(R::NextFunc(&p, true, kFuncTemperature), kFuncDefect);
    p.isAngleCorrect = 1;
    EXPECT_EQ(R::NextFunc(&p, false, kFuncWhiteCount), kFuncAngle);
    EXPECT_EQ(R::NextFunc(&p, false, kFuncAngle), kFuncDefect);
    // a region of type 8 moves on to the next one on offer
    EXPECT_EQ(R::NextFunc(&p, false, kFuncNone), kFuncAngle);
    EXPECT_FALSE(R::FuncOffered(&p, true, kFuncNone));

    // the button shows only when something besides defect can be offered
    WizardPara only;
    only.funcEnable[kFuncDefect] = 1;
    EXPECT_FALSE(R::OtherFuncOffered(&only));
    only.funcEnable[kFuncPosition] = 1;
    EXPECT_TRUE(R::OtherFuncOffered(&only));
}

TEST(RegionPanelRules, DefaultsPerFunction)
{
    WizardPara p;
    p.minArea = 123;
    p.filterSize = 4;
    const struct
    {
        int type;
        int sens, area, minWH;
        bool result;
    } cases[] = {
        {kFuncDefect, 45, 123, 4, true},  {kFuncSpot, 80, 500, 12800, true},   {kFuncIgnore, 0, 0, 30, true},
        {kFuncPosition, 10, 10, 10, true}, {kFuncBlack, 50, 100, 0, true},      {kFuncWhite, 200, 100, 0, true},
        {kFuncSimilarity, 80, 0, 0, true}, {kFuncWhiteCount, 128, 100, 1, true}, {kFuncNone, 45, 123, 4, false},
        {kFuncTemperature, 20, 65, 20, true}, {kFuncAngle, 1, 1, 1, true},     {11, 45, 123, 4, false},
    };
    for (const auto& c : cases) {
        int s = 0, a = 0, m = 0;
        EXPECT_EQ(R::FuncInitParam(&p, c.type, s, a, m), c.result) << c.type;
        EXPECT_EQ(s, c.sens) << c.type;
        EXPECT_EQ(a, c.area) << c.type;
        EXPECT_EQ(m, c.minWH) << c.type;
    }
}

TEST(RegionPanelRules, PackedBytesChangeOneByte)
{
    // spot: the third slider shows minimum grey, after "param Switch" maximum grey
    const int spot = (50 << 8) | 7;
    EXPECT_EQ(R::ShownValue(kFuncSpot, R::kMinWH, spot), 7);
    EXPECT_EQ(R::SwitchValue(kFuncSpot, R::kMinWH, true, spot), 50);
    EXPECT_EQ(R::Written(kFuncSpot, R::kMinWH, true, spot, 200), (200 << 8) | 7);
    EXPECT_EQ(R::Written(kFuncSpot, R::kMinWH, false, spot, 9), (50 << 8) | 9);
    R::SliderSpec spec;
    ASSERT_TRUE(R::SwitchSpec(kFuncSpot, R::kMinWH, true, &spec));
    EXPECT_EQ(spec.labelRow, 11);
    EXPECT_FALSE(R::SwitchSpec(kFuncSpot, R::kArea, true, &spec));

    // temperature: the high limit is one byte, so its slider runs 0-255 (300 would store 44)
    const R::SliderSpec high = R::Spec(kFuncTemperature, R::kArea);
    EXPECT_EQ(high.min, 0);
    EXPECT_EQ(high.max, 255);
    EXPECT_EQ(high.labelRow, 568);
    // the signed second bytes: reflection and compensation, -100 .. 100
    const int area = (R::WithByte(0, 1, -30) | 200);
    EXPECT_EQ(R::SwitchValue(kFuncTemperature, R::kArea, true, area), -30);
    EXPECT_EQ(R::ShownValue(kFuncTemperature, R::kArea, area), 200);
    EXPECT_EQ(R::Written(kFuncTemperature, R::kArea, true, area, 100), (100 << 8) | 200);
    ASSERT_TRUE(R::SwitchSpec(kFuncTemperature, R::kMinWH, true, &spec));
    EXPECT_EQ(spec.min, -100);
    EXPECT_EQ(spec.labelRow, 573);
    EXPECT_EQ(R::SignedByte(100), 100);
    EXPECT_EQ(R::SignedByte(101), -155);
    // other types write the whole word
    EXPECT_EQ(R::Written(kFuncDefect, R::kArea, true, 5, 700), 700);
}

TEST(RegionPanelRules, ControlsShownPerFunction)
{
    const struct
    {
        int type;
        bool showAll;
        bool sens, area, minWH, second;
    } cases[] = {
        {kFuncDefect, false, true, false, false, false}, {kFuncDefect, true, true, true, true, false},
        {kFuncSpot, false, true, true, true, true},      {kFuncIgnore, false, false, false, false, false},
        {kFuncPosition, false, false, false, true, false}, {kFuncSimilarity, false, true, false, false, false},
        {kFuncTemperature, false, true, true, false, true}, {kFuncNone, false, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(R::Shown(c.type, R::kSens, c.showAll), c.sens);
        EXPECT_EQ(R::Shown(c.type, R::kArea, c.showAll), c.area);
        EXPECT_EQ(R::Shown(c.type, R::kMinWH, c.showAll), c.minWH);
        EXPECT_EQ(R::HasSecondBytes(c.type), c.second);
    }
    // the part and step buttons
    EXPECT_EQ(R::StepTexts(kShapeCircle, 1)[0], "+10");
    EXPECT_EQ(R::StepTexts(kShapeCircle, 2)[0], "Y -1");
    EXPECT_EQ(R::StepTexts(kShapeRect, 0)[3], "X +1");
    const int saved = gLan;
    gLan = 1;
    EXPECT_EQ(R::ObjectText(kShapeRect, 1), gaLanStr[29][1]);
    EXPECT_EQ(R::ObjectText(kShapeCircle, 2), gaLanStr[27][1]);
    EXPECT_EQ(R::ObjectText(kShapePolygon, 3), gaLanStr[31][1].arg(4));
    gLan = saved;
}

TEST(RegionPanelRules, PanelGoesBelowAboveOrAtTheLimit)
{
    const float sy = 2.25f;   // 480-line frame on 1080 lines
    const struct
    {
        const char* name;
        QRect box;   // image box
        int height;
        int top;
    } cases[] = {
        // below: trunc((bottom + 1) * 2.25) + 5
        {"below", QRect(QPoint(10, 10), QPoint(100, 99)), 102, 225 + 5},
        // below + P just reaching the limit (1010): above instead
        {"above", QRect(QPoint(10, 300), QPoint(100, 403)), 102, 675 - 102},
        {"three rows above", QRect(QPoint(10, 300), QPoint(100, 359)), 204, 675 - 204},
        // no room either way: ending 70 pixels above the bottom
        {"limit", QRect(QPoint(10, 40), QPoint(100, 440)), 102, 1010 - 102},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::PanelTop(c.box, sy, c.height, 1080), c.top) << c.name;

    // the button row; wider in Japanese
    EXPECT_EQ(R::ButtonRow(false).back().second, 1386);
    EXPECT_EQ(R::ButtonRow(true).back().second, 1506);
    EXPECT_EQ(R::ButtonRow(true)[2], std::make_pair(606, 785));
}

}  // namespace
