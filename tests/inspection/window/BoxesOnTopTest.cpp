// The shared boxes as an operator meets them on the panel: whatever page is on
// screen, the box a tap opens stands on top of it, a touch at its centre meets
// the box, and a tap on its button answers it. The service login is typed on the
// digit keypad, so "Input output" and "Advanced Param" open by taps alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QQueue>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "app/Globals.h"
#include "app/WizardPara.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/IndexButton.h"
#include "inspection/window/editor/EditorRules.h"
#include "settings/WidgetChangeCamera.h"
#include "settings/WizardParaWidget.h"
#include "tests/inspection/window/MainWindowFixture.h"
#include "tests/inspection/window/MainWindowFleetCamera.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScreenTap.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ModalBox.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"

using namespace testsupport;
using settings::ControlId;

namespace {

enum class Answer { Left, Right, Service };   // Left: Confirm / Yes, Right: No / Cancel

// Answers, by taps on the main window, the boxes that open while a tap is
// handled (a box runs inside the tap that opened it). For each box it notes its
// text, whether a touch at its centre meets it, and whether the tap on its
// answer made it go.
class BoxTapper : public QObject
{
public:
    struct Seen
    {
        QString text;
        bool centreOnBox = false;
        bool buttonOnTop = false;
        bool answered = false;
    };

    explicit BoxTapper(QWidget* window) : window_(window)
    {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(5);
    }

    BoxTapper& then(Answer a)
    {
        script_.enqueue(a);
        return *this;
    }
    QList<Seen> seen;

private:
    void look()
    {
        // the box that asks now, once for each time it is on screen
        if (handled_ && !handled_->isVisible())
            handled_ = nullptr;
        QPointer<ModalBox> box = ModalBox::front();
        if (busy_ || !box || box == handled_ || script_.isEmpty())
            return;
        handled_ = box;
        busy_ = true;
        Seen s;
        if (auto* w = qobject_cast<WarnBox*>(box.data()))
            s.text = w->text();
        else if (auto* c = qobject_cast<ChooseBox*>(box.data()))
            s.text = c->text();
        s.centreOnBox = inside(widgetAt(window_, centreOf(box)), box);
        const Answer a = script_.dequeue();
        if (a == Answer::Service)
            typeServiceCode(box);
        QWidget* button = answerButton(box, a);
        s.buttonOnTop = button && inside(widgetAt(window_, centreOf(button)), button);
        if (button)
            tap(window_, button);
        s.answered = !box || !box->isVisible();
        seen << s;
        busy_ = false;
    }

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

    // The field, then the code's digits on the shuffled keypad.
    void typeServiceCode(ModalBox* box)
    {
        auto* login = qobject_cast<PasswordBox*>(box);
        if (!login)
            return;
        tap(window_, login->passwordField());
        if (!gpNumPad || !gpNumPad->isVisible())
            return;
        for (const QChar digit : QString(ServiceCode::kDefaultCode))
            for (int k = 0; k < 10; ++k)
                if (gpNumPad->key(k)->text() == QString(digit)) {
                    tap(window_, gpNumPad->key(k));
                    break;
                }
    }

    QWidget* window_;
    QTimer timer_;
    QPointer<ModalBox> handled_;
    QQueue<Answer> script_;
    bool busy_ = false;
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
    bool build()
    {
        FleetCamera::install(FleetCamera::Plan());
        RoVaRudazo::overrideScreenSize(QSize(1920, 1080));
        const bool built = f.build();
        RoVaRudazo::overrideScreenSize(QSize());
        if (!built)
            return false;
        w = f.win();
        w->show();
        f.answer.standAside(true);
        gpWPara->isPswUsed = 0;   // the settings open without a login; the service code alone logs in
        ServiceCode::setCode(ServiceCode::kDefaultCode);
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
    };
    const std::map<Page, int> questionRow = {
        {Page::MainScreen, 140}, {Page::Settings, 616}, {Page::CameraNumbers, 291}, {Page::Editor, 67}};

    for (const Box& box : boxes) {
        for (const Page page : {Page::Settings, Page::CameraNumbers, Page::Editor, Page::MainScreen}) {
            SCOPED_TRACE(std::string(box.what) + " over the " + name(page));
            Panel p;
            ASSERT_TRUE(p.build());
            ASSERT_TRUE(p.open(page));
            QList<Answer> answers = box.answers;
            QStringList texts = box.texts();
            if (texts.isEmpty())
                texts << row(questionRow.at(page));
            BoxTapper tapper(p.w);
            for (Answer a : answers)
                tapper.then(a);
            box.open(p, page);
            ASSERT_TRUE(waitUntil([&] { return tapper.seen.size() == answers.size(); }, 10000))
                << tapper.seen.size() << " of " << answers.size() << " boxes answered";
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
    QTimer::singleShot(50, [&] {
        ASSERT_TRUE(gpPasswordBox->isVisible());
        ++logins;
        // the operator taps "Advanced Param" again, then a page button, beside the box
        tap(p.w, advanced);
        tap(p.w, p.settings()->button(settings::kToCamera));
        pageDuringLogin = p.settings()->page();
        secondTapDropped = gpPasswordBox->isVisible() && ModalBox::front() == gpPasswordBox;
        tap(p.w, gpPasswordBox->cancelButton());
    });
    tap(p.w, advanced);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(secondTapDropped);
    EXPECT_EQ(pageDuringLogin, settings::kPageSystem);
    EXPECT_EQ(p.w->loginLevel, 0);
    EXPECT_EQ(p.settings()->page(), settings::kPageSystem);
    // the box put away with nothing typed submits nothing: a page change after it
    // (which puts the keypads away) logs nobody in
    tap(p.w, p.settings()->button(settings::kToCamera));
    EXPECT_EQ(p.w->loginLevel, 0);
    EXPECT_EQ(p.settings()->page(), settings::kPageCamera);
}
