// A standing NG on the real window (1920 x 1080, two cameras) with the board
// simulator as the moulding machine: whatever the operator is doing when the NG
// comes (a login, a question, a dialog, the editor), the board keeps the clamp
// lock and the alarm until the operator answers in the alarm view, the alarm view
// is on top as soon as the operator's hands are free, and the picture and the
// record carry the time of the NG. Also: the outputs at rest are what the
// operator set, the header counters follow the statistics, an answer for one
// camera leaves the others' alarms, the alarm panel never takes a tap meant
// for the button bar (nor the bar one meant for the panel), and the strip of
// confirmed notices leaves the alarm view's pictures whole.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QQueue>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <vector>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/cycle/StepVerdict.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/AlarmViewGate.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/screen/IndexButton.h"
#include "inspection/window/editor/EditorRules.h"
#include "settings/WidgetChangeCamera.h"
#include "settings/WizardParaWidget.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/FrontBoxWatch.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/TwoCameraPanel.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ModalBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"

using namespace testsupport;
using R = EditorRules;

namespace {

constexpr int kClamp = 1, kEjector = 2, kAlarm = 4;
constexpr int kHeld = kClamp | kAlarm;
constexpr int kWaitMs = 8000;

QString row(int r) { return gaLanStr[r][gLan]; }
QString stamp(const QDateTime& t) { return t.toString("yyyy-MM-dd_hh.mm.ss"); }
QString recordTime(const QDateTime& t) { return t.toString("hh.mm.ss"); }

// What the operator does with a box that opens: the NG may come first, while the
// box asks.
enum class Answer { Yes, No, Confirm, Service };

struct BoxStep
{
    Answer answer;
    bool ngWhileOpen = false;
};

// Answers the boxes that open, one step each, by taps on the window (a box runs
// inside the tap that opened it). Notes the boxes no step was left for.
class BoxScript : public FrontBoxWatch
{
public:
    BoxScript(QWidget* window, FakeClock* clock, std::function<void()> ng)
        : FrontBoxWatch(clock), window_(window), ng_(std::move(ng))
    {
    }
    void then(BoxStep s) { steps_.enqueue(s); }
    int left() const { return steps_.size(); }
    QStringList unexpected;

protected:
    void answer(QPointer<ModalBox> box) override
    {
        if (steps_.isEmpty()) {
            unexpected << box->metaObject()->className();
            box->reject();
            return;
        }
        const BoxStep s = steps_.dequeue();
        if (s.ngWhileOpen)
            ng_();
        if (box) {
            auto* login = qobject_cast<PasswordBox*>(box.data());
            if (login && s.answer == Answer::Service) {
                tap(window_, login->passwordField());
                letStand();   // the keypad the tap opened
                // with passwords on, the service code is followed by the month, day and hour
                for (const QChar digit : QString(ServiceCode::kDefaultCode) + Clock::now().toString("MMddhh"))
                    for (int k = 0; k < 10 && gpNumPad && gpNumPad->isVisible(); ++k)
                        if (gpNumPad->key(k)->text() == QString(digit)) {
                            tap(window_, gpNumPad->key(k));
                            break;
                        }
            }
            QWidget* button = nullptr;
            if (login)
                button = login->confirmButton();
            else if (auto* w = qobject_cast<WarnBox*>(box.data()))
                button = w->confirmButton;
            else if (auto* c = qobject_cast<ChooseBox*>(box.data()))
                button = s.answer == Answer::No ? c->noButton() : c->yesButton();
            if (button)
                tap(window_, button);
            if (box && box->isVisible()) {
                unexpected << QString("%1 not answered by its button").arg(box->metaObject()->className());
                box->reject();
            }
        }
    }

private:
    QWidget* window_;
    std::function<void()> ng_;
    QQueue<BoxStep> steps_;
};

class StandingAlarm : public TwoCameraPanel
{
protected:
    StandingAlarm() : TwoCameraPanel(true) {}

    WidgetChangeCamera* numbers() const
    {
        return static_cast<WidgetChangeCamera*>(w->pages[RoVaRudazo::kPageCameraNumbers]);
    }
    void showBar()
    {
        if (!bar()->isVisible())
            tapAt(w, QPoint(400, 700));
    }

