// The editor panel on the main window: the page rule as the operator meets it,
// the commit with its change log and store, templates on files, and the
// automatic region.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <cstring>

#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/DrawROIWidget.h"
#include "settings/HelpWidget.h"
#include "tests/inspection/window/fixtures/MainScreenFixture.h"
#include "tests/support/EventWait.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"

namespace {

using R = EditorRules;

class EditorPanel : public MainScreenTest
{
protected:
    void SetUp() override { gLan = 1; }
    // the editor's globals go back to a closed editor for the next test
    void TearDown() override
    {
        gSource = -1;
        MainScreenTest::TearDown();
    }
    bool open(int cameras, QSize frame = QSize(64, 48))
    {
        if (!build(cameras, frame))
            return false;
        gLan = 1;
        w->viewCamera = 0;
        w->ChangeCammer();
        return true;
    }
    DrawROIWidget* e() const { return static_cast<DrawROIWidget*>(w->pages[RoVaRudazo::kPageEditor]); }
    CammerWidget* view(int i) const { return static_cast<CammerWidget*>(w->pages[i]); }
    bool shown(int control) const { return !e()->controls[control]->isHidden(); }
    QString buttonText(int control) const { return static_cast<ColorButton*>(e()->controls[control])->text(); }
    // Rows of the operation record written since the window was built, remarks only.
    QStringList records() const
    {
        QStringList out;
        for (const QString& row : MainWindowFixture::recordRows())
            out << row.section('|', 2);
        return out;
    }
    // The table row of camera 0 with `name`, empty when there is none.
    static QString paramRow(const QString& name)
    {
        QString value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "editorParamRead");
            db.setDatabaseName("PARAM.db");
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare("select value from cammer0 where name=?");
                q.addBindValue(name);
                if (q.exec() && q.next())
                    value = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("editorParamRead");
        return value;
    }
    void openAreas()
    {
        w->viewState = 3;
        e()->Reset(true);
    }
};

}  // namespace

TEST_F(EditorPanel, OneCameraHasNoAllCameraChoice)
{
    ASSERT_TRUE(open(1));
    EXPECT_EQ(e()->cameraCombo->count(), 1);
    openAreas();
    EXPECT_TRUE(e()->isVisible());
    EXPECT_FALSE(shown(R::kCamera));
    EXPECT_EQ(gSource, 0);
    EXPECT_TRUE(shown(R::kRect));
    EXPECT_EQ(e()->x(), 1920 - 240);
    // "Disp Switching": the panel goes left, beside the zoom button, not over it
    e()->SlotShowHide();
    EXPECT_EQ(e()->x(), DrawROIWidget::kLeftX);
    ASSERT_TRUE(w->enlargeButton->isVisible());
    EXPECT_FALSE(e()->geometry().intersects(w->enlargeButton->geometry()));
    EXPECT_EQ(w->childAt(w->enlargeButton->geometry().center()), w->enlargeButton);
    EXPECT_EQ(e()->leftCover(), DrawROIWidget::kLeftX + 240);
    e()->SlotShowHide();
    EXPECT_EQ(e()->leftCover(), 0);
}

// The live image is the camera's picture over the whole view, brought by the
// inspection passes that keep running under the editor; other sources leave
// their own picture in the view until then.
TEST_F(EditorPanel, TheLiveImageShowsTheCameraPictureFromTheRunningPasses)
{
    ASSERT_TRUE(open(1, QSize(640, 480)));
    FleetCamera::camera(0)->deliver();
    CammerWidget* v = view(0);
    const auto grey = [v](QPoint at) { return qGray(v->grab().toImage().pixel(at)); };
    const auto cameraShown = [&] { return grey(QPoint(960, 540)) == 0x80 && grey(QPoint(300, 900)) == 0x80; };

    // "Area Settings" on a fresh folder: the stand-in template, white on black
    bar()->adjustAreaButton->click();
    ASSERT_TRUE(e()->isVisible());
    ASSERT_EQ(gSource, R::kTemplate);
    ASSERT_EQ(v->size(), QSize(1920, 1080));
    EXPECT_EQ(grey(QPoint(960, 540)), 255);
    EXPECT_EQ(grey(QPoint(300, 900)), 0);

    e()->setSource(R::kLive);
    EXPECT_TRUE(testsupport::waitUntil(cameraShown, 20000));

    // no NG frame kept yet: the recent NG page is black
    e()->setSource(R::kRecentNG);
    EXPECT_EQ(grey(QPoint(960, 540)), 0);
    e()->SlotReturn();

    // an alarm opens the editor on the live image
    w->viewState = 2;
    w->currentStep = 1;
    e()->Reset(false);
    ASSERT_EQ(gSource, R::kLive);
    EXPECT_TRUE(testsupport::waitUntil(cameraShown, 20000));
}

