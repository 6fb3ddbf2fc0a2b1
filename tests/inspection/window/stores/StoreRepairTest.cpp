// Start-up with damaged stores, in temporary program folders: each store damaged
// in its pages (header intact), emptied, or garbage, and a store whose factory
// copy is damaged as well. For each: the damaged file kept aside untouched, the
// operator's message, the store readable afterwards and at most one restart.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/lang/UiTextTable.h"
#include "app/stores/StoreCheck.h"
#include "settings/maintenance/ParaGroupStore.h"
#include "statistics/TemperatureChartData.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"

namespace {
const QDateTime kStart(QDate(2024, 3, 10), QTime(9, 15, 42));
const char* const kAside = ".damaged-20240310-091542";

enum class Damage { Pages, Empty, Garbage };

// The program's stores: each file with a table to read, the operator's message
// when it is damaged (row and column of the text table, here the factory
// stores' English; -1: the store has none) and the restart requests of its repair.
struct Store
{
    const char* file;
    const char* table;
    int row;
    int column;
    int restarts;
};
const Store kStores[] = {
    {"PARAM.db", "sysparam", 160, 1, 1},
    {"SN.db", "sysparam", 720, 1, 1},
    {"RECORD.db", "RECORD", 721, 1, 1},
    {"ResStatistics.db", "resstatistics", 544, 1, 1},
    {"TemperatureData.db", "camera1", 650, 1, 0},
};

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

// Every row of every table of an SQLite file, as "table|value|value..." lines.
QSet<QString> rowsOf(const QString& file)
{
    QSet<QString> rows;
    const QString conn = "storeRepairRows";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            QStringList tables;
            q.exec("select name from sqlite_master where type='table'");
            while (q.next())
                tables << q.value(0).toString();
            for (const QString& t : tables) {
                q.exec(QString("select * from \"%1\"").arg(t));
                while (q.next()) {
                    QString row = t;
                    for (int i = 0; i < q.record().count(); ++i)
                        row += '|' + q.value(i).toString();
                    rows.insert(row);
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return rows;
}

bool exec(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    return q.exec(statement);
}

// Commits one row of a table of its own into the store.
void commitRow(const QString& file)
{
    const QString conn = "storeRepairCommit";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(exec(db, "create table committed(x text)"));
        ASSERT_TRUE(exec(db, "insert into committed values('kept')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

enum class Write { EmptyEveryTable, AddATable };

// A writer process that begins a transaction on the store, writes more than its
// page cache holds (so that changed pages reach the file behind a synced
// rollback journal) and is killed there, as a power cut would stop it.
void killWriterInsideATransaction(const QString& file, Write what)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "killedWriter");
        db.setDatabaseName(file);
        if (!db.open() || !exec(db, "PRAGMA cache_size=10") || !db.transaction())
            _exit(2);
        if (what == Write::EmptyEveryTable) {
            QSqlQuery q(db);
            QStringList tables;
            q.exec("select name from sqlite_master where type='table'");
            while (q.next())
                tables << q.value(0).toString();
            for (const QString& t : tables)
                if (!exec(db, QString("delete from \"%1\"").arg(t)))
                    _exit(3);
        }
        if (!exec(db, "create table interrupted(x blob)"))
            _exit(4);
        QSqlQuery insert(db);
        insert.prepare("insert into interrupted values(?)");
        for (int i = 0; i < 400; ++i) {
            insert.addBindValue(QByteArray(4096, char('a' + i % 26)));
            if (!insert.exec())
                _exit(5);
        }
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(6);
        for (;;)
            pause();
    }
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    const bool wrote = poll(&p, 1, 60000) == 1 && (p.revents & POLLIN);
    char byte = 0;
    const bool signalled = wrote && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(signalled) << "the writer stopped before its transaction was written: status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GT(QFileInfo(file + "-journal").size(), 0) << "a hot journal is left";
}
// Sets the panel's language in a parameter store (its word of the row "system2").
void setLanguage(const QString& file, int language)
{
    const QString conn = "storeRepairLanguage";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << file.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select value from sysparam where name='system2'") && q.next());
        QStringList words = q.value(0).toString().split(' ');
        ASSERT_GT(words.size(), 12);
        words[12] = QString::number(language);   // position 13: the language
        q.prepare("update sysparam set value=? where name='system2'");
        q.addBindValue(words.join(' '));
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

// Damages a store in a page of a table of its own, apart from its settings:
// the store fails its check, its settings still read.
void damageApartFromSettings(const QString& file)
{
    const QString conn = "storeRepairApart";
    int page = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(exec(db, "create table apart(x text)"));
        ASSERT_TRUE(exec(db, "insert into apart values('a row of its own')"));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("select rootpage from sqlite_master where name='apart'") && q.next());
        page = q.value(0).toInt();
        ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
        page = (page - 1) * q.value(0).toInt();   // the page's offset
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(page));
    f.write(QByteArray(16, char(0xFF)));
}
} // namespace

TEST(StoreRepairEveryCase, EveryDamagedStoreIsKeptAsideToldAndRebuilt)
{
    for (const Store& s : kStores) {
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

// Each store's repair message names that store and is in the panel's language,
// which the parameters are not loaded yet to tell: PARAM.db tells it, a damaged
// PARAM.db by what can still be read of it, or else the language kept beside it
// by an earlier start, or else its factory copy.
TEST(StoreRepairEveryCase, RepairMessageNamesItsStoreInThePanelsLanguage)
{
    struct Case
    {
        const char* what;
        const char* file;
        int row;                 // the store's own message
        const char* language;    // the store the panel's language is set in
        std::function<void(const QString&)> damage;
        bool startedBefore;      // the panel ran on that language before the damage (and
                                 // the factory copy holds another)
    };
    const auto unreadable = [](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("no database here ").repeated(100));
    };
    const Case cases[] = {
        {"PARAM.db damaged apart from its settings", "PARAM.db", 160, "PARAM.db", damageApartFromSettings, false},
        {"PARAM.db unreadable: its factory copy tells", "PARAM.db", 160, "paraGroup/default/PARAM.db", unreadable,
         false},
        {"PARAM.db unreadable: the language kept beside it tells", "PARAM.db", 160, "PARAM.db", unreadable, true},
        {"SN.db", "SN.db", 720, "PARAM.db", MainWindowFixture::damageOnePage, false},
        {"RECORD.db", "RECORD.db", 721, "PARAM.db", MainWindowFixture::damageOnePage, false},
    };
    // one message for each store
    LoadUiTextTable();
    EXPECT_EQ(QSet<QString>({gaLanStr[160][1], gaLanStr[720][1], gaLanStr[721][1]}).size(), 3);
    for (const Case& c : cases) {
        for (int language = 0; language < kLanCols; ++language) {
            SCOPED_TRACE(std::string(c.what) + ", language " + std::to_string(language));
            FakeClock clock(kStart);
            MainWindowFixture f;
            setLanguage(c.language, language);
            if (c.startedBefore) {
                ASSERT_EQ(startUntilRunning(f), 0);
                delete TemperatureChartData::instance;
                f.destroy();
                setLanguage("paraGroup/default/PARAM.db", (language + 2) % kLanCols);
            }
            c.damage(c.file);
            gLan = (language + 1) % kLanCols;   // a start that does not know the panel's language yet
            EXPECT_EQ(startUntilRunning(f), 1);
            ASSERT_FALSE(f.modalTexts().isEmpty());
            EXPECT_EQ(f.modalTexts().first(), gaLanStr[c.row][language]);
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

// A power cut inside a save leaves a store with a hot rollback journal. At the
// next start each store is rolled back as SQLite does on a read-write open: it
// keeps every committed row, loses the interrupted change and needs no repair.
// A store that is damaged behind an intact header as well is still kept aside
// (with its journal, both as found) and the operator told.
TEST(StoreRepair, InterruptedWriteIsRolledBackAndOnlyDamageBehindItIsRepaired)
{
    for (const Store& s : kStores) {
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(s.file) + (damaged ? " damaged behind the journal" : " interrupted"));
            FakeClock clock(kStart);
            MainWindowFixture f;
            ASSERT_EQ(startUntilRunning(f), 0);
            f.destroy();
            commitRow(s.file);
            const QSet<QString> committed = rowsOf(s.file);
            ASSERT_TRUE(committed.contains("committed|kept"));

            killWriterInsideATransaction(s.file, damaged ? Write::AddATable : Write::EmptyEveryTable);
            if (damaged)
                MainWindowFixture::damageOnePage(s.file);
            const QByteArray store = f.folder.readFile(s.file);
            const QByteArray journal = f.folder.readFile(QString(s.file) + "-journal");

            gLan = 0;   // as a new process starts
            const int restarts = startUntilRunning(f);
            f.destroy();
            const QStringList aside = QDir(".").entryList({QString(s.file) + ".damaged-*"}, QDir::Files)
                                          .filter(QRegularExpression("damaged-\\d{8}-\\d{6}$"));
            EXPECT_TRUE(StoreCheck::intact(s.file, s.table));
            if (!damaged) {
                EXPECT_EQ(restarts, 0);
                EXPECT_TRUE(aside.isEmpty()) << aside.join(' ').toStdString();
                EXPECT_FALSE(f.modalTexts().contains(gaLanStr[s.row][s.column])) << "no repair message";
                const QSet<QString> now = rowsOf(s.file);
                EXPECT_TRUE(now.contains(committed)) << "every committed row is kept";
                for (const QString& row : now)
                    EXPECT_FALSE(row.startsWith("interrupted|")) << "the interrupted change is gone";
            } else {
                EXPECT_EQ(restarts, s.restarts);
                EXPECT_EQ(f.modalTexts().count(gaLanStr[s.row][s.column]), 1) << f.modalTexts().join(" / ").toStdString();
                const QString kept = QString(s.file) + kAside;
                EXPECT_EQ(aside, QStringList{kept});
                EXPECT_EQ(f.folder.readFile(kept), store) << "kept as found";
                EXPECT_EQ(f.folder.readFile(kept + "-journal"), journal) << "with its journal";
            }
        }
    }
}

// The first start on a fresh program folder lays out the day stores that do not
// exist yet: they are created from their empty templates, said at INFO, and the
// program logs no ERROR line.
TEST(StoreRepair, FirstStartCreatesTheMissingStoresWithoutAnError)
{
    const QString program = TempProgramFolder::builtAppDir() + "/moldmonitor";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    TempProgramFolder folder;
    ASSERT_FALSE(QFileInfo::exists(folder.file("ResStatistics.db")));
    ASSERT_FALSE(QFileInfo::exists(folder.file("TemperatureData.db")));
    QProcess monitor;
    monitor.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("MOLDMONITOR_CAMERA_SIM", TempProgramFolder::builtAppDir() + "/camera-sim.json");
    env.remove("MOLDMONITOR_PANEL");
    env.remove("MOLDMONITOR_SERIAL_DEVICE");
    monitor.setProcessEnvironment(env);
    monitor.start(program, QStringList());
    ASSERT_TRUE(monitor.waitForStarted());
    // every line of the log files of the run, the newest content of each
    const auto log = [&] { return folder.programLog(); };
    // up and running: the first pass of the inspection cycle is logged
    const bool ready = testsupport::waitUntil(
        [&] { return log().contains("times_runstart") || monitor.state() == QProcess::NotRunning; }, 120000);
    monitor.terminate();
    ASSERT_TRUE(testsupport::waitUntil([&] { return monitor.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(ready) << log().right(3000).toStdString();
    const QByteArray text = log();
    for (const QByteArray& line : text.split('\n'))
        EXPECT_FALSE(line.startsWith('E') || line.startsWith('F')) << line.toStdString();
    EXPECT_TRUE(text.contains("ResStatistics.db created from ResStatisticsNULL.db"));
    EXPECT_TRUE(text.contains("TemperatureData.db created from TemperatureDataNULL.db"));
    EXPECT_FALSE(text.contains("restored")) << "nothing was damaged";
}

// A parameter-group restore cut short in its swap (here: right after its list of
// entries was written) is finished by the next start, before PARAM.db is read.
TEST(StoreRepair, StartFinishesAParameterGroupRestoreCutShortInItsSwap)
{
    FakeClock clock(kStart);
    MainWindowFixture f;
    ASSERT_TRUE(f.folder.writeFile("cammer11/template0.bmp", "old"));
    ASSERT_TRUE(QDir().mkpath("paraGroup/job"));
    ASSERT_TRUE(QFile::copy("PARAM.db", "paraGroup/job/PARAM.db"));
    ASSERT_TRUE(f.folder.writeFile("paraGroup/job/cammer11/template0.bmp", "new"));
    ASSERT_TRUE(f.folder.writeFile("paraGroup/job/cammer12/template0.bmp", "new"));
    struct Cut {};
    EXPECT_THROW(settings::RestoreGroupFiles("paraGroup/job", QDir::currentPath(), settings::TemplateFolders(1, 2),
                                             [](int step) {
                                                 if (step == 2)
                                                     throw Cut{};
                                             }),
                 Cut);
    ASSERT_EQ(f.folder.readFile("cammer11/template0.bmp"), "old") << "cut before the swap moved anything";
    ASSERT_TRUE(QFileInfo::exists(".restore-swap"));

    EXPECT_EQ(startUntilRunning(f), 0);
    EXPECT_EQ(f.folder.readFile("cammer11/template0.bmp"), "new");
    EXPECT_EQ(f.folder.readFile("cammer12/template0.bmp"), "new");
    EXPECT_TRUE(StoreCheck::intact("PARAM.db", "sysparam"));
    EXPECT_EQ(QDir(".").entryList({".restore*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}
