// The main screen's commands with the login, as the operator meets them: which
// boxes each asks in which state, and what each leaves behind.
#include <QFile>
#include <algorithm>
#include <QImage>

#include "app/device/IOBoard.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/view/CammerWidget.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/support/LogCapture.h"

namespace {
constexpr const char* kUserPassword = "2580";

class Commands : public MainScreenTest
{
protected:
    void SetUp() override
    {
        IOBoardHooks::resetLampImage();
        ASSERT_TRUE(build());
        gpWPara->SetPassword(kUserPassword);
    }
    // Script words: "yes", "no", "cancel", or a password to type.
    void script(const QStringList& steps)
    {
        for (const QString& s : steps) {
            if (s == "yes")
                f.answer.yes();
            else if (s == "no")
                f.answer.no();
            else if (s == "cancel")
                f.answer.cancel();
            else
                f.answer.password(s);
        }
    }
    QStringList askedSince(int from) const
    {
        QStringList kinds;
        for (int i = from; i < f.answer.asked().size(); ++i)
            kinds << f.answer.asked()[i].kind;
        return kinds;
    }
    static QString remarks(const QString& row) { return row.section('|', 2); }
    static bool lamp(int bit) { return (LEDImage() >> bit) & 1; }
};

using Command = void (RoVaRudazo::*)();
}  // namespace

TEST_F(Commands, LoginAndAnswersOfEachCommand)
{
    struct Case
    {
        const char* what;
        bool passwords, stopProtected;
        int login, detect, view;
        Command command;
        QStringList script;
        QStringList asked;
        int detectAfter, loginAfter, viewAfter;
        bool settingsOpen;
        int record;   // text row written, 0 none
    };
    const Command stop = &RoVaRudazo::SlotStartStop, settings = &RoVaRudazo::SlotSystemPara,
                  resample = &RoVaRudazo::SlotReTrain, area = &RoVaRudazo::SlotAdjustArea;
    const QString pw = kUserPassword;
    const Case cases[] = {
        {"passwords off: stop asks only the question", false, false, 0, 1, 0, stop, {"yes"}, {"ChooseBox"}, 3, 0, 0, false, 141},
        {"stop answered No", false, false, 0, 1, 0, stop, {"no"}, {"ChooseBox"}, 1, 0, 0, false, 0},
        {"passwords off, stop protected: the one-off password first", false, true, 0, 1, 0, stop, {pw, "yes"},
         {"PasswordDialog", "ChooseBox"}, 3, 0, 0, false, 141},
        {"stop protected, password cancelled", false, true, 0, 1, 0, stop, {"cancel"}, {"PasswordDialog"}, 1, 0, 0, false, 0},
        {"passwords on: login, then the question", true, false, 0, 1, 0, stop, {pw, "yes"}, {"PasswordBox", "ChooseBox"},
         3, 1, 0, false, 141},
        {"passwords on and stop protected: the login box", true, true, 0, 1, 0, stop, {pw, "yes"},
         {"PasswordBox", "ChooseBox"}, 3, 1, 0, false, 141},
        {"wrong password, then cancel: silent refusal", true, false, 0, 1, 0, stop, {"1111", "cancel"}, {"PasswordBox"},
         1, 0, 0, false, 0},
        {"logged in: only the question", true, false, 1, 1, 0, stop, {"yes"}, {"ChooseBox"}, 3, 1, 0, false, 141},
        {"start needs no password", true, true, 0, 3, 0, stop, {}, {}, 1, 0, 0, false, 142},
        {"settings at level 2: level 1 and no login", true, false, 2, 1, 0, settings, {}, {}, 1, 1, 0, true, 0},
        {"settings at level 2, passwords off: level 0 and no login", false, false, 2, 1, 0, settings, {}, {}, 1, 0, 0, true, 0},
        {"settings logged out: login, then open", true, false, 0, 1, 0, settings, {pw}, {"PasswordBox"}, 1, 1, 0, true, 0},
        {"settings refused login", true, false, 0, 1, 0, settings, {"cancel"}, {"PasswordBox"}, 1, 0, 0, false, 0},
        {"settings in the alarm view: login, then nothing", true, false, 0, 1, 2, settings, {pw}, {"PasswordBox"}, 1, 1,
         2, false, 0},
        {"resample in the alarm view: nothing after the question", true, false, 0, 1, 2, resample, {pw, "yes"},
         {"PasswordBox", "ChooseBox"}, 1, 1, 2, false, 0},
        {"resample answered No", false, false, 0, 1, 0, resample, {"no"}, {"ChooseBox"}, 1, 0, 0, false, 0},
        {"resample while detecting", false, false, 0, 1, 1, resample, {"yes"}, {"ChooseBox"}, 2, 0, 0, false, 139},
        {"area settings in the alarm view: nothing asked", true, false, 0, 1, 2, area, {}, {}, 1, 0, 2, false, 0},
        {"area settings: login, then editing", true, false, 0, 1, 0, area, {pw}, {"PasswordBox"}, 1, 1, 3, false, 0},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->pages[9]->hide();
        w->pages[10]->show();
        c.detect == 3 ? w->StopDetect() : w->StartDetect();
        w->viewState = c.view;
        w->loginLevel = c.login;
        gpWPara->isPswUsed = c.passwords;
        gpWPara->isPswStopDetect = c.stopProtected;
        const int asked = f.answer.asked().size();
        const QStringList before = MainWindowFixture::recordRows();
        script(c.script);

        (w->*c.command)();

        EXPECT_EQ(askedSince(asked), c.asked);
        EXPECT_EQ(f.answer.pending(), 0) << "every scripted answer used";
        EXPECT_EQ(w->detectState, c.detectAfter);
        EXPECT_EQ(w->loginLevel, c.loginAfter);
        EXPECT_EQ(w->viewState, c.viewAfter);
        EXPECT_EQ(w->pages[9]->isVisible(), c.settingsOpen);
        const QStringList rows = MainWindowFixture::recordRows().mid(before.size());
        if (c.record) {
            ASSERT_FALSE(rows.isEmpty());
            // resampling also records clearing the templates and saving the serial numbers
            QStringList said;
            for (const QString& row : rows)
                said << remarks(row);
            EXPECT_TRUE(said.contains(gaLanStr[c.record][gLan])) << said.join(" / ").toStdString();
        } else {
            EXPECT_TRUE(rows.isEmpty()) << rows.join(" / ").toStdString();
        }
        if (c.command == stop && c.record)
            EXPECT_EQ(lamp(4), c.detectAfter != 3) << "the running lamp";
        if (c.command == area && c.viewAfter == 3) {
            EXPECT_TRUE(w->pages[10]->isHidden());
            EXPECT_TRUE(w->pages[11]->isHidden());
        }
    }
    EXPECT_EQ(log.count(kUserPassword), 0) << "typed text is never logged";
    EXPECT_EQ(log.count("1111"), 0);
}