TEST_F(EditorPanel, TheOverviewDisablesToolsCopyAndDeletion)
{
    ASSERT_TRUE(open(2));
    EXPECT_EQ(e()->cameraCombo->count(), 3);
    openAreas();
    w->viewCamera = numCamera;
    e()->SlotDrawRect();
    e()->SlotCopyArea();
    e()->SlotDeleteAllROI();
    EXPECT_EQ(w->drawMode, 0);
    EXPECT_FALSE(w->copyPending);
    EXPECT_TRUE(f.answer.asked().isEmpty());
    // the live image keeps the overview, any other source falls back to camera 0
    e()->SlotChangeSource(R::kLive);
    EXPECT_EQ(w->viewCamera, numCamera);
    e()->SlotChangeSource(R::kRecentNG);
    EXPECT_EQ(w->viewCamera, 0);
}

TEST_F(EditorPanel, SameParameterNotesOncePerRun)
{
    ASSERT_TRUE(open(1));
    gpWPara->detectMode = 0;
    gpWPara->isSameParam = 1;
    gpWPara->stepEnable[0] = 1;
    gpWPara->isProdDetect = 1;
    openAreas();
    e()->SlotChangeDetect(1);
    e()->SlotChangeDetect(0);
    e()->SlotChangeDetect(1);
    ASSERT_EQ(f.modalTexts().size(), 1);
    EXPECT_EQ(f.modalTexts()[0], textRow(119));
    EXPECT_EQ(w->editStep, 1);
}

TEST_F(EditorPanel, TheTemplateDuringAnAlarmNeedsALogin)
{
    ASSERT_TRUE(open(1));
    gpWPara->isPswUsed = 1;
    w->loginLevel = 0;
    w->viewState = 2;
    e()->Reset(false);
    ASSERT_EQ(gSource, R::kLive);
    gpControlIO->IOSetOut(2, 1);
    gpControlIO->IOFlashOut();
    f.answer.cancel();
    e()->setSource(R::kTemplate);
    EXPECT_EQ(e()->sourceCombo->currentIndex(), R::kTemplate);
    EXPECT_EQ(gSource, R::kLive);          // the views stay closed to editing
    EXPECT_TRUE(shown(R::kAddTemplate));  // the page is unchanged
    EXPECT_TRUE((gpControlIO->dataOut >> 2) & 1);
    // another source than the live image switches the alarm output off
    e()->setSource(R::kRecentNG);
    EXPECT_FALSE((gpControlIO->dataOut >> 2) & 1);
}

TEST_F(EditorPanel, HelpInTheAlarmViewOpensTheAlarmPage)
{
    ASSERT_TRUE(open(1));
    gHelpC = 2;   // the page the operator read last
    w->viewState = 2;
    w->currentStep = 1;
    e()->Reset(false);
    QWidget* button = e()->controls[R::kHelp];
    ASSERT_TRUE(button->isVisible());

    // the operator presses Help on the screen
    const QPoint at = button->mapTo(w, button->rect().center());
    QWidget* hit = w->childAt(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == button || button->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(w, at));

    QWidget* help = w->pages[RoVaRudazo::kPageHelp];
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(gHelpC, HelpWidget::kAlarmPage);
    // the manual is on top where the button was
    QWidget* top = w->childAt(at);
    EXPECT_TRUE(top == help || help->isAncestorOf(top));
    gHelpC = 0;
}

TEST_F(EditorPanel, APolygonOfFewerThanThreePointsStaysArmed)
{
    ASSERT_TRUE(open(1));
    openAreas();
    e()->SlotDrawPloygn();
    EXPECT_EQ(w->drawMode, 2);
    EXPECT_EQ(buttonText(R::kPolygon), textRow(33));
    view(0)->drawPointCount = 2;
    e()->SlotDrawPloygn();
    EXPECT_EQ(w->drawMode, 2);
    EXPECT_EQ(buttonText(R::kPolygon), textRow(33));
    EXPECT_EQ(view(0)->pEditBlock->roiCount[w->editStep], view(0)->pLiveBlock->roiCount[w->editStep]);
}

