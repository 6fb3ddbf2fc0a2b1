// The main screen's button bar: its buttons, what it offers with which
// settings, folding and unfolding, and the commands its buttons reach.
#include <QImage>
#include <QLabel>
#include <QTest>

#include "app/params/WizardPara.h"
#include "statistics/TemperatureChartData.h"
#include "statistics/views/StatisticsWidget.h"
#include "statistics/views/TemperatureChartWidget.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/support/EventWait.h"
#include "ui/controls/ColorButton.h"

using namespace BarLayout;

namespace {
QStringList shownButtons(IndexButton* bar)
{
    QStringList shown;
    for (int b = 0; b < kButtons; ++b)
        if (bar->button(b) && !bar->button(b)->isHidden())
            shown << bar->button(b)->text();
    return shown;
}
}  // namespace

using ButtonBar = MainScreenTest;

TEST_F(ButtonBar, TenButtonsInTheCurrentLanguageInTheRightColumn)
{
    ASSERT_TRUE(build());
    gpWPara->isShowSnapshot = 1;
    gpWPara->isTempWave = 1;
    for (int lan : {0, 1}) {
        SCOPED_TRACE(lan);
        gLan = lan;
        IndexButton fresh(w);
        EXPECT_EQ(fresh.geometry(), QRect(1670, 0, 240, 1080));
        EXPECT_TRUE(fresh.isHidden()) << "built folded";
        for (int b = 0; b < kButtons; ++b) {
            ColorButton* button = fresh.button(b);
            ASSERT_NE(button, nullptr) << b;
            EXPECT_EQ(button->text(), gaLanStr[captionRow(b)][lan]);
            EXPECT_EQ(button->geometry(), QRect(0, buttonTop(b, true), 240, 83));
            EXPECT_EQ(button->style(), 4);
        }
        fresh.show();
        EXPECT_EQ(shownButtons(&fresh).size(), kButtons);
    }
    gLan = 1;
    EXPECT_EQ(bar()->startStopButton, bar()->button(StartStop));
}

TEST_F(ButtonBar, StatisticsOffAtStartLeavesNoButtonAndMovesTheRestUp)
{
    ASSERT_TRUE(build());
    gpWPara->isShowSnapshot = 1;
    gpWPara->isTempWave = 1;
    gisUseStatistics = 0;
    gpWPara->isUseStatistics = 0;
    IndexButton fresh(w);
    EXPECT_EQ(fresh.statisticsButton, nullptr);
    EXPECT_EQ(fresh.helpButton->y(), 530);
    EXPECT_EQ(fresh.moldSnapButton->y(), 614);
    EXPECT_EQ(fresh.proSnapButton->y(), 698);
    EXPECT_EQ(fresh.temperatureButton->y(), 782);
    fresh.show();
    EXPECT_EQ(shownButtons(&fresh).size(), kButtons - 1);

    // statistics switched off later: the button is built but not offered
    gisUseStatistics = 1;
    bar()->show();
    EXPECT_TRUE(bar()->statisticsButton->isHidden());
    gpWPara->isUseStatistics = 1;
    bar()->ShowHide(1);
    EXPECT_FALSE(bar()->statisticsButton->isHidden());
}

TEST_F(ButtonBar, SnapshotAndTemperatureButtonsFollowTheirSettings)
{
    ASSERT_TRUE(build());
    struct Case
    {
        int snapshot, product, temperature;
        bool mold, pro, wave;
    };
    const Case cases[] = {
        {0, 1, 0, false, false, false},
        {1, 0, 0, true, false, false},   // no product detection: only the mould snapshot
        {1, 1, 0, true, true, false},
        {0, 1, 1, false, false, true},
    };
    bar()->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.snapshot << c.product << c.temperature);
        gpWPara->isShowSnapshot = c.snapshot;
        gpWPara->isProdDetect = c.product;
        gpWPara->isTempWave = c.temperature;
        for (int mode : {0, 1, 2}) {
            bar()->ShowHide(mode);
            EXPECT_EQ(!bar()->moldSnapButton->isHidden(), c.mold);
            EXPECT_EQ(!bar()->proSnapButton->isHidden(), c.pro);
            EXPECT_EQ(!bar()->temperatureButton->isHidden(), c.wave);
        }
    }
}

