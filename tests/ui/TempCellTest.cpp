// Temperature cell and its bound fields, picture label, jump slider.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <limits>

#include "app/Globals.h"
#include "tests/ui/UiFixture.h"
#include "ui/controls/C_Slider.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditTempBox.h"
#include "ui/editors/EditTempParam.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/Label.h"
#include "ui/keypads/NumberInput.h"
#include "ui/editors/UnitLabel.h"

namespace {
// The keypad key that types digit d (keys are 1..9, 0).
QPushButton* digitKey(int d)
{
    // Digits 1 to 9 are keys 0 to 8, and digit 0 is key 9; digit 5, for example, is key 4. The
    // keypad must already exist, so a field has to be tapped first.
    return gpNumPad->key(d == 0 ? 9 : d - 1);
}
}

using TempCellTest = UiTest;

TEST_F(TempCellTest, StartsAtItsLimitsAndClampsWithoutOrdering)
{
    EditTempBox cell(0, 1000, 0, 1000, nullptr, "T1", QString::fromUtf8("℃"), 2, 10);
    EXPECT_EQ(cell.value(), 0);
    EXPECT_EQ(cell.getMinValue(), 0);
    EXPECT_EQ(cell.getMaxValue(), 1000);
    // Until setValue() is called the label stays blank, although value() already gives 0.
    EXPECT_EQ(cell.valueLabel()->text(), "");
    ASSERT_TRUE(cell.lowerField()->unitLabel());
    EXPECT_EQ(cell.lowerField()->unitLabel()->text(), QString::fromUtf8("℃"));

    // The bounds are stored as given, even outside the limits. CheckRange() then pulls -5 up to 0
    // and 2000 down to 1000, and the upper field shows 1000 / 10 = 100.
    cell.setValueRange(-5, 2000);
    EXPECT_EQ(cell.getMinValue(), -5);
    cell.CheckRange();
    EXPECT_EQ(cell.getMinValue(), 0);
    EXPECT_EQ(cell.getMaxValue(), 1000);
    EXPECT_EQ(cell.lowerField()->text(), "0");
    EXPECT_EQ(cell.upperField()->text(), "100");

    // Each bound is held to its own limits only. A lower bound above the upper one is neither
    // swapped nor corrected.
    cell.setValueRange(800, 200);
    cell.CheckRange();
    EXPECT_EQ(cell.getMinValue(), 800);
    EXPECT_EQ(cell.getMaxValue(), 200);

    // The starting values differ from the stored bounds of 800 and 200, so a write to either
    // variable would be noticed.
    int lo = 3, hi = 4;
    cell.valueRange(lo, hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 4);
    EXPECT_TRUE(cell.checkFocus(cell.upperField()));
    EXPECT_FALSE(cell.checkFocus(cell.lowerField()));
}

TEST_F(TempCellTest, JudgesInclusiveBoundsAndShowsByType)
{
    EditTempBox cell(0, 1000, 0, 1000, nullptr, "T1", "", 0, 1);
    cell.setValueRange(20, 80);
    struct Case { int value; bool inside; };
    // Both bounds count as inside: 20 and 80 pass, while 19 and 81 fail.
    for (const Case& c : {Case{19, false}, Case{20, true}, Case{80, true}, Case{81, false}}) {
        cell.setValue(c.value);
        EXPECT_EQ(cell.judgeValue(), c.inside) << c.value;
    }
    EXPECT_EQ(cell.valueLabel()->text(), "81");

    EditTempBox tenths(0, 1000, 0, 1000, nullptr, "T1", "", 2, 10);
    tenths.setValue(255);
    EXPECT_EQ(tenths.valueLabel()->text(), "25.5");
    tenths.setMaxValue(805);
    EXPECT_EQ(tenths.upperField()->text(), "80.5");

    // With 1 as the type the value is stored but the label stays blank, whatever the divisor.
    EditTempBox other(0, 1000, 0, 1000, nullptr, "T1", "", 1, 10);
    other.setValue(255);
    EXPECT_EQ(other.value(), 255);
    EXPECT_EQ(other.valueLabel()->text(), "");
}

