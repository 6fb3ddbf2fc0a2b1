#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/stores/StoreWriter.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/window/OperationRecord.h"
#include "inspection/window/RecordWriter.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/inspection/window/fixtures/Screenshots.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/screen/ScreenTap.h"
#include "ui/boxes/WarnBox.h"
#include "ui/controls/ColorButton.h"

namespace {
const QDateTime kLateEvening(QDate(2024, 3, 10), QTime(23, 59, 30));

QString remarksOf(const QString& row) { return row.section('|', 2); }

// The files as they are once the store writes queued so far are done.
void written() { ASSERT_TRUE(StoreWriter::shared().flush(10000)); }
}  // namespace

TEST(Record, LineHoldsTimeLoginLevelTextAndAnyTextUnchanged)
{
    FakeClock clock(QDateTime(QDate(2024, 3, 10), QTime(7, 5, 9)));
    MainWindowFixture f;
    ASSERT_TRUE(f.build());
    RoVaRudazo* w = f.win();
    struct Case
    {
        int level;
        int row;
        int lan;
        QString text;
    };
    const Case cases[] = {
        {2, 154, 1, "Stop the detection manually "},
        {1, 155, 1, "it's O'Neil's mould; drop table RECORD; --"},
        {0, 156, 1, "line\r\nwith \"quotes\" and %1"},
        {2, 154, 0, QString::fromUtf8("中文 记录")},
        {5, 156, 3, "unknown level"},
    };
    for (const Case& c : cases) {
        w->loginLevel = c.level;
        gLan = c.lan;
        w->InsertRecord(c.text);
    }
    gLan = 1;
    const QStringList rows = MainWindowFixture::recordRows();
    ASSERT_EQ(rows.size(), 1 + int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(rows[int(i) + 1], "07.05.09|" + gaLanStr[c.row][c.lan] + "|" + c.text) << i;
    }
}

TEST(Record, ClearEmptiesTheLiveRecordAndClosedStoresAreReopened)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.build());
    RoVaRudazo* w = f.win();
    w->InsertRecord("one");
    w->ClearRecord();
    EXPECT_TRUE(MainWindowFixture::recordRows().isEmpty());

    // after FLushAll every store is closed; the record reopens by itself
    w->FLushAll();
    EXPECT_FALSE(QSqlDatabase::database("dbT", false).isOpen());
    EXPECT_FALSE(QSqlDatabase::database("dbIn", false).isOpen());
    EXPECT_FALSE(QSqlDatabase::database("dbRecord", false).isOpen());
    w->InsertRecord("after flush");
    const QStringList rows = MainWindowFixture::recordRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(remarksOf(rows[0]), "after flush");
}

// A record that cannot open keeps the line waiting: the operator is told, and
// once the file is back the line is written in its place and the notice goes.
TEST(Record, LineWaitsWhileTheRecordCannotOpenAndTheOperatorIsTold)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.build());
    RoVaRudazo* w = f.win();
    w->FLushAll();
    QFile::remove("RECORD.db");
    QDir().mkdir("RECORD.db");   // a folder in its place: SQLite cannot open it
    w->InsertRecord("kept");
    w->InsertRecord("kept too");
    const QString told = gaLanStr[RecordWriter::kNotSavedRow][gLan];
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([] { return FaultNotice::standing(RecordWriter::kFaultKey); }, 10000));
    EXPECT_TRUE(testsupport::waitUntil([] { return MainWindowFixture::warningShown(); }, 10000));
    EXPECT_TRUE(FaultNotice::standingTexts().contains(told));

    // the file back in one step (an empty one the writer may have made meanwhile is replaced)
    ASSERT_TRUE(QFile::copy("RECORDNULL.db", "RECORD.new"));
    ASSERT_TRUE(QDir().rmdir("RECORD.db"));
    ASSERT_EQ(std::rename("RECORD.new", "RECORD.db"), 0);
    EXPECT_TRUE(testsupport::waitUntil([] { return !FaultNotice::standing(RecordWriter::kFaultKey); }, 10000))
        << "the notice stayed";
    const QStringList rows = MainWindowFixture::recordRows();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(remarksOf(rows[0]), "kept");
    EXPECT_EQ(remarksOf(rows[1]), "kept too");
    EXPECT_EQ(remarksOf(rows[2]), told) << "the notice's own line comes after the lines it waited for";
}

