// The shared boxes as an operator meets them on the panel: whatever page is on
// screen, the box a tap opens stands on top of it, a touch at its centre meets
// the box, and a tap on its button answers it. The service login is typed on the
// digit keypad, so "Input output" and "Advanced Param" open by taps alone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QQueue>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/RecordWriter.h"
#include "inspection/window/screen/IndexButton.h"
#include "inspection/window/Startup.h"
#include "inspection/window/editor/EditorRules.h"
#include "settings/WidgetChangeCamera.h"
#include "settings/WizardParaWidget.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/FrontBoxWatch.h"
#include "tests/inspection/window/fixtures/ServiceLoginTaps.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/MainWindowFleetCamera.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ModalBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"
#include "ui/panel/TapGuard.h"

using namespace testsupport;
using settings::ControlId;

namespace {

enum class Answer { Left, Right, Service };   // Left: Confirm / Yes, Right: No / Cancel

// Answers, by taps on the main window, the boxes that open while a tap is
// handled (a box runs inside the tap that opened it). For each box it notes its
// text, whether a touch at its centre meets it, and whether the tap on its
// answer made it go.
class BoxTapper : public FrontBoxWatch
{
public:
    struct Seen
    {
        QString text;
        bool centreOnBox = false;
        bool buttonOnTop = false;
        bool answered = false;
    };

    BoxTapper(QWidget* window, FakeClock* clock) : FrontBoxWatch(clock), window_(window) {}

    BoxTapper& then(Answer a)
    {
        script_.enqueue(a);
        return *this;
    }
    QList<Seen> seen;
    // Called with each box on screen before it is answered (a login box with its
    // keypad open).
    std::function<void(ModalBox*)> onShow;

protected:
    // the box that asks now, once for each time it is on screen
    void answer(QPointer<ModalBox> box) override
    {
        Seen s;
        if (auto* w = qobject_cast<WarnBox*>(box.data()))
            s.text = w->text();
        else if (auto* c = qobject_cast<ChooseBox*>(box.data()))
            s.text = c->text();
        if (script_.isEmpty()) {
            // a box nobody expected: noted and put away, so that the test goes on
            s.text = "unexpected: " + (s.text.isEmpty() ? QString(box->metaObject()->className()) : s.text);
            seen << s;
            box->reject();
            return;
        }
        s.centreOnBox = inside(widgetAt(window_, centreOf(box)), box);
        const Answer a = script_.dequeue();
        auto* login = a == Answer::Service ? qobject_cast<PasswordBox*>(box.data()) : nullptr;
        if (login)
            tap(window_, login->passwordField());   // the keypad opens
        if (onShow)
            onShow(box);
        if (login)
            typeServiceCode(window_, clock());
        QWidget* button = answerButton(box, a);
        s.buttonOnTop = button && inside(widgetAt(window_, centreOf(button)), button);
        if (button)
            tap(window_, button);
        s.answered = !box || !box->isVisible();
        if (!s.answered) {
            QWidget* hit = button ? widgetAt(window_, centreOf(button)) : nullptr;
            auto* hitButton = qobject_cast<QAbstractButton*>(hit);
            s.text += QString(" [not answered; the tap met %1 \"%2\"; the box %3 a window of its own]")
                          .arg(hit ? hit->metaObject()->className() : "nothing",
                               hitButton ? hitButton->text() : QString(), box->isWindow() ? "is" : "is not");
            box->reject();   // the test goes on
        }
        seen << s;
    }

private:
    static QWidget* answerButton(ModalBox* box, Answer a)
    {
        if (auto* w = qobject_cast<WarnBox*>(box))
            return w->confirmButton;
        if (auto* c = qobject_cast<ChooseBox*>(box))
            return a == Answer::Right ? c->noButton() : c->yesButton();
        if (auto* p = qobject_cast<PasswordBox*>(box))
            return a == Answer::Right ? p->cancelButton() : p->confirmButton();
        return nullptr;
    }

