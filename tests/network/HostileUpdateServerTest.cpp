// The version download page against a hostile update server on loopback (served
// from a thread of its own, so the page's event loop is measured alone): listings
// nested without end, trees without end, huge listings, and packages that are cut,
// fake, full of link tricks, expansion bombs or bodies without end. For each the
// program lives, the GUI thread's event loop never stops for more than 200 ms,
// the pending update stays as it was and the operator is told why.

#include "ListingServer.h"
#include "NetPagesFixture.h"
#include "app/Clock.h"
#include "inspection/io/IOThread.h"
#include "network/download/VersionDownloadDialog.h"
#include "tests/support/files/PackageFixtures.h"
#include "tools/fixtures/PeakMemory.h"
#include "tests/support/files/SmallDisk.h"
#include "network/download/PackageInstall.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace netpages;
using namespace packages;

// The longest the GUI thread may stand still over a hostile server: a fifth of
// the IO thread's liveness limit: far above the longest gap the page leaves on
// a loaded machine (a few hundred ms at most), far below the time a listing read
// without bounds would hold it. How long the page takes is printed, not judged
// (its speed is the bench's business).
constexpr qint64 kStillLimitMs = IOThread::kLivenessLimitMs / 5;

namespace {

// An HTTP server on 127.0.0.1 in its own thread, one connection at a time.
class ThreadServer
{
public:
    struct Answer
    {
        QByteArray body;
        bool withLength = true;  // else the body ends with the connection
        bool endless = false;    // the body never ends (until the peer goes)
    };
    using Route = std::function<Answer(const QByteArray& path)>;

