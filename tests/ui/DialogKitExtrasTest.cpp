// The dialog kit's status icon, message, choice and progress dialogs, combo
// boxes, address editor and start-up splash.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/Globals.h"
#include "tests/support/EventWait.h"
#include "tests/ui/UiFixture.h"
#include "ui/controls/CComp_EditComboBox.h"
#include "ui/controls/CComp_LabStatus.h"
#include "ui/dialogs/CComp_MoreDialog.h"
#include "ui/dialogs/CComp_ProgressDialog.h"
#include "ui/dialogs/CComp_SimpMsgBox.h"
#include "ui/editors/IPAddressEdite.h"
#include "ui/controls/MulCheckbox.h"
#include "ui/dialogs/SplashFrameInit.h"

namespace {
bool samePicture(const QPixmap& shown, const QString& resource)
{
    return !shown.isNull() && shown.toImage() == QPixmap(resource).toImage();
}

// Clicks the named button of a dialog as soon as its event loop runs.
void clickWhenShown(QDialog* dialog, const QString& name)
{
    QTimer::singleShot(0, dialog, [dialog, name] { dialog->findChild<QPushButton*>(name)->click(); });
}
}

using DialogKitExtrasTest = UiTest;

TEST_F(DialogKitExtrasTest, StatusIconShowsThePictureOfEachStatus)
{
    CComp_LabStatus status(nullptr);
    EXPECT_EQ(status.size(), QSize(35, 35));
    EXPECT_TRUE(status.isVisible());
    EXPECT_EQ(status.status(), CComp_LabStatus::STATUS_WAIT);
    ASSERT_TRUE(status.busyAnimation()->isValid());
    EXPECT_EQ(status.movie(), status.busyAnimation());
    EXPECT_EQ(status.busyAnimation()->state(), QMovie::Running);
    EXPECT_GT(status.busyAnimation()->frameCount(), 1);

    status.setStatus(CComp_LabStatus::STATUS_OK);
    EXPECT_EQ(status.busyAnimation()->state(), QMovie::NotRunning);
    EXPECT_TRUE(samePicture(status.pixmap(Qt::ReturnByValue), ":/right.png"));

    status.setStatus(CComp_LabStatus::STATUS_ERROR);
    EXPECT_TRUE(samePicture(status.pixmap(Qt::ReturnByValue), ":/error.png"));

    // A value outside the three keeps the picture and the status.
    status.hide();
    status.setStatus(static_cast<CComp_LabStatus::STATUS>(7));
    EXPECT_EQ(status.status(), CComp_LabStatus::STATUS_ERROR);
    EXPECT_TRUE(samePicture(status.pixmap(Qt::ReturnByValue), ":/error.png"));
    EXPECT_TRUE(status.isVisible());

    status.setStatus(CComp_LabStatus::STATUS_WAIT);
    EXPECT_EQ(status.busyAnimation()->state(), QMovie::Running);
}

TEST_F(DialogKitExtrasTest, MessageBoxAnswersAcceptedRejectedOrMinusOne)
{
    struct Case { const char* button; int result; };
    for (const Case& c : {Case{"ok", QDialog::Accepted}, Case{"cancel", QDialog::Rejected}, Case{"close", -1}}) {
        CComp_SimpMsgBox box("The disk is full.", nullptr);
        clickWhenShown(&box, c.button);
        EXPECT_EQ(box.exec(), c.result) << c.button;
    }

    CComp_SimpMsgBox box("text", nullptr);
    EXPECT_EQ(box.windowFlags() & ~Qt::WindowType_Mask,
              Qt::WindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint));
    auto* close = box.findChild<QPushButton*>("close");
    EXPECT_EQ(close->geometry(), QRect(360, 0, 40, 40));
    EXPECT_TRUE(close->text().isEmpty());
    EXPECT_FALSE(close->icon().isNull());
    // confirm and cancel in the operator's language
    EXPECT_EQ(box.findChild<QPushButton*>("ok")->text(), gaLanStr[121][gLan]);
    EXPECT_EQ(box.findChild<QPushButton*>("cancel")->text(), gaLanStr[124][gLan]);
    EXPECT_EQ(box.findChild<QPushButton*>("ok")->text(), "Confirm");

    const QString sheet = box.findChild<QScrollArea*>()->styleSheet();
    EXPECT_TRUE(sheet.startsWith("QScrollArea{background-color:white;border:0px;}QScrollBar:vertical{"
                                 "background:white;padding-top:40px;padding-bottom:0px;"));
    EXPECT_FALSE(sheet.contains("QWidget{"));
    EXPECT_EQ(sheet.count("QScrollBar"), 6);
}