    QWidget* window_;
    QQueue<Answer> script_;
};

// Runs a test's look at the first box that comes in front, inside the tap that
// opened it; `ran` says whether a box came at all.
class AtTheBox : public FrontBoxWatch
{
public:
    AtTheBox(FakeClock* clock, std::function<void(ModalBox*)> look) : FrontBoxWatch(clock), look_(std::move(look)) {}
    bool ran = false;

protected:
    void answer(QPointer<ModalBox> box) override
    {
        if (ran || !box)
            return;
        ran = true;
        look_(box);
    }

private:
    std::function<void(ModalBox*)> look_;
};

enum class Page { MainScreen, Settings, CameraNumbers, Editor };

const char* name(Page p)
{
    switch (p) {
    case Page::MainScreen: return "main screen";
    case Page::Settings: return "settings dialog";
    case Page::CameraNumbers: return "camera numbering dialog";
    case Page::Editor: return "editor";
    }
    return "";
}

// The main window on the 1920 x 1080 panel with the simulated camera (two views).
class Panel
{
public:
    bool build(int lan = -1)
    {
        if (lan >= 0) {   // as the panel starts in that language, with its pictures
            loadSkinPictures();
            storeLanguage(lan);
            if (::testing::Test::HasFatalFailure())
                return false;
        }
        FleetCamera::install(FleetCamera::Plan());
        if (!f.buildOnPanel())
            return false;
        w = f.win();
        w->show();
        f.answer.standAside(true);
        gpWPara->isPswUsed = 0;   // the settings open without a login; the service code alone logs in
        ServiceCode::setCode(ServiceCode::kDefaultCode);
        // the boxes of the panel before went with their window, not under a finger;
        // those of its start have stood
        TapGuard::instance().reset();
        testsupport::letGoneBoxesPass(&clock);
        return true;
    }
    ~Panel()
    {
        if (w)
            w->hide();
        gSource = -1;
    }
    IndexButton* bar() const { return static_cast<IndexButton*>(w->pages[RoVaRudazo::kPageButtonBar]); }
    WizardParaWidget* settings() const { return static_cast<WizardParaWidget*>(w->pages[RoVaRudazo::kPageSettings]); }
    WidgetChangeCamera* numbers() const
    {
        return static_cast<WidgetChangeCamera*>(w->pages[RoVaRudazo::kPageCameraNumbers]);
    }
    DrawROIWidget* editor() const { return static_cast<DrawROIWidget*>(w->pages[RoVaRudazo::kPageEditor]); }

    void tapOn(QWidget* target) { tap(w, target); }
    // The bar unfolds with a press on a camera view when it is folded away.
    void showBar()
    {
        if (!bar()->isVisible())
            tapAt(w, QPoint(400, 700));
    }

    bool open(Page p)
    {
        switch (p) {
        case Page::MainScreen:
            return true;
        case Page::Settings:
            showBar();
            tapOn(bar()->systemParaButton);
            return settings()->isVisible();
        case Page::CameraNumbers:
            if (!open(Page::Settings))
                return false;
            tapOn(settings()->button(settings::kToCamera));
            tapOn(settings()->button(settings::kReorder));
            return numbers()->isVisible();
        case Page::Editor:
            showBar();
            tapOn(bar()->adjustAreaButton);
            return editor()->isVisible();
        }
        return false;
    }

    // the time a box that came or went holds taps runs on it
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0))};
    MainWindowFixture f;
    RoVaRudazo* w = nullptr;
};

QString row(int r) { return gaLanStr[r][gLan]; }

}  // namespace