    // The mould opens with a part left under the cameras in `cameras`: the mould
    // step is NG. Waits until the NG stands and the board holds it.
    void ngCycle(std::initializer_list<int> cameras = {0})
    {
        for (int c : cameras)
            stream.setSpot(c, true);
        freshPictures();
        clock.set(ngTime);
        sim.setInput(0, true);
        ngStood = waitUntil([this] { return w->viewState == 2 && held(); }, kWaitMs);
        EXPECT_TRUE(ngStood) << "the NG did not stand: viewState " << w->viewState << " board " << word();
        sim.setInput(0, false);
        // the NG's picture has its time to be written, then the clock moves on
        EXPECT_TRUE(waitUntil([this] { return !ngPictures(0).isEmpty(); }, kWaitMs)) << "the NG picture was not written";
        clock.set(laterTime);
    }
    // A mould without parts: a whole cycle OK.
    void okCycle()
    {
        stream.setSpot(0, false);
        stream.setSpot(1, false);
        freshPictures();
        const int before = gAllNum[0] + gAllNum[1];
        sim.setInput(0, true);
        EXPECT_TRUE(waitUntil([&] { return gAllNum[0] + gAllNum[1] >= before + 4 && !w->stepTimer[1]->isActive(); },
                              kWaitMs));
        sim.setInput(0, false);
        EXPECT_TRUE(waitUntil([this] { return (word() & kHeld) == 0; }, kWaitMs)) << word();
        settle(200);
    }

    // The alarm panel (or the button bar) that came has stood long enough to take a touch.
    void panelStood() { letGoneBoxesPass(&clock); }
    // What the operator's last tap did has stood on screen: the alarm view may come.
    void tapShown() { clock.advanceMs(AlarmViewGate::kTapShownMs); }

    static QStringList ngPictures(int camera)
    {
        return QDir(QString("alarmimage/camera%1/detect2/NG").arg(camera + 1)).entryList({"*.jpg"}, QDir::Files);
    }
    // Record lines (remarks) written at `t`.
    static QStringList linesAt(const QDateTime& t)
    {
        QStringList out;
        for (const QString& r : MainWindowFixture::recordRows())
            if (r.section('|', 0, 0) == recordTime(t))
                out << r.section('|', 2);
        return out;
    }
    static QString alarmLine(int camera) { return StepVerdict::AlarmRecordText(1 << (camera - 1), camera, gLan); }
    static QString clearedLine(int camera, int method) { return row(StepVerdict::kAlarmClearedRow).arg(camera).arg(row(method)); }

    // The alarm view on top: every camera, the editor on the live picture with the
    // alarm panel, its "Re-detected" under a touch at its centre, no box, no page
    // over it, the button bar away.
    bool alarmViewOnTop()
    {
        QWidget* reCheck = editor()->controls[R::kReCheck];
        return w->viewState == 2 && editor()->isVisible() && gSource == R::kLive && w->viewCamera == numCamera
               && reCheck->isVisible() && inside(widgetAt(w, centreOf(reCheck)), reCheck) && !ModalBox::front()
               && !settings()->isVisible() && !numbers()->isVisible() && !bar()->isVisible();
    }

    // The operator answers "Re-detected" once the part is out of the mould.
    void reDetectOnEmptyMould()
    {
        stream.setSpot(0, false);
        stream.setSpot(1, false);
        freshPictures();
        panelStood();
        clock.set(clearTime);
        tap(w, editor()->controls[R::kReCheck]);
    }

    const QDateTime ngTime{QDate(2026, 3, 2), QTime(10, 5, 7)};
    const QDateTime laterTime{QDate(2026, 3, 2), QTime(10, 9, 0)};
    const QDateTime clearTime{QDate(2026, 3, 2), QTime(10, 21, 33)};
    bool ngStood = false;
};

}  // namespace

