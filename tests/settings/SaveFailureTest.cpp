// A store that refuses the save: every way the settings page saves the system
// parameters tells the operator (and what was not done for it), keeps the page
// open with what was entered, writes the failure (and what was not done for it)
// into the record instead of the change and goes no further (no restart, no
// backup, no exit).

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/device/IOBoard.h"
#include "app/lang/UiTextTable.h"
#include "tests/settings/SettingsFixture.h"
#include "ui/boxes/ModalBox.h"
#include "ui/editors/EditBox.h"
#include "ui/editors/Edit.h"

using namespace settings;

namespace {

struct SaveCase
{
    const char* name;
    int yesAnswers;   // questions answered yes before the save
    std::function<void(WizardParaWidget*)> act;
    const char* group = nullptr;   // the parameter group the box says was not backed up
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveFailureTest : public SettingsTest, public ::testing::WithParamInterface<SaveCase>
{
protected:
    void SetUp() override
    {
        IOBoardHooks::setProcessEnd([](int) {}, [](int status) { throw SandboxRestart{status}; });
    }
    void TearDown() override
    {
        IOBoardHooks::setProcessEnd({}, {});
        SettingsTest::TearDown();
    }
    // Every write to sysparam fails from now on, as on a full or failing disk.
    static void refuseWrites()
    {
        QSqlQuery q(QSqlDatabase::database("dbIn"));
        ASSERT_TRUE(q.exec("create trigger refuse_update before update on sysparam "
                           "begin select raise(abort, 'disk I/O error'); end"));
        ASSERT_TRUE(q.exec("create trigger refuse_insert before insert on sysparam "
                           "begin select raise(abort, 'disk I/O error'); end"));
    }
};

}  // namespace

TEST_P(SaveFailureTest, IsToldAndKeepsTheOperatorsValues)
{
    build(1);
    gLan = 1;
    open();
    const int before = gpWPara->exposeTime[0];
    const int entered = before == 45 ? 46 : 45;
    dialog->SlotToCamera();
    dialog->editBox(kExposure)->setValue(entered);
    refuseWrites();

    for (int i = 0; i < GetParam().yesAnswers; ++i)
        answer.yes();
    bool wentOn = false;
    try {
        GetParam().act(dialog);
    } catch (const SandboxRestart&) {
        wentOn = true;
    }

    EXPECT_FALSE(wentOn);
    // in the page's language (the language switch's too: it is not switched)
    QString told = row(kSaveFailedRow);
    if (GetParam().group)
        told += '\n' + row(853).arg(GetParam().group);
    EXPECT_TRUE(asked().contains(told)) << asked().join(" | ").toStdString();
    EXPECT_FALSE(row(kSaveFailedRow).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->editBox(kExposure)->value(), entered);
    EXPECT_EQ(gpWParaBak->exposeTime[0], entered);
    // what runs stays what is stored
    EXPECT_EQ(gpWPara->exposeTime[0], before);
    EXPECT_EQ(stored().exposeTime[0], before);
    EXPECT_EQ(gLan, 1);
    // the box's lines as one line of the record (in English, a blank between them)
    EXPECT_EQ(recordLines(), QStringList{QString(told).replace('\n', ' ')});
    for (const QString& command : folder->gateLog())
        EXPECT_FALSE(command.startsWith("reboot") || command.startsWith("init")) << command.toStdString();
    EXPECT_FALSE(QDir(folder->file("paraGroup/job1")).exists());
}

INSTANTIATE_TEST_SUITE_P(
    EverySave, SaveFailureTest,
    ::testing::Values(
        SaveCase{"Confirm", 1, [](WizardParaWidget* d) { d->accept(); }},
        SaveCase{"ShutDown", 2, [](WizardParaWidget* d) { d->SlotShutDown(); }},
        SaveCase{"Exit", 2, [](WizardParaWidget* d) { d->SlotExit(); }},
        SaveCase{"Language", 2, [](WizardParaWidget* d) { d->SlotChangeLan(0); }},
        SaveCase{"Clock", 2,
                 [](WizardParaWidget* d) {
                     // the time dialog confirmed as it stands
                     QTimer::singleShot(0, [] {
                         if (ModalBox* time = ModalBox::front())
                             time->done(1);
                     });
                     d->SlotModifyTime();
                 }},
        SaveCase{"GroupBackup", 2,
                 [](WizardParaWidget* d) {
                     d->lineEdit(kGroupName)->setText("job1");
                     d->SlotParaGroupBackup();
                 },
                 "job1"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });
