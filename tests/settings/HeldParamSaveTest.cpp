// The parameter group backup while another program holds PARAM.db exclusively
// (a shell's BEGIN EXCLUSIVE), reached by taps as the operator does: Advanced
// Param, a setting changed, a group name, "Backup", Yes. Answered Yes, the save
// question tries the save: it gives up within a second of waiting (the window
// that saves also runs the inspection; what SQLite was asked to wait is
// counted, not the clock), the box and the record say that the parameters were
// not saved, why, and that no group was made. Answered No, the copy of the store
// fails the same way and says so, in the box and the record.

#include <QDir>

#include "app/lang/UiTextTable.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/files/SqliteWaits.h"
#include "tests/support/files/StoreHolder.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/editors/Edit.h"
#include "ui/editors/EditBox.h"

using namespace settings;

namespace {

struct HeldCase
{
    bool saveFirst;   // the save question answered Yes
    int lan;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << (c.saveFirst ? "Yes" : "No") << " lan " << c.lan; }

class HeldParamSave : public SettingsTest, public ::testing::WithParamInterface<HeldCase>
{
};

}  // namespace

TEST_P(HeldParamSave, GroupBackupGivesUpAndSaysWhy)
{
    const HeldCase c = GetParam();
    build(1);
    gLan = c.lan;
    win->loginLevel = 2;
    open();
    testsupport::tap(win.get(), dialog->button(kToAdvanced));
    ASSERT_EQ(dialog->page(), int(kPageAdvanced));
    const int offset = gpWPara->offset;
    testsupport::tap(win.get(), dialog->editBox(kOffset)->stepButton(1));   // -1
    ASSERT_NE(dialog->editBox(kOffset)->value(), offset);
    dialog->lineEdit(kGroupName)->setText("night");

    {
        StoreHolder holder("PARAM.db", StoreHolder::Kind::Exclusive, 30000);
        ASSERT_TRUE(holder.waitHeld());
        answer.yes();   // the backup
        if (c.saveFirst)
            answer.yes();
        else
            answer.no();
        const SqliteWaits waits;
        testsupport::tap(win.get(), dialog->button(kGroupBackup));
        if (c.saveFirst) {
            EXPECT_GT(waits.waitedMs(), 0) << "the save waited for the hold";
            EXPECT_LE(waits.waitedMs(), 1000) << "the save waited " << waits.waitedMs() << " ms";
        }
        EXPECT_TRUE(holder.held()) << "the backup waited for the hold to end";
    }

    ASSERT_FALSE(asked().isEmpty());
    const QString told = asked().last();
    if (c.saveFirst) {
        EXPECT_EQ(told, row(851) + '\n' + row(852).arg("PARAM.db") + '\n' + row(853).arg("night"));
        const QStringList lines = recordLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
        EXPECT_TRUE(lines[0].startsWith(row(851)) && lines[0].contains(row(852).arg("PARAM.db"))
                    && lines[0].endsWith(row(853).arg("night")))
            << lines[0].toStdString();
        EXPECT_TRUE(dialog->isVisible()) << "the page stays with what was entered";
        EXPECT_EQ(dialog->editBox(kOffset)->value(), offset - 1);
    } else {
        EXPECT_EQ(told, row(850) + '\n' + row(800).arg("PARAM.db") + '\n' + row(853).arg("night"));
        const QStringList lines = recordLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
        EXPECT_TRUE(lines[0].startsWith(row(850)) && lines[0].contains(row(800).arg("PARAM.db"))
                    && lines[0].endsWith(row(853).arg("night")))
            << lines[0].toStdString();
    }
    EXPECT_EQ(gpWPara->offset, offset);
    EXPECT_EQ(stored().offset, offset);
    EXPECT_EQ(QDir("paraGroup").entryList({"night", ".part-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

INSTANTIATE_TEST_SUITE_P(BothAnswers, HeldParamSave,
                         ::testing::Values(HeldCase{true, 0}, HeldCase{true, 1}, HeldCase{true, 2}, HeldCase{true, 3},
                                           HeldCase{false, 1}, HeldCase{false, 3}));
