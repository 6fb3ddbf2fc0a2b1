// The region parameter panel as the operator meets it, for a region of each
// kind: which sliders it shows with which names and values, the function it
// names, and what a press on a slider's "+ 1" stores in the region.

#include <gtest/gtest.h>

#include "app/lang/UiTextTable.h"
#include "inspection/view/CammerSingleton.h"
#include "tests/inspection/view/CammerWidgetFixture.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/Slider.h"

namespace {

class RegionPanel : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        LoadUiTextTable();
        savedNum = numCamera;
        savedLan = gLan;
        gLan = 1;
        numCamera = 1;
        gpWPara->isShowAllParam = 1;   // every slider the kind has
        gpWPara->isEjectorPulseNG = 0;
        view = MakeView();
        win->pages[0] = view;
        win->viewCamera = 0;
        win->editStep = 0;
        view->setGeometry(0, 0, 1920, 1080);
        view->setWinSW();
        view->setWinSH();
        view->setShowSW();
        view->setShowSH();
        gSource = 0;
    }
    void TearDown() override
    {
        for (QWidget*& page : win->pages)
            page = nullptr;
        numCamera = savedNum;
        gLan = savedLan;
        ViewFixture::TearDown();
    }
    // A rectangle of `kind` with the three words, selected as a touch selects it.
    void Select(int kind, int sens, int area, int minWH)
    {
        CammerSingleton& b = *view->pEditBlock;
        b.roiCount[0] = 1;
        b.shapeType[0][0] = kShapeRect;
        b.rect[0][0].showRect = QRect(QPoint(300, 200), QPoint(700, 400));
        b.funcType[0][0] = kind;
        b.sensitivity[0][0] = sens;
        b.area[0][0] = area;
        b.minWH[0][0] = minWH;
        b.BuildRegion(0, 0, {view->fullScaleX, view->fullScaleY, view->roiMaskEdit});
        view->DeselectROI();
        view->selRoi = 0;
        b.rect[0][0].SetSelected(true);
        view->ShowHideROIPara();
    }

    ProbeView* view = nullptr;
    int savedNum = 0;
    int savedLan = 0;
};

// One slider as the panel should show it: hidden (row -1), or its name row and value.
struct Shown
{
    int row;
    int value;
};

struct KindCase
{
    const char* kind;
    int type;
    int sens, area, minWH;    // stored in the region
    int funcRow;              // name on the function button
    Shown slider[3];          // sensitivity, area, third slider
    int pressed;              // slider whose "+ 1" is pressed (0..2)
    int stored[3];            // the three words afterwards
};

constexpr Shown kHidden{-1, 0};

}  // namespace

TEST_F(RegionPanel, EachKindShowsItsSlidersAndStoresWhatThePressChanges)
{
    const KindCase cases[] = {
        {"defect", 0, 30, 200, 5, 25, {{23, 30}, {24, 200}, {22, 5}}, 0, {31, 200, 5}},
        // spot: the third slider is the minimum grey, the low byte of the packed word
        {"spot", 1, 300, 4000, (90 << 8) | 12, 15, {{13, 300}, {14, 4000}, {10, 12}}, 2, {300, 4000, (90 << 8) | 13}},
        {"ignore area", 2, 0, 0, 30, 17, {kHidden, kHidden, kHidden}, -1, {0, 0, 30}},
        {"positioning", 3, 10, 10, 10, 21, {kHidden, kHidden, {20, 10}}, 2, {10, 10, 11}},
        {"black area", 4, 50, 100, 0, 392, {{11, 50}, {24, 100}, kHidden}, 1, {50, 101, 0}},
        {"white area", 5, 200, 100, 0, 393, {{10, 200}, {24, 100}, kHidden}, 0, {201, 100, 0}},
        {"similarity", 6, 80, 0, 0, 398, {{362, 80}, kHidden, kHidden}, 0, {81, 0, 0}},
        {"white-blob count", 7, 128, 50, 1, 521, {{10, 128}, {522, 50}, {22, 1}}, 1, {128, 51, 1}},
        {"defect without template", 8, 45, 100, 3, 25, {{23, 45}, {24, 100}, {22, 3}}, 2, {45, 100, 4}},
        // temperature: the area slider is the high limit, the low byte; reflection stays
        {"temperature", 9, 20, (10 << 8) | 65, (5 << 8) | 20, 570, {{569, 20}, {568, 65}, kHidden}, 1,
         {20, (10 << 8) | 66, (5 << 8) | 20}},
        {"angle correction", 10, 1, 1, 1, 583, {{16, 1}, {16, 1}, {16, 1}}, 0, {2, 1, 1}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        Select(c.type, c.sens, c.area, c.minWH);
        Slider* sliders[3] = {view->pSliderSens, view->pSliderArea, view->pSliderMinWH};
        EXPECT_EQ(view->pBtnFunc->text(), gaLanStr[c.funcRow][1]);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(sliders[s]->isVisibleTo(view), c.slider[s].row >= 0) << "slider " << s;
            if (c.slider[s].row < 0)
                continue;
            EXPECT_EQ(sliders[s]->objectName(), gaLanStr[c.slider[s].row][1]) << "slider " << s;
            EXPECT_EQ(sliders[s]->value(), c.slider[s].value) << "slider " << s;
        }
        // showing the panel stored nothing new
        const CammerSingleton& b = *view->pEditBlock;
        EXPECT_EQ(b.sensitivity[0][0], c.sens);
        EXPECT_EQ(b.area[0][0], c.area);
        EXPECT_EQ(b.minWH[0][0], c.minWH);

        if (c.pressed >= 0)
            sliders[c.pressed]->plusButton()->click();
        EXPECT_EQ(b.sensitivity[0][0], c.stored[0]);
        EXPECT_EQ(b.area[0][0], c.stored[1]);
        EXPECT_EQ(b.minWH[0][0], c.stored[2]);
        EXPECT_EQ(b.funcType[0][0], c.type);
    }
}
