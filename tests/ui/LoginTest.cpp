// Service code store, login box and one-off password dialog.
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <functional>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "tests/ui/UiFixture.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/PasswordDialog.h"
#include "ui/login/ServiceCode.h"

namespace {
// The keypad's digit key that shows a digit (the login field shuffles them).
ColorButton* keyShowing(QChar digit)
{
    // Key 10 is the keypad's confirm key, so the search covers only 0 to 9. The caption decides,
    // as the index says nothing about the digit.
    for (int k = 0; k < 10; ++k)
        if (gpNumPad->key(k)->text() == QString(digit))
            return gpNumPad->key(k);
    return nullptr;
}
}

// Each test starts at 14:25 on 7 March 2024, with operator password 2580, service code 4821 and a
// new box in gpPasswordBox. The fixed time is what makes the dated service entry predictable:
// 4821, then month 03, day 07 and hour 14 give 4821030714. Tests choose between the plain and the
// dated form through para.isPswUsed.
class LoginTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2024, 3, 7), QTime(14, 25, 0)));
        para.SetPassword("2580");
        gpWPara = &para;
        // If this fails, SetUp returns before the box exists; googletest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(ServiceCode::setCode("4821"));
        gpPasswordBox = new PasswordBox(nullptr);
    }
    void TearDown() override
    {
        // The box goes while para and the clock still stand. Some tests give it a parent, and
        // deleting it here takes it off that parent, so Qt cannot delete it a second time along
        // with the parent.
        delete gpPasswordBox;
        gpPasswordBox = nullptr;
        gpWPara = nullptr;
        clock.reset();
        UiTest::TearDown();
    }
    // The operator's next touch comes once the boxes that came have stood a moment.
    void standing() { testsupport::letGoneBoxesPass(clock.get()); }
    // Types into the box's field and confirms with the Confirm button.
    static void enter(PasswordBox* box, const QString& text)
    {
        // setText replaces the whole content without the keypad, so an entry left by an earlier
        // call does not matter. PasswordDialog is passed here too, as it is a PasswordBox.
        box->passwordField()->setText(text);
        box->confirmButton()->click();
    }

    std::unique_ptr<FakeClock> clock;
    // gpWPara points at this member, so it must be cleared in TearDown before the fixture is
    // destroyed.
    WizardPara para;
};

TEST_F(LoginTest, ServiceCodeIsKeptOnlyAsASaltedHash)
{
    // Read straight from the ini file, past ServiceCode, to see the text that is really stored.
    const QString stored = QSettings(ServiceCode::filePath(), QSettings::IniFormat).value("service/code").toString();
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(stored.contains("4821"));
    EXPECT_TRUE(ServiceCode::matches("4821"));
    EXPECT_FALSE(ServiceCode::matches("4822"));
    EXPECT_FALSE(ServiceCode::matches(ServiceCode::kDefaultCode));

    // The same code is set again on purpose: only the salt can then make the two stored texts
    // differ.
    ASSERT_TRUE(ServiceCode::setCode("4821"));
    const QString again = QSettings(ServiceCode::filePath(), QSettings::IniFormat).value("service/code").toString();
    EXPECT_NE(stored, again);  // a new salt at every write

    // Too short, too long, a letter, empty and a leading blank: a code is exactly four digits. The
    // check after the loop shows that a refused code leaves the old one in force.
    for (const char* bad : {"482", "48210", "48a1", "", " 4821"})
        EXPECT_FALSE(ServiceCode::setCode(bad)) << bad;
    EXPECT_TRUE(ServiceCode::matches("4821"));

    // Only the owner may read the file (the owner, group and other bits; Qt's "user"
    // bits repeat the owner's for the file's owner).
    const QFile::Permissions ownerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(ServiceCode::filePath()) & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner);

    // A damaged setting refuses every code.
    QSettings(ServiceCode::filePath(), QSettings::IniFormat).setValue("service/code", "pbkdf2-sha256$1$zz$00");
    // The default code is the one tried, because a fall-back to it would show up here.
    EXPECT_FALSE(ServiceCode::matches(ServiceCode::kDefaultCode));
}

