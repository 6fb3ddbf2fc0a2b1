// GNU tar unpacking into the staging folder, judged by what it made: the header
// tricks a reader can be fooled by are refused here on their own (without the
// header reader in front), a sound package passes, and the folder goes however
// deep or locked its tree.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "network/download/TarStaging.h"
#include "tests/support/files/PackageFixtures.h"
#include "tests/support/files/SmallDisk.h"

using namespace packages;
using O = TarStaging::Outcome;

namespace {

TarStaging::Judgement unpack(const QString& parent, const QByteArray& tarBytes, const TarStaging::Limits& limits = {})
{
    TarStaging staging(parent, limits, {});
    QString why;
    EXPECT_EQ(staging.start(&why), O::Clean) << why.toStdString();
    O outcome = O::Clean;
    for (qint64 at = 0; at < tarBytes.size(); at += 4096)
        if (!staging.write(tarBytes.constData() + at, qMin<qint64>(4096, tarBytes.size() - at), &outcome, &why))
            return {outcome, why, 0, 0};
    return staging.finish();
}

QStringList leftIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(TarStaging, WhatTarMakesIsJudgedWhateverAReaderSaw)
{
    TarEntry gnuPrefix{"cnt_net", '2', {}, "../../../../etc"};
    gnuPrefix.gnuMagic = true;
    gnuPrefix.prefix = "x/y/z/w";
    QByteArray deep;
    for (int i = 0; i < 200; ++i)
        deep += "d/";
    struct Case
    {
        const char* what;
        QByteArray tar;
        O outcome;
    };
    const Case cases[] = {
        {"a sound package", tar({{"bin-VEV/", '5', {}, {}}, {"bin-VEV/moldmonitor", '0', "program", {}},
                                 {"bin-VEV/lib/libx.so.1", '0', "x", {}}, {"bin-VEV/lib/libx.so", '2', {}, "libx.so.1"},
                                 {"bin-VEV/lib/up", '2', {}, "../moldmonitor"}, {"bin-VEV/hard", '1', {}, "bin-VEV/moldmonitor"}}),
         O::Clean},
        {"a GNU header with prefix bytes", tar({gnuPrefix}), O::Outside},
        {"a pax linkpath over a GNU long link",
         tar({{"PaxHeader", 'x', paxRecords({{"linkpath", "/etc"}}), {}}, gnuLong('K', "ok"), {"PARAM.db", '2', {}, "x"}}),
         O::Outside},
        {"a global pax linkpath",
         tar({{"pax_global_header", 'g', paxRecords({{"linkpath", "/etc/shadow"}}), {}}, {"PARAM.db", '2', {}, "x"}}),
         O::Outside},
        {"a pax path over a GNU long name",
         tar({{"PaxHeader", 'x', paxRecords({{"path", "lnk"}}), {}}, gnuLong('L', "a/b/c/d/lnk"),
              {"lnk", '2', {}, "../../../../etc"}}),
         O::Outside},
        {"a chain of links out", tar({{"l1", '2', {}, "."}, {"l2", '2', {}, "l1/.."}}), O::Outside},
        {"a link through a link out", tar({{"a", '2', {}, ".."}, {"b", '2', {}, "a/x"}}), O::Outside},
        {"folders 200 deep", tar({gnuLong('L', deep + "f"), {"f", '0', "x", {}}}), O::Special},
        {"a pipe", tar({{"fifo", '6', {}, {}}}), O::Special},
    };
    QTemporaryDir parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TarStaging::Judgement j = unpack(parent.path(), c.tar);
        EXPECT_EQ(j.outcome, c.outcome) << j.detail.toStdString();
        EXPECT_TRUE(leftIn(parent.path()).isEmpty()) << "the staging folder goes";
    }
    // tar that cannot unpack what it reads says so
    const TarStaging::Judgement j = unpack(parent.path(), tar({{"bin-VEV/h", '1', {}, "bin-VEV/missing"}}));
    EXPECT_EQ(j.outcome, O::TarFailed) << j.detail.toStdString();
}

// On a disk nearly full (a small tmpfs in a private mount namespace, see
// smalldisk-run.sh, where no other process writes): tar does not start below the
// reserve, and a package that would take the disk below it is cut off within one
// look at the free space; the folder goes with the staging.
TEST(TarStaging, DiskNearlyFullKeepsTheReserve)
{
    if (smalldisk::mountPoint().isEmpty())
        GTEST_SKIP() << "runs inside tests/support/smalldisk-run.sh";
    QTemporaryDir parent;
    ASSERT_TRUE(parent.path().startsWith(smalldisk::mountPoint()));
    const TarStaging::Limits limits;
    constexpr qint64 kMB = qint64(1) << 20;
    {
        // already below the reserve
        ASSERT_TRUE(smalldisk::fillUntil(parent.path(), limits.diskReserve - kMB));
        TarStaging staging(parent.path(), limits, {});
        QString why;
        EXPECT_EQ(staging.start(&why), O::NoSpace) << why.toStdString();
        ASSERT_TRUE(QFile::remove(parent.filePath(".filler")));
    }
    EXPECT_TRUE(leftIn(parent.path()).isEmpty());

    // room for 4 MB above the reserve, and a package of 64 MB
    ASSERT_TRUE(smalldisk::fillUntil(parent.path(), limits.diskReserve + 4 * kMB));
    const qint64 free = smalldisk::freeBytes(parent.path());
    TarEntry big{"big", '0', {}, {}};
    big.size = 64 * kMB;
    const QByteArray header = tar({big}, false);
    {
        TarStaging staging(parent.path(), limits, {});
        QString why;
        ASSERT_EQ(staging.start(&why), O::Clean) << why.toStdString();
        O outcome = O::Clean;
        bool refused = !staging.write(header.constData(), header.size(), &outcome, &why);
        const QByteArray chunk(kMB, 'x');
        int fed = 0;
        for (; fed < 64 && !refused; ++fed)
            refused = !staging.write(chunk.constData(), chunk.size(), &outcome, &why);
        EXPECT_TRUE(refused) << "all " << fed << " MB handed to tar";
        EXPECT_EQ(outcome, O::NoSpace) << why.toStdString();
        EXPECT_LE(fed, 8) << "MB handed to tar before the cut";
        // what tar wrote before the cut: one look at the free space (a megabyte
        // handed to tar) and what tar and its pipe hold
        EXPECT_GE(smalldisk::freeBytes(parent.path()), limits.diskReserve - 2 * kMB);
    }
    EXPECT_EQ(leftIn(parent.path()), QStringList{".filler"}) << "the staging folder goes";
    EXPECT_EQ(smalldisk::freeBytes(parent.path()), free);
}

TEST(TarStaging, TreesGoHoweverDeepOrLocked)
{
    QTemporaryDir parent;
    const QString top = parent.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(top));
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3000; ++i) {  // deeper than a path can name
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        if (i % 500 == 0)
            ::symlinkat("/etc", fd, "out");
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    QDir().mkpath(top + "/.up-1/taken");  // a name the removal could pick for a folder it moves up
    QDir().mkpath(top + "/locked/inner");
    QFile(top + "/locked/inner/f").open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(top + "/locked/inner").constData(), 0);
    ::chmod(QFile::encodeName(top + "/locked").constData(), 0);
    EXPECT_TRUE(TarStaging::removeTree(top));
    EXPECT_TRUE(leftIn(parent.path()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists("/etc/passwd")) << "links are removed, never followed";
}
