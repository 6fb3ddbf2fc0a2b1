// Renders every control, box and dialog of the toolkit in the four languages to
// the build's screenshot folder for people to look at, and checks each picture
// for what an operator could not read (type under 16 px, cut or shortened
// captions, drop-down rows) and, in English, for Chinese left on it.
#include <QDateEdit>
#include <QDir>
#include <QTest>

#include "app/Globals.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/ui/UiFixture.h"
#include "ui/controls/CComp_EditComboBox.h"
#include "ui/controls/CComp_LabStatus.h"
#include "ui/controls/C_Slider.h"
#include "ui/controls/Label.h"
#include "ui/controls/MulCheckbox.h"
#include "ui/dialogs/CComp_DialogFrame.h"
#include "ui/dialogs/CComp_MoreDialog.h"
#include "ui/dialogs/CComp_ProgressDialog.h"
#include "ui/dialogs/CComp_SimpMsgBox.h"
#include "ui/dialogs/SplashFrameInit.h"
#include "ui/editors/EditTempBox.h"
#include "ui/editors/IPAddressEdite.h"
#include "ui/editors/TemperatureStatisticsWidget.h"
#include "ui/controls/CheckBox.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ChooseCaliNumWidget.h"
#include "ui/controls/ColorButton.h"
#include "ui/controls/ComboBox.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditBox.h"
#include "ui/editors/EditDateTime.h"
#include "ui/editors/EditIP.h"
#include "ui/boxes/ModifyTimeWidget.h"
#include "ui/login/PasswordBox.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/controls/Slider.h"
#include "ui/dialogs/TextShowWidget.h"
#include "ui/boxes/WarnBox.h"
#include "ui/style/KitFont.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A dark holder, like the skin background the pages put behind their controls.
QWidget* holder(QSize size)
{
    // There is no parent, so the caller owns the holder. The tests keep it in a unique_ptr, and
    // the controls placed on it are deleted with it.
    auto* w = new QWidget(nullptr);
    w->resize(size);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, uitest::kBackground);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

QString fileName(const QString& name, int lan)
{
    // The same name goes into the failure messages of check(), which leads from a reported fault
    // straight to its picture.
    return QString("ui-%1_%2").arg(name, ScreenCheck::lanName(lan));
}

// What the operator would see wrong on `w`; English shows no Chinese.
void check(QWidget* w, const QString& name, int lan)
{
    // Both checks use EXPECT, so a page with unreadable captions is still searched for Chinese,
    // and the run goes on to the remaining pictures.
    const QStringList faults = ScreenCheck::unreadable(w);
    EXPECT_TRUE(faults.isEmpty()) << fileName(name, lan).toStdString() << ":\n  "
                                  << faults.join("\n  ").toStdString();
    // Language 1 is English, as in the second row of kKitTexts. The search makes sense only here,
    // since Japanese captions rightly contain Han characters as well.
    if (lan == 1) {
        const QStringList han = ScreenCheck::withHan(ScreenCheck::textsDrawn(w));
        EXPECT_TRUE(han.isEmpty()) << fileName(name, lan).toStdString() << ": " << han.join(", ").toStdString();
    }
}

void save(QWidget* w, const QString& name, int lan)
{
    // The order matters: the widget is shown, pending layout and paint events are run, and only
    // then is it grabbed. The picture is written before the check, so a page with faults still
    // leaves a picture to look at.
    w->show();
    QApplication::processEvents();
    EXPECT_FALSE(ScreenCheck::save(w->grab().toImage(), fileName(name, lan)).isEmpty()) << name.toStdString();
    check(w, name, lan);
}
}

using ScreenshotTest = UiTest;