// Follows a bound through typing, back-space and loss of focus. Typing changes the bound at once
// without a clamp, and leaving the field clamps it and writes its text again.
TEST_F(TempCellTest, KeypadDigitsChangeTheTouchedBoundAtOnce)
{
    showPage();
    auto* cell = new EditTempBox(0, 1000, 0, 1000, page, "T1", "", 0, 1);
    cell->move(50, 50);
    cell->setValueRange(100, 900);
    cell->show();

    QTest::mouseClick(cell->lowerField(), Qt::LeftButton);
    ASSERT_TRUE(gpNumPad && gpNumPad->isVisible());
    // The first digit after the tap replaces the old bound of 100; the next is appended, which
    // gives 2 and then 25.
    digitKey(2)->click();
    EXPECT_EQ(cell->getMinValue(), 2);
    digitKey(5)->click();
    EXPECT_EQ(cell->getMinValue(), 25);
    EXPECT_EQ(cell->lowerField()->text(), "25");
    EXPECT_EQ(cell->getMaxValue(), 900);

    // Back-space shortens the text only; the bound is shown again at focus-out.
    bool empty = false;
    cell->lowerField()->deleteValue(empty);
    EXPECT_EQ(cell->lowerField()->text(), "2");
    EXPECT_EQ(cell->getMinValue(), 25);

    // Moving to the upper field takes the focus from the lower one, whose shortened text "2" is
    // replaced by the bound that still holds, 25.
    QTest::mouseClick(cell->upperField(), Qt::LeftButton);
    EXPECT_EQ(cell->lowerField()->text(), "25");
    for (int d : {1, 2, 3, 4})
        digitKey(d)->click();
    EXPECT_EQ(cell->getMaxValue(), 1234) << "not clamped while typing";
    EXPECT_EQ(cell->getMinValue(), 25);

    QTest::mouseClick(cell->lowerField(), Qt::LeftButton);  // the upper field loses the focus
    EXPECT_EQ(cell->getMaxValue(), 1000);
    EXPECT_EQ(cell->upperField()->text(), "1000");
}

// A digit is appended by multiplying by ten and adding, which can leave the range of int:
// 999999999 followed by 9 would be 9999999999. The bound must stop at the largest or smallest int
// and not wrap round.
TEST_F(TempCellTest, TypedBoundStopsAtTheRangeOfInt)
{
    EditTempBox cell(0, 1000, 0, 1000, nullptr, "T1", "", 0, 1);
    cell.setMaxValue(999999999);
    cell.upperField()->addValue("9", false);
    EXPECT_EQ(cell.getMaxValue(), std::numeric_limits<int>::max());
    cell.setMinValue(-999999999);
    cell.lowerField()->addValue("9", false);
    EXPECT_EQ(cell.getMinValue(), std::numeric_limits<int>::min());
    // With true the digit starts a new number and the old bound is dropped.
    cell.lowerField()->addValue("7", true);
    EXPECT_EQ(cell.getMinValue(), 7);
    // A text that is not a digit counts as 0, so 7 becomes 7 x 10 + 0 = 70.
    cell.lowerField()->addValue("x", false);
    EXPECT_EQ(cell.getMinValue(), 70);
}

TEST_F(TempCellTest, LabelReportsLeftPressesOnly)
{
    QPixmap picture(20, 10);
    picture.fill(Qt::red);
    Label label(nullptr, picture);
    EXPECT_TRUE(label.hasScaledContents());
    label.resize(80, 40);
    label.show();
    QSignalSpy clicked(&label, SIGNAL(clicked()));
    QTest::mousePress(&label, Qt::RightButton);
    QTest::mouseRelease(&label, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mousePress(&label, Qt::LeftButton);
    // The signal comes with the press; it is counted before the button is released.
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseRelease(&label, Qt::LeftButton);
    // The point lies outside the original 20 x 10 picture, so it is red only if the picture was
    // enlarged to the label's 80 x 40.
    EXPECT_EQ(uitest::pixelOf(&label, {70, 30}), QColor(Qt::red));
}

TEST_F(TempCellTest, SliderJumpsToTheReleasePoint)
{
    C_Slider slider(nullptr);
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(200, 30);
    slider.show();
    QSignalSpy changed(&slider, SIGNAL(cChgValue(int)));
    struct Case { int x; int value; };
    // The slider is 200 px wide, so 2 px make one unit, and 101 gives 50 after the fraction is
    // dropped. Within 3 px of an end it jumps to that end: plain arithmetic would give 98 at x =
    // 197 and 1 at x = 3.
    for (const Case& c : {Case{197, 100}, Case{3, 0}, Case{101, 50}, Case{196, 98}, Case{4, 2}}) {
        // 37 is none of the expected values, so every click has to change the slider and send a
        // signal.
        slider.setValue(37);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 15));
        EXPECT_EQ(slider.value(), c.value) << c.x;
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.takeLast().at(0).toInt(), c.value) << c.x;
    }
    // A range as wide as int does not wrap round; no width gives the minimum.
    EXPECT_EQ(C_Slider::jumpValue(100, 200, 0, std::numeric_limits<int>::max()),
              std::numeric_limits<int>::max() / 2);
    // With a width of 0 the minimum is returned before any division.
    EXPECT_EQ(C_Slider::jumpValue(10, 0, 5, 50), 5);
    // Half of the width on a range of 20 adds 10 to the minimum: -40 + 10 = -30.
    EXPECT_EQ(C_Slider::jumpValue(10, 20, -40, -20), -30);
}
