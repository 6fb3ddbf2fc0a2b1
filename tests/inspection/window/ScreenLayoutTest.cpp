// The main screen's fixed layout and the zoom arithmetic, without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "inspection/window/screen/ScreenLayout.h"
#include "inspection/window/screen/ZoomRules.h"

using namespace BarLayout;

TEST(BarLayout, ButtonTopsWithAndWithoutStatistics)
{
    struct Row
    {
        int button, caption, withStatistics, without;
    };
    const Row rows[] = {
        {Return, 126, 110, 110},     {StartStop, 127, 194, 194}, {SystemPara, 215, 278, 278},
        {ReTrain, 129, 362, 362},    {AdjustArea, 130, 446, 446}, {Statistics, 541, 530, -1},
        {Help, 111, 614, 530},       {MoldSnap, 132, 698, 614},  {ProSnap, 131, 782, 698},
        {Temperature, 579, 866, 782},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        EXPECT_EQ(captionRow(r.button), r.caption);
        EXPECT_EQ(buttonTop(r.button, true), r.withStatistics);
        EXPECT_EQ(buttonTop(r.button, false), r.without);
    }
    EXPECT_EQ(buttonTop(kButtons, true), -1);
    EXPECT_EQ(barGeometry(1920, 1080), QRect(1670, 0, 240, 1080));
}

TEST(IOPanelLayout, LampsAndNamesSitAtTheirColumns)
{
    const int bottom = IOPanelLayout::kHeight - 1;   // 179
    const int lefts[IOPanelLayout::kSlots] = {7, 92, 177, 262, 362, 447, 532, 617, 702, 787, 872, 957};
    for (int slot = 0; slot < IOPanelLayout::kSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(IOPanelLayout::lampRect(slot, bottom), QRect(lefts[slot], 95, 80, 80));
        const QRect name = IOPanelLayout::nameBox(slot, bottom);
        // the lamp's pitch wide, one line on its foot
        EXPECT_EQ(name.left(), lefts[slot] - 2);
        EXPECT_EQ(name.right(), lefts[slot] + 82);
        EXPECT_EQ(name.top(), 157);
        EXPECT_EQ(name.bottom(), 176);
        if (slot > 0)
            EXPECT_FALSE(name.intersects(IOPanelLayout::nameBox(slot - 1, bottom))) << "no name runs into the next";
    }
    EXPECT_TRUE(IOPanelLayout::lampRect(12, bottom).isNull());
    EXPECT_EQ(IOPanelLayout::panelGeometry(1920, 1080), QRect(0, 900, 1920, 180));
}

TEST(IOPanelLayout, TextsFollowOneAnother)
{
    struct Case
    {
        const char* what;
        IOPanelLayout::TextRun run;
        int groupX, loginX, timeX;
    };
    auto run = [](bool ng, QString group, int groupWidth, bool login, int lan) {
        IOPanelLayout::TextRun r;
        r.ngOutputsShown = ng;
        r.groupName = group;
        r.groupTextWidth = groupWidth;
        r.loginShown = login;
        r.lan = lan;
        r.timeTextWidth = 400;
        return r;
    };
    const Case cases[] = {
        {"no group", run(false, "", 0, true, 1), -1, 767, 937},
        {"factory group", run(false, "default", 300, true, 0), -1, 767, 917},
        {"no login shown", run(false, "", 0, false, 0), -1, -1, 767},
        {"NG outputs shown", run(true, "", 0, true, 0), -1, 1107, 1257},
        // the login starts one gap of 45 after the whole drawn group text
        {"group", run(false, "mouldA", 330, true, 0), 767, 767 + 330 + 45, 767 + 375 + 150},
        {"group, Japanese", run(true, "ab", 90, true, 3), 1107, 1107 + 135, 1107 + 135 + 210},
        {"group without login", run(false, "B", 100, false, 1), 767, -1, 767 + 145},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IOPanelLayout::TextPlaces at = IOPanelLayout::textPlaces(c.run, 1920);
        EXPECT_EQ(at.group, c.groupX);
        EXPECT_EQ(at.login, c.loginX);
        EXPECT_EQ(at.time, c.timeX);
        EXPECT_EQ(at.groupSize, 45);
        EXPECT_EQ(at.stateSize, 35);
    }
}

