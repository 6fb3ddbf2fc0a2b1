// An NG cycle that stands an alarm while the operator works: the alarm itself
// (stopped detection, the record line) goes out at once, but the alarm view never
// changes the screen under a press in progress and never closes a dialog holding
// the operator's changes; it comes when the press has ended and the work is put
// away. Stop Detection stays at hand in the alarm view.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "app/Globals.h"
#include "app/WizardPara.h"
#include "inspection/cycle/CycleCamera.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/IndexButton.h"
#include "inspection/window/WindowCycleHost.h"
#include "inspection/window/editor/EditorRules.h"
#include "settings/WizardParaWidget.h"
#include "tests/inspection/window/MainScreenFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScreenTap.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ColorButton.h"

using namespace testsupport;
using R = EditorRules;

namespace {

// A check box answers a touch on its box or its caption, not on the empty rest of its row.
QPoint onIndicator(const QWidget* box) { return box->mapToGlobal(QPoint(12, box->height() / 2)); }

class AlarmDuringWork : public MainScreenTest
{
protected:
    void SetUp() override { ASSERT_TRUE(open()); }
    // The window with passwords off and its button bar unfolded (by a press on a camera view).
    bool open()
    {
        if (!build())
            return false;
        gpWPara->isPswUsed = 0;
        if (!bar()->isVisible())
            tapAt(w, QPoint(400, 700));
        return bar()->isVisible();
    }
    WizardParaWidget* settings() const { return static_cast<WizardParaWidget*>(w->pages[RoVaRudazo::kPageSettings]); }
    DrawROIWidget* editor() const { return static_cast<DrawROIWidget*>(w->pages[RoVaRudazo::kPageEditor]); }

    // The mould step of a cycle judges camera 1 NG with no re-detection left.
    void ngCycle()
    {
        w->currentStep = 1;
        w->reDetectLeft[1] = 0;
        w->camStepState[0][1] = 1;
        w->cycleHost->camera(0).setVerdictOk(false);
        w->CheckNG();
    }
    // The alarm stood at once: detection stopped, the record line written.
    void expectAlarmStood(int recordsBefore)
    {
        EXPECT_EQ(w->viewState, 2);
        EXPECT_EQ(w->detectState, 3);
        const QStringList rows = MainWindowFixture::recordRows();
        ASSERT_EQ(rows.size(), recordsBefore + 1);
        EXPECT_EQ(rows.last().section('|', 2), gaLanStr[151][gLan].arg(1).chopped(1) + gaLanStr[152][gLan]);
    }
    // The alarm view: every camera, the editor on the live image with the alarm panel.
    bool alarmViewShown() const
    {
        return editor()->isVisible() && gSource == 1 && w->viewCamera == numCamera &&
               editor()->controls[R::kNoCheck]->isVisible() && !w->alarmViewPending;
    }
};

}  // namespace