// Every block builds one holder, fills it and saves it under its own name. The holder is destroyed
// at the end of the block, so no control reaches the next picture.
TEST_F(ScreenshotTest, RenderEveryControlInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        // Set before any control is built, so that code reading the global language agrees with
        // the captions picked here from gaLanStr by the same index.
        gLan = lan;
        {
            std::unique_ptr<QWidget> w(holder({760, 200}));
            auto* b3 = new ColorButton(gaLanStr[121][lan], w.get(), 3);
            b3->setGeometry(10, 10, 220, 100);
            auto* b4 = new ColorButton(gaLanStr[124][lan], w.get(), 4);
            b4->setGeometry(240, 10, 220, 100);
            // Holds the button in its pressed look without a click, so one picture has both a
            // raised and a pressed button.
            b4->setDown(true);
            auto* check = new CheckBox(w.get(), gaLanStr[356][lan]);
            check->setGeometry(480, 10, 260, 50);
            check->setValue(1);
            auto* combo = new ComboBox(w.get());
            combo->setGeometry(480, 70, 200, 50);
            combo->setFont(QFont("wqy-microhei"));
            combo->addItems({" 4 ", " 9 ", " 25 "});
            combo->setItemHeight(50);
            auto* edit = new Edit(6, w.get(), 1);
            edit->setGeometry(10, 130, 300, 50);
            edit->setText("mould_01");
            save(w.get(), "buttons_check_combo_edit", lan);
        }
        {
            std::unique_ptr<QWidget> w(holder({1000, 140}));
            auto* box = new EditBox(0, 9999, w.get(), gaLanStr[356][lan], "ms", 0, 1);
            box->move(10, 10);
            box->setValue(250);
            // The second row passes 2 and 10 where the first passes 0 and 1, so one picture covers
            // two ways of setting up the box.
            auto* tenths = new EditBox(0, 1000, w.get(), gaLanStr[124][lan], "", 2, 10);
            tenths->move(10, 75);
            tenths->setValue(125);
            save(w.get(), "editbox", lan);
        }
        {
            std::unique_ptr<QWidget> w(holder({437, 240}));
            auto* pad = new NumberInput(w.get());
            pad->move(5, 5);
            pad->show();
            save(w.get(), "numberinput", lan);
        }
        {
            std::unique_ptr<QWidget> w(holder({795, 610}));
            auto* lower = new NumCharInput(w.get());
            lower->move(5, 5);
            lower->show();
            auto* punct = new NumCharInput(w.get());
            // The second keypad stands 305 px below the first, so the lower-case page and the
            // punctuation page appear in one picture.
            punct->move(5, 310);
            punct->show();
            w->show();  // the keypad opens in lower case; switch after it is shown
            punct->SlotChgChar_Punc();
            save(w.get(), "numcharinput", lan);
        }
        {
            std::unique_ptr<QWidget> w(holder({1100, 180}));
            auto* ip = new EditIP(gaLanStr[356][lan], w.get());
            ip->setGeometry(10, 0, 700, 80);
            ip->setAddress("192.168.1.20");
            auto* clock = new EditDateTime(gaLanStr[121][lan], w.get());
            clock->move(10, 90);
            // A leap day, which exists in 2024; in a common year the date would be invalid.
            clock->dateField()->setDate(QDate(2024, 2, 29));
            save(w.get(), "editip_datetime", lan);
        }
        {
            std::unique_ptr<QWidget> w(holder({1000, 80}));
            auto* slider = new Slider(0, 255, 1, 96, w.get(), gaLanStr[356][lan]);
            slider->setGeometry(0, 10, 1000, 60);
            save(w.get(), "slider", lan);
        }
    }
}

// The boxes are top-level windows on the stack, each grabbed at its own size with no holder behind
// it. Each is destroyed at the end of its block, before the next one opens.
TEST_F(ScreenshotTest, RenderEveryBoxInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        gLan = lan;
        {
            WarnBox warn(nullptr);
            // The button's caption is given here in the language of the run, so that it is covered
            // by the check for Chinese in English pictures.
            warn.confirmButton->setText(gaLanStr[121][lan]);
            warn.setText(gaLanStr[133][lan]);
            save(&warn, "warnbox", lan);
        }
        {
            ChooseBox question(nullptr, 750, 370);
            question.setText(gaLanStr[370][lan]);
            save(&question, "choosebox", lan);
        }
        {
            ModifyTimeWidget clock(nullptr);
            save(&clock, "modifytime", lan);
        }
        {
            ChooseCaliNumWidget points(nullptr);
            points.setText(gaLanStr[125][lan]);
            save(&points, "chooscalinum", lan);
        }
        {
            PasswordBox login(nullptr);
            login.show();
            save(&login, "passwordbox", lan);
        }
        {
            CComp_DialogFrame frame(gaLanStr[356][lan], nullptr);
            CComp_DialogFrame::setDefaultWgt(&frame, "");
            frame.addTitleWgt(new QLabel("eth0"));
            // Passing body() to the layout installs it there, so the line edit added below becomes
            // a child of the body and is deleted with the frame.
            auto* layout = new QVBoxLayout(frame.body());
            auto* edit = new QLineEdit("192.168.1.20");
            CComp_DialogFrame::setStyleLineEdit(edit, "");
            layout->addWidget(edit);
            // The stretch takes up the spare height of the frame and keeps the line edit at the
            // top.
            layout->addStretch();
            frame.resize(1000, 800);
            save(&frame, "dialogframe", lan);
        }
        {
            TextShowWidget panel(nullptr);
            panel.textBrowser->setText(gaLanStr[133][lan]);
            save(&panel, "textshow", lan);
        }
    }
}