TEST_F(EditorPanel, EmptyPictureFoldersShowNothing)
{
    ASSERT_TRUE(open(1));
    openAreas();
    e()->setSource(R::kNgRecord);
    EXPECT_EQ(e()->recordCount, 0);
    EXPECT_TRUE(e()->recordName.isEmpty());
    e()->SlotTempNext();
    e()->SlotTempLast();
    EXPECT_EQ(e()->recordIndex, 0);
    // one NG picture
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(w->alarmDirs[0][w->editStep][0].absoluteFilePath("10-20-30.jpg")));
    e()->setSource(R::kOkRecord);
    e()->setSource(R::kNgRecord);
    EXPECT_EQ(e()->recordCount, 1);
    EXPECT_EQ(e()->recordName, "10-20-30");
    EXPECT_EQ(e()->recordImage.size(), QSize(32, 24));
}

TEST_F(EditorPanel, EndSetCommitsWithAChangeLogAndStoresTheRegion)
{
    ASSERT_TRUE(open(1));
    openAreas();
    const int s = w->editStep;
    CammerWidget* v = view(0);
    const int r = v->pEditBlock->roiCount[s];
    v->pEditBlock->SetDefaultRegion(s, r);
    v->pEditBlock->roiCount[s] = r + 1;
    f.answer.yes();
    e()->SlotReturn();
    ASSERT_EQ(f.modalTexts().size(), 1);
    EXPECT_EQ(f.modalTexts()[0], textRow(72));
    EXPECT_EQ(v->pLiveBlock->roiCount[s], r + 1);
    EXPECT_FALSE(e()->isVisible());
    EXPECT_EQ(gSource, -1);
    EXPECT_EQ(w->viewState, 0);
    EXPECT_TRUE(records().contains(QString("Detection %1 of camera 1 Added rectangular area %2, function is Defect "
                                           "Detection, the sensitivity is 25, the filter size is 3, the alarm area is 100")
                                       .arg(s == 0 ? "Prod" : "Mold")
                                       .arg(r + 1)))
        << records().join("\n").toStdString();
    EXPECT_EQ(paramRow(QString("ROI%1-%2").arg(s).arg(r)), v->pLiveBlock->RegionValue(s, r));
    // a selection alone is no change: no question at the next commit
    openAreas();
    v->pEditBlock->rect[s][r].selected = true;
    e()->SlotSaveData();
    EXPECT_EQ(f.modalTexts().size(), 1);
}

TEST_F(EditorPanel, EndSetDuringAnAlarmCommitsAndReturnsToTheLiveImage)
{
    ASSERT_TRUE(open(1));
    w->viewState = 2;
    e()->Reset(false);
    e()->setSource(R::kTemplate);
    CammerWidget* v = view(0);
    const int s = w->editStep;
    v->pEditBlock->roiCount[s] = 0;
    const int before = v->pLiveBlock->roiCount[s];
    f.answer.no();
    e()->SlotReturn();
    EXPECT_EQ(v->pLiveBlock->roiCount[s], before);   // answered No: nothing live
    EXPECT_EQ(gSource, R::kLive);
    EXPECT_TRUE(e()->isVisible());
}

TEST_F(EditorPanel, DeletingAllRegionsClearsIgnorePointsOnlyWithTheCommit)
{
    ASSERT_TRUE(open(1));
    openAreas();
    CammerWidget* v = view(0);
    const int s = w->editStep;
    v->pIgnore[s].data()[5] = 255;
    f.answer.yes().no();
    e()->SlotDeleteAllROI();
    e()->SlotSaveData();   // No: the clearance waits with the edit copy
    EXPECT_EQ(v->pIgnore[s].data()[5], 255);
    f.answer.yes();
    e()->SlotSaveData();
    EXPECT_EQ(v->pIgnore[s].data()[5], 0);
    EXPECT_TRUE(QFileInfo::exists(v->IgnorePath(s)));
    EXPECT_EQ(v->pLiveBlock->roiCount[s], 0);
}