TEST_F(Commands, SettingsCopyTheLiveParametersAndFoldTheBar)
{
    gpWPara->isPswUsed = 0;
    bar()->show();
    gpWPara->reDetectTimes = 7;
    gpWParaBak->reDetectTimes = 1;
    w->SlotSystemPara();
    EXPECT_TRUE(w->pages[9]->isVisible());
    EXPECT_EQ(*gpWParaBak, *gpWPara);
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_FALSE(bar()->expanded);
}

TEST_F(Commands, EachCommandIsRefusedWhileAPageIsOpen)
{
    gpWPara->isPswUsed = 1;   // a command that went on would ask the login
    const struct
    {
        const char* name;
        Command command;
        QList<int> refusingPages;
    } commands[] = {
        {"stop", &RoVaRudazo::SlotStartStop, {8, 9}},
        {"settings", &RoVaRudazo::SlotSystemPara, {8, 9, 13, 15}},
        {"resample", &RoVaRudazo::SlotReTrain, {8, 9, 13, 15}},
        {"area settings", &RoVaRudazo::SlotAdjustArea, {8, 9, 13, 15}},
        {"alarm pictures", &RoVaRudazo::SlotShowAlarmImgae, {8, 9, 13, 15}},
    };
    for (const auto& c : commands)
        for (int page : c.refusingPages) {
            SCOPED_TRACE(testing::Message() << c.name << " with page " << page);
            w->pages[page]->show();
            const int asked = f.answer.asked().size();
            const int rows = MainWindowFixture::recordRows().size();
            (w->*c.command)();
            EXPECT_EQ(f.answer.asked().size(), asked);
            EXPECT_EQ(MainWindowFixture::recordRows().size(), rows);
            EXPECT_EQ(w->detectState, 1);
            EXPECT_EQ(w->viewState, 0);
            w->pages[page]->hide();
        }
}

