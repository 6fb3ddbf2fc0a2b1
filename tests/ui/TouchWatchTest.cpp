// The application object's watch over touches: logging, timers, screen wake-up
// and the five-second calibration hold. Events reach the watch through an
// application-wide filter, as they reach MApplication::notify on the panel.
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include "app/Globals.h"
#include "app/PanelSession.h"
#include "ui/panel/TouchWatch.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiFixture.h"
#include "ui/boxes/WarnBox.h"

namespace {
class Forward : public QObject
{
public:
    explicit Forward(TouchWatch* w) : watch(w) { qApp->installEventFilter(this); }
    ~Forward() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override { return watch->inspect(o, e); }
    TouchWatch* watch;
};
}

class TouchWatchTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0)));
        gpWPara = &para;
        para.autoLogoutTime = 300;
        para.screenOffTime = 600;
        showPage();
        button = new QPushButton("Start", page);
        button->setGeometry(100, 100, 200, 80);
        button->show();
        forward = std::make_unique<Forward>(&watch);
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        forward.reset();
        delete watch.calibrationNotice;
        gpWPara = nullptr;
        gisUseSimulateCamera = 0;
        clock.reset();
        UiTest::TearDown();
    }
    int pressRecords() const
    {
        int n = 0;
        for (const QString& m : log->lines())
            if (m.startsWith("MApplication::notify touch once!") && m.contains("MouseButtonPress"))
                ++n;
        return n;
    }

    std::unique_ptr<FakeClock> clock;
    WizardPara para;
    TouchWatch watch;
    std::unique_ptr<Forward> forward;
    QPushButton* button = nullptr;
    std::unique_ptr<LogCapture> log;
};

TEST_F(TouchWatchTest, PressesAreLoggedAtMostOnceASecond)
{
    QTest::mouseClick(button, Qt::LeftButton);
    clock->advanceMs(1000);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressRecords(), 1);
    clock->advanceMs(1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressRecords(), 2);
}

TEST_F(TouchWatchTest, TouchBeginAndEndAreLoggedEveryTime)
{
    static QTouchDevice* device = QTest::createTouchDevice();
    for (int i = 0; i < 2; ++i) {
        QTest::touchEvent(page, device).press(0, QPoint(150, 140), page);
        QTest::touchEvent(page, device).move(0, QPoint(152, 141), page);
        QTest::touchEvent(page, device).release(0, QPoint(152, 141), page);
    }
    EXPECT_EQ(log->lines().filter(QRegularExpression("^MApplication::notify touch once! TouchBegin")).size(), 2);
    EXPECT_EQ(log->lines().filter(QRegularExpression("^MApplication::notify touch once! TouchEnd")).size(), 2);
    EXPECT_EQ(log->lines().filter("TouchUpdate").size(), 0);
}

TEST_F(TouchWatchTest, PressesRestartTheLogoutAndScreenOffTimers)
{
    struct Case { int logout; int screenOff; bool logoutRuns; bool screenRuns; };
    const Case cases[] = {{300, 600, true, true}, {0, 600, false, true}, {300, 0, true, false}};
    for (const Case& c : cases) {
        para.autoLogoutTime = c.logout;
        para.screenOffTime = c.screenOff;
        win->logoutTimer->stop();
        win->lcdTimer->stop();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(win->logoutTimer->isActive(), c.logoutRuns) << c.logout;
        EXPECT_EQ(win->lcdTimer->isActive(), c.screenRuns) << c.screenOff;
        if (c.logoutRuns)
            EXPECT_EQ(win->logoutTimer->interval(), c.logout * 1000);
        if (c.screenRuns)
            EXPECT_EQ(win->lcdTimer->interval(), c.screenOff * 1000);
    }
}

TEST_F(TouchWatchTest, FirstPressOnADarkScreenOnlyWakesIt)
{
    QSignalSpy clicked(button, SIGNAL(clicked()));
    win->screenOff = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(win->screenOff);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(win->logoutTimer->isActive());
    EXPECT_TRUE(win->lcdTimer->isActive());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TouchWatchTest, LongPressNeverArmsWithRealCameras)
{
    gisUseSimulateCamera = 0;
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_FALSE(watch.tscTimer->isActive());
    watch.SlotTscTimeout();
    EXPECT_FALSE(watch.tscArmed);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_TRUE(folder->gateLog().isEmpty());
}

TEST_F(TouchWatchTest, ReleaseBeforeFiveSecondsCancelsTheHold)
{
    gisUseSimulateCamera = 1;
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(watch.tscTimer->isActive());
    EXPECT_EQ(watch.tscTimer->interval(), 5000);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(watch.tscTimer->isActive());
    EXPECT_FALSE(watch.tscArmed);

    QTest::mousePress(button, Qt::LeftButton);
    watch.manualStopTscTimeup();
    EXPECT_FALSE(watch.tscTimer->isActive());
    QTest::mouseRelease(button, Qt::LeftButton);
}

TEST_F(TouchWatchTest, FiveSecondHoldCalibratesAndRestarts)
{
    gisUseSimulateCamera = 1;
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(watch.tscTimer->isActive());
    watch.SlotTscTimeout();  // the 5000 ms have passed
    EXPECT_FALSE(watch.tscTimer->isActive());
    ASSERT_TRUE(watch.tscArmed);
    ASSERT_TRUE(watch.calibrationNotice);
    EXPECT_TRUE(watch.calibrationNotice->isVisible());
    EXPECT_EQ(watch.calibrationNotice->text(), "Release hand into TS calibration");

    // While armed, presses start no timer.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    watch.inspect(button, &press);
    EXPECT_FALSE(watch.tscTimer->isActive());

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    try {
        watch.inspect(button, &release);
        FAIL() << "the restart must end the program";
    } catch (const SandboxRestart& r) {
        EXPECT_EQ(r.code, 3);
    }
    EXPECT_EQ(folder->gateLog(), QStringList({"./tsc", "reboot"}));
}

TEST_F(TouchWatchTest, WithoutMainWindowPressesAreOnlyLogged)
{
    gisUseSimulateCamera = 1;
    RoVaRudazo* saved = gpWin;
    PanelSession* session = PanelSession::instance;
    gpWin = nullptr;
    PanelSession::instance = nullptr;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(watch.inspect(button, &press));
    watch.SlotTscTimeout();
    EXPECT_FALSE(watch.tscArmed);
    EXPECT_EQ(pressRecords(), 1);
    EXPECT_FALSE(saved->logoutTimer->isActive());
    gpWin = saved;
    PanelSession::instance = session;
}
