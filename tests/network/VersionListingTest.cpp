// Reading update listings and checking packages, on fixture texts.

#include "ListingServer.h"
#include "network/download/PackageInstall.h"
#include "network/download/UpdateSource.h"
#include "network/download/VersionListing.h"
#include "tests/support/files/TempProgramFolder.h"

#include <QDomDocument>
#include <QSettings>

using namespace VersionListing;

namespace {
// The body text of a listing page as the page reads it.
QStringList linesOf(const QByteArray& page)
{
    // An hr tag has no closing tag, and QDomDocument accepts only well-formed XML, so the page
    // would fail to parse if the tag stayed in.
    QString text = QString::fromUtf8(page);
    text.remove("<hr>");
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(text.toUtf8()));
    // text() joins the text of nested elements too, so link names and the dates behind them reach
    // bodyLines as one string.
    return bodyLines(doc.documentElement().firstChildElement("body").text());
}
} // namespace

TEST(VersionListing, FoldersAndPackagesOfListings)
{
    const QStringList base = linesOf(netpages::ListingServer::listing("/rorazir/", {"press/", "robot/", "V17/"}));
    // The slash after a folder name is a line break to bodyLines, so the date lands on a line of
    // its own that begins with a blank; the name is the line before it.
    EXPECT_EQ(folderNames(base), QStringList({"press", "robot", "V17"}));
    EXPECT_TRUE(packageNames(base).isEmpty());

    const QStringList v17 = linesOf(netpages::ListingServer::listing(
        "/rorazir/press/V17/", {"V17_a.tar.gz", "V17_b.rar", "v17_c.tar", "V17_target.tar.gz", "notes.txt",
                                "V16_old.tar.gz", "old/"}));
    // The V17 prefix matches in either case. The text file, the V16 package and the folder are
    // dropped.
    EXPECT_EQ(packageNames(v17), QStringList({"V17_a.tar.gz", "V17_b.rar", "v17_c.tar", "V17_target.tar.gz"}))
        << "one name per line: V17_a.tar.gz is not also offered as V17_a.tar";
}

TEST(VersionListing, LineRules)
{
    // a line beginning with a blank as the very first line is no folder date line
    EXPECT_TRUE(folderNames({" 01-Mar-2024 08:00   -", "x", ""}).isEmpty());
    EXPECT_EQ(folderNames({"a", " 01-Mar", "b", " 01-Mar", ""}), QStringList({"a", "b"}));
    EXPECT_TRUE(folderNames({"a", " 01-Mar"}).isEmpty()) << "the last line is never a date line";
    // the last line is never examined for packages, nor a single line
    EXPECT_TRUE(packageNames({"V17_a.tar.gz  01-Mar"}).isEmpty());
    EXPECT_EQ(packageNames({"V17_a.tar.gz  01-Mar", "V17_b.tar  01-Mar"}), QStringList({"V17_a.tar.gz"}));
    // The two slashes and two line ends make four breaks, hence five parts; the last two are
    // empty.
    EXPECT_EQ(bodyLines("a/b\r\nc/\r\n"), QStringList({"a", "b", "c", "", ""}));
    // Seven entries fill a page and a remainder opens another: 14 gives 2, 15 gives 3.
    const int pages[][2] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {14, 2}, {15, 3}};
    for (const auto& p : pages)
        EXPECT_EQ(pageCount(p[0]), p[1]) << p[0];
}

TEST(VersionListing, PendingNames)
{
    // The ending and a _target mark carry over; a name without a package ending gives an empty
    // string.
    const char* cases[][2] = {{"V17_a.tar.gz", "newupdate.tar.gz"},
                              {"V17_b.rar", "newupdate.rar"},
                              {"V17_target.tar.gz", "newupdate_target.tar.gz"},
                              {"v17_c.tar", "newupdate.tar"},
                              {"V17_plain", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PackageInstall::pendingName(c[0]), c[1]) << c[0];
}

TEST(VersionListing, BackupNames)
{
    EXPECT_EQ(PackageInstall::backupPath("/root/bin-VEV", QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9))),
              "/root/bin-VEV-2024-03-01-08:05:09.tar.gz");
    EXPECT_TRUE(PackageInstall::isBackupName("bin-VEV-2024-03-01-08:05:09.tar.gz", "bin-VEV"));
    // The part between the dash and .tar.gz need not be a date.
    EXPECT_TRUE(PackageInstall::isBackupName("bin-VEV-old.tar.gz", "bin-VEV"));
    EXPECT_FALSE(PackageInstall::isBackupName("bin-VEV.tar.gz", "bin-VEV"));
    EXPECT_FALSE(PackageInstall::isBackupName("bin-VEV-2024.zip", "bin-VEV"));
    EXPECT_FALSE(PackageInstall::isBackupName("other-2024.tar.gz", "bin-VEV"));
}

TEST(VersionListing, UpdateServerSetting)
{
    TempProgramFolder folder(false);
    // The variable outranks the settings file, so a value left in the environment would hide the
    // cases below.
    qunsetenv("MOLDMONITOR_UPDATE_URL");
    EXPECT_TRUE(UpdateSource::baseUrl().isEmpty()) << "no setting: no listing";
    {
        // QSettings writes its pending changes when destroyed, so the file holds the host once
        // this block ends.
        QSettings ini(UpdateSource::settingsFile(), QSettings::IniFormat);
        ini.setValue("update/host", "192.168.1.100");
    }
    EXPECT_EQ(UpdateSource::baseUrl(), "http://192.168.1.100:10440/rorazir/");
    qputenv("MOLDMONITOR_UPDATE_URL", "http://127.0.0.1:8080/repo");
    // The host is still in the file, yet the variable wins; its address is used whole, with only
    // the closing slash added.
    EXPECT_EQ(UpdateSource::baseUrl(), "http://127.0.0.1:8080/repo/");
    qunsetenv("MOLDMONITOR_UPDATE_URL");
}
