// The settings dialog's side pages: camera numbering, the help viewer and the
// hardware information page.

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QSqlQuery>

#include "CameraCore/CameraDiscovery.h"
#include "app/device/IOBoard.h"
#include "inspection/view/CammerWidget.h"
#include "settings/HardwareConfigurationWidget.h"
#include "settings/HelpWidget.h"
#include "tools/helppages/HelpManual.h"
#include "app/lang/UiTextTable.h"
#include "settings/WidgetChangeCamera.h"
#include "tests/settings/SettingsFixture.h"
#include "ui/controls/ComboBox.h"

using namespace settings;

namespace {

class CameraNumbering : public SettingsTest
{
protected:
    void start(int cameras)
    {
        build(cameras);
        win->querySN = new QSqlQuery(win->dbSN);
        SetViewSerialSource([](int view) { return QByteArray("SERIAL-00") + QByteArray::number(view); });
        page = new WidgetChangeCamera(win.get());
        IOBoardHooks::setProcessEnd([](int) {}, [](int status) { throw SandboxRestart{status}; });
        open();
    }
    void TearDown() override
    {
        SetViewSerialSource(nullptr);
        IOBoardHooks::setProcessEnd({}, {});
        SettingsTest::TearDown();
    }
    QString slot(int i) const
    {
        QSqlQuery q(QSqlDatabase::database("dbT"));
        q.prepare("select value from sysparam where name=?");
        q.addBindValue(QString("serialNB%1").arg(i));
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    WidgetChangeCamera* page = nullptr;
};

}  // namespace

TEST_F(CameraNumbering, OneCameraOneItem)
{
    start(1);
    ASSERT_NE(page->numberBox(0), nullptr);
    EXPECT_EQ(page->numberBox(0)->count(), 1);
    EXPECT_EQ(page->numberBox(0)->itemText(0), row(394).arg(1));
    EXPECT_EQ(page->numberBox(1), nullptr);
    EXPECT_EQ(page->geometry(), QRect(960 - 275, 540 - 280, 550, 560));
}

TEST_F(CameraNumbering, ARepeatedNumberSavesNothing)
{
    start(3);
    const QString before = slot(0);
    page->numberBox(0)->setCurrentIndex(1);
    page->numberBox(1)->setCurrentIndex(0);
    page->numberBox(2)->setCurrentIndex(1);
    page->SlotOK();
    EXPECT_EQ(asked(), QStringList{row(361).arg(2)});
    EXPECT_EQ(slot(0), before);
    EXPECT_TRUE(folder->gateLog().isEmpty());
}

TEST_F(CameraNumbering, NewNumbersGoToTheirSlotsThenShutDownIsAsked)
{
    start(3);
    page->numberBox(0)->setCurrentIndex(2);
    page->numberBox(1)->setCurrentIndex(0);
    page->numberBox(2)->setCurrentIndex(1);
    answer.no();   // the shut-down question
    page->SlotOK();
    EXPECT_EQ(asked(), QStringList{row(291)});
    EXPECT_EQ(slot(2), "SERIAL-000");
    EXPECT_EQ(slot(0), "SERIAL-001");
    EXPECT_EQ(slot(1), "SERIAL-002");
    EXPECT_FALSE(page->isVisible());
}

TEST(CameraNumberingRules, FirstRepeatedNumber)
{
    const int distinct[3] = {2, 0, 1}, repeated[3] = {1, 0, 1}, late[4] = {0, 1, 2, 2};
    EXPECT_EQ(WidgetChangeCamera::RepeatedNumber(distinct, 3), 0);
    EXPECT_EQ(WidgetChangeCamera::RepeatedNumber(repeated, 3), 2);
    EXPECT_EQ(WidgetChangeCamera::RepeatedNumber(late, 4), 3);
    EXPECT_EQ(WidgetChangeCamera::RepeatedNumber(late, 1), 0);
}

namespace {

class HelpViewer : public ::testing::Test
{
protected:
    void SetUp() override { gHelpC = 0; savedLan = gLan; }
    void TearDown() override { gLan = savedLan; gHelpC = 0; }
    void pages(const QString& dir, int count)
    {
        QDir().mkpath(dir);
        for (int i = 0; i < count; ++i) {
            QImage page(8, 8, QImage::Format_RGB32);
            page.fill(Qt::white);
            page.save(QString("%1/page%2.png").arg(dir).arg(i, 2, 10, QChar('0')));
        }
    }
    TempProgramFolder folder{false};
    int savedLan = 0;
};

}  // namespace

TEST_F(HelpViewer, PagesWrapBothWaysAndAlarmIsTheSeventh)
{
    pages("help", 10);
    gLan = 0;
    HelpWidget help(nullptr);
    ASSERT_EQ(help.pageCount(), 10);
    gHelpC = 9;
    help.SlotNext();
    EXPECT_EQ(gHelpC, 0);
    help.SlotLast();
    EXPECT_EQ(gHelpC, 9);
    help.SlotAlarm();
    EXPECT_EQ(gHelpC, 6);
    help.show();
    help.SlotReturn();
    EXPECT_FALSE(help.isVisible());
    EXPECT_EQ(gHelpC, 6);
}

TEST_F(HelpViewer, AtMostFiftyPagesAndTheEnglishFolderForOtherLanguages)
{
    pages("help-en", 60);
    pages("help", 3);
    for (int lan : {1, 2, 3}) {
        gLan = lan;
        HelpWidget help(nullptr);
        EXPECT_EQ(help.pageCount(), 50) << lan;
        gHelpC = 49;
        help.SlotNext();
        EXPECT_EQ(gHelpC, 0);
    }
    gLan = 0;
    HelpWidget chinese(nullptr);
    EXPECT_EQ(chinese.pageCount(), 3);
    QDir("help").removeRecursively();
    HelpWidget none(nullptr);
    gHelpC = 2;
    none.SlotNext();
    EXPECT_EQ(gHelpC, 2);
}

namespace {
class HardwarePage : public ::testing::Test
{
protected:
    TempProgramFolder folder{false};
};
QStringList labelTexts(HardwareConfigurationWidget& page, int row)
{
    QStringList texts;
    for (int c = 0; c < 2; ++c)
        if (QLayoutItem* item = page.grid()->itemAtPosition(row, c))
            if (auto* label = qobject_cast<QLabel*>(item->widget()))
                texts << label->text();
    return texts;
}
}  // namespace

TEST_F(HardwarePage, WithoutTheFileOnlyConfirm)
{
    HardwareConfigurationWidget page(nullptr);
    EXPECT_EQ(page.grid()->itemAtPosition(0, 0)->widget(), page.confirmButton());
    EXPECT_EQ(page.countLabel, nullptr);
}

TEST_F(HardwarePage, LinesHeadingsAndTheCameraCount)
{
    folder.writeFile("conf.txt", "Main_board\nCPU\tRK3399_hexa\textra\n\nCount\t9\n");
    const int cameras = numCamera;
    numCamera = 2;
    HardwareConfigurationWidget page(nullptr);
    EXPECT_EQ(labelTexts(page, 0), (QStringList{"Main board", ""}));
    EXPECT_EQ(labelTexts(page, 1), (QStringList{"CPU", "RK3399 hexa"}));
    EXPECT_EQ(page.grid()->itemAtPosition(0, 0)->widget()->palette().color(QPalette::WindowText), QColor(Qt::cyan));
    EXPECT_EQ(page.grid()->itemAtPosition(1, 0)->widget()->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    ASSERT_NE(page.countLabel, nullptr);
    page.show();
    EXPECT_EQ(page.countLabel->text(), "2");
    EXPECT_EQ(page.grid()->itemAtPosition(3, 0)->widget(), page.confirmButton());
    QMap<QString, QString> map;
    HardwareConfigurationWidget::loadConfiguration(map);
    EXPECT_EQ(map.value("Main_board"), "");
    EXPECT_EQ(map.value("CPU"), "RK3399 hexa");
    numCamera = cameras;
}

using HardwareCount = SettingsTest;

TEST_F(HardwareCount, TheSimulatedCameraCountsNone)
{
    build(1, true);
    CammerWidget* view = cameraViews[0];
    folder->writeFile("conf.txt", "Count\t5\n");
    HardwareConfigurationWidget page(win.get());
    ASSERT_NE(page.countLabel, nullptr);
    page.show();
    EXPECT_EQ(page.countLabel->text(), "1");
    page.hide();
    StubCamera simulated("simulatecamera_IID");
    CameraInterface* own = view->pCamera;
    view->pCamera = &simulated;
    page.show();
    EXPECT_EQ(page.countLabel->text(), "0");
    view->pCamera = own;
}

// The manual the build draws names only controls the screens have, by their
// captions in the page's language, and its alarm page names the alarm panel's.
TEST(HelpManualText, EveryControlAPageNamesIsACaptionOnTheScreens)
{
    ASSERT_TRUE(LoadUiTextTable());
    const QRegularExpression quotedName("\"([^\"]+)\"");
    for (const int column : {0, 1}) {
        SCOPED_TRACE(column);
        QSet<QString> captions;
        for (int r = 0; r < kUiTextRows; ++r)
            captions.insert(gaLanStr[r][column].trimmed());
        const QVector<HelpPage> pages = HelpManual(column);
        ASSERT_EQ(pages.size(), 8);
        int named = 0;
        for (const HelpPage& page : pages) {
            auto it = quotedName.globalMatch(page.body);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                EXPECT_TRUE(captions.contains(name)) << page.title.toStdString() << ": " << name.toStdString();
                ++named;
            }
        }
        EXPECT_GT(named, 10);
        for (int row : {61, 47, 48})
            EXPECT_TRUE(pages[6].body.contains('"' + gaLanStr[row][column].trimmed() + '"')) << row;
    }
}