TEST_F(Commands, ResampleWhileStoppedRestartsDetectionAndClearsTheIgnoreMasks)
{
    gpWPara->isPswUsed = 0;
    w->StopDetect();
    LEDOnOff(4, 0);
    ASSERT_EQ(numCamera, 2);
    for (int i = 0; i < numCamera; ++i) {
        auto* view = static_cast<CammerWidget*>(w->pages[i]);
        view->cameraOK = false;
        for (int k = 0; k < gDNum; ++k) {
            view->roiOK[k][3] = false;
            view->isReTrain[k] = false;
            std::fill_n(view->pIgnore[k].data(), view->pIgnore[k].size(), 1);
        }
    }
    f.answer.yes();
    w->SlotReTrain();

    EXPECT_EQ(w->detectState, 2) << "learning, not merely detecting";
    EXPECT_TRUE(lamp(4));
    EXPECT_EQ(w->viewState, 0);
    for (int i = 0; i < numCamera; ++i) {
        auto* view = static_cast<CammerWidget*>(w->pages[i]);
        EXPECT_TRUE(view->cameraOK);
        for (int k = 0; k < gDNum; ++k) {
            SCOPED_TRACE(testing::Message() << "camera " << i << " step " << k);
            EXPECT_TRUE(view->roiOK[k][3]);
            EXPECT_EQ(view->isReTrain[k], InspectionCycle::StepEnabled(k));
            EXPECT_EQ(std::count(view->pIgnore[k].data(), view->pIgnore[k].data() + view->pIgnore[k].size(), 0),
                      long(view->pIgnore[k].size()));
            const QImage saved(view->IgnorePath(k));
            ASSERT_FALSE(saved.isNull()) << view->IgnorePath(k).toStdString();
            EXPECT_EQ(saved.pixelColor(5, 5), QColor(Qt::black));
        }
    }
    EXPECT_TRUE(MainWindowFixture::recordRows().filter(gaLanStr[139][gLan]).size() == 1);
}

TEST_F(Commands, LearningEndsInTheEditorAfterALoginElseDetectionGoesOn)
{
    gFromTrain = 0;
    gpWPara->isPswUsed = 1;
    w->detectState = 2;
    w->pages[9]->show();
    f.answer.cancel();
    w->CheckArea(0);
    EXPECT_TRUE(w->pages[9]->isHidden());
    EXPECT_EQ(w->detectState, 1);
    EXPECT_EQ(w->viewState, 0);
    EXPECT_EQ(gFromTrain, 0);

    w->detectState = 2;
    w->loginLevel = 1;
    bar()->show();
    w->CheckArea(0);
    EXPECT_EQ(w->viewState, 3);
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(gFromTrain, 1);
    gFromTrain = 0;
}

TEST_F(Commands, CheckRootAsksUnlessAtTheServiceLevel)
{
    gpWPara->isPswUsed = 0;   // ignored: the service level is always asked for
    w->loginLevel = 1;
    f.answer.password(kUserPassword);
    EXPECT_FALSE(w->CheckRoot());
    EXPECT_EQ(f.answer.asked().size(), 1);
    w->loginLevel = 2;
    EXPECT_TRUE(w->CheckRoot());
    EXPECT_EQ(f.answer.asked().size(), 1);
}

TEST_F(Commands, HeartbeatBlinksWhileDetectingAndStaysOnWhileStopped)
{
    QString seen;
    for (int tick = 0; tick < 6; ++tick) {
        w->SlotFPS();
        seen += lamp(5) ? '1' : '0';
    }
    EXPECT_TRUE(seen == "010101" || seen == "101010") << seen.toStdString();   // a 2 s period
    w->StopDetect();
    for (int tick = 0; tick < 3; ++tick) {
        w->SlotFPS();
        EXPECT_TRUE(lamp(5));
    }
    EXPECT_EQ(w->fpsTimer->interval(), 1000);
}