namespace {
const QSize kScreen(1920, 1080);

void saveImage(const QImage& image, const QString& name, int lan)
{
    // Only writes the picture. An image holds no widgets to examine, so callers run check() on the
    // window itself.
    EXPECT_FALSE(ScreenCheck::save(image, fileName(name, lan)).isEmpty()) << name.toStdString();
}

// A top-level window as it stands on the 1920 x 1080 panel, centred over the
// dark page background.
void saveOnScreen(QWidget* window, const QString& name, int lan)
{
    // Only the saved picture has the surrounding screen. The check at the end runs on the window,
    // so the composed background cannot hide or add a fault.
    window->show();
    QApplication::processEvents();
    QImage screen(kScreen, QImage::Format_RGB32);
    screen.fill(uitest::kBackground);
    QPainter painter(&screen);
    const QPixmap shot = window->grab();
    // Half of the spare room goes on each side: a window of 800 x 400 is drawn at (560, 340). One
    // larger than the panel gets a negative offset and loses the same amount at both edges.
    painter.drawPixmap((kScreen.width() - shot.width()) / 2, (kScreen.height() - shot.height()) / 2, shot);
    // The painter has to finish with the image before the image is written out.
    painter.end();
    saveImage(screen, name, lan);
    check(window, name, lan);
}

// A page with an open pop-up window drawn over it just below the widget that
// opened it (the offscreen screen is smaller than the panel's, so the pop-up's
// own position is not the panel's).
void saveWithPopup(QWidget* page, QWidget* opener, QWidget* popup, const QString& name, int lan)
{
    // A pop-up is a window of its own and is not part of the page's grab, so it is drawn on
    // afterwards. The page must already be shown and must be an ancestor of the opener, as mapTo()
    // requires. Only the pop-up is checked here; the caller has checked the page by saving it
    // first.
    QImage image = page->grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(opener->mapTo(page, QPoint(0, opener->height())), popup->grab());
    painter.end();
    saveImage(image, name, lan);
    check(popup, name, lan);
}

QLabel* caption(const QString& text, QWidget* parent, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color:white;");
    label->setFont(KitFont("wqy-microhei", 22));
    label->move(at);
    // Comes after the text, style sheet and font, so that the size is measured with the type that
    // is really drawn.
    label->adjustSize();
    return label;
}

// Texts of the dialog kit's screenshots in the four languages.
struct KitTexts
{
    // All texts are plain UTF-8 bytes; the test turns them into QString with fromUtf8() where it
    // uses them.
    const char* message;
    const char* choiceTitle;
    // Each entry becomes one button of the choice dialog.
    const char* choices[3];
    const char* zones;
};
// The row number is the language number used for gLan and gaLanStr: simplified Chinese, English,
// traditional Chinese, Japanese. A row out of order would put Chinese texts under language 1 and
// fail the check there.
const KitTexts kKitTexts[4] = {
    {"U盘空间不足，请删除旧的图片后再导出。", "导出到", {"U盘", "服务器", "本机"}, "模温"},
    {"The USB disk is full. Delete old pictures before exporting.", "Export to", {"USB disk", "Server", "This panel"},
     "Mould temperature"},
    {"U盤空間不足，請刪除舊的圖片後再匯出。", "匯出到", {"U盤", "伺服器", "本機"}, "模溫"},
    {"USBメモリの空きが足りません。古い画像を削除してからエクスポートしてください。", "エクスポート先",
     {"USBメモリ", "サーバー", "このパネル"}, "金型温度"},
};
}