TEST_F(DialogKitExtrasTest, ChoiceDialogSignalsTheChoiceThenAccepts)
{
    CComp_MoreDialog dialog("Export to", nullptr);
    EXPECT_EQ(dialog.titleLabel()->text(), "Export to");
    EXPECT_EQ(dialog.width(), 500);
    dialog.addBtn("USB disk");
    QPushButton* server = dialog.addBtn("Server");
    EXPECT_EQ(server->size(), QSize(500, 40));
    QStringList chosen;
    bool openWhenSignalled = false;
    QObject::connect(&dialog, &CComp_MoreDialog::sigClick, [&](const QString& text) {
        chosen << text;
        openWhenSignalled = dialog.isVisible();
    });
    QTimer::singleShot(0, server, &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(chosen, QStringList{"Server"});
    EXPECT_TRUE(openWhenSignalled);
}

TEST_F(DialogKitExtrasTest, EditableComboSwallowsReturnAndReportsPresses)
{
    showPage();
    auto* combo = new CComp_EditComboBox(page);
    combo->setGeometry(100, 100, 300, 40);
    combo->addItems({"192.168.1.10", "10.0.0.2"});
    combo->show();
    ASSERT_TRUE(combo->isEditable());
    EXPECT_TRUE(combo->styleSheet().contains("QComboBox::drop-down{padding: 0px 3px 0px 3px;width:36px;height:36px;"));
    EXPECT_TRUE(combo->styleSheet().contains("image:url(:/go-down.png)"));

    // Focus selects the whole text, so typing replaces it.
    combo->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return combo->lineEdit()->selectedText() == "192.168.1.10"; }));

    combo->lineEdit()->setText("172.16.0.1");
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(combo, &ret);
    EXPECT_EQ(combo->count(), 2) << "Return added the text as an item";

    QSignalSpy clicked(combo, SIGNAL(click()));
    QTest::mousePress(combo, Qt::LeftButton, Qt::NoModifier, QPoint(290, 20));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseRelease(combo, Qt::LeftButton, Qt::NoModifier, QPoint(290, 20));

    combo->resize(300, 60);
    EXPECT_TRUE(combo->styleSheet().contains("width:56px;height:56px;"));
}

TEST_F(DialogKitExtrasTest, ProgressDialogShowsAtOnce)
{
    CComp_ProgressDialog progress(nullptr);
    EXPECT_EQ(progress.labelText(), "please wait...");
    EXPECT_EQ(progress.minimum(), 0);
    EXPECT_EQ(progress.maximum(), 100);
    EXPECT_EQ(progress.minimumDuration(), 0);
    EXPECT_TRUE(progress.autoFillBackground());
    EXPECT_TRUE(progress.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(progress.styleSheet().contains("QProgressBar::chunk:enabled"));
    progress.setValue(10);
    EXPECT_TRUE(testsupport::waitUntil([&] { return progress.isVisible(); }));
}

TEST_F(DialogKitExtrasTest, MultiChoiceListsCheckBoxes)
{
    MulCheckbox combo(nullptr);
    EXPECT_EQ(combo.view(), combo.listWidget());
    EXPECT_EQ(combo.model(), combo.listWidget()->model());
    combo.addChkItem("Camera 1", true);
    combo.addChkItem("Camera 2", false);
    ASSERT_EQ(combo.listWidget()->count(), 2);
    EXPECT_EQ(combo.count(), 2);
    struct Case { int row; const char* text; bool checked; };
    for (const Case& c : {Case{0, "Camera 1", true}, Case{1, "Camera 2", false}}) {
        auto* box = qobject_cast<QCheckBox*>(combo.listWidget()->itemWidget(combo.listWidget()->item(c.row)));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->isChecked(), c.checked);
        EXPECT_EQ(box->width(), 200);
    }
}

TEST_F(DialogKitExtrasTest, AddressReadsEmptyFieldsAsZero)
{
    IPAddressEdite ip(nullptr);
    struct Case { const char* f[4]; const char* address; };
    const Case cases[] = {
        {{"", "", "", ""}, "0.0.0.0"},
        {{"10", "", "", ""}, "10.0.0.0"},
        {{"1", "", "2", "3"}, "1.0.2.3"},
        {{"192", "168", "1", "20"}, "192.168.1.20"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            ip.field(i)->setText(c.f[i]);
        EXPECT_EQ(ip.getAddress(), c.address);
    }

    struct Set { const char* text; const char* fields; };
    const Set sets[] = {{"192.168.1", "0 0 0 0"}, {"1..2.3.4", "1 2 3 4"}, {"10.1.2.3.4", "0 0 0 0"}, {"", "0 0 0 0"}};
    for (const Set& s : sets) {
        ip.setAddress(s.text);
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << ip.field(i)->text();
        EXPECT_EQ(shown.join(' '), s.fields) << s.text;
    }

    QSignalSpy changed(&ip, SIGNAL(sigChangeStr(QString)));
    ip.field(3)->setText("9");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "0.0.0.9");

    ip.setReadOnly(true);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ip.field(i)->isReadOnly());
}

TEST_F(DialogKitExtrasTest, PeriodMovesToTheNextAddressField)
{
    showPage();
    auto* ip = new IPAddressEdite(page);
    ip->setGeometry(100, 100, 400, 50);
    ip->show();
    ip->field(0)->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ip->field(0)->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "10.");
    EXPECT_TRUE(ip->field(1)->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "25.");
    QTest::keyClicks(QApplication::focusWidget(), "3");
    EXPECT_EQ(ip->getAddress(), "10.25.3.0");
    EXPECT_TRUE(ip->field(2)->hasFocus());
}

TEST_F(DialogKitExtrasTest, SplashProgressOnlyGrowsAndStopsAtHundred)
{
    SplashFrameInit splash;
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(splash.bar()->size(), QSize(300, 30));
    EXPECT_EQ(splash.progress(), 0);
    struct Step { bool plus; int arg; int progress; };
    const Step steps[] = {{false, 70, 70}, {false, 50, 70}, {true, 40, 100}, {false, 150, 100}};
    for (const Step& s : steps) {
        if (s.plus)
            splash.flushstep_plus(s.arg);
        else
            splash.flushstep(s.arg);
        EXPECT_EQ(splash.progress(), s.progress);
        EXPECT_EQ(splash.bar()->value(), s.progress);
    }
}
