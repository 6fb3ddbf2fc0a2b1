// The operator's work while an NG comes, on the real window (1920 x 1080, two
// cameras) with the board simulator as the moulding machine and every entry made
// by touch: what was typed into the settings dialog through the on-screen keypads
// is there again when the dialog comes back after the alarm has been answered, and
// region edits the save question was answered no for are not asked about again by
// the next "Re-detected".

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QQueue>
#include <functional>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/AlarmViewGate.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/editor/EditorRules.h"
#include "inspection/window/screen/IndexButton.h"
#include "settings/WizardParaWidget.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/FrontBoxWatch.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/TwoCameraPanel.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ModalBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditBox.h"
#include "ui/editors/EditParam.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"

using namespace testsupport;
using R = EditorRules;

namespace {

constexpr int kClamp = 1, kAlarm = 4;
constexpr int kHeld = kClamp | kAlarm;
constexpr int kWaitMs = 8000;

QString row(int r) { return gaLanStr[r][gLan]; }

// The keypad on screen, and its key showing `text` (null when none does).
QWidget* keyFor(QChar text)
{
    if (gpNumPad && gpNumPad->isVisible()) {
        for (int k = 0; k < 10; ++k)
            if (gpNumPad->key(k)->text() == QString(text))
                return gpNumPad->key(k);
    } else if (gpNumCharPad && gpNumCharPad->isVisible()) {
        for (int k = 0; k < NumCharInput::kCharKeys; ++k)
            if (gpNumCharPad->key(k)->text() == QString(text))
                return gpNumCharPad->key(k);
    }
    return nullptr;
}

// The confirm key of the keypad on screen.
QWidget* keypadConfirm()
{
    if (gpNumPad && gpNumPad->isVisible())
        return gpNumPad->key(10);
    if (gpNumCharPad && gpNumCharPad->isVisible())
        return gpNumCharPad->key(NumCharInput::kConfirmKey);
    return nullptr;
}

enum class Answer { Yes, No, Confirm, Service };

// Answers the boxes that open by taps on the window, one step each (a box runs
// inside the tap that opened it), the service login typed on its keypad. Notes
// the text of every box met, and the boxes no step was left for.
class BoxTapper : public FrontBoxWatch
{
public:
    // clock: the test's injected clock, moved on before each answer until the box
    // takes taps, and after it until the place the box left takes taps again
    BoxTapper(QWidget* window, FakeClock* clock) : FrontBoxWatch(clock), window_(window) {}
    void then(Answer a) { steps_.enqueue(a); }
    int left() const { return steps_.size(); }
    QStringList seen;
    QStringList unexpected;

protected:
    void answer(QPointer<ModalBox> box) override
    {
        if (!box)
            return;
        QString text;
        if (auto* c = qobject_cast<ChooseBox*>(box.data()))
            text = c->text();
        else if (auto* w = qobject_cast<WarnBox*>(box.data()))
            text = w->text();
        seen << text;
        if (steps_.isEmpty()) {
            unexpected << QString("%1 \"%2\"").arg(box->metaObject()->className(), text);
            box->reject();
            return;
        }
        const Answer a = steps_.dequeue();
        QWidget* button = nullptr;
        if (auto* login = qobject_cast<PasswordBox*>(box.data())) {
            if (a == Answer::Service) {
                // passwords off: the four digits of the installation code alone
                tap(window_, login->passwordField());
                letStand();   // the keypad the tap opened
                for (const QChar digit : QString(ServiceCode::kDefaultCode))
                    if (QWidget* key = keyFor(digit))
                        tap(window_, key);
            }
            button = login->confirmButton();
        } else if (auto* w = qobject_cast<WarnBox*>(box.data())) {
            button = w->confirmButton;
        } else if (auto* c = qobject_cast<ChooseBox*>(box.data())) {
            button = a == Answer::No ? c->noButton() : c->yesButton();
        }
        if (button)
            tap(window_, button);
        if (box && box->isVisible()) {
            unexpected << QString("%1 not answered by its button").arg(box->metaObject()->className());
            box->reject();
        }
        letStand();
    }

private:
    QWidget* window_;
    QQueue<Answer> steps_;
};

class WorkUnderAlarm : public TwoCameraPanel
{
protected:
    // the boxes are left to the taps
    void prepare() override { f.answer.standAside(true); }

    void showBar()
    {
        if (!bar()->isVisible())
            tapAt(w, QPoint(400, 700));
    }

