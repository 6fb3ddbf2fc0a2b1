// An NG cycle that stands an alarm while the operator works: the alarm itself
// (stopped detection, the record line) goes out at once; the alarm view never
// changes the screen under a press in progress, comes once the press has ended
// and what it did has stood on screen a moment, and never loses the work of the
// page it puts aside.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <functional>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/CycleCamera.h"
#include "inspection/cycle/StepVerdict.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/AlarmViewGate.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/screen/IndexButton.h"
#include "inspection/window/WindowCycleHost.h"
#include "inspection/window/editor/EditorRules.h"
#include "settings/WizardParaWidget.h"
#include "statistics/ResStatisticsParam.h"
#include "statistics/views/StatisticsWidget.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenTap.h"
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
    CammerWidget* view(int c) const { return static_cast<CammerWidget*>(w->pages[c]); }

    // the time the alarm panel holds its touches runs on it
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))};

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
        EXPECT_EQ(rows.last().section('|', 2), StepVerdict::AlarmRecordText(1, 1, gLan));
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
// the press lands on that control, then, once what it did has stood on screen a
// moment, the alarm view comes. A page holding the operator's work is put aside
// with it and comes back, as it was, when the alarm has been answered; inside the
// editor the alarm panel comes the same way and the edits stay for the answer's
// commit.
TEST_F(AlarmDuringWork, ThePressLandsWhereItBeganAndTheWorkStays)
{
    struct Case
    {
        const char* what;
        std::function<void()> open;            // by taps
        std::function<QWidget*()> pressed;      // the control under the finger when the cycle comes
        bool onIndicator;                       // pressed on its box (a check box)
        std::function<void()> checkLanded;      // the press did what that control does
        std::function<void()> checkBack;        // after the answer: the work is there again
        std::function<QWidget*()> window = {};  // the window pressed in, when not the main window
    };
    bool semiAutoBefore = false;
    bool prodDetectBefore = false;
    int liveRegions = 0;
    const auto statistics = [] { return StatisticsWidget::instance; };
    const QString archivedDay = "2026-03-01";
    int exportQuestions = 0;
    const Case cases[] = {
        {"statistics page on an archived day",
         [&] {
             ASSERT_TRUE(QDir().mkpath(ResStatisticsParam::kArchiveDir));
             QFile archive(QDir(ResStatisticsParam::kArchiveDir).filePath(archivedDay + ".db"));
             ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
             archive.close();
             ASSERT_TRUE(bar()->statisticsButton);
             tap(w, bar()->statisticsButton);
             ASSERT_TRUE(statistics() && statistics()->isVisible());
             const QList<QListWidgetItem*> day = statistics()->dayList->findItems(archivedDay, Qt::MatchExactly);
             ASSERT_EQ(day.size(), 1);
             tapAt(statistics(), statistics()->dayList->viewport()->mapToGlobal(
                                     statistics()->dayList->visualItemRect(day.first()).center()));
             ASSERT_EQ(statistics()->dayList->currentItem()->text(), archivedDay);
             exportQuestions = f.modalTexts().filter(gaLanStr[324][gLan]).size();
         },
         [&] { return statistics()->exportButton; },
         false,
         [&] {
             // the export asks first; the default answer is no
             EXPECT_EQ(f.modalTexts().filter(gaLanStr[324][gLan]).size(), exportQuestions + 1)
                 << "the press did not land on Export DT";
         },
         [&] {
             ASSERT_TRUE(statistics()->isVisible()) << "the statistics page did not come back";
             EXPECT_EQ(statistics()->dayList->currentItem()->text(), archivedDay) << "the day shown went";
             // a second tap aimed at the panel's answer meets the page that came where it stood: dropped
             tap(statistics(), statistics()->returnButton);
             EXPECT_TRUE(statistics()->isVisible()) << "a tap just after the page came answered it";
             // on top, answering its own buttons once it has stood long enough to take a touch
             letGoneBoxesPass(&clock);
             EXPECT_TRUE(inside(widgetAt(statistics(), centreOf(statistics()->exportButton)), statistics()->exportButton));
             tap(statistics(), statistics()->returnButton);
             EXPECT_FALSE(statistics()->isVisible());
             delete statistics();
         },
         statistics},
        {"settings dialog with an unsaved change",
         [&] {
             tap(w, bar()->systemParaButton);
             ASSERT_TRUE(settings()->isVisible());
             semiAutoBefore = settings()->checkBox(settings::kSemiAuto)->isChecked();
             prodDetectBefore = settings()->checkBox(settings::kProdDetect)->isChecked();
             tapAt(w, onIndicator(settings()->checkBox(settings::kSemiAuto)));
             ASSERT_NE(settings()->checkBox(settings::kSemiAuto)->isChecked(), semiAutoBefore);
         },
         [&] { return settings()->checkBox(settings::kProdDetect); },
         true,
         [&] {
             EXPECT_NE(settings()->checkBox(settings::kProdDetect)->isChecked(), prodDetectBefore)
                 << "the press did not land";
         },
         [&] {
             ASSERT_TRUE(settings()->isVisible()) << "the dialog did not come back";
             EXPECT_NE(settings()->checkBox(settings::kSemiAuto)->isChecked(), semiAutoBefore)
                 << "the unsaved value was lost";
             EXPECT_NE(settings()->checkBox(settings::kProdDetect)->isChecked(), prodDetectBefore);
             EXPECT_EQ(gpWPara->isSemiAuto != 0, semiAutoBefore) << "nothing was saved meanwhile";
             f.answer.yes();   // save the changes, once the dialog has stood long enough to take a touch
             letGoneBoxesPass(&clock);
             tap(w, settings()->button(settings::kConfirm));
             EXPECT_FALSE(settings()->isVisible());
             EXPECT_EQ(gpWPara->isSemiAuto != 0, !semiAutoBefore) << "the change was saved";
         }},
        {"editor on its templates",
         [&] {
             tap(w, bar()->adjustAreaButton);
             ASSERT_TRUE(editor()->isVisible());
             ASSERT_EQ(editor()->regionMode, 0);
             // a region added and not committed yet
             CammerSingleton& edit = *view(0)->pEditBlock;
             liveRegions = view(0)->pLiveBlock->roiCount[w->editStep];
             edit.SetDefaultRegion(w->editStep, liveRegions);
             edit.roiCount[w->editStep] = liveRegions + 1;
         },
         [&] { return editor()->modeButton; },
         false,
         [&] { EXPECT_EQ(editor()->regionMode, 1) << "the press did not land on the mode button"; },
         [&] {
             // the answer asked to commit the edit (the default answer is no): it stays an edit
             EXPECT_TRUE(f.modalTexts().contains(gaLanStr[72][gLan]));
             EXPECT_EQ(view(0)->pLiveBlock->roiCount[w->editStep], liveRegions);
         }},
        {"main screen",
         [] {},
         [&] { return bar()->reTrainButton; },
         false,
         [&] {
             ASSERT_FALSE(f.answer.asked().isEmpty()) << "the press did not land on Resample";
             EXPECT_EQ(f.answer.asked().last().text, gaLanStr[137][gLan]);
         },
         [&] { EXPECT_TRUE(bar()->isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.destroy();
        letGoneBoxesPass(&clock);   // the screen the last case left has settled
        ASSERT_TRUE(open());
        c.open();
        const int records = MainWindowFixture::recordRows().size();
        QWidget* target = c.pressed();
        ASSERT_TRUE(target && target->isVisible());
        QWidget* window = c.window ? c.window() : w;
        const QPoint at = c.onIndicator ? onIndicator(target) : centreOf(target);
        ASSERT_TRUE(inside(widgetAt(window, at), target));

        pressAt(window, at);
        ngCycle();
        expectAlarmStood(records);
        EXPECT_TRUE(inside(widgetAt(window, at), target)) << "the alarm moved another control under the finger";
        settle(300);
        EXPECT_TRUE(inside(widgetAt(window, at), target)) << "the alarm moved another control under the finger";
        releaseAt(window, at);
        c.checkLanded();
        // what the press did stands on screen a moment before the view comes
        settle(200);
        EXPECT_FALSE(alarmViewShown()) << "the page went before it showed what the press did";
        clock.advanceMs(AlarmViewGate::kTapShownMs);
        EXPECT_TRUE(waitUntil([&] { return alarmViewShown(); }, 3000)) << "the alarm view did not come";
        EXPECT_EQ(w->viewState, 2);
        if (c.pressed() == editor()->modeButton)
            EXPECT_EQ(view(0)->pEditBlock->roiCount[w->editStep], liveRegions + 1) << "the edit went with the alarm";

        // the answer, once the alarm panel has stood long enough to take a touch: this
        // mould is not detected on any camera
        letGoneBoxesPass(&clock);
        const int questions = f.modalTexts().filter(gaLanStr[102][gLan]).size();
        f.answer.yes();
        tap(w, editor()->controls[R::kNoCheck]);
        EXPECT_EQ(f.modalTexts().filter(gaLanStr[102][gLan]).size(), questions + 1);
        EXPECT_NE(w->viewState, 2);
        c.checkBack();
    }
}
