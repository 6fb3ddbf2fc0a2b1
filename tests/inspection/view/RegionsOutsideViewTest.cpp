// Regions are kept in screen pixels. A parameter store taught on the panel's
// 1920 x 1080 screen runs there exactly as before; on a smaller screen its
// regions beyond the screen are not clamped silently: the step is judged NG
// (the clamp held) and the operator is told which camera and step, while the
// stored coordinates stay as they are, until the operator changes the regions.
// The whole cycle runs: main window, one fake camera, board simulator.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <vector>

#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/Startup.h"
#include "inspection/window/editor/EditorRules.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "tests/support/TextLines.h"
#include "ui/boxes/WarnBox.h"

namespace {

constexpr int kW = 320, kH = 240, kWaitMs = 10000;
constexpr int kClamp = 1, kEjector = 2, kAlarm = 4;
// the mould step (step 2) of camera 1: one white-area region over most of a
// 1920 x 1080 screen
const QString kRegion = "5 200 10 5 1 0 0 60 60 1860 1020";

QString regionRow()
{
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "regionRow");
        db.setDatabaseName("PARAM.db");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("select value from cammer0 where name='ROI1-0'") && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("regionRow");
    return value;
}

void storeRegion()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "regionRow");
        db.setDatabaseName("PARAM.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(CammerSingleton::CreateTable(q, 0));
        ASSERT_TRUE(q.exec("delete from cammer0"));
        ASSERT_TRUE(q.exec("insert into cammer0 values('detect1', '1 0 0 0 0 0 0 0 0')"));
        q.prepare("insert into cammer0 values('ROI1-0', ?)");
        q.addBindValue(kRegion);
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase("regionRow");
}

class RegionsOutsideView : public ::testing::Test
{
protected:
    void TearDown() override
    {
        stream.stop();
        f.destroy();
        board.stop();
        RoVaRudazo::overrideScreenSize(QSize());
    }

    // lan: the language the window starts in (-1: as the folder has it)
    void start(const QSize& screen, int lan = -1)
    {
        ASSERT_TRUE(board.start());
        installFleetCameras(1, kW, kH);
        storeRegion();
        if (lan >= 0) {
            loadSkinPictures();
            storeLanguage(lan);
        }
        RoVaRudazo::overrideScreenSize(screen);
        ASSERT_TRUE(f.build());
        ASSERT_EQ(numCamera, 1);
        view = static_cast<CammerWidget*>(f.win()->pages[0]);
        setQuickSteps();
        stream.start(50);   // grey, no white spot: an OK mould
        gpControlIO->InitIOThread();
        ASSERT_TRUE(board.holdsPublished());
    }

    BoardRig board{kWaitMs};
    MainWindowFixture f;
    CammerWidget* view = nullptr;
    PictureStream stream{kW, kH};
};

const std::vector<int> kOk = {kClamp | kEjector, kClamp, 0};
const std::vector<int> kMouldNg = {kClamp | kEjector, kClamp, kClamp | kAlarm};

}  // namespace

TEST_F(RegionsOutsideView, OnThePanelTheStoredRegionsRunAsBefore)
{
    start(QSize(1920, 1080));
    EXPECT_TRUE(view->pLiveBlock->StepFits(1));
    EXPECT_EQ(view->pLiveBlock->rect[1][0].showRect, QRect(QPoint(60, 60), QPoint(1860, 1020)));
    EXPECT_TRUE(board.cycleSends(kOk));
    EXPECT_TRUE(board.cycleSends(kOk));
    EXPECT_TRUE(FaultNotice::standingTexts().isEmpty()) << FaultNotice::standingTexts().join('|').toStdString();
}

TEST_F(RegionsOutsideView, OnASmallerScreenTheStepIsNgAndNamedUntilTheRegionsAreChanged)
{
    start(QSize(800, 600));
    const QString told = gaLanStr[CammerSingleton::kUnfitRow][gLan].arg(1).arg(2);
    EXPECT_TRUE(told.contains('1') && told.contains('2'));
    EXPECT_EQ(FaultNotice::standingTexts().join('|').toStdString(), told.toStdString()) << "camera 1, step 2 named";
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindowFixture::warningShown(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return MainWindowFixture::recordRows().join('\n').contains(told); }, kWaitMs))
        << "and in the record";

    // the mould step holds the clamp, though the mould is empty
    EXPECT_TRUE(board.cycleSends(kMouldNg));
    EXPECT_EQ(f.win()->viewState, 2);

    // a save of the camera's regions leaves the stored coordinates as they are
    ASSERT_TRUE(view->pLiveBlock->SaveDatatoFile());
    EXPECT_EQ(regionRow().toStdString(), kRegion.toStdString());

    // the operator redraws the region on this screen and commits it
    CammerSingleton& block = *view->pLiveBlock;
    block.rect[1][0].showRect = QRect(QPoint(40, 40), QPoint(760, 560));
    const CammerSingleton::MaskTarget target{view->fullScaleX, view->fullScaleY, view->roiMask};
    ASSERT_TRUE(block.BuildRegion(1, 0, target).isEmpty());
    view->pRecong->VarTrain(1);
    ASSERT_TRUE(block.SaveDatatoFile());
    EXPECT_TRUE(block.StepFits(1));
    EXPECT_TRUE(FaultNotice::standingTexts().isEmpty());
    EXPECT_EQ(regionRow().toStdString(), "5 200 10 5 1 0 0 40 40 760 560");

    // the re-detection, as the editor runs it, judges the step OK and frees the clamp
    RoVaRudazo* win = f.win();
    reDetectMouldStep(*win);
    EXPECT_EQ(win->viewState, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.sim.outputWord() == 0; }, kWaitMs));
}