    // The mould opens with a part left under camera 1: the mould step is NG.
    // Waits until the NG stands and the board holds it.
    bool ngCycle()
    {
        stream.setSpot(0, true);
        freshPictures();
        board.sim.setInput(0, true);
        const bool stood = waitUntil([this] { return w->viewState == 2 && held(); }, kWaitMs);
        board.sim.setInput(0, false);
        return stood;
    }
    // The alarm view on top: the editor on the live picture with its "Re-detected"
    // under a touch at its centre, no box, the settings dialog and the bar away.
    bool alarmViewOnTop()
    {
        QWidget* reCheck = editor()->controls[R::kReCheck];
        return w->viewState == 2 && editor()->isVisible() && gSource == R::kLive && reCheck->isVisible()
               && inside(widgetAt(w, centreOf(reCheck)), reCheck) && !ModalBox::front() && !settings()->isVisible()
               && !bar()->isVisible();
    }
    // The alarm panel that came has stood long enough to take a touch.
    void panelStood() { letGoneBoxesPass(&clock); }
    // What the operator's last tap did has stood on screen: the alarm view may come.
    void tapShown() { clock.advanceMs(AlarmViewGate::kTapShownMs); }
    // A tap on a control of the alarm panel once it takes touches again.
    void tapPanel(int control)
    {
        panelStood();
        tap(w, editor()->controls[control]);
    }
    // A polygon of three corners drawn by taps on camera 1's template (the region
    // tools shown), closed by a tap on its first corner.
    void drawTriangle(QPoint at)
    {
        if (!editor()->polygonButton->isVisible())
            tap(w, editor()->modeButton);   // the region tools
        ASSERT_TRUE(editor()->polygonButton->isVisible());
        tap(w, editor()->polygonButton);
        for (const QPoint p : {at, at + QPoint(300, 0), at + QPoint(300, 250), at}) {
            ASSERT_TRUE(inside(widgetAt(w, p), view(0))) << "the corner is not on camera 1's view";
            tapAt(w, p);
        }
    }

};

}  // namespace

// The operator types into the fields of a page of System Param through the
// on-screen keypads (the last field's keypad still open) when the NG comes. The
// alarm view takes the screen; once "Re-detected" has answered it, the dialog is
// back on that page with every field holding what was typed, the new password and
// its confirmation included.
TEST_F(WorkUnderAlarm, EveryTypedFieldOfSystemParamComesBackAfterTheAlarm)
{
    struct Field
    {
        settings::ControlId id;
        QString typed;
    };
    struct PageRow
    {
        const char* what;
        settings::ControlId button;   // the page's button along the bottom
        int page;
        bool serviceLogin;            // the page asks for the service login
        QList<Field> fields;
    };
    using namespace settings;
    const PageRow pages[] = {
        {"System", kToSystem, kPageSystem, false, {{kProcDelay, "35"}, {kReMold, "7"}}},
        {"Camera", kToCamera, kPageCamera, false, {{kExposure, "42"}, {kGain, "17"}}},
        {"Input/Output", kToIO, kPageIO, true, {{kITime, "250"}, {kPreCut, "12"}}},
        {"Advanced", kToAdvanced, kPageAdvanced, true,
         {{kGroupName, "night2"}, {kOffset, "1234"}, {kNewPassword, "2468"}, {kConfirmPassword, "2468"}}},
    };
    // what a field holds: an edit box its value, a line edit its text
    const auto holds = [this](settings::ControlId id) {
        if (EditBox* box = settings()->editBox(id))
            return QString::number(box->value());
        return settings()->lineEdit(id)->text();
    };
    for (const PageRow& p : pages) {
        SCOPED_TRACE(p.what);
        restart();
        if (HasFatalFailure())
            return;
        BoxTapper tapper(w, &clock);
        showBar();
        tap(w, bar()->systemParaButton);
        ASSERT_TRUE(settings()->isVisible());
        if (p.serviceLogin)
            tapper.then(Answer::Service);
        tap(w, settings()->button(p.button));
        ASSERT_EQ(settings()->page(), p.page);
        EXPECT_EQ(tapper.left(), 0) << "the login was not asked";

        for (int i = 0; i < p.fields.size(); ++i) {
            const Field& field = p.fields[i];
            SCOPED_TRACE(field.typed.toStdString());
            EditBox* box = settings()->editBox(field.id);
            QWidget* target = box ? static_cast<QWidget*>(box->field()) : settings()->lineEdit(field.id);
            ASSERT_TRUE(target && target->isVisible());
            tap(w, target);
            ASSERT_TRUE((gpNumPad && gpNumPad->isVisible()) || (gpNumCharPad && gpNumCharPad->isVisible()))
                << "no keypad came";
            panelStood();   // the keypad that came takes taps
            for (const QChar c : field.typed) {
                QWidget* key = keyFor(c);
                ASSERT_NE(key, nullptr) << "no key " << QString(c).toStdString();
                tap(w, key);
            }
            ASSERT_EQ(holds(field.id), field.typed);
            // the NG comes while the last field's keypad is still open
            if (i + 1 < p.fields.size())
                tap(w, keypadConfirm());
        }

        ASSERT_TRUE(ngCycle()) << "the NG did not stand";
        tapShown();
        ASSERT_TRUE(waitUntil([this] { return alarmViewOnTop(); }, 3000)) << "the alarm view is not on top";

        // the answer: the part is taken out, "Re-detected"
        stream.setSpot(0, false);
        freshPictures();
        tapPanel(R::kReCheck);
        ASSERT_TRUE(waitUntil([this] { return (board.sim.outputWord() & kHeld) == 0; }, kWaitMs))
            << "not released: " << board.sim.outputWord();
        ASSERT_TRUE(waitUntil([this] { return settings()->isVisible(); }, 3000)) << "the dialog did not come back";
        EXPECT_EQ(settings()->page(), p.page);
        for (const Field& field : p.fields)
            EXPECT_EQ(holds(field.id), field.typed) << "lost with the alarm: " << int(field.id);
        // and the dialog shows them, each in its field (a password as its dots)
        ScreenCheck::save(w->grab().toImage(), QString("work-under-alarm-%1").arg(p.page));
        const QList<DrawnText> drawn = ScreenCheck::textsDrawn(settings());
        for (const Field& field : p.fields) {
            EditBox* box = settings()->editBox(field.id);
            const QString shown = box ? box->field()->displayText() : settings()->lineEdit(field.id)->displayText();
            EXPECT_TRUE(ScreenCheck::shows(drawn, shown)) << "not shown: " << shown.toStdString();
        }
        const QStringList faults = ScreenCheck::unreadable(settings());
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        EXPECT_TRUE(tapper.unexpected.isEmpty()) << tapper.unexpected.join(", ").toStdString();
    }
}