// The NG comes while the operator is at one of the boxes, or in the editor.
// Columns: the board holds the clamp lock and the alarm until the answer in the
// alarm view; the alarm view is on top afterwards; the NG picture and the record
// line carry the NG's time. The answer releases the clamp and is recorded.
TEST_F(StandingAlarm, AnNgDuringABoxOrTheEditorIsHeldUntilAnsweredInTheAlarmView)
{
    struct Row
    {
        const char* what;
        QList<BoxStep> boxes;                // in the order they open
        std::function<void()> reach;   // taps; the boxes are answered by the script
        bool ngAfterReach = false;           // the NG comes with no box open
        std::function<bool()> workBack = [] { return true; };   // after the answer: the page put aside is back
    };
    const Row rows[] = {
        {"login box of System Param",
         {{Answer::Service, true}},
         [this] {
             showBar();
             tap(w, bar()->systemParaButton);
         }},
        {"stop question",
         {{Answer::Service}, {Answer::Yes, true}},
         [this] {
             showBar();
             tap(w, bar()->startStopButton);
         }},
        {"Area Settings password",
         {{Answer::Service, true}},
         [this] {
             showBar();
             tap(w, bar()->adjustAreaButton);
         }},
        {"camera numbering warning",
         {{Answer::Service}, {Answer::Confirm, true}},
         [this] {
             showBar();
             tap(w, bar()->systemParaButton);
             ASSERT_TRUE(settings()->isVisible());
             tap(w, settings()->button(settings::kToCamera));
             tap(w, settings()->button(settings::kReorder));
             ASSERT_TRUE(numbers()->isVisible());
             numbers()->numberBox(1)->setCurrentIndex(0);   // both cameras number 1
             tap(w, numbers()->confirmButton());
         },
         false,
         [this] { return numbers()->isVisible() && numbers()->numberBox(1)->currentIndex() == 0; }},
        {"export question",
         {{Answer::Service}, {Answer::No, true}},
         [this] {
             showBar();
             tap(w, bar()->systemParaButton);
             ASSERT_TRUE(settings()->isVisible());
             tap(w, settings()->button(settings::kToAdvanced));
             ASSERT_EQ(settings()->page(), settings::kPageAdvanced);
             tap(w, settings()->button(settings::kExportData));
         },
         false,
         [this] { return settings()->isVisible() && settings()->page() == settings::kPageAdvanced; }},
        {"region editor",
         {{Answer::Service}},
         [this] {
             showBar();
             tap(w, bar()->adjustAreaButton);
             ASSERT_TRUE(editor()->isVisible());
             tap(w, editor()->modeButton);   // the region tools
         },
         true},
    };
    f.answer.standAside(true);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        f.answer.standAside(true);
        const int recordsBefore = MainWindowFixture::recordRows().size();

        BoxScript script(w, &clock, [this] { ngCycle(); });
        for (const BoxStep& s : r.boxes)
            script.then(s);
        r.reach();
        if (HasFatalFailure())
            return;
        if (r.ngAfterReach)
            ngCycle();
        EXPECT_EQ(script.left(), 0) << "boxes not met";
        EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(", ").toStdString();
        if (!ngStood)
            continue;

        // held until the answer
        EXPECT_TRUE(held()) << "the clamp lock or the alarm went with the box: " << word();
        tapShown();
        const bool onTop = waitUntil([this] { return alarmViewOnTop(); }, 3000);
        EXPECT_TRUE(onTop) << "the alarm view is not on top: viewState " << w->viewState << " editor "
                           << editor()->isVisible() << " source " << gSource << " settings "
                           << settings()->isVisible() << " numbering " << numbers()->isVisible() << " bar "
                           << bar()->isVisible();
        settle(300);
        EXPECT_TRUE(held()) << word();
        EXPECT_EQ(w->viewState, 2);

        // picture and record at the NG's time
        EXPECT_TRUE(linesAt(ngTime).contains(alarmLine(1)))
            << MainWindowFixture::recordRows().mid(recordsBefore).join("\n").toStdString();
        const QStringList pictures = ngPictures(0);
        EXPECT_EQ(pictures.filter(stamp(ngTime)).size(), 1) << pictures.join(", ").toStdString();
        if (!onTop)
            continue;
        ScreenCheck::save(w->grab().toImage(), QString("standing-alarm-%1").arg(QString(r.what).replace(' ', '-')));

        // the answer
        reDetectOnEmptyMould();
        EXPECT_TRUE(waitUntil([this] { return (word() & kHeld) == 0; }, kWaitMs)) << "not released: " << word();
        EXPECT_NE(w->viewState, 2);
        EXPECT_TRUE(linesAt(clearTime).contains(clearedLine(1, 61)))
            << MainWindowFixture::recordRows().mid(recordsBefore).join("\n").toStdString();
        settle(500);
        EXPECT_TRUE(ngPictures(0).filter(stamp(clearTime)).isEmpty()) << "an NG picture carries the clearing time";
        EXPECT_TRUE(r.workBack()) << "the page put aside did not come back as it was";
    }
}