TEST_F(ButtonBar, LogoStripFoldsTheBarWithOrWithoutALogo)
{
    ASSERT_TRUE(build());
    EXPECT_FALSE(bar()->hasLogo);
    EXPECT_EQ(bar()->logo, nullptr);
    EXPECT_EQ(bar()->logoLabel->geometry(), QRect(0, 0, 240, 110));
    bar()->show();
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_TRUE(bar()->expanded);
    QTest::mouseClick(bar(), Qt::LeftButton, {}, QPoint(120, 109));
    EXPECT_FALSE(bar()->expanded);
    EXPECT_FALSE(bar()->isVisible()) << "folded by a press on the empty strip";
    bar()->show();
    EXPECT_TRUE(bar()->isVisible());
    QTest::mouseClick(bar(), Qt::LeftButton, {}, QPoint(120, 111));
    EXPECT_TRUE(bar()->isVisible()) << "a press under the strip leaves the bar";

    // a logo file: the bitmap before the PNG
    QImage png(24, 11, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save("images/logo2.png"));
    {
        IndexButton withPng(w);
        EXPECT_TRUE(withPng.hasLogo);
        ASSERT_NE(withPng.logo, nullptr);
        EXPECT_EQ(withPng.logo->size(), QSize(24, 11));
        EXPECT_TRUE(withPng.logoLabel->hasScaledContents());
    }
    QImage bmp(30, 10, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    ASSERT_TRUE(bmp.save("images/logo2.bmp"));
    IndexButton withBmp(w);
    ASSERT_NE(withBmp.logo, nullptr);
    EXPECT_EQ(withBmp.logo->size(), QSize(30, 10));
}

TEST_F(ButtonBar, FoldsWhenItsTimerRunsOutAndComesBackUnfolded)
{
    ASSERT_TRUE(build());
    IndexButton* b = bar();
    b->show();
    // a press on a camera view restarts the timer with two minutes; here it runs out at once
    b->hideTimer->start(1);
    ASSERT_TRUE(testsupport::waitUntil([b] { return b->isHidden(); }));
    EXPECT_FALSE(b->expanded);
    EXPECT_FALSE(b->hideTimer->isActive());

    b->show();   // a press on a camera view
    EXPECT_TRUE(b->expanded);
    for (ColorButton* button : {b->returnButton, b->startStopButton, b->systemParaButton, b->reTrainButton,
                                b->adjustAreaButton, b->helpButton})
        EXPECT_FALSE(button->isHidden()) << button->text().toStdString();

    // visible but folded (expanded cleared by ShowHide with the bar kept): checkShowHide unfolds
    b->expanded = false;
    b->ShowHide(2);
    b->checkShowHide();
    EXPECT_TRUE(b->expanded);
    EXPECT_TRUE(b->isVisible());
    b->Reset();
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(b->helpButton->isHidden()) << "Reset hides the bar, not its buttons";
}

TEST_F(ButtonBar, StartStopCaptionFollowsDetection)
{
    ASSERT_TRUE(build());
    EXPECT_EQ(bar()->startStopButton->text(), gaLanStr[127][gLan]);
    w->StopDetect();
    EXPECT_EQ(bar()->startStopButton->text(), gaLanStr[136][gLan]);
    w->StartDetect();
    EXPECT_EQ(bar()->startStopButton->text(), gaLanStr[127][gLan]);
}

TEST_F(ButtonBar, ButtonsReachTheirCommands)
{
    ASSERT_TRUE(build());
    gpWPara->isShowSnapshot = 1;
    gpWPara->isTempWave = 1;
    bar()->show();

    bar()->helpButton->click();
    EXPECT_TRUE(w->pages[12]->isVisible());
    w->pages[12]->hide();

    w->viewCamera = 0;
    w->ChangeCammer();
    bar()->returnButton->click();
    EXPECT_EQ(w->viewCamera, numCamera) << "Multi-screen: back to the overview";

    bar()->proSnapButton->click();
    EXPECT_EQ(w->manualStep, 0);
    bar()->moldSnapButton->click();
    EXPECT_EQ(w->manualStep, 1);

    bar()->startStopButton->click();   // the question is answered No
    EXPECT_EQ(f.modalTexts(), QStringList{gaLanStr[140][gLan]});
    EXPECT_EQ(w->detectState, 1);

    bar()->statisticsButton->click();
    ASSERT_NE(StatisticsWidget::instance, nullptr);
    EXPECT_TRUE(StatisticsWidget::instance->isVisible());
    delete StatisticsWidget::instance;

    bar()->temperatureButton->click();
    ASSERT_NE(TemperatureChartWidget::instance, nullptr);
    EXPECT_TRUE(TemperatureChartWidget::instance->isVisible());
    delete TemperatureChartWidget::instance;

    bar()->systemParaButton->click();
    EXPECT_TRUE(w->pages[9]->isVisible());
    EXPECT_TRUE(bar()->isHidden()) << "the settings fold the bar";
}
