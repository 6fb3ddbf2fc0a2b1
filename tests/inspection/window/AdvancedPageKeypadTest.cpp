// The fields of Advanced Param on the running window, touched one after the
// other as the operator does, without closing the keypad in between (where the
// keypad leaves the next field to touch): one keypad stands at a time, the one
// the field last touched wants, and one field shows a text cursor: the one the
// keypad types into.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "inspection/window/screen/IndexButton.h"
#include "settings/WizardParaWidget.h"
#include "tests/inspection/window/fixtures/FrontBoxWatch.h"
#include "tests/inspection/window/fixtures/ServiceLoginTaps.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/files/TempProgramFolder.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/controls/ColorButton.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditBox.h"
#include "ui/editors/EditParam.h"
#include "ui/keypads/NumCharInput.h"
#include "ui/keypads/NumberInput.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"

using namespace testsupport;
using namespace settings;

namespace {

// Logs in with the installation code typed on the login box's keypad.
class ServiceLogin : public FrontBoxWatch
{
public:
    ServiceLogin(QWidget* window, FakeClock* clock) : FrontBoxWatch(clock), window_(window) {}

protected:
    void answer(QPointer<ModalBox> box) override
    {
        auto* login = qobject_cast<PasswordBox*>(box.data());
        if (!login)
            return;
        serviceLoginByTaps(window_, login, clock());
    }

private:
    QWidget* window_;
};

// Whether the field draws a text cursor: with the cursor not blinking, its
// picture differs from the one it gives read-only (which draws none).
bool drawsCursor(QLineEdit* e)
{
    const QImage now = e->grab().toImage();
    e->setReadOnly(true);
    const QImage without = e->grab().toImage();
    e->setReadOnly(false);
    return now != without;
}

QStringList keypadsShown()
{
    QStringList shown;
    if (gpNumPad && gpNumPad->isVisible())
        shown << "digits";
    if (gpNumCharPad && gpNumCharPad->isVisible())
        shown << "letters";
    return shown;
}

}  // namespace

TEST(AdvancedPageKeypads, OneKeypadAndOneCursorWhateverWasTouchedBefore)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));   // the time a keypad that came holds taps
    MainWindowFixture f;
    ASSERT_TRUE(f.buildOnPanel());
    RoVaRudazo* w = f.win();
    w->show();
    f.answer.standAside(true);
    gpWPara->isPswUsed = 0;
    ServiceCode::setCode(ServiceCode::kDefaultCode);
    auto* bar = static_cast<IndexButton*>(w->pages[RoVaRudazo::kPageButtonBar]);
    auto* page = static_cast<WizardParaWidget*>(w->pages[RoVaRudazo::kPageSettings]);
    ServiceLogin login(w, &clock);
    if (!bar->isVisible())
        tapAt(w, QPoint(400, 700));
    tap(w, bar->systemParaButton);
    ASSERT_TRUE(page->isVisible());
    tap(w, page->button(kToAdvanced));
    ASSERT_EQ(page->page(), int(kPageAdvanced));

    struct Field
    {
        const char* name;
        QLineEdit* edit;
        const char* keypad;
    };
    const Field fields[] = {
        {"group name", page->lineEdit(kGroupName), "letters"},
        {"new password", page->lineEdit(kNewPassword), "digits"},
        {"confirm password", page->lineEdit(kConfirmPassword), "digits"},
        {"offset", page->editBox(kOffset)->field(), "digits"},
        {"screen off", page->editBox(kScreenOff)->field(), "digits"},
    };
    const auto withCursor = [&] {
        QStringList names;
        for (const Field& f : fields)
            if (drawsCursor(f.edit))
                names << f.name;
        return names;
    };
    // the cursor stands still, so that a picture shows it whenever it is on
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    QStringList keypadChanges;   // from one keypad to the other, as met
    for (const Field& first : fields)
        for (const Field& second : fields) {
            if (&first == &second)
                continue;
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
            tap(w, first.edit);
            ASSERT_EQ(keypadsShown(), QStringList{first.keypad});
            // a field under the keypad is not there to touch (the touch meets a key)
            if (inside(widgetAt(w, centreOf(second.edit)), second.edit)) {
                tap(w, second.edit);
                EXPECT_EQ(keypadsShown(), QStringList{second.keypad});
                EXPECT_EQ(Edit::current(), second.edit) << "the keypad types elsewhere";
                const QStringList cursors = withCursor();
                EXPECT_LE(cursors.size(), 1) << cursors.join(", ").toStdString();
                EXPECT_FALSE(cursors.contains(first.name)) << "the field left keeps its cursor";
                if (QString(first.keypad) != second.keypad)
                    keypadChanges << QString("%1 to %2").arg(first.keypad, second.keypad);
            }
            // the operator closes the keypad with its confirm key
            QWidget* confirm = gpNumPad && gpNumPad->isVisible() ? gpNumPad->key(10)
                               : gpNumCharPad && gpNumCharPad->isVisible() ? gpNumCharPad->key(NumCharInput::kConfirmKey)
                                                                           : nullptr;
            ASSERT_NE(confirm, nullptr);
            letGoneBoxesPass(&clock);   // the keypad that came has stood
            tap(w, confirm);
            EXPECT_TRUE(keypadsShown().isEmpty());
        }
    QApplication::setCursorFlashTime(flashTime);
    EXPECT_TRUE(keypadChanges.contains("letters to digits") && keypadChanges.contains("digits to letters"))
        << keypadChanges.join(", ").toStdString();
}
