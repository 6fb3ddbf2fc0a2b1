// Labelled slider: geometry, thumb drag, buttons and keypad entry.
#include <QSignalSpy>
#include <QTest>

#include "app/Globals.h"
#include "tests/ui/UiFixture.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/controls/Slider.h"

// Drives the labelled slider with mouse events, button clicks and keypad keys, and checks how
// pixels along its track turn into values. Each test calls makeSlider(), which places a slider on
// a new panel of the shown page; the panel owns the slider, so deleting it ends both. The track
// begins at x = 295 and the thumb's zero position lies one margin further right, 6 px at the
// default width, so presses are given from 295 + 6. The keypad and the current edit are global, so
// the keypad test also checks that they follow the slider's life.
class SliderTest : public UiTest
{
protected:
    // A slider on a panel of the shown page; width 570 gives a travel of 190 px.
    Slider* makeSlider(int min, int max, int value, int width = 570)
    {
        // Every call replaces `panel` without deleting the old one, so a test that calls this in a
        // loop deletes the panel first. The explicit show() calls are needed because a child added
        // to a visible parent stays hidden.
        showPage();
        panel = new QWidget(page);
        panel->setGeometry(20, 300, 1000, 400);
        panel->show();
        auto* s = new Slider(min, max, 1, value, panel, "Area");
        s->setGeometry(10, 20, width, 60);
        s->show();
        return s;
    }
    QWidget* panel = nullptr;
};

TEST_F(SliderTest, GeometryFollowsTheWidth)
{
    Slider* s = makeSlider(0, 100, 50, 1000);
    EXPECT_EQ(s->objectName(), "Area");
    EXPECT_EQ(s->trackLength(), 630);
    EXPECT_EQ(s->trackMargin(), 18);
    EXPECT_EQ(s->travel(), 598);
    // The plus button ends flush with the right edge, 930 + 70 = 1000. The track of 630 px runs
    // from 295 to 925 and leaves 5 px to each button, as the minus button ends at 290.
    EXPECT_EQ(s->plusButton()->geometry(), QRect(930, 10, 70, 41));
    EXPECT_EQ(s->minusButton()->geometry(), QRect(220, 10, 70, 41));
    EXPECT_EQ(s->plusButton()->text(), "+ 1");
    EXPECT_EQ(s->minusButton()->text(), "- 1");
    // The edit has no width, so a tap on the value box lands on the slider itself, which then
    // opens the keypad for the edit.
    EXPECT_EQ(s->valueEdit()->geometry(), QRect(0, 0, 0, 60));
    // Forces a paint before the thumb's rectangle is read.
    s->grab();
    // The value 50 of 0 to 100 is half of the travel, 598 / 2 = 299 px, counted from the track's
    // start plus the margin.
    EXPECT_EQ(s->thumbRect(), QRect(295 + 18 + 299, 3, 10, 54));

    EXPECT_EQ(Slider::filledWidth(3, 0, 10, 190), 57);
    EXPECT_EQ(Slider::filledWidth(5, 5, 5, 190), 0);
    // -19 x 10 / 190 is exactly -1. At -18 px the result is about -0.95 and is cut towards zero,
    // so a drag to the left needs as many pixels per unit as one to the right.
    EXPECT_EQ(Slider::dragStep(-19, 190, 0, 10), -1);
    EXPECT_EQ(Slider::dragStep(-18, 190, 0, 10), 0);
}

TEST_F(SliderTest, DragStartsOnlyNearTheThumb)
{
    // Hit zone [thumb x - 20, thumb x + width + 19]: 20 px to the left, and on
    // the right up to 19 px past the thumb's right edge (x + 10).
    struct Case { int dx; bool drags; };
    const Case cases[] = {{-20, true}, {-21, false}, {0, true}, {29, true}, {30, false}};
    for (const Case& c : cases) {
        Slider* s = makeSlider(0, 100, 50);
        // The thumb begins at 295 + 6 + 95 = 396, so the zone under test runs from x = 376 to 425.
        const int thumbX = 295 + 6 + Slider::filledWidth(50, 0, 100, 190);
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(thumbX + c.dx, 30));
        // A press that starts a drag stores its position; otherwise the position stays at (-1,
        // -1), the value a release puts back.
        EXPECT_EQ(s->pressPosition().x() > 0, c.drags) << c.dx;
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(thumbX + c.dx, 30));
        EXPECT_EQ(s->pressPosition(), QPoint(-1, -1));
        delete panel;
    }
}

