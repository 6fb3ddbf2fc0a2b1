/*
 * Clicks the export button of a statistics page and reads back what lands in a folder that stands
 * in for the USB disk. The fixture points an environment variable at that folder, a scoped
 * ModalAnswerer answers the boxes the export opens, and the gate log tells which mount, sync and
 * umount commands were asked for. The exported HTML is split into cell texts and compared with the
 * store's view set, so the store must be showing the exported day when the comparison runs.
 */
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "statistics/views/StatisticsExport.h"
#include "tests/statistics/StatisticsPageFixture.h"
#include "tests/support/screen/ModalAnswerer.h"

namespace {
// Cell texts of every row of every table in an exported file.
QList<QStringList> parseRows(const QByteArray& html)
{
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(html);
    // A row may span several lines, so its pattern lets the dot match line ends; the cell pattern
    // does not, so a cell broken over two lines would be missed. Both are lazy, else the first
    // match would run on to the last closing tag.
    static const QRegularExpression tr("<tr>(.*?)</tr>", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell("<t[dh][^>]*>(.*?)</t[dh]>");
    for (auto r = tr.globalMatch(text); r.hasNext();) {
        QStringList cells;
        const QString inner = r.next().captured(1);
        for (auto c = cell.globalMatch(inner); c.hasNext();)
            cells << c.next().captured(1);
        rows << cells;
    }
    return rows;
}

class StatisticsExportTest : public StatisticsPageTest
{
protected:
    void SetUp() override
    {
        StatisticsPageTest::SetUp();
        // An unset variable gives a null array, a variable set to nothing an empty one; TearDown
        // uses that difference to put back exactly what was there.
        savedUsb = qgetenv("MOLDMONITOR_USB_DIR");
        QDir().mkpath("usb");
        qputenv("MOLDMONITOR_USB_DIR", folder.file("usb").toUtf8());
    }
    void TearDown() override
    {
        if (savedUsb.isNull())
            qunsetenv("MOLDMONITOR_USB_DIR");
        else
            qputenv("MOLDMONITOR_USB_DIR", savedUsb);
        StatisticsPageTest::TearDown();
    }
    QStringList asked(const ModalAnswerer& answer) const
    {
        QStringList texts;
        for (const auto& a : answer.asked())
            texts << a.text;
        return texts;
    }
    static QString text(int row) { return gaLanStr[row][gLan]; }

    // Checks every number of the exported rows against the store's view set.
    void expectSameNumbers(const QByteArray& html)
    {
        const QList<QStringList> rows = parseRows(html);
        const int tabs = (numCamera + 1) * (gDNum + 1);
        // A tab is a pair of camera and step, each with one extra entry for the sum. With two
        // cameras and two steps that is 3 * 3 = 9 tabs, so 1 + 216 + 2 + 9 = 228 rows. It is an
        // assert because rows.at() below would run out of range on a shorter list.
        ASSERT_EQ(rows.size(), 1 + tabs * 24 + 2 + tabs);
        EXPECT_EQ(rows.at(0).mid(2), QStringList({text(596), text(589), text(590)}));
        int r = 1;
        for (int c = 0; c <= numCamera; ++c)
            for (int s = 0; s <= gDNum; ++s) {
                // Index 0 is the sum, which the store takes as 8; the others lie one above the
                // store's zero-based index, so c = 2 asks for camera 1.
                const int camera = c == 0 ? 8 : c - 1, step = s == 0 ? 8 : s - 1;
                const QString cameraCaption = c == 0 ? text(585) : text(586).arg(c);
                // The step captions start at row 263 for machine type 0; another type has its
                // captions elsewhere, so this check needs type 0.
                const QString stepCaption = s == 0 ? text(584) : text(263 + s - 1);
                for (ShiftType shift : {Morning, Night}) {
                    const QList<int> ok = store->getRes(shift, true, camera, step);
                    const QList<int> ng = store->getRes(shift, false, camera, step);
                    for (int i = 0; i < 12; ++i, ++r) {
                        // The night wraps at midnight: i = 3 is 23, i = 4 is 24 % 24 = 0 and i =
                        // 11 is 7.
                        const int hour = shift == Morning ? 8 + i : (20 + i) % 24;
                        EXPECT_EQ(rows.at(r), QStringList({cameraCaption, stepCaption, QString::number(hour),
                                                           QString::number(ok.at(i)), QString::number(ng.at(i))}))
                            << "row " << r;
                    }
                }
            }
        r += 2;  // the two heading rows of the totals
        for (int c = 0; c <= numCamera; ++c)
            for (int s = 0; s <= gDNum; ++s, ++r) {
                const int camera = c == 0 ? 8 : c - 1, step = s == 0 ? 8 : s - 1;
                const int dayOk = store->getCount(Total, true, camera, step);
                const int dayNg = store->getCount(Total, false, camera, step);
                // The two caption cells are skipped. The rate takes NG first and the day total
                // second, so 4 OK and 2 NG go in as 2 of 6.
                EXPECT_EQ(rows.at(r).mid(2),
                          QStringList({QString::number(store->getCount(Morning, true, camera, step)),
                                       QString::number(store->getCount(Morning, false, camera, step)),
                                       QString::number(store->getCount(Night, true, camera, step)),
                                       QString::number(store->getCount(Night, false, camera, step)),
                                       QString::number(dayOk + dayNg), QString::number(dayNg),
                                       StatisticsCaptions::ngRate(dayNg, dayOk + dayNg)}))
                    << "row " << r;
            }
    }

    QByteArray savedUsb;
};
}

TEST_F(StatisticsExportTest, TheDayOnTheDiskHoldsThePagesNumbers)
{
    count(3, 9, true, 0, 0);
    count(2, 21, false, 1, 1);
    count(1, 2, true, 1, 0);
    archive("2024-03-04", 6);
    StatisticsWidget* page = openPage();
    page->show();

    {
        ModalAnswerer answer;
        // The answers are queued before the click, because the click returns only after the boxes
        // are done.
        answer.yes().confirm();
        page->exportButton->click();
        EXPECT_EQ(asked(answer), QStringList({text(324), text(147)}));
    }
    EXPECT_TRUE(page->isVisible());
    // The name is the moment of the export on the fake clock; one second later the next file is
    // 10.00.01 and does not meet this one.
    const QString file = folder.file("usb/2024-03-05_10.00.00.xls");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists("2024-03-05_10.00.00"));  // moved, not copied
    expectSameNumbers(folder.readFile("usb/2024-03-05_10.00.00.xls"));
    EXPECT_TRUE(folder.readFile("usb/2024-03-05_10.00.00.xls").contains("<caption>2024-03-05</caption>"));
    const QStringList gate = folder.gateLog();
    EXPECT_TRUE(gate.contains("mount " + folder.file("usb") + " /mnt"));
    const int sync = gate.indexOf("sync");
    ASSERT_GE(sync, 0);
    // The sync has to come right before the umount, so that the written data is out before the
    // disk is released. value() gives an empty text if sync was the last entry.
    EXPECT_EQ(gate.value(sync + 1), "umount " + folder.file("usb"));

