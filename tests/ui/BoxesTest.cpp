// Warning box, question box and the two dialogs built on the question box.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/ui/UiFixture.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ChooseCaliNumWidget.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/editors/EditDateTime.h"
#include "ui/boxes/ModifyTimeWidget.h"
#include "ui/panel/ScreenWake.h"
#include "ui/boxes/WarnBox.h"

class BoxesTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        gpWPara = &para;
    }
    void TearDown() override
    {
        gpWPara = nullptr;
        UiTest::TearDown();
    }
    // Clicks a button once the caller's exec() runs.
    static void clickLater(QAbstractButton* b)
    {
        QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    }
    WizardPara para;
};

TEST_F(BoxesTest, BoxesStandAtTheScreenCentre)
{
    WarnBox warn(nullptr);
    EXPECT_EQ(warn.geometry(), QRect(137, 199, 750, 370));
    EXPECT_EQ(warn.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::CustomizeWindowHint));
    gShowW = 1920;
    gShowH = 1080;
    warn.show();
    EXPECT_EQ(warn.geometry().topLeft(), QPoint(585, 355));  // placed again at every show
    warn.hide();
    gShowW = 1024;
    gShowH = 768;

    ChooseBox question(nullptr, 750, 370);
    EXPECT_EQ(question.geometry(), QRect(137, 199, 750, 370));
    EXPECT_EQ(question.yesButton()->geometry(), QRect(105, 235, 220, 100));
    EXPECT_EQ(question.noButton()->geometry(), QRect(425, 235, 220, 100));
    EXPECT_FALSE(question.isVisible());

    ChooseBox small(nullptr, 600, 300);
    EXPECT_EQ(small.geometry(), QRect(212, 234, 600, 300));
    EXPECT_EQ(small.yesButton()->geometry(), QRect(30, 200, 220, 100));
    EXPECT_EQ(small.noButton()->geometry(), QRect(350, 200, 220, 100));
}

TEST_F(BoxesTest, ExecReturnsOneForYesOnly)
{
    ChooseBox question(nullptr, 750, 370);
    question.setText("Clear the serial numbers?");
    clickLater(question.yesButton());
    EXPECT_EQ(question.exec(), 1);
    EXPECT_FALSE(question.isVisible());
    clickLater(question.noButton());
    EXPECT_EQ(question.exec(), 0);
    EXPECT_EQ(question.text(), "Clear the serial numbers?");

    WarnBox warn(nullptr);
    clickLater(warn.confirmButton);
    EXPECT_EQ(warn.exec(), 1);

    ModifyTimeWidget clock(nullptr);
    EXPECT_EQ(clock.yesButton()->text(), "Confirm");
    EXPECT_EQ(clock.noButton()->text(), "Cancel");
    ASSERT_TRUE(clock.editor());
    EXPECT_EQ(clock.editor()->pos(), QPoint(0, 50));
    clickLater(clock.noButton());
    EXPECT_EQ(clock.exec(), 0);
    clickLater(clock.yesButton());
    EXPECT_EQ(clock.exec(), 1);
}

TEST_F(BoxesTest, ButtonCaptionsFollowTheLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        gLan = lan;
        WarnBox warn(nullptr);
        ChooseBox question(nullptr, 750, 370);
        EXPECT_EQ(warn.confirmButton->text(), "Confirm");  // English until the owner sets it
        EXPECT_EQ(question.yesButton()->text(), gaLanStr[122][lan]);
        EXPECT_EQ(question.noButton()->text(), gaLanStr[123][lan]);
    }
}

TEST_F(BoxesTest, ShowingABoxWakesADarkScreen)
{
    struct Case { bool dark; int offTime; bool timerStarted; };
    const Case cases[] = {{true, 60, true}, {true, 0, false}, {false, 60, false}};
    for (const Case& c : cases) {
        for (int kind = 0; kind < 2; ++kind) {
            win->lcdTimer->stop();
            win->screenOff = c.dark;
            para.screenOffTime = c.offTime;
            std::unique_ptr<QDialog> box(kind == 0 ? static_cast<QDialog*>(new WarnBox(nullptr))
                                                   : new ChooseBox(nullptr, 750, 370));
            box->show();
            EXPECT_FALSE(win->screenOff);
            EXPECT_EQ(win->lcdTimer->isActive(), c.timerStarted) << kind << " " << c.offTime;
            if (c.timerStarted)
                EXPECT_EQ(win->lcdTimer->interval(), c.offTime * 1000);
        }
    }

    // The hook is what switches the backlight.
    int calls = 0;
    static int* seen;
    seen = &calls;
    gScreenWakeHook = [](int on) {
        *seen += on;
        DefaultScreenWake(on);
    };
    win->screenOff = true;
    WarnBox warn(nullptr);
    warn.show();
    gScreenWakeHook = &DefaultScreenWake;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(win->screenOff);
}

TEST_F(BoxesTest, MessageLinesAreDrawnInTheUpperTwoThirds)
{
    WarnBox warn(nullptr);
    warn.setText("First line\r\nSecond line");
    const QImage img = warn.grab().toImage();
    QVector<int> redRows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                redRows << y;
                break;
            }
        }
    ASSERT_FALSE(redRows.isEmpty());
    EXPECT_GT(redRows.first(), 5);
    EXPECT_LE(redRows.last(), 250);
    int bands = 1;
    for (int i = 1; i < redRows.size(); ++i)
        if (redRows[i] != redRows[i - 1] + 1)
            ++bands;
    EXPECT_EQ(bands, 2);
    // White frame, then the background inside it.
    EXPECT_EQ(QColor(img.pixel(1, 100)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(10, 10)), uitest::kBackground);
}

TEST_F(BoxesTest, CalibrationPointSelector)
{
    ChooseCaliNumWidget selector(nullptr);
    ComboBox* combo = selector.pointCount();
    EXPECT_EQ(combo->geometry(), QRect(275, 122, 200, 50));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), " 4 ");
    EXPECT_EQ(combo->itemText(2), " 25 ");
    EXPECT_EQ(combo->font().pixelSize(), 33);
}