// On a 1024 x 768 screen the alarm panel stands at the right edge, where the
// centred warning box would run under it: the box stands beside the panel, all
// of it in sight, and a tap on the panel's answers meets the panel. The box's
// text breaks only between words, in every language.
class RegionsOutsideViewSmallScreen : public RegionsOutsideView, public ::testing::WithParamInterface<int>
{
};

TEST_P(RegionsOutsideViewSmallScreen, OnA1024x768ScreenTheBoxStandsBesideTheAlarmPanel)
{
    const int lan = GetParam();
    start(QSize(1024, 768), lan);
    RoVaRudazo* win = f.win();
    win->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainWindowFixture::warningShown(); }, kWaitMs));
    EXPECT_TRUE(board.cycleSends(kMouldNg));
    ASSERT_EQ(win->viewState, 2);
    auto* panel = static_cast<DrawROIWidget*>(win->pages[RoVaRudazo::kPageEditor]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, kWaitMs)) << "the alarm panel";
    QApplication::processEvents();
    EXPECT_EQ(panel->x(), 1024 - panel->width());

    // the box: on screen, clear of the panel, nothing over any of it
    ASSERT_TRUE(gpWarnBox->isVisible());
    const QRect box(gpWarnBox->mapTo(win, QPoint(0, 0)), gpWarnBox->size());
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(box));
    EXPECT_FALSE(box.intersects(panel->geometry())) << "box " << box.x() << ".." << box.right() << ", panel from "
                                                    << panel->x();
    for (const QPoint at : {box.topLeft() + QPoint(3, 3), box.topRight() + QPoint(-3, 3), box.center(),
                            box.bottomRight() - QPoint(3, 3)})
        EXPECT_TRUE(testsupport::inside(testsupport::widgetAt(win, win->mapToGlobal(at)), gpWarnBox))
            << at.x() << "," << at.y();
    // the panel's answers take the operator's tap
    for (int control : {EditorRules::kReCheck, EditorRules::kNoCheck}) {
        QWidget* button = panel->controls[control];
        ASSERT_TRUE(button->isVisible()) << control;
        EXPECT_TRUE(testsupport::inside(testsupport::widgetAt(win, testsupport::centreOf(button)), button)) << control;
    }

    const QImage shot = win->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    EXPECT_FALSE(ScreenCheck::save(shot, QString("regions-outside-1024_%1").arg(ScreenCheck::lanName(lan))).isEmpty());
    QStringList boxFaults;
    for (const QString& fault : ScreenCheck::unreadable(win))
        if (fault.contains("WarnBox"))
            boxFaults << fault;
    EXPECT_TRUE(boxFaults.isEmpty()) << boxFaults.join("\n").toStdString();

    // the text's lines, as the box draws them
    QStringList lines;
    for (const DrawnText& t : ScreenCheck::textsDrawn(gpWarnBox))
        lines << t.text;
    const QString told = gaLanStr[CammerSingleton::kUnfitRow][lan].arg(1).arg(2);
    const QString shown = gpWarnBox->text();
    EXPECT_TRUE(shown.contains(told)) << shown.toStdString();
    const QStringList keep[4] = {{"相机1", "检测2", "NG"},
                                 testsupport::wordsOf(shown),
                                 {"相機1", "檢測2", "NG"},
                                 {"カメラ1", "検出2", "NG", "視野", "修正", "判定"}};
    lines = testsupport::linesOf(shown, lines);
    const QStringList faults = testsupport::lineFaults(shown, lines, keep[lan]);
    EXPECT_TRUE(faults.isEmpty()) << lines.join(" | ").toStdString() << "\n  " << faults.join("\n  ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, RegionsOutsideViewSmallScreen, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return ScreenCheck::lanName(info.param).toStdString();
                         });