// Deleting the setting file must not bring the default code back: at run time a
// missing or unreadable file refuses the service login and says so.
TEST_F(LoginTest, ServiceLoginIsRefusedWithoutItsSettingFile)
{
    struct Case
    {
        const char* name;
        std::function<void()> damage;
    };
    // In the second case a folder takes the file's name, so opening it as a file fails. In the
    // third the file reads well but has no service/code entry.
    const Case cases[] = {
        {"missing", [] { QFile::remove(ServiceCode::filePath()); }},
        {"unreadable", [] { QFile::remove(ServiceCode::filePath()); QDir().mkdir(ServiceCode::filePath()); }},
        {"without a code", [] { QFile f(ServiceCode::filePath()); f.open(QIODevice::WriteOnly); f.write("[other]\nx=1\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        LogCapture log(true);
        for (const char* code : {"4821", ServiceCode::kDefaultCode})
            EXPECT_FALSE(ServiceCode::matches(code)) << code;
        // At least one line, not an exact count, since matches() has been called twice by now.
        EXPECT_GE(log.count("service login refused"), 1);
        if (QString(c.name) == "missing")
            EXPECT_FALSE(QFile::exists(ServiceCode::filePath())) << "the program never writes the default code";
        // With 0 the plain 4821 would normally give level 2 (see LevelsOfTheLoginBox), so staying
        // at 0 comes from the damaged file and not from the form of the entry.
        para.isPswUsed = 0;
        win->loginLevel = 0;
        gpPasswordBox->show();
        enter(gpPasswordBox, "4821");
        EXPECT_EQ(win->loginLevel, 0);
        gpPasswordBox->hide();
        // rmdir clears the folder of the "unreadable" case and remove clears a plain file;
        // whichever does not apply just fails. The path must be free for the next case and for
        // writeDefaultIfMissing() after the loop.
        QDir().rmdir(ServiceCode::filePath());
        QFile::remove(ServiceCode::filePath());
    }
    // the build's step writes the default for a folder without one, and keeps an existing code
    EXPECT_TRUE(ServiceCode::writeDefaultIfMissing());
    EXPECT_TRUE(ServiceCode::matches(ServiceCode::kDefaultCode));
    ASSERT_TRUE(ServiceCode::setCode("4821"));
    // Returns true here as well, although a code exists and nothing may be overwritten; the next
    // line proves that 4821 survived.
    EXPECT_TRUE(ServiceCode::writeDefaultIfMissing());
    EXPECT_TRUE(ServiceCode::matches("4821"));
}

TEST_F(LoginTest, LevelsOfTheLoginBox)
{
    struct Case { int pswUsed; const char* entry; int level; };
    // With pswUsed 0 only the plain code gives level 2, with 1 only the dated one. 4821030713 is
    // one hour early, 4822030714 has a wrong code and 48210307142 has one digit too many. The
    // operator password gives level 1 in both modes.
    const Case cases[] = {
        {0, "4821", 2},        {0, "4821030714", 0}, {1, "4821", 0},       {1, "4821030714", 2},
        {1, "4821030713", 0},  {1, "4822030714", 0},     {0, "2580", 1},       {1, "2580", 1},
        {1, "48210307142", 0}, {0, "", 0},
    };
    for (const Case& c : cases) {
        para.isPswUsed = c.pswUsed;
        // Starting from 1 shows that a wrong entry lowers an existing login to 0. For the 2580
        // rows, where the level stays 1, the closed box is the proof that the entry was accepted.
        win->loginLevel = 1;
        gpPasswordBox->show();
        enter(gpPasswordBox, c.entry);
        EXPECT_EQ(win->loginLevel, c.level) << c.pswUsed << " " << c.entry;
        EXPECT_EQ(gpPasswordBox->isVisible(), c.level == 0) << c.entry;
        gpPasswordBox->hide();
    }
}

TEST_F(LoginTest, ServiceEntryExpiresWithTheHour)
{
    para.isPswUsed = 1;
    EXPECT_EQ(PasswordBox::entryLevel("4821030714", true), 2);
    // 14:25 plus 35 minutes is exactly 15:00, so the entry ends when the hour turns, not an hour
    // after it was first good. From then on the ending 15 is wanted in place of 14.
    clock->advanceMs(35 * 60 * 1000);  // 15:00
    EXPECT_EQ(PasswordBox::entryLevel("4821030714", true), 0);
    EXPECT_EQ(PasswordBox::entryLevel("4821030715", true), 2);
}

TEST_F(LoginTest, OneOffDialogAlwaysWantsTheDateAndHourAndKeepsTheLoginLevel)
{
    PasswordDialog dialog(nullptr);
    struct Case { int pswUsed; const char* entry; int result; };
    // The first two rows differ from the login box: even with pswUsed 0 the plain 4821 is refused
    // and the dated entry gives 2.
    const Case cases[] = {{0, "4821", 0}, {0, "4821030714", 2}, {1, "4821030714", 2}, {0, "2580", 1}, {0, "1", 0}};
    for (const Case& c : cases) {
        para.isPswUsed = c.pswUsed;
        win->loginLevel = 1;
        dialog.show();
        // The dialog is reused for all rows, so this also checks that show() clears the result of
        // the row before, such as the 2 left by the second row.
        EXPECT_EQ(dialog.resultLevel(), 0);
        enter(&dialog, c.entry);
        EXPECT_EQ(dialog.resultLevel(), c.result) << c.entry;
        // The answer is found in resultLevel() alone; the login level set above stays as it was,
        // whether the entry was right or wrong.
        EXPECT_EQ(win->loginLevel, 1);
        EXPECT_EQ(dialog.isVisible(), c.result == 0);
        dialog.hide();
    }
    // exec() answers 1 only for a correct entry.
    QTimer::singleShot(0, &dialog, [&] { enter(&dialog, "2580"); });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(dialog.resultLevel(), 1);
    QTimer::singleShot(0, &dialog, [&] { dialog.cancelButton()->click(); });
    EXPECT_EQ(dialog.exec(), 0);
    // The run before ended with 1, so a cancelled run must not keep the old result.
    EXPECT_EQ(dialog.resultLevel(), 0);
}

TEST_F(LoginTest, EmptyOperatorPasswordIsMatchedByAnEmptyField)
{
    para.SetPassword("");
    gpPasswordBox->show();
    // With a password set, an empty entry is refused (last row of LevelsOfTheLoginBox); here it
    // equals the stored password and logs in at level 1.
    enter(gpPasswordBox, "");
    EXPECT_EQ(win->loginLevel, 1);
    EXPECT_FALSE(gpPasswordBox->isVisible());
}

TEST_F(LoginTest, WrongEntryLogsOutAndCancelKeepsItSo)
{
    para.isPswUsed = 0;
    win->loginLevel = 2;
    QTimer::singleShot(0, gpPasswordBox, [this] {
        enter(gpPasswordBox, "9999");
        EXPECT_EQ(win->loginLevel, 0);
        EXPECT_TRUE(gpPasswordBox->isVisible());
        // A wrong entry leaves the box open, so something must close it or exec() would not
        // return.
        gpPasswordBox->cancelButton()->click();
    });
    EXPECT_EQ(gpPasswordBox->exec(), 0);
    EXPECT_EQ(win->loginLevel, 0);
}

TEST_F(LoginTest, PlaceholderShowsTheErrorUntilTheNextChange)
{
    Edit* field = gpPasswordBox->passwordField();
    gpPasswordBox->show();
    EXPECT_EQ(field->placeholderText(), "Password:");
    enter(gpPasswordBox, "1111");
    // The box empties the field itself after a wrong entry, and that change must not wipe the
    // error text shown in its place.
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->placeholderText(), "The password is wrong");
    EXPECT_EQ(gpPasswordBox->errorMark(), 0);
    field->setText("1");
    // Typing drops the error for good: emptying the field again brings the prompt back, not the
    // error.
    EXPECT_EQ(field->placeholderText(), "");
    field->setText("");
    EXPECT_EQ(field->placeholderText(), "Password:");
    gpPasswordBox->hide();
    gpPasswordBox->show();
    EXPECT_EQ(field->placeholderText(), "Password:");
}

TEST_F(LoginTest, WhatWasTypedIsNeverLogged)
{
    auto log = std::make_unique<LogCapture>();
    gpPasswordBox->show();
    // One refused and one accepted entry, so both paths are checked for what they log.
    enter(gpPasswordBox, "31415");
    enter(gpPasswordBox, "2580");
    const QStringList messages = log->lines();
    log.reset();
    // Without any captured line the loop below would pass without having checked anything.
    ASSERT_FALSE(messages.isEmpty());
    for (const QString& m : messages) {
        EXPECT_FALSE(m.contains("31415")) << m.toStdString();
        EXPECT_FALSE(m.contains("2580")) << m.toStdString();
    }
}

TEST_F(LoginTest, LoginOnTheShuffledKeypad)
{
    // The box runs in a shown page (as on the panel, inside the main window).
    para.isPswUsed = 1;
    showPage();
    gpPasswordBox->setParent(page);  // as the main window adopts it
    QTimer::singleShot(0, gpPasswordBox, [this] {
        Edit* field = gpPasswordBox->passwordField();
        // Must come before the click, as a box that has only just appeared does not yet take
        // touches.
        standing();
        QTest::mouseClick(field, Qt::LeftButton);
        if (!gpNumPad->isVisible()) {
            ADD_FAILURE() << "keypad not shown";
            // Ends exec(), so that the test fails instead of waiting in the box for ever.
            gpPasswordBox->reject();
            return;
        }
        // the box has no room for it beside its field and buttons: it stands beside the box
        EXPECT_EQ(gpNumPad->parentWidget(), page);
        EXPECT_FALSE(gpNumPad->geometry().intersects(gpPasswordBox->geometry()));
        for (QChar d : QString("4821030714"))
            keyShowing(d)->click();
        EXPECT_EQ(field->text(), "4821030714");
        // This alone submits the entry; the box's own Confirm button is not touched, yet exec()
        // returns 1.
        gpNumPad->key(10)->click();  // keypad confirm settles the entry
    });
    EXPECT_EQ(gpPasswordBox->exec(), 1);
    EXPECT_EQ(win->loginLevel, 2);
    EXPECT_FALSE(gpNumPad->isVisible());
    EXPECT_EQ(Edit::current(), nullptr);
}

TEST_F(LoginTest, TouchingTheBackgroundSubmitsTheEntry)
{
    showPage();
    gpPasswordBox->setParent(page);
    win->loginLevel = 1;
    QTimer::singleShot(0, gpPasswordBox, [this] {
        standing();
        // The point lies on the box's bare background. The field is still empty, so the touch
        // submits an empty entry: it counts as wrong and ends the login of level 1.
        QTest::mouseClick(gpPasswordBox, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        EXPECT_EQ(win->loginLevel, 0);
        EXPECT_TRUE(gpPasswordBox->isVisible());
        EXPECT_EQ(gpPasswordBox->passwordField()->placeholderText(), "The password is wrong");
        gpPasswordBox->passwordField()->setText("2580");
        QTest::mouseClick(gpPasswordBox, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    });
    EXPECT_EQ(gpPasswordBox->exec(), 1);
    EXPECT_EQ(win->loginLevel, 1);

    // On a one-off dialog the same touch only puts the keypad away.
    PasswordDialog dialog(page);
    dialog.show();
    dialog.passwordField()->setText("2580");
    standing();
    // The right password is in the field, so an open dialog with result 0 proves that the touch
    // did not submit it.
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.resultLevel(), 0);
}

// The label before the field ("パスワード" in Japanese, the longest) ends clear of
// the field in every language, and the field stays inside the box; the buttons
// stand where they were.
TEST_F(LoginTest, TheLabelKeepsClearOfTheFieldInEveryLanguage)
{
    for (int lan = 0; lan < 4; ++lan) {
        // Set before the box is built, so that the box comes up in this language from the start.
        gLan = lan;
        PasswordBox box(nullptr);
        box.show();
        SCOPED_TRACE(gaLanStr[356][lan].toStdString());
        const QRect field = box.passwordField()->geometry();
        QRectF label;
        // The label is found by its drawn text, and its ink is measured rather than a widget's
        // frame. If nothing matches, the rectangle stays empty and the assertion below stops the
        // test.
        for (const DrawnText& t : ScreenCheck::textsDrawn(&box))
            if (t.text == gaLanStr[356][lan])
                label = t.ink;
        ASSERT_FALSE(label.isEmpty()) << "the label is drawn";
        EXPECT_GE(field.left() - label.right(), 16) << "the label touches its field";
        EXPECT_LE(field.right(), box.width() - 40);
        EXPECT_NEAR(label.center().y(), field.center().y(), 6) << "on the field's line";
        EXPECT_EQ(box.confirmButton()->geometry(), QRect(100, 220, 220, 100));
        EXPECT_EQ(box.cancelButton()->geometry(), QRect(430, 220, 220, 100));
    }
    // gLan is global, so the language must be put back for the tests that follow.
    gLan = 1;
}

TEST_F(LoginTest, LogoutTimerEndsTheLogin)
{
    gpPasswordBox->show();
    enter(gpPasswordBox, "2580");
    ASSERT_EQ(win->loginLevel, 1);
    // Called directly, so the test need not wait for the timer to run out.
    win->TimerLogout();
    EXPECT_EQ(win->loginLevel, 0);
}
