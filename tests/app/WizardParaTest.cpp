#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "app/stores/FactoryDefaults.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/params/WizardParaStore.h"
#include "inspection/window/MainStores.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/SqliteWaits.h"
#include "tests/support/files/StoreHolder.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// The two connections the store runs on, over the folder's PARAM.db and SN.db.
class Stores
{
public:
    Stores()
    {
        QSqlDatabase p = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
        p.setDatabaseName("PARAM.db");
        p.open();
        QSqlDatabase s = QSqlDatabase::addDatabase("QSQLITE", "dbT");
        s.setDatabaseName("SN.db");
        s.open();
    }
    ~Stores()
    {
        QSqlDatabase::database("dbIn").close();
        QSqlDatabase::database("dbT").close();
        QSqlDatabase::removeDatabase("dbIn");
        QSqlDatabase::removeDatabase("dbT");
    }
    static QString value(const QString& conn, const QString& row)
    {
        QSqlQuery q(QSqlDatabase::database(conn));
        q.prepare("select value from sysparam where name=?");
        q.addBindValue(row);
        if (q.exec() && q.next())
            return q.value(0).toString();
        return "<missing>";
    }
    static void set(const QString& conn, const QString& row, const QString& value)
    {
        QSqlQuery q(QSqlDatabase::database(conn));
        q.prepare("delete from sysparam where name=?");
        q.addBindValue(row);
        q.exec();
        q.prepare("insert into sysparam values(?, ?)");
        q.addBindValue(row);
        q.addBindValue(value);
        q.exec();
    }
    static void remove(const QString& conn, const QString& row)
    {
        QSqlQuery q(QSqlDatabase::database(conn));
        q.prepare("delete from sysparam where name=?");
        q.addBindValue(row);
        q.exec();
    }
};

struct LoadFixture : ::testing::Test
{
    TempProgramFolder folder;
    std::unique_ptr<Stores> stores{new Stores};
    int leftMould = -7;
};

}  // namespace

TEST(WizardParaRecord, StartValues)
{
    WizardPara a, b;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.stepEnable[0], 0);
    EXPECT_EQ(a.stepEnable[1], 1);
    EXPECT_EQ(a.ioDetectNum, 2);
    EXPECT_STREQ(a.password, "");
    b.outPolarity[4] = 1;
    EXPECT_FALSE(a == b);
}

TEST(WizardParaRecord, StepPlanDerivation)
{
    struct Case {
        int mode, station, prod, semi;
        int enable[4];
        int trig[2];
        int leftAfter;  // -7: untouched
    };
    const Case cases[] = {
        {0, 0, 0, 1, {0, 1, 0, 0}, {0, 2}, -7},
        {0, 0, 1, 0, {1, 1, 0, 0}, {0, 0}, -7},
        {1, 0, 1, 0, {1, 1, 0, 0}, {0, 2}, 1},
        {2, 0, 3, 1, {1, 1, 0, 0}, {0, 2}, 1},
        {2, 0, 0, 0, {0, 1, 0, 0}, {0, 0}, 1},
        {1, 1, 1, 0, {0, 0, 1, 1}, {0, 3}, 0},
        {2, 1, 5, 0, {0, 0, 1, 1}, {3, 3}, 0},
        {2, 1, 1, 1, {0, 0, 1, 1}, {3, 2}, 0},
        {1, 3, 1, 0, {1, 1, 1, 1}, {0, 255}, -7},
        {2, 2, 0, 1, {0, 1, 0, 1}, {255, 2}, -7},
        {2, 2, 1, 0, {1, 1, 1, 1}, {255, 255}, -7},
    };
    for (const Case& c : cases) {
        WizardPara w;
        w.detectMode = c.mode;
        w.station = c.station;
        w.isProdDetect = c.prod;
        w.isSemiAuto = c.semi;
        int left = -7;
        w.DeriveStepPlan(&left);
        const std::string at = "mode " + std::to_string(c.mode) + " station " + std::to_string(c.station);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w.stepEnable[i], c.enable[i]) << at << " enable " << i;
        EXPECT_EQ(w.stepTrigInput[0], c.trig[0]) << at;
        EXPECT_EQ(w.stepTrigInput[1], c.trig[1]) << at;
        EXPECT_EQ(left, c.leftAfter) << at;
    }
}