// The operator presses a control of the page in front when the NG cycle comes:
// the press lands on that control, the page stays with what was typed in it, and
// the alarm view follows when the operator puts the page away.
TEST_F(AlarmDuringWork, ThePressLandsWhereItBeganAndTheWorkStays)
{
    struct Case
    {
        const char* what;
        std::function<void()> open;            // by taps
        std::function<QWidget*()> pressed;      // the control under the finger when the cycle comes
        bool onIndicator;                       // pressed on its box (a check box)
        std::function<void()> checkLanded;      // the press did what that control does
        std::function<void()> putAway;          // by taps
    };
    bool semiAutoBefore = false;
    const Case cases[] = {
        {"settings dialog with an unsaved change",
         [&] {
             tap(w, bar()->systemParaButton);
             ASSERT_TRUE(settings()->isVisible());
             semiAutoBefore = settings()->checkBox(settings::kSemiAuto)->isChecked();
             tapAt(w, onIndicator(settings()->checkBox(settings::kSemiAuto)));
             ASSERT_NE(settings()->checkBox(settings::kSemiAuto)->isChecked(), semiAutoBefore);
         },
         [&] { return settings()->checkBox(settings::kProdDetect); },
         true,
         [&] {
             EXPECT_TRUE(settings()->isVisible()) << "the alarm closed the dialog";
             EXPECT_NE(settings()->checkBox(settings::kSemiAuto)->isChecked(), semiAutoBefore)
                 << "the unsaved value was lost";
             EXPECT_EQ(settings()->checkBox(settings::kProdDetect)->isChecked(), gpWPara->isProdDetect == 0);
         },
         [&] {
             f.answer.yes();   // save the changes
             tap(w, settings()->button(settings::kConfirm));
             EXPECT_FALSE(settings()->isVisible());
             EXPECT_EQ(gpWPara->isSemiAuto != 0, !semiAutoBefore) << "the change was saved";
         }},
        {"editor on its templates",
         [&] {
             tap(w, bar()->adjustAreaButton);
             ASSERT_TRUE(editor()->isVisible());
             ASSERT_EQ(editor()->regionMode, 0);
         },
         [&] { return editor()->modeButton; },
         false,
         [&] {
             EXPECT_EQ(editor()->regionMode, 1) << "the press did not land on the mode button";
             EXPECT_EQ(gSource, 0) << "the alarm panel replaced the editing";
             EXPECT_TRUE(editor()->controls[R::kRect]->isVisible());
         },
         [&] { tap(w, editor()->controls[R::kEndSet]); }},
        {"main screen",
         [] {},
         [&] { return bar()->reTrainButton; },
         false,
         [&] {
             ASSERT_FALSE(f.answer.asked().isEmpty()) << "the press did not land on Resample";
             EXPECT_EQ(f.answer.asked().last().text, gaLanStr[137][gLan]);
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.destroy();
        ASSERT_TRUE(open());
        c.open();
        const int records = MainWindowFixture::recordRows().size();
        QWidget* target = c.pressed();
        ASSERT_TRUE(target && target->isVisible());
        const QPoint at = c.onIndicator ? onIndicator(target) : centreOf(target);
        ASSERT_TRUE(inside(widgetAt(w, at), target));

        pressAt(w, at);
        ngCycle();
        expectAlarmStood(records);
        EXPECT_TRUE(inside(widgetAt(w, at), target)) << "the alarm moved another control under the finger";
        settle(300);
        EXPECT_TRUE(inside(widgetAt(w, at), target)) << "the alarm moved another control under the finger";
        releaseAt(w, at);
        c.checkLanded();

        c.putAway();
        EXPECT_TRUE(waitUntil([&] { return alarmViewShown(); }, 3000)) << "the alarm view did not follow";
        EXPECT_EQ(w->viewState, 2);
    }
}

// From the alarm view the operator can always stop detection: "Disp Switching"
// moves the alarm panel off the button bar, "Stop Detection" stops after its
// question and puts the alarm aside.
TEST_F(AlarmDuringWork, StopDetectionIsAtHandInTheAlarmView)
{
    ngCycle();
    ASSERT_TRUE(waitUntil([&] { return alarmViewShown(); }, 3000));
    tap(w, editor()->controls[R::kSwitchSide]);
    QWidget* stop = bar()->startStopButton;
    ASSERT_TRUE(stop->isVisible());
    ASSERT_TRUE(inside(widgetAt(w, centreOf(stop)), stop)) << "Stop Detection is covered";
    EXPECT_EQ(bar()->startStopButton->text(), gaLanStr[127][gLan]);
    f.answer.yes();
    tap(w, stop);
    ASSERT_FALSE(f.answer.asked().isEmpty()) << "the tap did not reach Stop Detection";
    EXPECT_EQ(f.answer.asked().last().text, gaLanStr[140][gLan]);
    EXPECT_EQ(w->detectState, 3);
    EXPECT_EQ(w->viewState, 0);
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(MainWindowFixture::recordRows().last().section('|', 2), gaLanStr[141][gLan]);
}
