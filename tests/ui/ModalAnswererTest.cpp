// The test helper that answers modal boxes from a script.
#include <QTest>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/support/screen/ModalAnswerer.h"
#include "tests/ui/UiFixture.h"
#include "ui/boxes/ChooseBox.h"
#include "ui/boxes/ModifyTimeWidget.h"
#include "ui/login/PasswordBox.h"
#include "ui/login/ServiceCode.h"
#include "ui/boxes/WarnBox.h"

// Runs real modal boxes under a ModalAnswerer and checks the return value of each exec(), which
// would otherwise block the test. Answers are queued first and used up one per box, in the order
// the boxes are run. The answerer also records each box it met, and the tests read that record
// afterwards. The boxes are globals made anew for each test.
class ModalAnswererTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        para.SetPassword("2580");
        gpWPara = &para;
        gpWarnBox = new WarnBox(nullptr);
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpPasswordBox = new PasswordBox(nullptr);
    }
    void TearDown() override
    {
        delete gpWarnBox;
        delete gpChooseBox;
        delete gpPasswordBox;
        gpWarnBox = nullptr;
        gpChooseBox = nullptr;
        gpPasswordBox = nullptr;
        gpWPara = nullptr;
        UiTest::TearDown();
    }
    WizardPara para;
};

TEST_F(ModalAnswererTest, AnswersInScriptOrder)
{
    ModalAnswerer answer;
    // The order must match the exec() calls below: yes gives 1, confirm 1, no 0, and the password
    // 1 with login level 1.
    answer.yes().confirm().no().password("2580");
    gpChooseBox->setText("Clear?");
    EXPECT_EQ(gpChooseBox->exec(), 1);
    gpWarnBox->setText("Saved");
    EXPECT_EQ(gpWarnBox->exec(), 1);
    EXPECT_EQ(gpChooseBox->exec(), 0);
    EXPECT_EQ(gpPasswordBox->exec(), 1);
    EXPECT_EQ(win->loginLevel, 1);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(answer.asked().size(), 4);
    EXPECT_EQ(answer.asked()[0].kind, "ChooseBox");
    EXPECT_EQ(answer.asked()[0].text, "Clear?");
    EXPECT_EQ(answer.asked()[1].text, "Saved");
    EXPECT_EQ(answer.asked()[3].kind, "PasswordBox");
    EXPECT_EQ(answer.pending(), 0);
}

TEST_F(ModalAnswererTest, NeverBlocksOnceTheScriptIsUsedUp)
{
    ModalAnswerer answer;
    answer.password("0000");  // refused; the box stays open and is then cancelled
    EXPECT_EQ(gpPasswordBox->exec(), 0);
    EXPECT_EQ(win->loginLevel, 0);
    EXPECT_EQ(gpChooseBox->exec(), 0);
    // With no answer left, the warning box is confirmed and returns 1, while the other boxes are
    // cancelled and return 0.
    EXPECT_EQ(gpWarnBox->exec(), 1);
    ModifyTimeWidget clock(nullptr);
    EXPECT_EQ(clock.exec(), 0);
    // Four boxes make four entries: the password box counts once, although it was first answered
    // and then cancelled.
    EXPECT_EQ(answer.asked().size(), 4);
    EXPECT_EQ(answer.asked()[3].kind, "ModifyTimeWidget");

    // A box shown without exec() is left alone.
    gpWarnBox->show();
    // Gives the answerer its chance to act on the visible box before the checks.
    QApplication::processEvents();
    EXPECT_TRUE(gpWarnBox->isVisible());
    EXPECT_EQ(answer.asked().size(), 4);
}