// Outputs 4 to 7 rest at 0 when no setting asks for them: before and after a
// System Param Confirm, and after a restart. The commit leaves the words of
// "system7" the operator did not touch. After a start only the clamp lock is on:
// it stays until a cycle is judged OK (or the operator stops detection).
TEST_F(StandingAlarm, OutputsAtRestAreWhatTheOperatorSet)
{
    gpWPara->isPswUsed = 0;
    const auto system7 = [] {
        QString value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "system7Read");
            db.setDatabaseName("PARAM.db");
            if (db.open()) {
                QSqlQuery q(db);
                q.exec("select value from sysparam where name = 'system7'");
                if (q.next())
                    value = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("system7Read");
        return value.split(' ').mid(14, 4);   // positions 15 to 18
    };
    const QStringList before = system7();
    EXPECT_EQ(word(), kClamp) << "at rest after the start";

    // the operator changes one setting and confirms it
    showBar();
    tap(w, bar()->systemParaButton);
    ASSERT_TRUE(settings()->isVisible());
    CheckBox* semiAuto = settings()->checkBox(settings::kSemiAuto);
    tapAt(w, semiAuto->mapToGlobal(QPoint(12, semiAuto->height() / 2)));
    f.answer.yes();
    tap(w, settings()->button(settings::kConfirm));
    ASSERT_FALSE(settings()->isVisible());
    EXPECT_EQ(system7(), before) << "the commit changed words the operator did not touch";
    settle(300);
    EXPECT_EQ(word(), kClamp) << "at rest after Confirm";

    // stop and start: every output is set anew
    showBar();
    f.answer.yes();
    tap(w, bar()->startStopButton);
    ASSERT_EQ(w->detectState, 3);
    tap(w, bar()->startStopButton);
    ASSERT_EQ(w->detectState, 1);
    EXPECT_TRUE(waitUntil([this] { return word() == 0x000; }, kWaitMs)) << "at rest after a stop and a start: " << word();
    settle(300);
    EXPECT_EQ(word(), 0x000) << "and it stays at rest";

    restart();
    settle(300);
    EXPECT_EQ(word(), kClamp) << "at rest after a restart";
}

// The counters in the cameras' headers and the production statistics count the
// same results, also when the program ends while an NG stands and starts again.
TEST_F(StandingAlarm, HeaderCountersFollowTheStatisticsAcrossADroppedAlarmAndARestart)
{
    gpWPara->isPswUsed = 0;
    ASSERT_NE(gpResStatisticsParam, nullptr);
    const auto expectEqual = [](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_NE(gpResStatisticsParam, nullptr);
        gpResStatisticsParam->setFindCount();
        for (int c = 0; c < 2; ++c) {
            int all = 0, ng = 0;
            for (int s = 0; s < 2; ++s) {
                const int bad = gpResStatisticsParam->getCount(Total, false, c, s);
                ng += bad;
                all += bad + gpResStatisticsParam->getCount(Total, true, c, s);
            }
            EXPECT_EQ(gAllNum[c], all) << "camera " << c + 1;
            EXPECT_EQ(gFailNum[c], ng) << "camera " << c + 1;
        }
    };
    okCycle();
    expectEqual("after an OK cycle");
    ngCycle();
    expectEqual("with the NG standing");
    EXPECT_EQ(gFailNum[0], 1);

    // the program ends with the NG standing and starts again
    restart();
    gpWPara->isPswUsed = 0;
    expectEqual("after the restart");
    EXPECT_EQ(gFailNum[0], 1);
    okCycle();
    expectEqual("after the next cycle");
}

