// Renders every control of the toolkit in the four languages to PNG files in
// the build tree (tests/ui/screenshots) for a person to look at; nothing is compared.
#include <QDateEdit>
#include <QDir>
#include <QTest>

#include "app/Globals.h"
#include "tests/ui/UiFixture.h"
#include "ui/dialogs/CComp_DialogFrame.h"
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

#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const char* kLanName[4] = {"zh", "en", "tw", "ja"};

// A dark holder, like the skin background the pages put behind their controls.
QWidget* holder(QSize size)
{
    auto* w = new QWidget(nullptr);
    w->resize(size);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, uitest::kBackground);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    return w;
}

void save(QWidget* w, const QString& name, int lan)
{
    const QString file = QString("%1/%2_%3.png").arg(uitest::screenshotDir(), name, kLanName[lan]);
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
}
}

using ScreenshotTest = UiTest;

TEST_F(ScreenshotTest, RenderEveryControlInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        gLan = lan;
        {
            std::unique_ptr<QWidget> w(holder({760, 200}));
            auto* b3 = new ColorButton(gaLanStr[121][lan], w.get(), 3);
            b3->setGeometry(10, 10, 220, 100);
            auto* b4 = new ColorButton(gaLanStr[124][lan], w.get(), 4);
            b4->setGeometry(240, 10, 220, 100);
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
    EXPECT_GE(QDir(uitest::screenshotDir()).entryList({"*.png"}).size(), 24);
}

TEST_F(ScreenshotTest, RenderEveryBoxInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        gLan = lan;
        {
            WarnBox warn(nullptr);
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
            auto* layout = new QVBoxLayout(frame.body());
            auto* edit = new QLineEdit("192.168.1.20");
            CComp_DialogFrame::setStyleLineEdit(edit, "");
            layout->addWidget(edit);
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
