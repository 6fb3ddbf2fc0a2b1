// The operation-record page: today and the archived days newest first, the
// chosen day's lines, an archive that does not open, clearing the record.

#include <QListWidget>
#include <QSqlTableModel>
#include <QTableView>

#include "tests/settings/SettingsFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "tests/support/files/StoreHolder.h"
#include "ui/boxes/WarnBox.h"

using namespace settings;

namespace {

class RecordPageTest : public SettingsTest
{
protected:
    // Taps target as the operator would: a warning standing over the page (a
    // notice of the held record) is confirmed first, then the target is tapped.
    void tapOnTop(QWidget* target)
    {
        for (int i = 0; i < 3 && gpWarnBox && gpWarnBox->isVisible(); ++i)
            testsupport::tap(gpWarnBox->window(), gpWarnBox->confirmButton);
        testsupport::tap(win.get(), target);
    }
};

}  // namespace

TEST_F(RecordPageTest, TodayThenArchivesNewestFirst)
{
    build(1, false, [this] {
        QDir().mkpath("RECORD");
        QFile::copy("RECORDNULL.db", "RECORD/2024-01-01.db");
        QFile::copy("RECORDNULL.db", "RECORD/2024-02-01.db");
        folder->writeFile("RECORD/2024-03-01.db", "not a database");
    });
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    win->InsertRecord("today's line");
    open();
    dialog->SlotToRecord();
    EXPECT_EQ(dialog->page(), int(kPageRecord));
    QStringList days;
    for (int i = 0; i < dialog->recordDates()->count(); ++i)
        days << dialog->recordDates()->item(i)->text();
    EXPECT_EQ(days, (QStringList{"2026-12-14", "2024-03-01", "2024-02-01", "2024-01-01"}));
    ASSERT_NE(dialog->recordTable()->model(), nullptr);
    EXPECT_EQ(dialog->recordTable()->model()->rowCount(), 1);
    EXPECT_EQ(dialog->recordTable()->model()->index(0, 2).data().toString(), "today's line");
    EXPECT_EQ(dialog->recordTable()->model()->headerData(2, Qt::Horizontal).toString(), row(290));
    EXPECT_TRUE(dialog->recordTable()->isVisible());

    dialog->recordDates()->setCurrentRow(1);   // the file that is no database
    dialog->UpdateRecord(dialog->recordDates()->currentItem());
    EXPECT_EQ(dialog->recordTable()->model(), nullptr);
    dialog->recordDates()->setCurrentRow(2);
    dialog->UpdateRecord(dialog->recordDates()->currentItem());
    ASSERT_NE(dialog->recordTable()->model(), nullptr);
    EXPECT_EQ(dialog->recordTable()->model()->rowCount(), 0);
}

TEST_F(RecordPageTest, ClearingLeavesOneLine)
{
    build(1);
    win->InsertRecord("one");
    win->InsertRecord("two");
    win->loginLevel = 0;
    answer.cancel();
    dialog->SlotClearRecord();   // no service login: the login box, cancelled, clears nothing
    EXPECT_EQ(asked().size(), 1);
    EXPECT_EQ(recordLines().size(), 2);
    win->loginLevel = 2;
    answer.no();
    dialog->SlotClearRecord();
    EXPECT_EQ(recordLines().size(), 2);
    answer.yes();
    dialog->SlotClearRecord();
    EXPECT_EQ(recordLines(), QStringList{row(298)});
}