// Both cameras NG; the part under camera 1 is taken out, camera 2 keeps its
// part. "Don't Detect" for camera 2 clears camera 2 alone: camera 1's NG still
// stands (and holds the board) until "Re-detected" judges it OK. Every clearing
// has its record line.
TEST_F(StandingAlarm, AnAnswerForOneCameraChangesOnlyThatCamerasAlarm)
{
    gpWPara->isPswUsed = 0;
    ngCycle({0, 1});
    ASSERT_TRUE(ngStood);
    ASSERT_TRUE(waitUntil([this] { return alarmViewOnTop(); }, 3000));
    EXPECT_TRUE(linesAt(ngTime).contains(StepVerdict::AlarmRecordText(0b11, 2, gLan)))
        << MainWindowFixture::recordRows().join("\n").toStdString();
    stream.setSpot(0, false);   // camera 1's mould is empty now
    freshPictures();
    panelStood();
    clock.set(clearTime);

    // camera 2 chosen on the alarm view, "Don't Detect", yes
    tapAt(w, centreOf(view(1)));
    ASSERT_EQ(w->viewCamera, 1);
    f.answer.yes();
    tap(w, editor()->controls[R::kNoCheck]);
    ASSERT_FALSE(f.answer.asked().isEmpty());
    EXPECT_EQ(f.answer.asked().last().text, row(105).arg(2));
    EXPECT_EQ(w->viewState, 2) << "camera 1's alarm went with camera 2's answer";
    EXPECT_EQ(w->camStepState[0][1], StepVerdict::kNgStanding);
    settle(300);
    EXPECT_TRUE(held()) << word();
    QStringList lines = linesAt(clearTime);
    EXPECT_TRUE(lines.contains(row(106).arg(2)));
    EXPECT_TRUE(lines.contains(clearedLine(2, 47))) << lines.join("\n").toStdString();
    EXPECT_FALSE(lines.contains(clearedLine(1, 61))) << lines.join("\n").toStdString();

    // camera 1: "Re-detected" judges it OK
    const QDateTime secondAnswer = clearTime.addSecs(40);
    clock.set(secondAnswer);
    ASSERT_TRUE(editor()->controls[R::kReCheck]->isVisible());
    tap(w, editor()->controls[R::kReCheck]);
    EXPECT_TRUE(waitUntil([this] { return (word() & kHeld) == 0; }, kWaitMs)) << word();
    EXPECT_NE(w->viewState, 2);
    lines = linesAt(secondAnswer);
    EXPECT_TRUE(lines.contains(clearedLine(1, 61))) << lines.join("\n").toStdString();
    EXPECT_FALSE(lines.contains(clearedLine(2, 61))) << lines.join("\n").toStdString();
}