// The small controls share one page of the panel's size, each under a caption with its class name.
// The dialogs follow one by one through saveOnScreen(), and the temperature table, which fills the
// panel itself, goes through save().
TEST_F(ScreenshotTest, RenderDialogKitInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        gLan = lan;
        const KitTexts& t = kKitTexts[lan];
        {
            std::unique_ptr<QWidget> w(holder(kScreen));
            caption("EditTempBox", w.get(), {40, 30});
            auto* light = new QWidget(w.get());
            light->setGeometry(40, 70, 700, 150);
            light->setAutoFillBackground(true);
            // The last two arguments set how numbers are shown: with 2 and 10, a value of 253
            // reads 25.3 and the bounds 200 and 800 read 20.0 and 80.0 degrees. The cell below
            // uses 0 and 1 and shows whole numbers.
            auto* cell = new EditTempBox(0, 1000, 0, 1000, light, gaLanStr[356][lan], QString::fromUtf8("℃"), 2, 10);
            cell->move(10, 10);
            cell->setValueRange(200, 800);
            cell->setValue(253);
            auto* plain = new EditTempBox(0, 100, 0, 100, light, gaLanStr[124][lan], "", 0, 1);
            plain->move(10, 80);
            plain->setValueRange(5, 95);
            plain->setValue(42);

            caption("Label", w.get(), {800, 30});
            // The picture is 160 x 90 and its label 240 x 135, so it is enlarged by 1.5 in both
            // directions and keeps its proportions.
            QPixmap picture(160, 90);
            picture.fill(QColor(52, 152, 219));
            QPainter p(&picture);
            p.setPen(Qt::white);
            p.drawText(picture.rect(), Qt::AlignCenter, gaLanStr[121][lan]);
            // The painter must be finished before the pixmap is handed to the label.
            p.end();
            auto* label = new Label(w.get(), picture);
            label->setGeometry(800, 70, 240, 135);

            caption("C_Slider", w.get(), {40, 260});
            auto* slider = new C_Slider(w.get());
            slider->setRange(0, 100);
            slider->setValue(40);
            slider->setGeometry(40, 300, 600, 40);

            caption("CComp_LabStatus", w.get(), {800, 260});
            const CComp_LabStatus::STATUS states[] = {CComp_LabStatus::STATUS_WAIT, CComp_LabStatus::STATUS_OK,
                                                      CComp_LabStatus::STATUS_ERROR};
            // The three states stand side by side at x = 800, 860 and 920.
            for (int i = 0; i < 3; ++i) {
                auto* status = new CComp_LabStatus(w.get());
                status->move(800 + 60 * i, 300);
                status->setStatus(states[i]);
            }

            caption("CComp_EditComboBox", w.get(), {40, 400});
            auto* combo = new CComp_EditComboBox(w.get());
            combo->addItems({"192.168.1.10", "10.0.0.2"});
            combo->setGeometry(40, 440, 400, 50);

            caption("MulCheckbox", w.get(), {800, 400});
            auto* multi = new MulCheckbox(w.get());
            multi->setGeometry(800, 440, 300, 50);
            // One item is added with true and the other with false, so the open list shows both
            // states.
            multi->addChkItem(gaLanStr[122][lan], true);
            multi->addChkItem(gaLanStr[123][lan], false);

            caption("IPAddressEdite", w.get(), {40, 540});
            auto* ip = new IPAddressEdite(w.get());
            ip->setGeometry(40, 580, 500, 50);
            ip->setAddress("192.168.1.20");
            // The page is saved with the list still closed. This also shows and checks the page,
            // which saveWithPopup() relies on.
            save(w.get(), "kit_controls", lan);

            multi->showPopup();
            // Lets the list finish its layout before it is grabbed.
            QApplication::processEvents();
            // The view sits inside a separate pop-up window; taking window() includes the frame
            // around the rows.
            saveWithPopup(w.get(), multi, multi->view()->window(), "kit_mulcheckbox_open", lan);
            // Closes the list while the page still exists, so no open pop-up is left over the
            // dialogs that follow.
            multi->hidePopup();
        }
        {
            CComp_SimpMsgBox box(QString::fromUtf8(t.message), nullptr);
            saveOnScreen(&box, "kit_simpmsgbox", lan);
        }
        {
            CComp_MoreDialog choice(QString::fromUtf8(t.choiceTitle), nullptr);
            for (const char* c : t.choices)
                choice.addBtn(QString::fromUtf8(c));
            saveOnScreen(&choice, "kit_moredialog", lan);
        }
        {
            CComp_ProgressDialog progress(nullptr);
            // A value part of the way along shows both the filled and the empty part of the bar.
            progress.setValue(35);
            saveOnScreen(&progress, "kit_progressdialog", lan);
        }
        {
            SplashFrameInit splash;
            splash.flushstep(60);
            saveOnScreen(&splash, "kit_splash", lan);
        }
        {
            TemperatureStatisticsWidget table(nullptr);
            table.setWindowTitle(QString::fromUtf8(t.zones));
            table.resize(kScreen);
            for (int z = 0; z < 8; ++z)
                table.cell(z)->setValueRange(200, 800);
            // The values include neighbours on either side of 80 (79.9 and 80.4), one just under
            // 20, and two with a second decimal, so the picture shows how close and fractional
            // readings are displayed.
            float values[8] = {25.37f, 48.2f, 61.0f, 79.9f, 80.4f, 19.5f, 55.55f, 33.3f};
            // No count is passed with the array, so its length has to agree with the number of
            // cells the table reads.
            table.updateTemp(values);
            save(&table, "temperature_table", lan);
            // A window cannot be smaller than its contents need. If the cells asked for more room
            // than the panel has, the table would grow and this would fail.
            EXPECT_EQ(table.grab().size(), kScreen);
        }
    }
}