    // An archived day on the page is what goes to the disk.
    clock.advanceMs(1000);
    click(page, 1);
    ASSERT_EQ(store->getCount(Morning, true, 8, 8), 6);
    {
        ModalAnswerer answer;
        answer.yes().confirm();
        page->exportButton->click();
    }
    const QByteArray archived = folder.readFile("usb/2024-03-05_10.00.01.xls");
    // The caption names the day shown, the file name the time of the export, so the two differ for
    // an archived day.
    EXPECT_TRUE(archived.contains("<caption>2024-03-04</caption>"));
    click(page, 1);  // the view set of the archive again, to compare with
    expectSameNumbers(archived);
    page->hide();
}

TEST_F(StatisticsExportTest, DecliningTheQuestionShowsThePageAgainAndDecliningTheRetryLeavesItHidden)
{
    StatisticsWidget* page = openPage();
    page->show();
    {
        ModalAnswerer answer;
        answer.no();
        page->exportButton->click();
        EXPECT_EQ(asked(answer), QStringList({text(324)}));
    }
    EXPECT_TRUE(page->isVisible());
    // The question comes before the disk is touched: after a no, nothing was mounted.
    EXPECT_TRUE(folder.gateLog().isEmpty());

    qputenv("MOLDMONITOR_USB_DIR", folder.file("no-disk").toUtf8());
    {
        ModalAnswerer answer;
        // With the folder missing, the first yes leads to the retry question, the second yes to
        // the same question again, and the no ends it.
        answer.yes().yes().no();
        page->exportButton->click();
        EXPECT_EQ(asked(answer), QStringList({text(324), text(320), text(320)}));
    }
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(QDir("usb").entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(".").entryList({"2024-03-05_*"}).isEmpty());

}

TEST_F(StatisticsExportTest, AnUnwritableDiskShowsNoSuccessAndLosesNothing)
{
    count(4, 9, true, 0, 0);
    StatisticsWidget* page = openPage();
    page->show();
    // The clock has not moved since SetUp, so the name the export will choose is known beforehand.
    QDir().mkpath("usb/2024-03-05_10.00.00.xls");  // the target cannot be written
    {
        ModalAnswerer answer;
        answer.yes().confirm();
        page->exportButton->click();
        EXPECT_EQ(asked(answer), QStringList({text(324), text(617)}));
        EXPECT_FALSE(asked(answer).contains(text(147)));
    }
    EXPECT_TRUE(page->isVisible());
    // the day stays in the store; no copy of it is left behind, here or on the disk
    EXPECT_TRUE(QDir(".").entryList({"2024-03-05_*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // Hidden entries are listed too, so a half-written file with a leading dot would show up.
    EXPECT_EQ(QDir("usb").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"2024-03-05_10.00.00.xls"});
    EXPECT_EQ(store->getCount(Morning, true, 8, 8), 4);
    // The disk is released after a failed write as well.
    EXPECT_TRUE(folder.gateLog().contains("umount " + folder.file("usb")));
    page->hide();
}