TEST_F(EditorPanel, TemplatesAddBrowseDeleteAndDeleteAll)
{
    ASSERT_TRUE(open(1));
    gTempNum = 3;
    for (int s = 0; s < gDNum; ++s) {
        view(0)->pTemplateValid[s].assign(3, 0);
        view(0)->pTemplateValid[s][0] = 1;
        view(0)->templateCount[s] = 1;
    }
    w->viewState = 3;
    e()->Reset(false);
    CammerWidget* v = view(0);
    const int s = w->editStep;
    // browsing with the base template only stays on it
    e()->SlotTempNext();
    EXPECT_EQ(v->templateShown, 0);
    // in region editing only the recent NG picture may be added
    e()->setSource(R::kRecentNG);
    f.answer.yes();
    e()->SlotAddTemp();
    const QString file = QString("./cammer1%1/template1.bmp").arg(s + 1);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(v->templateCount[s], 2);
    EXPECT_TRUE(e()->retrainPending[0]);
    EXPECT_EQ(records().last(), "Camera 1 added a template");
    const QImage written(file);
    EXPECT_EQ(written.size(), QSize(v->imgWidth, v->imgHeight));
    // browse to it and delete it
    e()->setSource(R::kTemplate);
    e()->SlotTempNext();
    EXPECT_EQ(v->templateShown, 1);
    f.answer.yes();
    e()->SlotTempDeleteCur();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(v->templateShown, 0);
    EXPECT_EQ(records().last(), "Camera 1 has deleted the 2 template ");
    // the base template cannot be deleted here
    e()->SlotTempDeleteCur();
    EXPECT_EQ(f.modalTexts().last(), textRow(68));
    // delete-all: every template file, the base template in memory stays
    ASSERT_TRUE(QFile(QString("./cammer1%1/template0.bmp").arg(s + 1)).open(QIODevice::WriteOnly));
    e()->SlotTempDeleteAll();
    EXPECT_TRUE(QDir(QString("./cammer1%1").arg(s + 1)).entryList({"template*"}, QDir::Files).isEmpty());
    EXPECT_EQ(v->pTemplateValid[s][0], 1);
    EXPECT_EQ(records().last(), "Delete all templates");
}

TEST_F(EditorPanel, AddingTheLivePictureClearsTheAlarm)
{
    ASSERT_TRUE(open(1));
    gTempNum = 3;
    gpWPara->isDoorClearAlarm = 0;
    w->currentStep = 1;
    w->viewState = 2;
    w->camStepState[0][1] = 3;
    CammerWidget* v = view(0);
    v->cameraOK = false;
    v->pTemplateValid[1].assign(3, 0);
    v->pTemplateValid[1][0] = 1;
    v->templateCount[1] = 1;
    e()->Reset(false);
    ASSERT_EQ(gSource, R::kLive);
    f.answer.yes();
    e()->SlotAddTemp();
    EXPECT_TRUE(QFileInfo::exists("./cammer12/template1.bmp"));
    EXPECT_TRUE(records().contains("Camera 1 added a template"));
    EXPECT_TRUE(v->noCheck[1]);
    EXPECT_NE(w->viewState, 2);   // the re-check cleared the alarm
    EXPECT_FALSE(e()->isVisible());
}

TEST_F(EditorPanel, TheAutomaticRegionIsAppendedAndReloadsInPlace)
{
    ASSERT_TRUE(open(1, QSize(1280, 1024)));
    CammerWidget* v = view(0);
    ASSERT_EQ(v->imgWidth, 1280);
    const size_t bytes = size_t(v->frameSize);
    unsigned char* a = v->TemplateSlot(0, 0);
    unsigned char* b = v->TemplateSlot(1, 0);
    std::memset(a, 60, bytes);
    std::memcpy(b, a, bytes);
    CammerSingleton& block = *v->pEditBlock;
    const int before = block.roiCount[1];
    // identical templates: nothing
    w->AutogenerationRegion(1);
    EXPECT_EQ(block.roiCount[1], before);
    // a part where the second template differs
    for (int y = 500; y < 620; ++y)
        std::memset(b + size_t(y) * 1280 + 600, 200, 160);
    w->AutogenerationRegion(1);
    ASSERT_EQ(block.roiCount[1], before + 1);
    const int r = before;
    EXPECT_EQ(block.shapeType[1][r], kShapePolygon);
    EXPECT_EQ(block.funcType[1][r], kFuncDefect);
    const QRect image = block.polygon[1][r].imageRect;
    EXPECT_TRUE(image.contains(QRect(600, 500, 160, 120))) << image.x() << "," << image.y() << " " << image.width();
    EXPECT_FALSE(v->roiMaskEdit[1][r].empty());
    // stored and loaded back at the same place
    ASSERT_TRUE(block.SaveTo(w->dbParam, *w->queryParam));
    CammerSingleton loaded(0);
    CammerSingleton::MaskTarget target;
    target.scaleX = v->fullScaleX;
    target.scaleY = v->fullScaleY;
    loaded.LoadFrom(w->dbParam, *w->queryParam, target, [](const QString&) {}, [](const QString&) {});
    EXPECT_EQ(loaded.polygon[1][r].GeometryText(), block.polygon[1][r].GeometryText());
    EXPECT_EQ(loaded.polygon[1][r].imageRect, image);
}
