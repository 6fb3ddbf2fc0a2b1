// The copies of a store the maintenance actions make (the program folder onto
// the USB disk, the parameter store into a group) while another program holds
// it: a reader or a writer that still lets others read leaves a whole copy; a
// writer that holds the file exclusively past the wait leaves none, and the copy
// says the store is in use instead of failing without a word.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "settings/maintenance/ParaGroupStore.h"
#include "settings/maintenance/ProgramExport.h"
#include "tests/support/files/StoreHolder.h"
#include "tests/support/files/TempProgramFolder.h"

using namespace settings;

// Readable texts in the failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Hold
{
    bool held;
    StoreHolder::Kind kind;
    bool copied;   // the store is in the copy
};

const Hold kHolds[] = {{false, StoreHolder::Kind::Reader, true},
                       {true, StoreHolder::Kind::Reader, true},
                       {true, StoreHolder::Kind::Writer, true},
                       {true, StoreHolder::Kind::Exclusive, false}};

std::string what(const Hold& h) { return h.held ? StoreHolder::name(h.kind) : "nobody"; }

}  // namespace

TEST(HeldStoreCopy, ExportLeavesOutOnlyAStoreHeldExclusivelyAndNamesIt)
{
    for (const Hold& h : kHolds) {
        SCOPED_TRACE("held by " + what(h));
        TempProgramFolder folder;   // the factory stores of a program folder
        folder.writeFile("notes.txt", "plain file");
        QTemporaryDir disk;
        std::unique_ptr<StoreHolder> holder;
        if (h.held) {
            holder = std::make_unique<StoreHolder>("RECORD.db", h.kind, 60000);
            ASSERT_TRUE(holder->waitHeld());
        }
        QString why;
        ProgramExportCount count;
        const QString target = disk.path() + "/copy";
        EXPECT_TRUE(ExportProgramFolder(QDir::currentPath(), target, QString(), &why, &count)) << why.toStdString();
        EXPECT_EQ(count.inUse, h.copied ? QStringList() : QStringList{"RECORD.db"});
        EXPECT_EQ(QFileInfo::exists(target + "/RECORD.db"), h.copied);
        EXPECT_FALSE(QFileInfo::exists(target + "/RECORD.db-journal"));
        EXPECT_TRUE(QFileInfo::exists(target + "/PARAM.db")) << "the other stores are copied all the same";
        EXPECT_TRUE(QFileInfo::exists(target + "/notes.txt"));
    }
}

TEST(HeldStoreCopy, GroupBackupSaysTheParameterStoreIsInUse)
{
    for (const Hold& h : kHolds) {
        SCOPED_TRACE("held by " + what(h));
        TempProgramFolder folder;
        QDir().mkpath("groups");
        std::unique_ptr<StoreHolder> holder;
        if (h.held) {
            holder = std::make_unique<StoreHolder>("PARAM.db", h.kind, 60000);
            ASSERT_TRUE(holder->waitHeld());
        }
        QString error;
        bool inUse = h.copied;   // the opposite of what it must say
        const bool ok = BackupGroup(QFileInfo("PARAM.db").absoluteFilePath(), "groups", "night", QDir::currentPath(),
                                    {}, &error, &inUse);
        EXPECT_EQ(ok, h.copied) << error.toStdString();
        EXPECT_EQ(inUse, !h.copied);
        EXPECT_EQ(QFileInfo::exists("groups/night/PARAM.db"), h.copied);
        EXPECT_EQ(QDir("groups").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  h.copied ? QStringList{"night"} : QStringList()) << "a part left beside the groups";
    }
}
