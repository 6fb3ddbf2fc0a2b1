// The package check on archives built byte for byte: what unpacks inside its
// folder and ends where it should passes; cut archives, fakes, names and links
// that leave the folder, devices and expansion bombs are refused with the reason.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>

#include "network/download/ArchiveCheck.h"
#include "tests/support/files/PackageFixtures.h"
#include "tools/fixtures/PeakMemory.h"

using namespace packages;
using V = ArchiveCheck::Verdict;

namespace {

const TarEntry kDir{"bin-VEV/", '5', {}, {}};
const TarEntry kProgram{"bin-VEV/moldmonitor", '0', "program v17", {}};

QByteArray withoutLast(const QByteArray& bytes, int n) { return bytes.left(bytes.size() - n); }

ArchiveCheck::Result checkBytes(const QByteArray& bytes, const QString& name,
                                const ArchiveCheck::Limits& limits = ArchiveCheck::Limits())
{
    QTemporaryDir dir;
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    return ArchiveCheck::check(f.fileName(), ArchiveCheck::kindOf(name), limits);
}

}  // namespace

TEST(ArchiveCheck, PackagesOfEveryKind)
{
    const QByteArray goodTar = tar({kDir, kProgram, {"bin-VEV/lib/libx.so", '2', {}, "libx.so.1"},
                                    {"bin-VEV/lib/cur", '2', {}, "../images/a.png"},
                                    {"bin-VEV/b", '1', {}, "bin-VEV/moldmonitor"}});
    const QByteArray longName(150, 'n');
    const QByteArray cutAtFile = tar({kDir, kProgram}, false);
    const QByteArray oneEndBlock = cutAtFile + QByteArray(512, '\0');
    const QByteArray rar = rar5({{"bin-VEV/moldmonitor", "program"}});
    struct Case
    {
        const char* what;
        QString name;
        QByteArray bytes;
        V verdict;
    };
    const Case cases[] = {
        {"a tar", "p.tar", goodTar, V::Clean},
        {"a tar.gz", "p.tar.gz", gzip(goodTar), V::Clean},
        {"a GNU long name", "p.tar.gz",
         gzip(tar({{"././@LongLink", 'L', "bin-VEV/" + longName + '\0', {}}, {longName.left(100), '0', "x", {}}})),
         V::Clean},
        {"a plain gz", "p.gz", gzip("a single program file"), V::Clean},
        {"a rar 5", "p.rar", rar, V::Clean},
        {"a rar 4", "p.rar", rar4({{"bin-VEV\\moldmonitor", "program"}}), V::Clean},
        {"tar cut at a file boundary", "p.tar", cutAtFile, V::Truncated},
        {"tar.gz cut at a file boundary", "p.tar.gz", gzip(cutAtFile), V::Truncated},
        {"tar with one end block", "p.tar", oneEndBlock, V::Truncated},
        {"tar cut inside a file", "p.tar", withoutLast(cutAtFile, 600), V::Truncated},
        {"gzip cut before its trailer", "p.tar.gz", withoutLast(gzip(goodTar), 6), V::Truncated},
        {"plain gz cut", "p.gz", withoutLast(gzip("a single program file"), 4), V::Truncated},
        {"rar without its end block", "p.rar", rar5({{"a", "b"}}, false), V::Truncated},
        {"rar 4 without its end block", "p.rar", rar4({{"a", "b"}}, false), V::Truncated},
        {"rar cut inside a file", "p.rar", withoutLast(rar5({{"a", QByteArray(100, 'b')}}, false), 50), V::Truncated},
        {"signature and garbage", "p.rar", QByteArray("Rar!\x1a\x07\x00", 7) + QByteArray(200, 'r'), V::NotArchive},
        {"rar with a damaged header", "p.rar", rar.left(14) + 'X' + rar.mid(15), V::NotArchive},
        {"a zip named rar", "p.rar", "PK\x03\x04 not a rar", V::NotArchive},
        {"an error page named tar.gz", "p.tar.gz", "<html>error page</html>", V::NotArchive},
        {"an error page named gz", "p.gz", "<html>error page</html>", V::NotArchive},
        {"a tar header with a wrong checksum", "p.tar", goodTar.left(100) + 'X' + goodTar.mid(101), V::NotArchive},
        {"an absolute name", "p.tar", tar({{"/etc/passwd", '0', "root::0:0", {}}}), V::Outside},
        {"a climbing name", "p.tar", tar({{"bin-VEV/../../root/.ssh/authorized_keys", '0', "k", {}}}), V::Outside},
        {"a long name that climbs", "p.tar", tar({{"././@LongLink", 'L', "../" + longName + '\0', {}}, {"x", '0', "x", {}}}),
         V::Outside},
        {"a rar name that climbs", "p.rar", rar5({{"../../etc/cron.d/x", "x"}}), V::Outside},
        {"a rar 4 name that climbs", "p.rar", rar4({{"..\\..\\etc\\x", "x"}}), V::Outside},
        {"a link to an absolute target", "p.tar", tar({{"bin-VEV/etc", '2', {}, "/etc"}}), V::Outside},
        {"a link that climbs", "p.tar", tar({{"bin-VEV/up", '2', {}, "../../x"}}), V::Outside},
        {"a link named with an arrow", "p.tar", tar({{"bin-VEV/a -> b", '2', {}, "../../../etc"}}), V::Outside},
        {"a chain of links", "p.tar", tar({{"l1", '2', {}, "."}, {"l2", '2', {}, "l1/.."}}), V::Outside},
        {"a file below a link", "p.tar", tar({{"d", '2', {}, "sub"}, {"d/x", '0', "x", {}}}), V::Outside},
        {"a hard link out", "p.tar", tar({{"bin-VEV/b", '1', {}, "/etc/shadow"}}), V::Outside},
        {"a hard link to a link", "p.tar", tar({{"a/b/l", '2', {}, "../../x"}, {"h", '1', {}, "a/b/l"}}), V::Outside},
        {"a device", "p.tar", tar({kDir, {"bin-VEV/null", '3', {}, {}}}), V::Special},
        {"a pipe", "p.tar", tar({{"bin-VEV/fifo", '6', {}, {}}}), V::Special},
        {"no package suffix", "p.zip", goodTar, V::UnknownKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArchiveCheck::Result r = checkBytes(c.bytes, c.name);
        EXPECT_EQ(r.verdict, c.verdict) << r.detail.toStdString();
        EXPECT_EQ(r.detail.isEmpty(), c.verdict == V::Clean) << "a refusal says what it found";
        EXPECT_EQ(ArchiveCheck::textRow(r.verdict) >= 0, c.verdict != V::Clean);
    }
    EXPECT_EQ(ArchiveCheck::check("/nonexistent/p.tar", ArchiveCheck::Kind::Tar).verdict, V::Unreadable);
}

TEST(ArchiveCheck, ArchivesMadeByTarItself)
{
    // GNU tar's own output: long names, links inside, a folder tree
    QTemporaryDir dir;
    const QString root = dir.filePath("bin-VEV");
    QDir().mkpath(root + "/lib/" + QString(120, 'd'));
    QFile f(root + "/lib/libx.so.1");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("library");
    f.close();
    QFile::link("libx.so.1", root + "/lib/libx.so");
    QFile::link("/etc/passwd", dir.filePath("passwd"));
    for (const auto& c : {std::pair<QStringList, V>{{"-czf", "good.tar.gz", "bin-VEV"}, V::Clean},
                          {{"-cJf", "good.tar.xz", "bin-VEV"}, V::Clean},
                          {{"-cf", "good.tar", "--format=pax", "bin-VEV"}, V::Clean},
                          {{"-czf", "link.tar.gz", "bin-VEV", "passwd"}, V::Outside}}) {
        QProcess t;
        t.setWorkingDirectory(dir.path());
        t.start("tar", c.first);
        ASSERT_TRUE(t.waitForFinished(30000));
        ASSERT_EQ(t.exitCode(), 0) << t.readAllStandardError().toStdString();
        const QString file = dir.filePath(c.first[1]);
        const ArchiveCheck::Result r = ArchiveCheck::check(file, ArchiveCheck::kindOf(file));
        EXPECT_EQ(r.verdict, c.second) << c.first[1].toStdString() << ": " << r.detail.toStdString();
    }
}

TEST(ArchiveCheck, BoundsOfExpansionEntriesAndTime)
{
    ArchiveCheck::Limits small;
    small.expandedFloor = 1 << 20;
    small.ratio = 10;
    // 8 MB of zeros in a package of a few kilobytes
    const QByteArray bomb = gzip(tar({{"bin-VEV/zeros", '0', QByteArray(8 << 20, '\0'), {}}}));
    ASSERT_LT(bomb.size(), 100 * 1024);
    ArchiveCheck::Result r = checkBytes(bomb, "p.tar.gz", small);
    EXPECT_EQ(r.verdict, V::Expansion);
    EXPECT_LE(r.expanded, (1 << 20) + 64 * 1024) << "stops at its bound";
    EXPECT_EQ(checkBytes(gzipZeros(8 << 20), "p.gz", small).verdict, V::Expansion);
    EXPECT_EQ(checkBytes(bomb, "p.tar.gz").verdict, V::Clean) << "the default bounds allow it";

    QList<TarEntry> many;
    for (int i = 0; i < 50; ++i)
        many << TarEntry{QByteArray("f") + QByteArray::number(i), '0', "x", {}};
    ArchiveCheck::Limits fewEntries;
    fewEntries.entries = 49;
    EXPECT_EQ(checkBytes(tar(many), "p.tar", fewEntries).verdict, V::Expansion);
    fewEntries.entries = 50;
    EXPECT_EQ(checkBytes(tar(many), "p.tar", fewEntries).verdict, V::Clean);

    // what the header reader keeps is bounded: folders and link paths, a name's
    // length and depth
    QList<TarEntry> folders;
    for (int i = 0; i < 200; ++i)
        folders << TarEntry{"d" + QByteArray::number(i) + "/f", '0', "x", {}};
    ArchiveCheck::Limits fewNames;
    fewNames.namesKept = 100;
    EXPECT_EQ(checkBytes(tar(folders), "p.tar", fewNames).verdict, V::Expansion);
    fewNames.namesKept = 200;
    EXPECT_EQ(checkBytes(tar(folders), "p.tar", fewNames).verdict, V::Clean);
    const QByteArray deep = QByteArray("d/").repeated(129) + "f";
    EXPECT_EQ(checkBytes(tar({gnuLong('L', deep), {"f", '0', "x", {}}}), "p.tar").verdict, V::Special);
    EXPECT_EQ(checkBytes(tar({gnuLong('L', deep.mid(2)), {"f", '0', "x", {}}}), "p.tar").verdict, V::Clean);
    EXPECT_EQ(checkBytes(tar({{"x", 'x', paxRecords({{"linkpath", QByteArray(5000, 'a')}}), {}}, {"l", '2', {}, "a"}}),
                         "p.tar")
                  .verdict,
              V::Special);

    // a cancelled check ends as timed out
    QTemporaryDir dir;
    QFile f(dir.filePath("p.tar.gz"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bomb);
    f.close();
    std::atomic<bool> cancel{true};
    EXPECT_EQ(ArchiveCheck::check(f.fileName(), ArchiveCheck::Kind::TarGz, ArchiveCheck::Limits(), &cancel).verdict,
              V::TimedOut);
}

// A package of any kind that is sound but holds no file with content has
// nothing to install and is refused as such; one byte of content is enough.
TEST(ArchiveCheck, PackagesWithNothingToInstallAreRefused)
{
    for (const EmptyPackage& p : emptyPackages()) {
        SCOPED_TRACE(p.what);
        const ArchiveCheck::Result r = checkBytes(p.bytes, "p" + QString::fromUtf8(p.suffix));
        EXPECT_EQ(r.verdict, V::Empty) << r.detail.toStdString();
        EXPECT_FALSE(r.detail.isEmpty());
        EXPECT_EQ(ArchiveCheck::textRow(r.verdict), ArchiveCheck::kEmptyRow);
    }
    const QByteArray oneByte = tar({kDir, {"bin-VEV/lib/", '5', {}, {}}, {"bin-VEV/flag", '0', "1", {}}});
    for (const auto& c : {std::pair<QByteArray, QString>{oneByte, "p.tar"}, {gzip(oneByte), "p.tar.gz"},
                          {xz(oneByte), "p.tar.xz"}, {gzip("1"), "p.gz"}, {rar5({{"flag", "1"}}), "p.rar"},
                          {rar4({{"flag", "1"}}), "p.rar"}}) {
        SCOPED_TRACE(c.second.toStdString());
        EXPECT_EQ(checkBytes(c.first, c.second).verdict, V::Clean);
    }
}

// Every package of the hostile table is refused with its reason, in bounded
// memory; a sound package still passes.
TEST(ArchiveCheck, HostilePackagesAreRefusedInBoundedMemory)
{
    for (const HostilePackage& p : hostilePackages()) {
        SCOPED_TRACE(p.what);
        QTemporaryDir dir;
        QFile f(dir.filePath("p" + QString::fromUtf8(p.suffix)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p.bytes);
        f.close();
        QElapsedTimer clock;
        clock.start();
        const PeakMemory memory;
        const ArchiveCheck::Result r = ArchiveCheck::check(f.fileName(), ArchiveCheck::kindOf(f.fileName()));
        std::printf("  %-55s %2d %5lld ms %4lld MB: %s\n", p.what, int(r.verdict), clock.elapsed(),
                    memory.growth() >> 20, qPrintable(r.detail.left(90)));
        EXPECT_EQ(r.verdict, p.verdict) << r.detail.toStdString();
        EXPECT_LT(memory.growth(), qint64(64) << 20);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{f.fileName().section('/', -1)})
            << "nothing left beside the package";
    }
    // sound packages, a small one and one of 32 MB that does not compress, pass in
    // the same bounded memory
    QList<TarEntry> program{{"bin-VEV/", '5', {}, {}}};
    for (int i = 0; i < 2000; ++i)
        program << TarEntry{"bin-VEV/lib/" + QByteArray::number(i), '0', QByteArray(100, 'x'), {}};
    program << TarEntry{"bin-VEV/noise", '0', noise(32 << 20), {}};
    for (const QByteArray& package : {goodPackage(), gzip(tar(program))}) {
        QTemporaryDir dir;
        QFile f(dir.filePath("good.tar.gz"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(package);
        f.close();
        QElapsedTimer clock;
        clock.start();
        const PeakMemory memory;
        const ArchiveCheck::Result r = ArchiveCheck::check(f.fileName(), ArchiveCheck::Kind::TarGz);
        std::printf("  a sound package of %lld KB: %lld ms, %lld MB\n", qint64(package.size()) >> 10, clock.elapsed(),
                    memory.growth() >> 20);
        EXPECT_EQ(r.verdict, V::Clean) << r.detail.toStdString();
        EXPECT_LT(memory.growth(), qint64(64) << 20);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"good.tar.gz"});
    }
}