// A line inserted just before the page opens is on it, also when a reader held
// the file as it was inserted: the page waits (with a bound) for the lines still
// queued. Reached as the operator does: Advanced Param, "Operation record"; a
// notice the held file brought up stands over the page and is confirmed first,
// as the operator would.
TEST_F(RecordPageTest, ShowsALineJustInserted)
{
    build(1);
    win->loginLevel = 2;   // the service login, for Advanced Param
    open();
    {
        StoreHolder reader("RECORD.db", StoreHolder::Kind::Reader, 800);
        ASSERT_TRUE(reader.waitHeld());
        win->InsertRecord("just now");
        ASSERT_TRUE(reader.held());
        ASSERT_TRUE(testsupport::waitUntil([&] { return reader.released(); }, 10000));
    }
    // the line is inserted; whether the writer has written it yet is the page's to wait for
    tapOnTop(dialog->button(kToAdvanced));
    ASSERT_TRUE(testsupport::waitUntil([this] { return dialog->page() == int(kPageAdvanced); }, 10000));
    tapOnTop(dialog->button(kOpRecord));
    ASSERT_TRUE(testsupport::waitUntil([this] { return dialog->page() == int(kPageRecord); }, 10000));
    ASSERT_NE(dialog->recordTable()->model(), nullptr);
    QStringList shown;
    for (int r = 0; r < dialog->recordTable()->model()->rowCount(); ++r)
        shown << dialog->recordTable()->model()->index(r, 2).data().toString();
    EXPECT_TRUE(shown.contains("just now")) << shown.join(" / ").toStdString();

    const QString shot = "settings-record-page-just-inserted_" + ScreenCheck::lanName(gLan);
    EXPECT_FALSE(ScreenCheck::save(win->grab().toImage(), shot).isEmpty());
    EXPECT_TRUE(ScreenCheck::shows(ScreenCheck::textsDrawn(dialog->recordTable()), "just now"));
}

// The Japanese page sets every login level whole in its user column
// ("未ログイン", not "未ログ…"), beside lines of the other languages' levels.
TEST_F(RecordPageTest, EveryLoginLevelWholeInTheUserColumn)
{
    build(1, false, [] { gLan = 3; });
    for (int level : {0, 1, 2}) {
        win->loginLevel = level;
        win->InsertRecord(QString("line at level %1").arg(level));
    }
    gLan = 1;
    win->loginLevel = 0;
    win->InsertRecord("a line of the English panel");
    gLan = 3;
    win->loginLevel = 2;   // the service login, for Advanced Param
    open();
    tapOnTop(dialog->button(kToAdvanced));
    ASSERT_TRUE(testsupport::waitUntil([this] { return dialog->page() == int(kPageAdvanced); }, 10000));
    tapOnTop(dialog->button(kOpRecord));
    ASSERT_TRUE(testsupport::waitUntil([this] { return dialog->page() == int(kPageRecord); }, 10000));
    ASSERT_NE(dialog->recordTable()->model(), nullptr);

    const QList<DrawnText> texts = ScreenCheck::textsDrawn(dialog->recordTable());
    for (const char* level : {"未ログイン", "初級", "上級", "Unlogged"})
        EXPECT_TRUE(ScreenCheck::shows(texts, QString::fromUtf8(level))) << level;
    const QStringList faults = ScreenCheck::unreadable(dialog->recordTable());
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
    EXPECT_FALSE(ScreenCheck::save(win->grab().toImage(), "settings-record-page-levels_ja").isEmpty());
}

// Lines written within one second share their time: the page, which lists the
// newest line first, shows them in that order too (a later line of the second
// above an earlier one), between the lines of the seconds after and before.
TEST_F(RecordPageTest, LinesOfOneSecondInTheOrderTheyHappened)
{
    build(1);
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
    win->InsertRecord("a second before");
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 1)));
    const QStringList oneSecond = {"first", "second", "third", "fourth"};
    for (const QString& line : oneSecond)
        win->InsertRecord(line);
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 2)));
    win->InsertRecord("a second after");
    win->loginLevel = 2;   // the service login, for Advanced Param
    open();
    testsupport::tap(win.get(), dialog->button(kToAdvanced));
    ASSERT_EQ(dialog->page(), int(kPageAdvanced));
    testsupport::tap(win.get(), dialog->button(kOpRecord));
    ASSERT_EQ(dialog->page(), int(kPageRecord));
    ASSERT_NE(dialog->recordTable()->model(), nullptr);
    QStringList shown;
    for (int r = 0; r < dialog->recordTable()->model()->rowCount(); ++r)
        shown << dialog->recordTable()->model()->index(r, 2).data().toString();
    EXPECT_EQ(shown, (QStringList{"a second after", "fourth", "third", "second", "first", "a second before"}));
}
