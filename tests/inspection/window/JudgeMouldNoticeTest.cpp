// The notices of "Judge Mould" on the main window as the panel shows them: the
// notice's button goes the moment its offer ends (a tap meanwhile would land on
// it), and an NG found on the mould judged on the operator's word is told so,
// whole, in every language, until the operator confirms it.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/Globals.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/WindowCycleHost.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"

using testsupport::waitUntil;

namespace {
constexpr int kWaitMs = 10000;
}

TEST(JudgeMouldNotice, TheButtonGoesTheMomentTheOfferEnds)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.buildOnPanel());
    RoVaRudazo* win = f.win();
    win->show();
    win->cycleHost->tellMouldWaits(true);
    ASSERT_TRUE(waitUntil([] { return gpWarnBox && gpWarnBox->actionShown(); }, kWaitMs));
    EXPECT_EQ(gpWarnBox->actionButton->text(), gaLanStr[InspectionCycle::kJudgeMouldRow][gLan]);

    win->cycleHost->tellMouldWaits(false);
    EXPECT_FALSE(gpWarnBox->actionShown()) << "the button stands until the notice's end reaches the box";
    EXPECT_TRUE(waitUntil([] { return !gpWarnBox->isVisible(); }, kWaitMs)) << "the notice ends";

    // the next offer brings it back
    win->cycleHost->tellMouldWaits(true);
    EXPECT_TRUE(waitUntil([] { return gpWarnBox->actionShown(); }, kWaitMs));
    win->cycleHost->tellMouldWaits(false);
    EXPECT_FALSE(gpWarnBox->actionShown());
}

TEST(JudgeMouldNotice, AnNgOnTheOperatorsWordIsToldWholeInEveryLanguageUntilConfirmed)
{
    // the time a notice that came by itself takes no tap runs on it
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    for (int lan = 0; lan < kLanCols; ++lan) {
        SCOPED_TRACE(ScreenCheck::lanName(lan).toStdString());
        MainWindowFixture f;
        storeLanguage(lan);
        ASSERT_TRUE(f.buildOnPanel());
        ASSERT_EQ(gLan, lan);
        RoVaRudazo* win = f.win();
        win->show();
        const QString told = gaLanStr[InspectionCycle::kOperatorsWordNgRow][lan].arg(
            gaLanStr[InspectionCycle::kJudgeMouldRow][lan]);
        ASSERT_FALSE(told.isEmpty());
        win->cycleHost->tellOperatorsWordNg(told);
        ASSERT_TRUE(waitUntil([] { return gpWarnBox->isVisible(); }, kWaitMs));
        EXPECT_TRUE(gpWarnBox->notices().contains(told));
        QApplication::processEvents();
        const QStringList faults = ScreenCheck::unreadable(gpWarnBox);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        ScreenCheck::save(win->grab().toImage(), QString("operators-word-ng_%1").arg(ScreenCheck::lanName(lan)));

        testsupport::letGoneBoxesPass(&clock);   // the operator has read it
        testsupport::tap(win, gpWarnBox->confirmButton);
        EXPECT_TRUE(waitUntil([&] { return !gpWarnBox->notices().contains(told); }, kWaitMs))
            << "the operator's Confirm ends it";
        f.destroy();
    }
}