TEST(BoxesOnTop, EveryBoxStandsOverEveryPageAndATapAnswersIt)
{

    struct Box
    {
        const char* what;
        // Opens the box on the panel showing `page`: by taps where that page
        // offers the way, else by the opener itself.
        std::function<void(Panel&, Page)> open;
        QList<Answer> answers;
        std::function<QStringList()> texts;   // of the warning and question boxes, in order ("" for a login box)
        std::function<void(Panel&, Page)> after;   // what the answers must have left
    };
    const auto loginTo = [](ControlId button, void (WizardParaWidget::*opener)(), int page) {
        return Box{button == settings::kToIO ? "service login via Input output" : "service login via Advanced Param",
                   [=](Panel& p, Page on) {
                       if (on == Page::Settings)
                           p.tapOn(p.settings()->button(button));
                       else
                           (p.settings()->*opener)();
                   },
                   {Answer::Service},
                   [] { return QStringList{QString()}; },
                   [=](Panel& p, Page) {
                       EXPECT_EQ(p.w->loginLevel, 2);
                       EXPECT_EQ(p.settings()->page(), page);
                   }};
    };
    const Box boxes[] = {
        loginTo(settings::kToIO, &WizardParaWidget::SlotToIO, settings::kPageIO),
        loginTo(settings::kToAdvanced, &WizardParaWidget::SlotToAdvance, settings::kPageAdvanced),
        {"warning via camera numbering",
         [](Panel& p, Page on) {
             p.numbers()->numberBox(1)->setCurrentIndex(0);   // cameras 1 and 2 both number 1
             if (on == Page::CameraNumbers)
                 p.tapOn(p.numbers()->confirmButton());
             else
                 p.numbers()->SlotOK();
         },
         {Answer::Left},
         [] { return QStringList{row(361).arg(1)}; },
         [](Panel&, Page) {}},
        {"warning via export",
         [](Panel& p, Page on) {
             if (on == Page::Settings) {
                 p.tapOn(p.settings()->button(settings::kToAdvanced));   // the login box comes first
                 p.tapOn(p.settings()->button(settings::kExportData));
             } else {
                 p.settings()->SlotExportData();
             }
         },
         {Answer::Left, Answer::Left},
         [] { return QStringList{row(324), row(147)}; },
         [](Panel&, Page) {}},
        {"question box",
         [](Panel& p, Page on) {
             switch (on) {
             case Page::MainScreen:
                 p.showBar();
                 p.tapOn(p.bar()->startStopButton);
                 break;
             case Page::Settings:
                 p.tapOn(p.settings()->button(settings::kResetCount));
                 break;
             case Page::CameraNumbers:
                 p.tapOn(p.numbers()->confirmButton());   // numbers as they are: the power question
                 break;
             case Page::Editor:
                 p.tapOn(p.editor()->modeButton);   // the region tools
                 p.tapOn(p.editor()->controls[EditorRules::kDeleteAllRegions]);
                 break;
             }
         },
         {Answer::Right},
         [] { return QStringList{}; },
         [](Panel& p, Page) { EXPECT_EQ(p.w->detectState, 1); }},
    };
    const std::map<Page, int> questionRow = {
        {Page::MainScreen, 140}, {Page::Settings, 616}, {Page::CameraNumbers, 291}, {Page::Editor, 67}};

    for (const Box& box : boxes) {
        for (const Page page : {Page::Settings, Page::CameraNumbers, Page::Editor, Page::MainScreen}) {
            SCOPED_TRACE(std::string(box.what) + " over the " + name(page));
            QTemporaryDir disk;   // the USB disk of the export (a folder named by the second)
            qputenv("MOLDMONITOR_USB_DIR", disk.path().toUtf8());
            Panel p;
            ASSERT_TRUE(p.build());
            ASSERT_TRUE(p.open(page));
            QList<Answer> answers = box.answers;
            QStringList texts = box.texts();
            if (texts.isEmpty())
                texts << row(questionRow.at(page));
            // Advanced Param behind its login on the settings page, before the export
            if (page == Page::Settings && QString(box.what) == "warning via export") {
                answers.prepend(Answer::Service);
                texts.prepend(QString());
            }
            BoxTapper tapper(p.w, &p.clock);
            for (Answer a : answers)
                tapper.then(a);
            box.open(p, page);
            ASSERT_TRUE(waitUntil([&] { return tapper.seen.size() == answers.size(); }, 10000))
                << tapper.seen.size() << " of " << answers.size() << " boxes answered: " << [&] {
                       QStringList t;
                       for (const BoxTapper::Seen& s : tapper.seen)
                           t << s.text;
                       return t.join(" | ").toStdString();
                   }();
            for (int i = 0; i < tapper.seen.size(); ++i) {
                const BoxTapper::Seen& s = tapper.seen[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(s.text, texts.value(i));
                EXPECT_TRUE(s.centreOnBox) << "a touch at the box's centre meets another page";
                EXPECT_TRUE(s.buttonOnTop);
                EXPECT_TRUE(s.answered) << "the tap on the box's button did not answer it";
            }
            EXPECT_EQ(ModalBox::front(), nullptr);
            box.after(p, page);
        }
    }
}

// A box that asks takes every touch: a tap beside it reaches no page under it,
// so no second box starts from under the first and no page changes.
TEST(BoxesOnTop, ATapBesideAnOpenBoxReachesNothingUnderIt)
{
    Panel p;
    ASSERT_TRUE(p.build());
    ASSERT_TRUE(p.open(Page::Settings));
    QWidget* advanced = p.settings()->button(settings::kToAdvanced);
    int logins = 0;
    bool secondTapDropped = false;
    int pageDuringLogin = -1;
    AtTheBox atTheBox(&p.clock, [&](ModalBox* box) {
        EXPECT_EQ(box, gpPasswordBox);
        ++logins;
        // the operator taps "Advanced Param" again, then a page button, beside the box
        tap(p.w, advanced);
        tap(p.w, p.settings()->button(settings::kToCamera));
        pageDuringLogin = p.settings()->page();
        secondTapDropped = gpPasswordBox->isVisible() && ModalBox::front() == gpPasswordBox;
        tap(p.w, gpPasswordBox->cancelButton());
    });
    tap(p.w, advanced);
    ASSERT_TRUE(atTheBox.ran) << "the login box did not open";
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(secondTapDropped);
    EXPECT_EQ(pageDuringLogin, settings::kPageSystem);
    EXPECT_EQ(p.w->loginLevel, 0);
    EXPECT_EQ(p.settings()->page(), settings::kPageSystem);
}

// A login box that is put away, however it goes, settles nothing afterwards: the
// keypads a later page change puts away never submit it empty (which the
// factory's empty operator password would take as a level-1 login). Nor does a
// keypad put away by anything but the operator while the box is open.
TEST(BoxesOnTop, ALoginBoxPutAwayIsNeverSubmittedLater)
{
    struct Way
    {
        const char* what;
        std::function<void(Panel&)> whileOpen;   // runs with the box on show, before Cancel
    };
    const Way ways[] = {
        {"cancelled untouched", [](Panel&) {}},
        {"cancelled with the keypad open on its field", [](Panel& p) { tap(p.w, gpPasswordBox->passwordField()); }},
        {"keypad put away by a page, then cancelled", [](Panel&) { gpNumPad->HideUpdate(); }},
        {"a second tap on Advanced Param, then cancelled",
         [](Panel& p) { tap(p.w, p.settings()->button(settings::kToAdvanced)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Panel p;
        ASSERT_TRUE(p.build());
        ASSERT_TRUE(gpWPara->MatchPassword(QString()));   // the factory's empty operator password
        ASSERT_TRUE(p.open(Page::Settings));
        QStringList seen;
        AtTheBox atTheBox(&p.clock, [&](ModalBox* box) {
            EXPECT_EQ(box, gpPasswordBox);
            way.whileOpen(p);
            letGoneBoxesPass(&p.clock);   // what that brought has stood
            seen << (gpPasswordBox->isVisible() ? "open" : "closed");
            tap(p.w, gpPasswordBox->cancelButton());
            seen << (gpPasswordBox->isVisible() ? "open" : "closed");
        });
        tap(p.w, p.settings()->button(settings::kToAdvanced));
        ASSERT_TRUE(atTheBox.ran) << "the login box did not open";
        EXPECT_EQ(seen, (QStringList{"open", "closed"}));
        EXPECT_EQ(p.w->loginLevel, 0);
        EXPECT_EQ(p.settings()->page(), settings::kPageSystem);
        // later page changes put the keypads away: nobody is logged in by them
        tap(p.w, p.settings()->button(settings::kToCamera));
        gpNumPad->HideUpdate();
        EXPECT_EQ(p.w->loginLevel, 0);
        EXPECT_EQ(p.settings()->page(), settings::kPageCamera);
        EXPECT_FALSE(gpPasswordBox->isVisible());
    }
}

// The digit keypad typing into the login box leaves the field and the box's
// buttons free to read and touch on the 1920 x 1080 panel.
TEST(BoxesOnTop, TheKeypadLeavesTheLoginFieldAndButtonsFree)
{
    Panel p;
    ASSERT_TRUE(p.build());
    ASSERT_TRUE(p.open(Page::Settings));
    QRect pad, field, confirm, cancel;
    bool padOnTop = false, fieldOnTop = false, buttonsOnTop = false;
    AtTheBox atTheBox(&p.clock, [&](ModalBox* front) {
        PasswordBox* box = gpPasswordBox;
        EXPECT_EQ(front, box);
        tap(p.w, box->passwordField());
        const auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        if (gpNumPad && gpNumPad->isVisible()) {
            pad = onScreen(gpNumPad);
            padOnTop = inside(widgetAt(p.w, centreOf(gpNumPad->key(0))), gpNumPad->key(0));
        }
        field = onScreen(box->passwordField());
        confirm = onScreen(box->confirmButton());
        cancel = onScreen(box->cancelButton());
        fieldOnTop = inside(widgetAt(p.w, centreOf(box->passwordField())), box->passwordField());
        buttonsOnTop = inside(widgetAt(p.w, centreOf(box->confirmButton())), box->confirmButton())
                       && inside(widgetAt(p.w, centreOf(box->cancelButton())), box->cancelButton());
        letGoneBoxesPass(&p.clock);   // the box moved beside the keypad that came
        tap(p.w, box->cancelButton());
        if (box->isVisible())
            box->reject();
    });
    tap(p.w, p.settings()->button(settings::kToIO));
    ASSERT_TRUE(atTheBox.ran) << "the login box did not open";
    ASSERT_FALSE(pad.isEmpty()) << "the keypad did not open on the field";
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(pad));
    EXPECT_FALSE(pad.intersects(field));
    EXPECT_FALSE(pad.intersects(confirm));
    EXPECT_FALSE(pad.intersects(cancel));
    EXPECT_TRUE(padOnTop);
    EXPECT_TRUE(fieldOnTop);
    EXPECT_TRUE(buttonsOnTop);
    EXPECT_EQ(p.w->loginLevel, 0);
}

// The operation record and the statistics file in use (a backup program holds
// them), told while the operator types the service code into the login box on the
// panel (Japanese and English, as met on a walk): the notices never cover the box
// or its digit keypad, so every key the operator taps meets that key and the login
// opens the page; the notices are in sight after. Written to the screenshot folder
// with the notices come.
TEST(BoxesOnTop, ANoticeArrivingWhileTheLoginBoxAsksLeavesItAndItsKeypadFree)
{
    for (int lan : {3, 1}) {
        SCOPED_TRACE(ScreenCheck::lanName(lan).toStdString());
        FaultNotice::reset();
        Panel p;
        ASSERT_TRUE(p.build(lan));
        ASSERT_TRUE(p.open(Page::Settings));
        const QStringList notices = {gaLanStr[RecordWriter::kNotSavedRow][lan], gaLanStr[ResStatisticsParam::kInUseRow][lan]};
        QStringList keysUnder;
        QRect noticeAt, boxAt, padAt;
        bool noticeShown = false;
        AtTheBox atTheBox(&p.clock, [&](ModalBox* front) {
            PasswordBox* box = gpPasswordBox;
            ASSERT_EQ(front, box);
            tap(p.w, box->passwordField());
            ASSERT_TRUE(gpNumPad && gpNumPad->isVisible()) << "the keypad did not open";
            // under keys of their own, which the program's writers do not end meanwhile
            FaultNotice::raise("held record", notices[0]);
            FaultNotice::raise("held statistics", notices[1]);
            ASSERT_TRUE(waitUntil([&] { return gpWarnBox->notices() == notices; }, 3000));
            QApplication::processEvents();
            saveScreenshot(p.w, QString("login-notice-arriving_%1").arg(ScreenCheck::lanName(lan)));
            const auto onScreen = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
            noticeShown = gpWarnBox->isVisible();
            noticeAt = onScreen(gpWarnBox);
            boxAt = onScreen(box);
            padAt = onScreen(gpNumPad);
            for (int k = 0; k < 12; ++k)
                if (!inside(widgetAt(p.w, centreOf(gpNumPad->key(k))), gpNumPad->key(k)))
                    keysUnder << gpNumPad->key(k)->text();
            typeServiceCode(p.w, &p.clock);
            tap(p.w, box->confirmButton());
            if (box->isVisible())
                box->reject();
        });
        tap(p.w, p.settings()->button(settings::kToIO));
        ASSERT_TRUE(atTheBox.ran) << "the login box did not open";
        EXPECT_TRUE(keysUnder.isEmpty()) << "keys under the notice: " << keysUnder.join(' ').toStdString();
        if (noticeShown) {
            EXPECT_FALSE(noticeAt.intersects(boxAt)) << "the notice covers the login box";
            EXPECT_FALSE(noticeAt.intersects(padAt)) << "the notice covers the keypad";
        }
        EXPECT_EQ(p.w->loginLevel, 2) << "the service code typed on the keypad did not log in";
        EXPECT_TRUE(waitUntil([] { return gpWarnBox->isVisible(); }, 3000)) << "the notice is not in sight after the box";
        FaultNotice::clear("held record");
        FaultNotice::clear("held statistics");
    }
}

// The boxes as the operator sees them on the panel in the four languages, each
// over a page it opens from (the login box with its keypad open): written to the
// screenshot folder; the box and the keypad show no caption cut or under 16 px.
TEST(BoxesOnTop, BoxesOnThePanelInEveryLanguage)
{
    struct Shot
    {
        const char* name;
        Page page;
        std::function<void(Panel&)> open;
        QList<Answer> answers;
    };
    const Shot shots[] = {
        {"login", Page::Settings, [](Panel& p) { p.tapOn(p.settings()->button(settings::kToIO)); }, {Answer::Service}},
        {"export", Page::Settings,
         [](Panel& p) {
             p.tapOn(p.settings()->button(settings::kToAdvanced));
             p.tapOn(p.settings()->button(settings::kExportData));
         },
         {Answer::Service, Answer::Left, Answer::Left}},
        {"modify-time", Page::Settings,
         [](Panel& p) {
             p.tapOn(p.settings()->button(settings::kToAdvanced));
             p.tapOn(p.settings()->button(settings::kModifyTime));
         },
         {Answer::Service, Answer::Right}},
        {"numbering", Page::CameraNumbers,
         [](Panel& p) {
             p.numbers()->numberBox(1)->setCurrentIndex(0);
             p.tapOn(p.numbers()->confirmButton());
         },
         {Answer::Left}},
        {"question", Page::Editor,
         [](Panel& p) {
             p.tapOn(p.editor()->modeButton);
             p.tapOn(p.editor()->controls[EditorRules::kDeleteAllRegions]);
         },
         {Answer::Right}},
    };
    for (int lan = 0; lan < 4; ++lan) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(std::string(shot.name) + " " + ScreenCheck::lanName(lan).toStdString());
            QTemporaryDir disk;   // the USB disk of the export
            qputenv("MOLDMONITOR_USB_DIR", disk.path().toUtf8());
            Panel p;
            ASSERT_TRUE(p.build(lan));
            ASSERT_EQ(gLan, lan);
            ASSERT_TRUE(p.open(shot.page));
            BoxTapper tapper(p.w, &p.clock);
            for (Answer a : shot.answers)
                tapper.then(a);
            int n = 0;
            tapper.onShow = [&](ModalBox* box) {
                const QString name = QString("box-%1-%2_%3").arg(shot.name).arg(n++).arg(ScreenCheck::lanName(lan));
                QApplication::processEvents();
                EXPECT_FALSE(ScreenCheck::save(p.w->grab().toImage(), name).isEmpty());
                QStringList faults = ScreenCheck::unreadable(box);
                if (gpNumPad && gpNumPad->isVisible())
                    faults << ScreenCheck::unreadable(gpNumPad);
                EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ":\n  " << faults.join("\n  ").toStdString();
            };
            shot.open(p);
            ASSERT_TRUE(waitUntil([&] { return tapper.seen.size() == shot.answers.size(); }, 10000));
            EXPECT_EQ(n, shot.answers.size());
            for (const BoxTapper::Seen& s : tapper.seen)
                EXPECT_TRUE(s.centreOnBox && s.buttonOnTop && s.answered) << s.text.toStdString();
        }
    }
}

namespace {
}  // namespace

// A language change restarts the program; the next start shows every caption in
// the new language, nothing made in the language before survives: the editor
// with its region tools, the settings dialog, the login box and the stop
// confirmation's password box (passwords off, stopping protected).
TEST(LanguageRestart, EveryCaptionOfTheNextStartIsInTheNewLanguage)
{
    const int languages[] = {0, 1, 3, 2, 1};   // each start after the one before it
    for (const int lan : languages) {
        SCOPED_TRACE(ScreenCheck::lanName(lan).toStdString());
        Panel p;
        ASSERT_TRUE(p.build(lan));
        ASSERT_EQ(gLan, lan);
        gpWPara->isPswStopDetect = 1;
        QStringList foreign;
        const auto look = [&](QWidget* w, const char* what) {
            for (const QString& s : ScreenCheck::inOtherLanguage(ScreenCheck::textsDrawn(w), lan))
                foreign << QString("%1: \"%2\"").arg(what, s);
        };
        BoxTapper tapper(p.w, &p.clock);
        tapper.onShow = [&](ModalBox* box) { look(box, box->metaObject()->className()); };
        // the stop confirmation from the main screen, cancelled
        tapper.then(Answer::Right);
        p.showBar();
        p.tapOn(p.bar()->startStopButton);
        ASSERT_TRUE(waitUntil([&] { return tapper.seen.size() == 1; }, 10000));
        EXPECT_EQ(p.w->detectState, 1);
        // the editor and its region tools
        ASSERT_TRUE(p.open(Page::Editor));
        look(p.editor(), "editor");
        p.tapOn(p.editor()->modeButton);
        look(p.editor(), "region tools");
        p.tapOn(p.editor()->controls[EditorRules::kEndSet]);
        ASSERT_FALSE(p.editor()->isVisible());
        // the settings dialog and the service login of Input output
        ASSERT_TRUE(p.open(Page::Settings));
        look(p.settings(), "settings");
        tapper.then(Answer::Right);
        p.tapOn(p.settings()->button(settings::kToIO));
        ASSERT_TRUE(waitUntil([&] { return tapper.seen.size() == 2; }, 10000));
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join("\n").toStdString();
    }
}