// The alarm panel comes where the button bar stands. A tap meant for the bar
// that comes with the panel reaches neither; while the panel stands the bar is
// away (its strip beside the panel takes no touch); when the answer clears the
// alarm the bar comes back, and a tap meant for the panel reaches neither.
TEST_F(StandingAlarm, TheAlarmPanelAndTheButtonBarNeverShareATap)
{
    gpWPara->isPswUsed = 0;
    showBar();
    ASSERT_TRUE(bar()->isVisible());
    const QPoint systemPara = centreOf(bar()->systemParaButton);
    const QPoint stopStrip = bar()->startStopButton->mapToGlobal(QPoint(4, bar()->startStopButton->height() / 2));
    const int asked = f.answer.asked().size();

    // the NG comes while the operator reaches for "System Param"
    tapShown();
    stream.setSpot(0, true);
    freshPictures();
    sim.setInput(0, true);
    ASSERT_TRUE(waitUntil([this] { return editor()->isVisible() && gSource == R::kLive; }, kWaitMs));
    tapAt(w, systemPara);
    sim.setInput(0, false);
    EXPECT_EQ(f.answer.asked().size(), asked) << "the tap opened " << f.answer.asked().last().text.toStdString();
    EXPECT_FALSE(settings()->isVisible());
    EXPECT_EQ(w->viewState, 2);

    settle(300);
    EXPECT_FALSE(bar()->isVisible()) << "the bar stands under the alarm panel";
    panelStood();
    tapAt(w, stopStrip);
    EXPECT_EQ(f.answer.asked().size(), asked) << "the bar's strip took the tap";
    // "Disp Switching" moves the panel to the left edge: no bar behind it
    tap(w, editor()->controls[R::kSwitchSide]);
    EXPECT_LT(editor()->x(), 1920 / 2);
    EXPECT_FALSE(bar()->isVisible());
    tap(w, editor()->controls[R::kSwitchSide]);
    EXPECT_EQ(w->viewState, 2);
    EXPECT_TRUE(held());

    // the answer clears the alarm; a second tap at "Re-detected" comes as the bar returns
    stream.setSpot(0, false);
    freshPictures();
    const QPoint reCheck = centreOf(editor()->controls[R::kReCheck]);
    tapAt(w, reCheck);
    ASSERT_TRUE(waitUntil([this] { return (word() & kHeld) == 0; }, kWaitMs));
    ASSERT_TRUE(waitUntil([this] { return bar()->isVisible(); }, 3000));
    tapAt(w, reCheck);
    EXPECT_EQ(f.answer.asked().size(), asked) << "the bar took a tap meant for the panel";
    EXPECT_FALSE(settings()->isVisible());
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(w->detectState, 1);
}

// Notices the operator confirmed stand in the strip when an NG comes. While the
// alarm view stands the strip is out of sight: the cameras' pictures, which the
// operator searches for the fault, lie under nothing but the alarm panel; the
// notices stand on, and the strip comes back over the IO panel, the views ending
// above it, once the alarm is answered (picture in the screenshot folder).
TEST_F(StandingAlarm, TheStripOfConfirmedNoticesLeavesTheAlarmViewsPicturesWhole)
{
    const std::pair<const char*, int> faults[] = {{"pictures", 653}, {"statistics", 654}};
    for (const auto& fault : faults)
        gpWarnBox->raiseNotice(fault.first, row(fault.second));
    ASSERT_TRUE(waitUntil([] { return gpWarnBox->isVisible() && gpWarnBox->confirmButton->isVisible(); }, kWaitMs));
    letGoneBoxesPass(&clock);   // the operator reads them first
    tap(w, gpWarnBox->confirmButton);
    ASSERT_TRUE(gpWarnBox->folded() && gpWarnBox->isVisible());
    tapShown();
    const auto stripMeetsAPicture = [this] {
        const QRect strip(w->mapFromGlobal(gpWarnBox->mapToGlobal(QPoint(0, 0))), gpWarnBox->size());
        for (int c = 0; c < numCamera; ++c)
            if (gpWarnBox->isVisible() && strip.intersects(QRect(view(c)->mapTo(w, QPoint(0, 0)), view(c)->size())))
                return true;
        return false;
    };

    ngCycle({0});
    ASSERT_TRUE(waitUntil([this] { return alarmViewOnTop(); }, kWaitMs));
    settle(300);
    EXPECT_FALSE(stripMeetsAPicture()) << "the strip over a camera's picture in the alarm view";
    EXPECT_FALSE(gpWarnBox->isVisible()) << "the strip in the alarm view";
    EXPECT_EQ(gpWarnBox->notices().size(), 2) << "the notices stand on";
    EXPECT_FALSE(ScreenCheck::save(panelPicture(w), QString("standing-faults-strip_alarm-view_%1").arg(ScreenCheck::lanName(gLan)))
                     .isEmpty());

    reDetectOnEmptyMould();
    ASSERT_TRUE(waitUntil([this] { return (word() & kHeld) == 0 && !editor()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(waitUntil([] { return gpWarnBox->isVisible() && gpWarnBox->folded(); }, kWaitMs))
        << "the strip came back with the main screen";
    EXPECT_FALSE(stripMeetsAPicture()) << "the views end above the strip on the main screen";
    EXPECT_TRUE(ScreenCheck::unreadable(gpWarnBox).isEmpty());
}