TEST_F(SliderTest, SlowDragAddsUpToOneUnit)
{
    Slider* s = makeSlider(0, 10, 0);
    ASSERT_EQ(s->travel(), 190);
    QSignalSpy changed(s, SIGNAL(valueChanged(int)));
    const int x0 = 295 + 6;
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(x0, 30));
    // One unit is 190 / 10 = 19 px: (x - press x) / 190 x 10 reaches 1 at 19 px.
    for (int dx = 1; dx <= 18; ++dx) {
        // Built by hand so that the event reports the left button as held during the move.
        QMouseEvent move(QEvent::MouseMove, QPointF(x0 + dx, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &move);
    }
    EXPECT_EQ(s->value(), 0);
    // The press position stays put until a whole unit is reached. If it followed every move, steps
    // of 1 px would each round to 0 and a slow drag would never change the value.
    EXPECT_EQ(s->pressPosition().x(), x0);
    QMouseEvent move(QEvent::MouseMove, QPointF(x0 + 19, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &move);
    EXPECT_EQ(s->value(), 1);
    EXPECT_EQ(s->pressPosition().x(), x0 + 19);
    EXPECT_EQ(changed.count(), 1);

    // A long drag is clamped to the range.
    QMouseEvent far(QEvent::MouseMove, QPointF(x0 + 500, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // From the new press position the move is 481 px, about 25 units, which would give 26 without
    // the clamp to 10.
    QApplication::sendEvent(s, &far);
    EXPECT_EQ(s->value(), 10);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 500, 30));
    // Releasing the button after a drag must not count as a tap that opens the keypad. The pointer
    // is tested first because the keypad may not exist yet.
    EXPECT_FALSE(gpNumPad && gpNumPad->isVisible());
}

TEST_F(SliderTest, ButtonsStepAndStopAtTheEnds)
{
    Slider* s = makeSlider(0, 3, 2);
    s->plusButton()->click();
    // The second click finds the slider already at its maximum of 3 and changes nothing.
    s->plusButton()->click();
    EXPECT_EQ(s->value(), 3);
    s->minusButton()->click();
    EXPECT_EQ(s->value(), 2);
    EXPECT_TRUE(s->plusButton()->autoRepeat());
    EXPECT_EQ(s->plusButton()->autoRepeatDelay(), 300);
    EXPECT_EQ(s->plusButton()->autoRepeatInterval(), 50);
    // The value passed is below the new minimum of 5, so the slider starts at 5.
    s->Reset(5, 8, 1, 1, "Sens");
    EXPECT_EQ(s->value(), 5);
    EXPECT_EQ(s->objectName(), "Sens");
}

TEST_F(SliderTest, TappingTheValueBoxOpensTheKeypad)
{
    Slider* s = makeSlider(3, 50, 20);
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(170, 30));
    ASSERT_TRUE(gpNumPad);
    EXPECT_TRUE(gpNumPad->isVisible());
    EXPECT_EQ(gpNumPad->parentWidget(), panel);
    EXPECT_EQ(Edit::current(), s->valueEdit());
    EXPECT_EQ(s->value(), 3);  // opening clears the edit: 0, clamped to the minimum
    gpNumPad->key(6)->click();  // 7
    EXPECT_EQ(s->value(), 7);
    // The 2 is appended to the 7, and the resulting 72 is cut to the maximum of 50 at once.
    gpNumPad->key(1)->click();  // 72 -> 50
    EXPECT_EQ(s->value(), 50);
    gpNumPad->key(10)->click();
    EXPECT_FALSE(gpNumPad->isVisible());

    // The box ends at x = 214.
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(215, 30));
    EXPECT_FALSE(gpNumPad->isVisible());

    delete panel;
    // The edit that was current has been deleted with the panel; the global pointer must be
    // cleared and not left pointing at it.
    EXPECT_EQ(Edit::current(), nullptr);
}

// A width of 300 px leaves no travel and equal limits leave no range, so both possible divisors
// are zero or less. The paint, the press and the move each run the calculation, and the value has
// to stay at 5.
TEST_F(SliderTest, NarrowOrEmptyRangeDoesNotDivideByZero)
{
    Slider* s = makeSlider(5, 5, 5, 300);
    EXPECT_LE(s->travel(), 0);
    s->grab();
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(295, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 30), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &move);
    EXPECT_EQ(s->value(), 5);
    EXPECT_EQ(Slider::filledWidth(5, 5, 5, 598), 0);
}
