// Start-up with damaged stores, in temporary program folders: each store damaged
// in its pages (header intact), emptied, or garbage, and a store whose factory
// copy is damaged as well. For each: the damaged file kept aside untouched, the
// operator's message, the store readable afterwards and at most one restart.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/StoreCheck.h"
#include "statistics/TemperatureChartData.h"
#include "tests/inspection/window/MainWindowFixture.h"
#include "tests/support/LogCapture.h"

namespace {
const QDateTime kStart(QDate(2024, 3, 10), QTime(9, 15, 42));
const char* const kAside = ".damaged-20240310-091542";

enum class Damage { Pages, Empty, Garbage };

void damage(MainWindowFixture& f, const QString& file, Damage how)
{
    switch (how) {
    case Damage::Pages: MainWindowFixture::damageOnePage(file); break;
    case Damage::Empty: f.folder.writeFile(file, QByteArray()); break;
    case Damage::Garbage: f.folder.writeFile(file, QByteArray("no database here ", 17).repeated(100)); break;
    }
}

// The window is built as the program starts; a restart starts it again (as the
// panel would after its reboot). Returns the restart requests.
int startUntilRunning(MainWindowFixture& f)
{
    int restarts = 0;
    while (!f.build() && restarts < 3)
        ++restarts;
    // the temperature store opens with the first temperature; here at once
    if (!TemperatureChartData::instance)
        TemperatureChartData::instance = new TemperatureChartData();
    return restarts;
}
} // namespace

TEST(StoreRepair, EveryDamagedStoreIsKeptAsideToldAndRebuilt)
{
    struct Store
    {
        const char* file;
        const char* table;
        int row;       // the operator's message; -1: the store has none
        int column;
        int restarts;  // restart requests of the repair
    };
    const Store stores[] = {
        {"PARAM.db", "sysparam", 160, 1, 1},
        {"SN.db", "sysparam", 160, 0, 1},
        {"RECORD.db", "RECORD", 135, 1, 1},
        {"ResStatistics.db", "resstatistics", 544, 1, 1},
        {"TemperatureData.db", "camera1", 650, 1, 0},
    };
    for (const Store& s : stores) {
        for (const Damage how : {Damage::Pages, Damage::Empty, Damage::Garbage}) {
            SCOPED_TRACE(std::string(s.file) + " " + std::to_string(int(how)));
            FakeClock clock(kStart);
            MainWindowFixture f;
            // these two stores are laid out by the first start: start once, then damage it
            if (QString(s.file) == "TemperatureData.db" || QString(s.file) == "ResStatistics.db") {
                ASSERT_TRUE(startUntilRunning(f) == 0);
                delete TemperatureChartData::instance;
                f.destroy();
            }
            damage(f, s.file, how);
            const QByteArray damaged = f.folder.readFile(s.file);

            EXPECT_EQ(startUntilRunning(f), s.restarts);
            EXPECT_TRUE(StoreCheck::intact(s.file, s.table)) << "readable afterwards";
            EXPECT_TRUE(QFile::exists(QString(s.file) + kAside)) << "kept aside";
            EXPECT_EQ(f.folder.readFile(QString(s.file) + kAside), damaged) << "untouched";
            if (s.row >= 0)
                EXPECT_EQ(f.modalTexts().count(gaLanStr[s.row][s.column]), 1) << f.modalTexts().join(" / ").toStdString();
            EXPECT_EQ(f.gate().filter("reboot").size(), s.restarts);
            delete TemperatureChartData::instance;
        }
    }
}

// A store whose factory copy is damaged too is built fresh from the store code:
// no restart loop, one word in the log, and the program goes on.
TEST(StoreRepair, DamagedFactoryCopyGivesAFreshStoreWithoutARestart)
{
    struct Case
    {
        const char* file;
        const char* copy;
        const char* table;
    };
    for (const Case& c : {Case{"PARAM.db", "paraGroup/default/PARAM.db", "sysparam"},
                          Case{"SN.db", "paraGroup/default/SN.db", "sysparam"},
                          Case{"RECORD.db", "RECORDNULL.db", "RECORD"},
                          Case{"ResStatistics.db", "ResStatisticsNULL.db", "resstatistics"}}) {
        SCOPED_TRACE(c.file);
        FakeClock clock(kStart);
        MainWindowFixture f;
        if (QString(c.file) == "ResStatistics.db") {
            ASSERT_EQ(startUntilRunning(f), 0);
            f.destroy();
        }
        MainWindowFixture::damageOnePage(c.file);
        MainWindowFixture::damageOnePage(c.copy);
        LogCapture log;
        EXPECT_EQ(startUntilRunning(f), 0) << "no restart";
        EXPECT_TRUE(StoreCheck::intact(c.file, c.table));
        EXPECT_EQ(log.count("built fresh"), 1);
        EXPECT_TRUE(f.gate().filter("reboot").isEmpty());
        delete TemperatureChartData::instance;
    }
}