// Lines kept at the last end of the program whose file cannot be read whole (cut
// short in its third line): the two that can be read are written, the file as
// found stays beside the record, and the operator is told which store lost
// lines, how many were written and where the file is: a record line after them
// and a notice in the warning box until Confirm, readable in every language.
TEST(Record, KeptLinesThatCannotAllBeReadAreWrittenAndTheLossTold)
{
    const QByteArray kept = "{\n    \"id\": \"a sequence\",\n    \"jobs\": [\n"
                            "        {\"data\":{\"level\":\"Unlogged\",\"remarks\":\"kept 1\",\"time\":\"10.00.00\"},"
                            "\"kind\":\"record-line\"},\n"
                            "        {\"data\":{\"level\":\"Unlogged\",\"remarks\":\"kept 2\",\"time\":\"10.00.01\"},"
                            "\"kind\":\"record-line\"},\n"
                            "        {\"data\":{\"level\":\"Unl";
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));   // the time the notice holds taps
    for (int lan = 0; lan < kLanCols; ++lan) {
        SCOPED_TRACE(lan);
        MainWindowFixture f;
        ASSERT_TRUE(f.folder.writeFile("RECORD.db.unwritten", kept));
        storeLanguage(lan);
        ASSERT_TRUE(f.buildOnPanel());
        RoVaRudazo* w = f.win();
        w->show();
        ASSERT_EQ(gLan, lan);
        w->InsertRecord("after the start");   // the record's first line of this run
        ASSERT_TRUE(testsupport::waitUntil([] { return MainWindowFixture::warningShown(); }, 10000));
        const QStringList aside = QDir().entryList({"RECORD.db.unwritten.damaged-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        const QString told = gaLanStr[871][lan].arg("RECORD.db").arg(2).arg(aside[0]);
        EXPECT_EQ(MainWindowFixture::warningText(), told);
        const QString shot = QString("kept-lines-lost_%1").arg(ScreenCheck::lanName(lan));
        EXPECT_FALSE(ScreenCheck::save(w->grab().toImage(), shot).isEmpty());
        EXPECT_EQ(ScreenCheck::unreadable(gpWarnBox), QStringList()) << shot.toStdString();
        QStringList remarks;
        for (const QString& row : MainWindowFixture::recordRows())
            remarks << remarksOf(row);
        EXPECT_EQ(remarks.mid(0, 2), QStringList({"kept 1", "kept 2"})) << "the kept lines first";
        EXPECT_TRUE(remarks.contains("after the start"));
        EXPECT_TRUE(remarks.contains(told)) << remarks.join("\n").toStdString();
        QFile copy(aside[0]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), kept) << "the file as found";
        EXPECT_FALSE(QFile::exists("RECORD.db.unwritten"));
        // Confirm ends the notice: it told of something that is over (read first)
        testsupport::letGoneBoxesPass(&clock);
        testsupport::tap(w, gpWarnBox->confirmButton);
        EXPECT_TRUE(testsupport::waitUntil([] { return !MainWindowFixture::warningShown(); }, 10000));
    }
    gLan = 0;
}

TEST(Record, DayRollsOverAtMidnightIntoTheArchive)
{
    FakeClock clock(kLateEvening);
    MainWindowFixture f;
    ASSERT_TRUE(f.build());
    RoVaRudazo* w = f.win();
    w->InsertRecord("before midnight");

    w->SlotCheckDate();   // same day: nothing moves
    written();
    EXPECT_TRUE(QDir("RECORD").isEmpty());

    clock.advanceMs(60 * 1000);   // 00:00:30 of the next day
    w->SlotCheckDate();
    written();
    const QString archive = "RECORD/2024-03-10.db";
    ASSERT_TRUE(QFile::exists(archive));
    const QStringList archived = MainWindowFixture::recordRows(archive);
    ASSERT_EQ(archived.size(), 2);
    EXPECT_EQ(remarksOf(archived[1]), "before midnight");
    EXPECT_TRUE(MainWindowFixture::recordRows().isEmpty()) << "a fresh, empty live record";
    EXPECT_EQ(w->recordDate, "2024-03-11");
    EXPECT_EQ(f.folder.readFile("time.txt"), QByteArray("2024-03-11"));

    w->InsertRecord("after midnight");
    const QStringList live = MainWindowFixture::recordRows();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].section('|', 0, 0), "00.00.30");
    EXPECT_EQ(MainWindowFixture::recordRows(archive).size(), 2);

    w->SlotCheckDate();   // checked again the same day: nothing more
    written();
    EXPECT_EQ(QDir("RECORD").entryList(QDir::Files).size(), 1);
}

