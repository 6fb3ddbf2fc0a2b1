// The operation record while someone else holds RECORD.db (a backup, a shell's
// write or exclusive transaction, an export): a line is taken at once, however long the file is held; a hold
// that lasts is told to the operator as the file in use, never as a failing
// disk (in the warning box, readable in every language), a short one is told
// nothing; once the file is free every line is there, in order, and the notice
// goes.

#include <gtest/gtest.h>

#include <QStringList>

#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/stores/StoreNotice.h"
#include "app/stores/StoreWriter.h"
#include "inspection/window/RecordWriter.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ScreenCheck.h"
#include "tests/support/files/StoreHolder.h"
#include "ui/boxes/WarnBox.h"

using testsupport::waitUntil;

namespace {
constexpr int kWaitMs = 10000;

QStringList remarks(const QStringList& rows)
{
    QStringList all;
    for (const QString& row : rows)
        all << row.section('|', 2);
    return all;
}
}  // namespace

TEST(HeldRecordStore, LinesNeverWaitAndAllArriveInOrderOnceFree)
{
    struct Hold
    {
        StoreHolder::Kind kind;
        int ms;
        int lan;
    } holds[] = {{StoreHolder::Kind::Writer, 1500, 1},
                 {StoreHolder::Kind::Reader, 1500, 1},
                 {StoreHolder::Kind::Reader, 5000, 0},
                 {StoreHolder::Kind::Writer, 5000, 1},
                 {StoreHolder::Kind::Writer, 5000, 2},
                 {StoreHolder::Kind::Exclusive, 1500, 1},
                 {StoreHolder::Kind::Exclusive, 5000, 1},
                 {StoreHolder::Kind::Exclusive, 5000, 0},
                 {StoreHolder::Kind::Writer, 30000, 3}};
    for (const Hold& h : holds) {
        SCOPED_TRACE(testing::Message() << StoreHolder::name(h.kind) << " holding the file " << h.ms << " ms");
        MainWindowFixture f;
        ASSERT_TRUE(f.buildOnPanel());
        RoVaRudazo* w = f.win();
        gLan = h.lan;
        const QString told = gaLanStr[RecordWriter::kInUseRow][h.lan];
        ASSERT_FALSE(told.isEmpty());
        const bool lasts = h.ms > StoreNotice::kInUseNoticeMs;
        const QStringList before = MainWindowFixture::recordRows();

        QStringList lines;
        {
            StoreHolder holder("RECORD.db", h.kind, h.ms);
            ASSERT_TRUE(holder.waitHeld());
            for (int i = 0; i < 6; ++i) {
                lines << QString("line %1 while held").arg(i);
                w->InsertRecord(lines.last());
                EXPECT_TRUE(holder.held()) << "line " << i << " waited for the held file";
            }
            // (an exclusive hold lets nobody read the file either)
            if (h.kind != StoreHolder::Kind::Exclusive)
                EXPECT_EQ(MainWindowFixture::recordRowsNow(), before) << "written through the hold";

            if (lasts) {
                EXPECT_TRUE(waitUntil([] { return FaultNotice::standing(RecordWriter::kInUseFaultKey); }, kWaitMs))
                    << "the operator was not told";
                EXPECT_TRUE(waitUntil([] { return MainWindowFixture::warningShown(); }, kWaitMs));
                EXPECT_TRUE(holder.held()) << "told only once the hold was over";
                EXPECT_TRUE(FaultNotice::standingTexts().contains(told));
                EXPECT_FALSE(FaultNotice::standing(RecordWriter::kFaultKey)) << "a held file told as a failing disk";
                const QString shot = QString("record-held-warning_%1").arg(ScreenCheck::lanName(h.lan));
                EXPECT_FALSE(ScreenCheck::save(w->grab().toImage(), shot).isEmpty());
                EXPECT_EQ(ScreenCheck::unreadable(gpWarnBox), QStringList()) << shot.toStdString();
                EXPECT_EQ(MainWindowFixture::warningText(), told);
            }
            ASSERT_TRUE(waitUntil([&] { return holder.released(); }, h.ms + kWaitMs));
        }
        EXPECT_TRUE(waitUntil([] { return !FaultNotice::standing(RecordWriter::kInUseFaultKey); }, kWaitMs))
            << "the notice stayed";
        const QStringList after = remarks(MainWindowFixture::recordRows());
        ASSERT_EQ(after.mid(0, before.size()), remarks(before));
        EXPECT_EQ(after.mid(before.size(), lines.size()), lines) << "lost or out of order";
        EXPECT_EQ(after.mid(before.size() + lines.size()).contains(told), lasts) << "the notice's own line";
        EXPECT_FALSE(after.contains(gaLanStr[RecordWriter::kNotSavedRow][h.lan])) << "a held file told as a failing disk";
        gLan = 0;
    }
}