TEST(IOPanelLayout, ARunThatDoesNotFitPutsTheGroupAboveAndStaysReadable)
{
    IOPanelLayout::TextRun r;
    r.ngOutputsShown = true;   // starts at 1107: 803 pixels up to 10 before the edge
    r.groupName = "mould-A";
    r.groupTextWidth = 520;
    r.loginShown = true;
    r.lan = 1;
    r.timeTextWidth = 558;
    struct Case
    {
        const char* what;
        int stripWidth;
        int groupSize, stateSize;
    };
    // login and time need 170 + 558 = 728
    const Case cases[] = {
        {"the whole strip: the group above, the rest at full size", 1920, 45, 35},
        {"up to the button bar (1670): the lower line smaller", 1670, 45, int(35 * 553.0 / 728)},
        {"a narrow room: the group smaller too", 1500, int(45 * 383.0 / 520), int(35 * 383.0 / 728)},
        {"no room at all: never under the readable size", 1200, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IOPanelLayout::TextPlaces at = IOPanelLayout::textPlaces(r, c.stripWidth);
        EXPECT_EQ(at.group, 1107);
        EXPECT_EQ(at.groupBaseline, IOPanelLayout::kUpperBaseline);
        EXPECT_EQ(at.groupSize, c.groupSize);
        EXPECT_EQ(at.stateSize, c.stateSize);
        EXPECT_EQ(at.login, 1107) << "the lower line starts where the group did";
        const double scale = double(at.stateSize) / 35;
        EXPECT_NEAR(at.time, 1107 + 170 * scale, 1.5);
        if (c.stateSize > 16)
            EXPECT_LE(at.time + 558 * scale, c.stripWidth - IOPanelLayout::kRightMargin + 1.0);
    }

    // a run that fits keeps one line at the full sizes
    r.timeTextWidth = 803 - 565 - 170;
    const IOPanelLayout::TextPlaces fits = IOPanelLayout::textPlaces(r, 1920);
    EXPECT_EQ(fits.groupBaseline, IOPanelLayout::kTextBaseline);
    EXPECT_EQ(fits.stateSize, 35);
    EXPECT_EQ(fits.login, 1107 + 565);
}

TEST(IOPanelLayout, CycleTimeInSecondsWithOneDecimal)
{
    EXPECT_EQ(IOPanelLayout::cycleSeconds(123), "12.3");
    EXPECT_EQ(IOPanelLayout::cycleSeconds(0), " 0.0");
    EXPECT_EQ(IOPanelLayout::cycleSeconds(5), " 0.5");
    EXPECT_EQ(IOPanelLayout::cycleSeconds(1234), "123.4");
}

TEST(ZoomRules, StepsOfOnePointTwoCappedAtThirtyTwo)
{
    ZoomState z;
    double expected = 1.0;
    for (int press = 0; press < 30; ++press) {
        z = ZoomRules::zoom(z, 1, 960, 540);
        expected = std::min(expected * 1.2, 32.0);
        ASSERT_DOUBLE_EQ(z.scale, expected) << press;
    }
    EXPECT_DOUBLE_EQ(z.scale, 32.0);

    // out from 1.3: 1.3 / 1.2 is below 1.1, so back to no magnification
    z = ZoomRules::zoom({1.3, -200, -90}, -1, 400, 300);
    EXPECT_DOUBLE_EQ(z.scale, 1.0);
    EXPECT_EQ(z.offsetX, 0);
    EXPECT_EQ(z.offsetY, 0);
    // out from 1.44 stays magnified at 1.2
    EXPECT_DOUBLE_EQ(ZoomRules::zoom({1.44, 0, 0}, -1, 0, 0).scale, 1.2);
    // reset
    z = ZoomRules::zoom({5.0, -300, -40}, 0, 100, 100);
    EXPECT_DOUBLE_EQ(z.scale, 1.0);
    EXPECT_EQ(z.offsetX, 0);
    EXPECT_EQ(z.offsetY, 0);
}

TEST(ZoomRules, ThePressedScreenPointStaysUnderTheFinger)
{
    // Zooming in and out around (1500, 800): the unmagnified point under the
    // press is the same before and after each step.
    ZoomState z;
    const int pressX = 1500, pressY = 800;
    for (int delta : {1, 1, 1, -1, 1, -1}) {
        const double beforeX = (pressX - z.offsetX) / z.scale;
        const double beforeY = (pressY - z.offsetY) / z.scale;
        z = ZoomRules::zoom(z, delta, pressX, pressY);
        EXPECT_NEAR((pressX - z.offsetX) / z.scale, beforeX, 1e-3);
        EXPECT_NEAR((pressY - z.offsetY) / z.scale, beforeY, 1e-3);
    }
}

TEST(ZoomRules, PanningMovesOnlyAMagnifiedView)
{
    const ZoomState still = ZoomRules::pan({1.0, 0, 0}, 1, -1);
    EXPECT_EQ(still.offsetX, 0);
    EXPECT_EQ(still.offsetY, 0);
    const ZoomState moved = ZoomRules::pan({2.0, -10, -20}, -1, 1);
    EXPECT_DOUBLE_EQ(moved.scale, 2.0);
    EXPECT_DOUBLE_EQ(moved.offsetX, -12);
    EXPECT_DOUBLE_EQ(moved.offsetY, -18);
}