// Regions drawn in the editor stand unsaved when the NG comes. "Re-detected" with
// the part still there asks whether to save them: no. The next "Re-detected" does
// not ask again about those same edits; a region drawn after that answer is asked
// about once more. The answer that clears the alarm asks nothing and saves nothing.
TEST_F(WorkUnderAlarm, ReDetectedAsksAboutUnsavedEditsOnce)
{
    BoxTapper tapper(w, &clock);
    const auto questions = [&tapper] { return tapper.seen.filter(row(72)).size(); };
    showBar();
    tap(w, bar()->adjustAreaButton);
    ASSERT_TRUE(editor()->isVisible());
    ASSERT_EQ(gSource, R::kTemplate);
    ASSERT_EQ(w->viewCamera, 0);
    CammerSingleton& live = *view(0)->pLiveBlock;
    CammerSingleton& edit = *view(0)->pEditBlock;
    int liveRegions[kMaxStep];
    for (int s = 0; s < kMaxStep; ++s)
        liveRegions[s] = live.roiCount[s];
    const int step = w->editStep;
    drawTriangle(QPoint(400, 300));
    ASSERT_EQ(edit.roiCount[step], liveRegions[step] + 1) << "the region was not drawn";

    ASSERT_TRUE(ngCycle()) << "the NG did not stand";
    tapShown();
    ASSERT_TRUE(waitUntil([this] { return alarmViewOnTop(); }, 3000)) << "the alarm view is not on top";

    // the part is still there: asked, no; the NG stands on
    tapper.then(Answer::No);
    tapPanel(R::kReCheck);
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(tapper.left(), 0);
    settle(500);
    EXPECT_EQ(w->viewState, 2);
    EXPECT_TRUE(held());
    EXPECT_EQ(edit.roiCount[step], liveRegions[step] + 1) << "the edit is kept, unsaved";

    // again: the same edits are not asked about
    tapPanel(R::kReCheck);
    settle(500);
    EXPECT_EQ(questions(), 1) << "asked again about edits answered no";
    EXPECT_EQ(w->viewState, 2);
    EXPECT_TRUE(tapper.unexpected.isEmpty()) << tapper.unexpected.join(", ").toStdString();
    tapper.unexpected.clear();

    // a further region on camera 1's template of the alarm step, back to the live
    // picture: asked once more (no), then not again
    panelStood();
    tapAt(w, centreOf(view(0)));
    ASSERT_EQ(w->viewCamera, 0);
    tapPanel(R::kLiveTemp);
    ASSERT_EQ(gSource, R::kTemplate);
    const int alarmStep = w->editStep;
    const int drawn = edit.roiCount[alarmStep];
    drawTriangle(QPoint(900, 300));
    ASSERT_EQ(edit.roiCount[alarmStep], drawn + 1) << "the second region was not drawn";
    tap(w, editor()->modeButton);   // the template browsing, with "Live<->Temp"
    tapPanel(R::kLiveTemp);
    ASSERT_EQ(gSource, R::kLive);
    tapper.then(Answer::No);
    tapPanel(R::kReCheck);
    EXPECT_EQ(questions(), 2) << "a new edit was not asked about";
    EXPECT_EQ(tapper.left(), 0);
    settle(500);
    tapPanel(R::kReCheck);
    settle(500);
    EXPECT_EQ(questions(), 2) << "asked again about edits answered no";

    // the part taken out: the answer clears the alarm, asks nothing, saves nothing
    stream.setSpot(0, false);
    freshPictures();
    tapPanel(R::kReCheck);
    EXPECT_TRUE(waitUntil([this] { return (board.sim.outputWord() & kHeld) == 0; }, kWaitMs))
        << "not released: " << board.sim.outputWord();
    EXPECT_NE(w->viewState, 2);
    EXPECT_EQ(questions(), 2);
    for (int s = 0; s < kMaxStep; ++s)
        EXPECT_EQ(live.roiCount[s], liveRegions[s]) << "step " << s << ": an edit answered no was saved";
    EXPECT_TRUE(tapper.unexpected.isEmpty()) << tapper.unexpected.join(", ").toStdString();
}