TEST(WizardParaRecord, ValueTextParsing)
{
    struct Case { const char* text; int count; std::vector<int32_t> want; };
    const Case cases[] = {
        {"1 2 3", 3, {1, 2, 3}},
        {"0x10 010 10", 3, {16, 8, 10}},
        {"-5 40 20000 x", 4, {-5, 40, 20000, 0}},
        {"7 abc 9", 3, {7, 0, 0}},
        {"1 2", 4, {1, 2, 0, 0}},
        {"", 2, {0, 0}},
        {"  3\t4\n5 ", 3, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        const QVector<int32_t> got = WizardParaStore::parseValues(c.text, c.count);
        EXPECT_EQ(std::vector<int32_t>(got.begin(), got.end()), c.want) << c.text;
    }
    EXPECT_EQ(WizardParaStore::formatValues({-1, 0, 25}), "-1 0 25");
}

TEST(WizardParaRecord, EveryRowHasItsWidth)
{
    WizardPara w;
    const std::map<std::string, int> widths = {
        {"trigInDelay", 8}, {"exposeTime", 4}, {"sharp", 4}, {"contrast", 4}, {"adjustPlus", 4},
        {"numFailDetect", 8}, {"numAllDetect", 8}, {"isPswUsed", 1}, {"system1", 9}, {"system2", 18},
        {"system3", 11}, {"system4", 3}, {"system5", 13}, {"system6", 12}, {"system7", 20},
        {"system8", 20}, {"system9", 20}, {"system10", 20}, {"system11", 20}, {"system12", 20}};
    for (const QString& row : WizardParaStore::saveOrder())
        EXPECT_EQ(WizardParaStore::rowFields(w, row, true).size(), widths.at(row.toStdString())) << row.toStdString();
}

TEST(WizardParaRecord, PasswordIsStoredAsSaltedHash)
{
    WizardPara w;
    EXPECT_TRUE(w.MatchPassword(""));
    EXPECT_FALSE(w.MatchPassword("1234"));
    w.SetPassword("1234");
    EXPECT_TRUE(WizardPara::isHashedPassword(w.password));
    EXPECT_EQ(QByteArray(w.password).indexOf("1234"), -1);
    EXPECT_LE(strlen(w.password), 99u);
    EXPECT_TRUE(w.MatchPassword("1234"));
    EXPECT_FALSE(w.MatchPassword("12345"));
    EXPECT_FALSE(w.MatchPassword(""));
    WizardPara v;
    v.SetPassword("1234");
    EXPECT_STRNE(v.password, w.password) << "salt must differ";
}

TEST_F(LoadFixture, FactoryDefaultsLoadUnchanged)
{
    WizardPara w;
    w.LoadDatafromFile();
    WizardPara want;
    int lan = 0;
    FactoryDefaults::fillParameters(want, &lan);
    want.DeriveStepPlan(nullptr);
    EXPECT_EQ(gLan, 1);
    EXPECT_EQ(gDNum, 2);
    EXPECT_EQ(w.snCount, 0);
    EXPECT_EQ(QString(gSerialNB[3]), "") << "a free slot (\"0\") is neither copied nor counted";
    EXPECT_TRUE(QFile::exists("sysadd.txt"));
    EXPECT_EQ(w.exposeTime[5], want.exposeTime[5]);
    EXPECT_EQ(w.offset, 8000);
    EXPECT_EQ(w.motionCorrect, -1);
}

TEST_F(LoadFixture, GarbageAndOutOfRangeValuesAreRepaired)
{
    Stores::set("dbIn", "system2", "1 10 3 0 0 0 0 0 0 0 0 0 7");
    Stores::set("dbIn", "exposeTime", "-5 40 20000 x");
    Stores::set("dbIn", "numFailDetect", "2 9 0 0 0 0 0 0");
    Stores::remove("dbIn", "system9");
    Stores::set("dbT", "serialNB2", "ABCDEFGH");
    Stores::set("dbT", "serialNB4", "K12345678");
    Stores::remove("dbT", "serialNB6");
    gLan = 1;
    WizardPara w;
    w.LoadDatafromFile(); // no gpWin: the left-mould flag is not written
    EXPECT_EQ(gLan, 0);
    EXPECT_EQ(w.offset, 8000);
    EXPECT_EQ(w.screenOffTime, 0);
    EXPECT_EQ(w.speed, 0);
    EXPECT_EQ(w.iTime, 0);
    EXPECT_EQ(w.exposeTime[0], 30);
    EXPECT_EQ(w.exposeTime[1], 40);
    EXPECT_EQ(w.exposeTime[2], 30);
    EXPECT_EQ(w.exposeTime[3], 0);
    EXPECT_EQ(w.detectMode, 2);
    EXPECT_EQ(w.detectModeNew, 2);
    EXPECT_EQ(w.station, 0);
    EXPECT_EQ(gDNum, 4);
    EXPECT_EQ(w.stepEnable[0], 1);
    EXPECT_EQ(w.stepEnable[1], 1);
    EXPECT_EQ(w.stepEnable[2], 0);
    EXPECT_EQ(Stores::value("dbIn", "system9"), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(w.snCount, 1);
    EXPECT_EQ(QString(gSerialNB[4]), "K12345678");
    EXPECT_EQ(Stores::value("dbT", "serialNB6"), "0");
}

TEST_F(LoadFixture, NamesComeFromTheTextTableWithoutNameFile)
{
    gaLanStr[376][2] = "left-mould-text";
    gaLanStr[301][2] = "open-text";
    Stores::set("dbIn", "numFailDetect", "1 0 0 0 0 0 0 0");
    Stores::set("dbIn", "system2", "0 10 3 100 5 5 0 0 0 0 0 0 2 0 8000 600 12 60");
    WizardPara w;
    w.LoadDatafromFile();
    EXPECT_EQ(gaName[2], "left-mould-text");
    EXPECT_EQ(gaName[0], "open-text");

    folder.writeFile("name.txt", "In1\nIn2\n");
    w.LoadDatafromFile();
    EXPECT_EQ(gaName[0], "In1");
    EXPECT_EQ(gaName[1], "In2");
    EXPECT_EQ(gaName[2], "");
}

TEST_F(LoadFixture, LoadSaveLoadKeepsEveryField)
{
    WizardPara a;
    a.LoadDatafromFile();
    // touch fields of every row, including the named polarity words
    a.trigInDelay[7] = 77; a.sharp[3] = 9; a.gamma[6] = 200; a.isSemiAuto = 1; a.tempNum = 42;
    a.isDoorTrigDetect = 1; a.minArea = 555; a.contrast[5] = 120; a.isPswStopDetect = 1;
    a.outPolarity[0] = 1; a.outPolarity[4] = 1; a.isWhiteNumber = 1; a.ioDetectCut[7] = 2;
    a.reserved9 = 4; a.tempRange[6] = 2; a.tempStatMax[2] = 700; a.isAngleCorrect = 1;
    a.detectModeNew = 1; a.spare = 17;
    a.SetPassword("4321");
    a.SaveDatatoFile();

    WizardPara b;
    b.LoadDatafromFile();
    EXPECT_EQ(b.detectMode, 1);
    a.detectMode = 1;
    a.DeriveStepPlan(nullptr);
    b.snCount = a.snCount;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b.MatchPassword("4321"));
    // every spare position holds the same number after a save
    const QStringList sys12 = Stores::value("dbIn", "system12").split(' ');
    EXPECT_EQ(sys12.mid(1), QStringList(QVector<QString>(19, "17").toList()));
    EXPECT_EQ(Stores::value("dbIn", "system7").split(' ').value(13), "17");
}

TEST_F(LoadFixture, PlainPasswordIsConvertedAtLoad)
{
    Stores::set("dbIn", "password", "8888");
    WizardPara w;
    w.LoadDatafromFile();
    EXPECT_TRUE(w.MatchPassword("8888"));
    const QString stored = Stores::value("dbIn", "password");
    EXPECT_TRUE(WizardPara::isHashedPassword(stored.toLatin1().constData())) << stored.toStdString();
    EXPECT_FALSE(stored.contains("8888"));

    Stores::set("dbIn", "password", QString(120, 'x'));
    WizardPara v;
    v.LoadDatafromFile();
    EXPECT_STREQ(v.password, "") << "a text over 99 characters is ignored";
}

TEST_F(LoadFixture, SaveIsOneTransactionAndRecreatesMissingRows)
{
    WizardPara w;
    w.LoadDatafromFile();
    Stores::remove("dbIn", "sharp");
    w.sharp[0] = 11;
    w.SaveDatatoFile();
    EXPECT_EQ(Stores::value("dbIn", "sharp"), "11 0 0 0");

    // A failing statement inside the transaction leaves the old set.
    QSqlQuery q(QSqlDatabase::database("dbIn"));
    q.exec("create trigger refuse before update on sysparam when new.name='system12' "
           "begin select raise(abort, 'refused'); end");
    const QString before = Stores::value("dbIn", "trigInDelay");
    w.trigInDelay[0] = 99;
    bool inUse = true;
    EXPECT_FALSE(w.SaveDatatoFile(&inUse));
    EXPECT_FALSE(inUse) << "a refusal is no store in use";
    EXPECT_EQ(Stores::value("dbIn", "trigInDelay"), before);
    q.exec("drop trigger refuse");

    // A transaction that does not begin saves nothing (not row by row) and says so.
    QSqlDatabase db = QSqlDatabase::database("dbIn");
    ASSERT_TRUE(db.transaction());   // one is open already: a second cannot begin
    LogCapture log;
    EXPECT_FALSE(w.SaveDatatoFile());
    db.rollback();
    EXPECT_EQ(Stores::value("dbIn", "trigInDelay"), before);
    EXPECT_EQ(log.count("the transaction did not begin"), 1);
    EXPECT_TRUE(w.SaveDatatoFile());
    EXPECT_EQ(Stores::value("dbIn", "trigInDelay").section(' ', 0, 0), "99");
}

// PARAM.db held by another program (a shell's exclusive transaction, a writer,
// a reader that keeps its read open) for far longer than the save may wait: the
// save gives up within a second of waiting (the thread that saves also runs the
// inspection; what SQLite was asked to wait is counted, not the clock), says
// that the store is in use and leaves the store as it was.
TEST_F(LoadFixture, SaveGivesUpOnAHeldStoreAndSaysItIsInUse)
{
    WizardPara w;
    w.LoadDatafromFile();
    const QString before = Stores::value("dbIn", "trigInDelay");
    w.trigInDelay[0] += 7;
    for (StoreHolder::Kind kind : {StoreHolder::Kind::Exclusive, StoreHolder::Kind::Writer, StoreHolder::Kind::Reader}) {
        SCOPED_TRACE(StoreHolder::name(kind));
        {
            StoreHolder holder("PARAM.db", kind, 30000);
            ASSERT_TRUE(holder.waitHeld());
            bool inUse = false;
            const SqliteWaits waits;
            EXPECT_FALSE(w.SaveDatatoFile(&inUse));
            EXPECT_GT(waits.waitedMs(), 0) << "the save waited for the hold";
            EXPECT_LE(waits.waitedMs(), 1000) << "the save waited " << waits.waitedMs() << " ms";
            EXPECT_TRUE(holder.held()) << "the save waited for the hold to end";
            EXPECT_TRUE(inUse);
        }
        EXPECT_EQ(Stores::value("dbIn", "trigInDelay"), before);
    }
    // free again: saved, and not in use
    bool inUse = true;
    EXPECT_TRUE(w.SaveDatatoFile(&inUse));
    EXPECT_FALSE(inUse);
    EXPECT_NE(Stores::value("dbIn", "trigInDelay"), before);
}

TEST(WizardParaStoreFiles, ParamGroupIndexFile)
{
    TempProgramFolder folder(false);
    WizardPara w;
    w.paraGroupIndex = 5;
    w.SaveAddFile();
    EXPECT_EQ(folder.readFile("sysadd.txt"), "5\n");
}

TEST(MainStoresRepair, MissingOrCorruptStoresAreRestoredThenRestart)
{
    struct Case { const char* file; QByteArray content; const char* copy; int which; };
    const Case cases[] = {
        {"PARAM.db", QByteArray(), "cp -f ./paraGroup/default/PARAM.db ./", 0},
        {"PARAM.db", QByteArray("this is not a database at all, just text"), "cp -f ./paraGroup/default/PARAM.db ./", 0},
        {"RECORD.db", QByteArray(), "cp -f RECORDNULL.db RECORD.db", 1},
        {"SN.db", QByteArray(), "cp -f ./paraGroup/default/SN.db ./", 2},
    };
    for (const Case& c : cases) {
        TempProgramFolder folder;
        QFile::remove(c.file);
        if (!c.content.isEmpty())
            folder.writeFile(c.file, c.content);
        QString shown;
        auto warn = [&shown](const QString& t) { shown = t.isEmpty() ? "<shown>" : t; };
        QSqlDatabase db;
        bool restarted = false;
        try {
            if (c.which == 0) MainStores::openParam(db, warn);
            if (c.which == 1) MainStores::openRecord(db, warn);
            if (c.which == 2) MainStores::openSerial(db, warn);
        } catch (const SandboxRestart& r) {
            restarted = r.code == 3;
        }
        EXPECT_TRUE(restarted) << c.file;
        EXPECT_FALSE(shown.isEmpty()) << c.file;
        EXPECT_EQ(folder.gateLog(), QStringList({"reboot"})) << c.file << " (" << c.copy << " is a file copy now)";
        // the copy really happened: the next start comes up normally
        EXPECT_TRUE(MainStores::usable(c.file, c.which == 1 ? "RECORD" : "sysparam")) << c.file;
        db = QSqlDatabase();
        for (const char* n : {"dbIn", "dbRecord", "dbT"})
            QSqlDatabase::removeDatabase(n);
    }
}