TEST(Record, DayChangedWhileOffRollsOverAtStart)
{
    FakeClock clock(kLateEvening);
    {
        MainWindowFixture f;
        ASSERT_TRUE(f.build());
        f.folder.writeFile("time.txt", "2024-03-08");
        f.destroy();
        // started again (same folder) on the 10th: the record of the 8th is archived
        ASSERT_TRUE(f.build());
        written();
        EXPECT_TRUE(QFile::exists("RECORD/2024-03-08.db"));
        EXPECT_EQ(f.win()->recordDate, "2024-03-10");
        EXPECT_EQ(MainWindowFixture::recordRows("RECORD/2024-03-08.db").size(), 1);
        EXPECT_EQ(MainWindowFixture::recordRows().size(), 1) << "only the new ready line";
    }
}

// With the clock set back the same date may come round again: its archive keeps
// its lines and gets the new ones appended.
TEST(Record, ExistingArchiveOfTheSameDateIsExtendedNotReplaced)
{
    FakeClock clock(kLateEvening);
    MainWindowFixture f;
    ASSERT_TRUE(f.build());
    RoVaRudazo* w = f.win();
    w->InsertRecord("first time round");
    clock.advanceMs(60 * 1000);
    w->SlotCheckDate();
    ASSERT_EQ(MainWindowFixture::recordRows("RECORD/2024-03-10.db").size(), 2);

    clock.set(kLateEvening);   // clock set back a day
    w->SlotCheckDate();        // the 11th's lines are archived, the 10th starts again
    w->InsertRecord("second time round");
    clock.advanceMs(60 * 1000);
    w->SlotCheckDate();

    const QStringList archived = MainWindowFixture::recordRows("RECORD/2024-03-10.db");
    ASSERT_EQ(archived.size(), 3);
    EXPECT_EQ(remarksOf(archived[1]), "first time round");
    EXPECT_EQ(remarksOf(archived[2]), "second time round");
}

TEST(Record, ArchiveThatCannotBeExtendedKeepsBothFiles)
{
    TempProgramFolder folder;
    QDir().mkpath("RECORD");
    folder.writeFile("RECORD/2024-03-10.db", QByteArray(4096, 'x'));
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dbRecord");
    db.setDatabaseName("RECORD.db");
    ASSERT_TRUE(OperationRecord::append(db, "10.00.00", "Unlogged", "kept"));
    const QString target = OperationRecord::archive(db, "2024-03-10", QDir("./RECORD"));
    EXPECT_TRUE(target.endsWith("RECORD/2024-03-10-1.db")) << target.toStdString();
    EXPECT_EQ(folder.readFile("RECORD/2024-03-10.db"), QByteArray(4096, 'x'));
    EXPECT_EQ(MainWindowFixture::recordRows("RECORD/2024-03-10-1.db"), QStringList{"10.00.00|Unlogged|kept"});
    EXPECT_TRUE(MainWindowFixture::recordRows().isEmpty());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("dbRecord");
}

TEST(Record, CountersParseTheirFile)
{
    struct Case
    {
        QByteArray text;
        QVector<int> values;   // the first values; the rest must be 0
    };
    const Case cases[] = {
        {"5 1", {5, 1}},
        {"200000000 7 ", {0, 7}},
        {"100000000 -1 3", {100000000, 0, 3}},
        {"1 2 x 4", {1, 2, 0, 0}},
        {"", {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        int values[CycleCounters::kValues];
        CycleCounters::parse(c.text, values);
        for (int i = 0; i < CycleCounters::kValues; ++i)
            EXPECT_EQ(values[i], i < c.values.size() ? c.values[i] : 0) << c.text.constData() << " value " << i;
    }
}

TEST(Record, CountersSurviveARestart)
{
    MainWindowFixture f;
    ASSERT_TRUE(f.folder.writeFile("count.txt", "5 1"));
    ASSERT_TRUE(f.build());
    EXPECT_EQ(gAllNum[0], 5);
    EXPECT_EQ(gFailNum[0], 1);
    EXPECT_EQ(gAllNum[7], 0);

    gAllNum[0] = 12;
    gFailNum[3] = 4;
    gAllNum[7] = 99;
    f.win()->CountWrite();
    written();
    EXPECT_EQ(f.folder.readFile("count.txt"), QByteArray("12 1 0 0 0 0 0 4 0 0 0 0 0 0 99 0 "));

    f.destroy();
    for (int i = 0; i < kMaxCamera; ++i)
        gAllNum[i] = gFailNum[i] = 0;
    ASSERT_TRUE(f.build());
    EXPECT_EQ(gAllNum[0], 12);
    EXPECT_EQ(gFailNum[0], 1);
    EXPECT_EQ(gFailNum[3], 4);
    EXPECT_EQ(gAllNum[7], 99);

    // no file: all zero
    f.destroy();
    QFile::remove("count.txt");
    ASSERT_TRUE(f.build());
    for (int i = 0; i < kMaxCamera; ++i)
        EXPECT_EQ(gAllNum[i] + gFailNum[i], 0) << i;
}