    explicit ThreadServer(Route route) : route_(std::move(route))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ThreadServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    QString url(const QString& path = "/rorazir/") const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    int requests() const { return requests_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            handle(c);
            ::close(c);
        }
    }
    void handle(int c)
    {
        QByteArray request;
        char buf[4096];
        while (!request.contains("\r\n\r\n") && !stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            request.append(buf, int(n));
        }
        ++requests_;
        const Answer a = route_(request.split(' ').value(1));
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        if (a.withLength && !a.endless)
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!sendAll(c, head) || !sendAll(c, a.body))
            return;
        if (a.endless) {
            const QByteArray chunk(64 * 1024, 'z');
            for (qint64 sent = 0; !stop_ && sent < (qint64(1) << 31); sent += chunk.size())
                if (!sendAll(c, chunk))
                    return;
        }
    }
    bool sendAll(int c, const QByteArray& bytes)
    {
        qint64 at = 0;
        while (at < bytes.size()) {
            pollfd p{c, POLLOUT, 0};
            if (stop_ || ::poll(&p, 1, 3000) <= 0)
                return false;
            const ssize_t n = ::send(c, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }

    Route route_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// The longest stop of the GUI thread's event loop while it runs.
class GapWatch
{
public:
    GapWatch()
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = qMax(worst_, now - last_);
            last_ = now;
        });
        timer_.start(10);
    }
    qint64 worstMs() const { return qMax(worst_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

QByteArray page(const QStringList& entries) { return ListingServer::listing("/", entries); }

// A base listing with one package folder holding the package `name`.
ThreadServer::Route onePackage(const QByteArray& name, const ThreadServer::Answer& package)
{
    return [name, package](const QByteArray& path) -> ThreadServer::Answer {
        if (path == "/rorazir/")
            return {page({"V17/"})};
        if (path == "/rorazir/V17/")
            return {page({QString::fromUtf8(name)})};
        if (path == "/rorazir/V17/" + name)
            return package;
        return {"<html><body>404</body></html>"};
    };
}

}  // namespace

class HostileUpdateServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.reset(new TempProgramFolder(false));
        clock.reset(new FakeClock(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0))));
        LoadUiTextTable();
        gLan = 1;
        gShowW = 1920;
        gShowH = 1080;
        QDir(folder->path()).mkpath("bin-VEV/cnt_net");
        QDir::setCurrent(folder->file("bin-VEV"));
        folder->writeFile("bin-VEV/moldmonitor", "program v16");
        folder->writeFile("bin-VEV/newupdate.rar", "pending from before");
        saved = VersionDownloadDialog::limits();
    }
    void TearDown() override
    {
        VersionDownloadDialog::limits() = saved;
        qunsetenv("MOLDMONITOR_UPDATE_URL");
        clock.reset();
        folder.reset();
    }
    QStringList pendingFiles() const
    {
        return QDir(folder->file("bin-VEV")).entryList({"newupdate*", ".newupdate*"},
                                                     QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<TempProgramFolder> folder;
    std::unique_ptr<FakeClock> clock;
    VersionDownloadDialog::Limits saved;
};

TEST_F(HostileUpdateServer, ListingsAreReadWithinLimits)
{
    QByteArray deep = "<html><body>";
    deep += QByteArray("<div>").repeated(30000) + QByteArray("</div>").repeated(30000) + "</body></html>";
    QStringList thousands;
    for (int i = 0; i < 3000; ++i)
        thousands << QString("V17_%1.tar.gz").arg(i, 5, 10, QLatin1Char('0'));
    const QByteArray many = page(thousands);
    QByteArray huge = many;
    while (huge.size() < 20 * 1024 * 1024)
        huge += many;
    struct Case
    {
        const char* what;
        ThreadServer::Route route;
        int refusedRow;  // the text the page shows
        int maxRequests;
    };
    const Case cases[] = {
        {"a listing nested 30000 deep", [deep](const QByteArray&) { return ThreadServer::Answer{deep}; }, 643, 1},
        {"a tree without end",
         [](const QByteArray&) { return ThreadServer::Answer{page({"V17/"})}; }, 644, 8},
        {"categories without end",
         [](const QByteArray& path) {
             const int n = path.mid(10).chopped(1).toInt();  // "/rorazir/c<n>/"
             return ThreadServer::Answer{page({QString("c%1/").arg(path == "/rorazir/" ? 0 : n + 1)})};
         },
         VersionDownloadDialog::kTooManyCategoriesRow, 8},
        {"a 20 MB listing",
         [huge](const QByteArray& path) { return ThreadServer::Answer{path == "/rorazir/" ? page({"V17/"}) : huge}; },
         643, 2},
        {"thousands of packages",
         [many](const QByteArray& path) { return ThreadServer::Answer{path == "/rorazir/" ? page({"V17/"}) : many}; },
         645, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadServer server(c.route);
        qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());
        GapWatch gaps;
        VersionDownloadDialog dialog(nullptr);
        dialog.show();
        QApplication::processEvents();
        EXPECT_LT(gaps.worstMs(), kStillLimitMs) << "the GUI thread stood still";
        // the page counts the one category beyond its columns that it met
        const QString refused = c.refusedRow == VersionDownloadDialog::kTooManyCategoriesRow
                                    ? VersionDownloadDialog::hiddenCategoriesText(1, gLan)
                                    : gaLanStr[c.refusedRow][gLan];
        EXPECT_TRUE(dialog.refusals().contains(refused)) << dialog.refusals().join(" / ").toStdString();
        EXPECT_LE(server.requests(), c.maxRequests);
        int buttons = 0;
        for (int k = 0; k < dialog.groups().size(); ++k)
            buttons += dialog.groups()[k].packageNames.size();
        EXPECT_LE(buttons, VersionDownloadDialog::limits().packagesPerGroup);
        EXPECT_EQ(pendingFiles(), QStringList{"newupdate.rar"});
    }
}

// One 512 KB listing naming 67,000 categories: the page is built without a stall,
// holds no more columns than it shows and says what it left out; the GUI thread
// never stands still long enough for the IO thread's liveness stamp to go stale.
TEST_F(HostileUpdateServer, AListingOfCategoriesWithoutEndIsBounded)
{
    // three-character folder names without a "V": "<name>/ \r\n" each
    QByteArray alphabet;
    for (char c = '!'; c <= '~'; ++c)
        if (!QByteArray("/V<>&").contains(c))
            alphabet += c;
    QByteArray body = "<html><body>";
    for (int i = 0; i < 67000; ++i) {
        const int n = alphabet.size();
        body += QByteArray(1, alphabet[i / (n * n) % n]) + alphabet[i / n % n] + alphabet[i % n] + "/ \r\n";
    }
    body += "</body></html>";
    ASSERT_LE(body.size(), VersionDownloadDialog::limits().listingBytes);
    ThreadServer server([body](const QByteArray& path) {
        return ThreadServer::Answer{path == "/rorazir/" ? body : page({"V17/"})};
    });
    qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());

    // the liveness stamp the inspection pass leaves on the GUI thread, read by
    // another thread as the IO thread reads it
    std::atomic<qint64> stamp{0};
    QElapsedTimer since;
    since.start();
    QTimer stamper;
    QObject::connect(&stamper, &QTimer::timeout, [&] { stamp = since.elapsed(); });
    stamper.start(20);
    std::atomic<bool> done{false};
    std::atomic<qint64> stalest{0};
    std::thread io([&] {
        while (!done) {
            stalest = qMax<qint64>(stalest, since.elapsed() - stamp);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    GapWatch gaps;
    const PeakMemory memory;
    QElapsedTimer built;
    built.start();
    {
        VersionDownloadDialog dialog(nullptr);
        const qint64 buildMs = built.elapsed();
        dialog.show();
        QApplication::processEvents();
        std::printf("  67,000 categories: page built in %lld ms, %d widgets, longest GUI gap %lld ms, stamp at most "
                    "%lld ms old, +%lld MB\n",
                    buildMs, int(dialog.findChildren<QWidget*>().size()), gaps.worstMs(), stalest.load(),
                    memory.growth() >> 20);
        EXPECT_LE(dialog.headings().size(), VersionDownloadDialog::limits().categories);
        EXPECT_LE(dialog.findChildren<QWidget*>().size(), 400);
        EXPECT_TRUE(dialog.refusals().contains(VersionDownloadDialog::hiddenCategoriesText(67000 - 3, gLan)))
            << dialog.refusals().join(" / ").toStdString();
        EXPECT_TRUE(dialog.listingOk);
    }
    done = true;
    io.join();
    EXPECT_LT(gaps.worstMs(), kStillLimitMs) << "the GUI thread stood still";
    EXPECT_LT(stalest.load(), kStillLimitMs + 20) << "the liveness stamp went stale";
    EXPECT_LE(server.requests(), VersionDownloadDialog::limits().listings);
}

TEST_F(HostileUpdateServer, HostilePackagesNeverReplaceThePendingUpdate)
{
    VersionDownloadDialog::limits().downloadBytes = 8 << 20;
    const QByteArray program = tar({{"bin-VEV/", '5', {}, {}}, {"bin-VEV/moldmonitor", '0', "program v17", {}}}, false);
    struct Case
    {
        QByteArray what;
        QByteArray name;
        ThreadServer::Answer answer;
        int row;
    };
    QList<Case> cases = {
        {"a tar.gz cut, without a length", "V17_cut.tar.gz", {gzip(program), false}, 632},
        {"a gzip cut before its end, without a length", "V17_gz.tar.gz",
         {gzip(program + QByteArray(1024, '\0')).left(40), false}, 632},
        {"a chain of links", "V17_chain.tar.gz",
         {gzip(tar({{"l1", '2', {}, "."}, {"l2", '2', {}, "l1/.."}, {"l2/etc/x", '0', "x", {}}}))}, 634},
        {"a link named with an arrow", "V17_arrow.tar.gz",
         {gzip(tar({{"bin-VEV/a -> b", '2', {}, "../../../etc"}}))}, 634},
        {"a climbing name", "V17_up.tar", {tar({{"bin-VEV/../../root/.ssh/authorized_keys", '0', "k", {}}})}, 634},
        {"a body without end", "V17_endless.tar.gz", {gzip(program), false, true}, 640},
    };
    // the hostile table, each package served whole
    for (int i = 0; i < hostilePackages().size(); ++i) {
        const HostilePackage& p = hostilePackages()[i];
        if (p.suffix == ".tar.xz") {
            // the page lists a package by its name up to ".tar" (its suffixes are gz, tar and rar): the xz
            // stream is fetched and checked as a tar, which it is not
            cases.append({p.what, "V17_" + QByteArray::number(i) + ".tar", {p.bytes},
                          ArchiveCheck::textRow(ArchiveCheck::Verdict::NotArchive)});
            continue;
        }
        cases.append({p.what, "V17_" + QByteArray::number(i) + p.suffix, {p.bytes}, ArchiveCheck::textRow(p.verdict)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // each case starts from the same pending update, whatever the one before left
        for (const QString& f : pendingFiles())
            QFile::remove(folder->file("bin-VEV/" + f));
        for (const QString& f : QDir(folder->path()).entryList({"bin-VEV-*"}))
            QFile::remove(folder->file(f));
        folder->writeFile("bin-VEV/newupdate.rar", "pending from before");
        ThreadServer server(onePackage(c.name, c.answer));
        qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());
        VersionDownloadDialog dialog(nullptr);
        dialog.show();
        ASSERT_EQ(dialog.groups().size(), 1);
        GapWatch gaps;
        const PeakMemory memory;
        EXPECT_FALSE(dialog.downloadPackage(QString::fromUtf8(c.name)));
        EXPECT_LT(gaps.worstMs(), kStillLimitMs) << "the GUI thread stood still";
        EXPECT_LT(memory.growth(), qint64(64) << 20);
        EXPECT_EQ(dialog.failureText(), gaLanStr[c.row][gLan]);
        EXPECT_EQ(pendingFiles(), QStringList{"newupdate.rar"}) << "no other pending file, no leftover";
        EXPECT_EQ(folder->readFile("bin-VEV/newupdate.rar"), "pending from before");
        EXPECT_TRUE(QDir(folder->path()).entryList({"bin-VEV-*"}).isEmpty()) << "no backup for a refused package";
    }

    // the same page still stores a sound package, without a length too
    const QByteArray good = goodPackage();
    ThreadServer server(onePackage("V17_good.tar.gz", {good, false}));
    qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());
    VersionDownloadDialog dialog(nullptr);
    EXPECT_TRUE(dialog.downloadPackage("V17_good.tar.gz"));
    EXPECT_TRUE(dialog.failureText().isEmpty());
    EXPECT_EQ(pendingFiles(), QStringList{"newupdate.tar.gz"});
    EXPECT_EQ(folder->readFile("bin-VEV/newupdate.tar.gz"), good);
}

// A disk nearly full (a small tmpfs in a private mount namespace, see
// smalldisk-run.sh): downloads that would leave less than the reserve free are
// refused with the reason shown, before or while their body arrives or while
// the package is unpacked for its check; the stores and the pending update stay
// as they were and nothing is left behind.
TEST_F(HostileUpdateServer, DiskNearlyFullRefusesDownloads)
{
    if (smalldisk::mountPoint().isEmpty())
        GTEST_SKIP() << "runs inside tests/support/smalldisk-run.sh";
    ASSERT_TRUE(folder->path().startsWith(smalldisk::mountPoint()));
    const QString app = TempProgramFolder::builtAppDir();
    for (const auto& f : {std::pair<const char*, const char*>{"paraGroup/default/PARAM.db", "PARAM.db"},
                          {"paraGroup/default/SN.db", "SN.db"}, {"RECORDNULL.db", "RECORD.db"}})
        ASSERT_TRUE(QFile::copy(app + "/" + f.first, folder->file(QString("bin-VEV/") + f.second)));
    const auto stores = [this] {
        QStringList all;
        for (const char* f : {"bin-VEV/PARAM.db", "bin-VEV/SN.db", "bin-VEV/RECORD.db", "bin-VEV/newupdate.rar"})
            all << QString::fromLatin1(QCryptographicHash::hash(folder->readFile(f), QCryptographicHash::Md5).toHex());
        return all;
    };
    const QStringList before = stores();
    // 8 MB free above the reserve
    const qint64 reserve = PackageInstall::diskReserve();
    ASSERT_TRUE(smalldisk::fillUntil(folder->path(), reserve + (qint64(8) << 20)));

    const QByteArray big = gzip(tar({{"bin-VEV/noise", '0', noise(16 << 20), {}}}));  // 16 MB that do not compress
    TarEntry zeros{"bin-VEV/zeros", '0', {}, {}};
    zeros.size = 24 << 20;
    const QByteArray unpacksLarge = gzipPieces({{tar({zeros}, false), 1}, {QByteArray(1 << 20, '\0'), 24},
                                                {QByteArray(1024, '\0'), 1}});  // 24 MB from 24 KB
    struct Case
    {
        const char* what;
        QByteArray name;
        ThreadServer::Answer answer;
    };
    const Case cases[] = {
        {"a body its length says will not fit", "V17_big.tar.gz", {big}},
        {"a body without a length that does not fit", "V17_nolength.tar.gz", {big, false}},
        {"a small package that unpacks past the free space", "V17_unpacks.tar.gz", {unpacksLarge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 freeBefore = smalldisk::freeBytes(folder->path());
        ThreadServer server(onePackage(c.name, c.answer));
        qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());
        VersionDownloadDialog dialog(nullptr);
        EXPECT_FALSE(dialog.downloadPackage(QString::fromUtf8(c.name)));
        EXPECT_EQ(dialog.failureText(), gaLanStr[ArchiveCheck::kNoSpaceRow][gLan]);
        EXPECT_FALSE(dialog.failureText().isEmpty());
        EXPECT_EQ(pendingFiles(), QStringList{"newupdate.rar"}) << "nothing left behind";
        EXPECT_EQ(stores(), before) << "the stores and the pending update stay as they were";
        EXPECT_GE(smalldisk::freeBytes(folder->path()), freeBefore - (qint64(1) << 20));
    }

    // a clean package that fits, beside a program folder whose backup would not
    ASSERT_TRUE(QFile::remove(folder->file(".filler")));
    folder->writeFile("bin-VEV/alarmimage/pictures.bin", noise(12 << 20));
    ASSERT_TRUE(smalldisk::fillUntil(folder->path(), reserve + (qint64(8) << 20)));
    const qint64 freeBefore = smalldisk::freeBytes(folder->path());
    ThreadServer server(onePackage("V17_small.tar.gz", {gzip(tar({{"bin-VEV/readme", '0', "new", {}}}))}));
    qputenv("MOLDMONITOR_UPDATE_URL", server.url().toUtf8());
    VersionDownloadDialog dialog(nullptr);
    EXPECT_FALSE(dialog.downloadPackage("V17_small.tar.gz"));
    EXPECT_EQ(dialog.failureText(), gaLanStr[ArchiveCheck::kNoSpaceRow][gLan]) << "the backup does not fit";
    EXPECT_EQ(pendingFiles(), QStringList{"newupdate.rar"});
    EXPECT_EQ(stores(), before);
    EXPECT_GE(smalldisk::freeBytes(folder->path()), freeBefore - (qint64(1) << 20));
}
