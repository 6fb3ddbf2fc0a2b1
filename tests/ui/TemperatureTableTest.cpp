// Eight-zone temperature table: layout, readings, alarm verdict and the bounds
// kept in the system parameters.
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "app/params/WizardParaStore.h"
#include "app/lang/UiTextTable.h"
#include "tests/support/EventWait.h"
#include "tests/support/screen/ModalAnswerer.h"
#include "tests/ui/UiFixture.h"
#include "ui/boxes/WarnBox.h"
#include "ui/editors/EditTempBox.h"
#include "ui/editors/EditTempParam.h"
#include "ui/editors/TemperatureStatisticsWidget.h"

namespace {
const char* kConnections[] = {"dbIn", "dbT"};
}

// The live record over a PARAM.db and SN.db of the test's program folder.
class TemperatureTableTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const char* name : kConnections) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(folder->file(name == QString("dbIn") ? "PARAM.db" : "SN.db"));
            ASSERT_TRUE(db.open());
        }
        WizardPara factory;
        ASSERT_TRUE(WizardParaStore::createParamDatabase("dbIn", factory));
        ASSERT_TRUE(WizardParaStore::createSerialDatabase("dbT"));
        savedPara = gpWPara;
        gpWPara = new WizardPara;
        gpWPara->LoadDatafromFile();
    }

    void TearDown() override
    {
        delete gpWPara;
        gpWPara = savedPara;
        for (const char* name : kConnections) {
            QSqlDatabase::database(name).close();
            QSqlDatabase::removeDatabase(name);
        }
        UiTest::TearDown();
    }

    static QStringList storedRow(const QString& row)
    {
        QSqlQuery q(QSqlDatabase::database("dbIn"));
        q.prepare("select value from sysparam where name=?");
        q.addBindValue(row);
        if (q.exec() && q.next())
            return q.value(0).toString().split(' ');
        return {};
    }

    WizardPara* savedPara = nullptr;
};

TEST_F(TemperatureTableTest, ZonesOneToFourLeftFiveToEightRight)
{
    // the zones named in the operator's language
    const int lan = gLan;
    const QString word[4] = {QString::fromUtf8("温度"), "Temperature", QString::fromUtf8("溫度"), QString::fromUtf8("温度")};
    for (int l = 0; l < 4; ++l)
        gaLanStr[597][l] = word[l];
    for (int l : {0, 1, 3}) {
        gLan = l;
        TemperatureStatisticsWidget named(page);
        EXPECT_EQ(named.cell(0)->titleLabel()->text(), l == 1 ? QString("Temperature 1") : word[l] + "1");
        EXPECT_EQ(named.cell(7)->titleLabel()->text(), l == 1 ? QString("Temperature 8") : word[l] + "8");
    }
    gLan = lan;

    TemperatureStatisticsWidget table(page);
    table.resize(1920, 1080);
    table.show();
    for (int z = 0; z < 8; ++z) {
        EditTempBox* cell = table.cell(z);
        const QPoint at = cell->mapTo(&table, QPoint(0, 0));
        const bool left = z < 4;
        EXPECT_EQ(at.x() < 960, left) << z;
        if (z % 4 > 0) {
            const QPoint above = table.cell(z - 1)->mapTo(&table, QPoint(0, 0));
            EXPECT_GT(at.y(), above.y()) << z;
            EXPECT_EQ(at.x(), above.x()) << z;
        }
    }
}

TEST_F(TemperatureTableTest, ReadingsInTenthsAndTheirExtremes)
{
    TemperatureStatisticsWidget table(nullptr);
    float values[8] = {25.37f, 30, 31, 32, 33, 34, 35, -4.26f};
    table.updateTemp(values);
    EXPECT_EQ(table.cell(0)->value(), 253);
    EXPECT_EQ(table.cell(0)->valueLabel()->text(), "25.3");
    EXPECT_EQ(table.cell(7)->value(), -42) << "truncated toward zero";
    EXPECT_FLOAT_EQ(table.lowest(), -4.26f);
    EXPECT_FLOAT_EQ(table.highest(), 35);

    struct Case { float all; float lowest; float highest; };
    for (const Case& c : {Case{0, 0, 0}, Case{-12.5f, -12.5f, 0}, Case{999999, 999999, 999999},
                          Case{1.5e6f, 999999, 1.5e6f}}) {
        float same[8];
        std::fill(same, same + 8, c.all);
        table.clacTemp(same);
        EXPECT_FLOAT_EQ(table.lowest(), c.lowest) << c.all;
        EXPECT_FLOAT_EQ(table.highest(), c.highest) << c.all;
    }
}

TEST_F(TemperatureTableTest, AlarmOnlyWhenAZoneLeavesItsBounds)
{
    TemperatureStatisticsWidget table(nullptr);
    for (int z = 0; z < 8; ++z)
        table.cell(z)->setValueRange(200, 800);
    struct Case { int zone; float degrees; bool alarm; };
    const Case cases[] = {{-1, 0, false}, {3, 19.9f, true}, {5, 80.1f, true}, {7, 80.0f, false}, {0, 20.0f, false}};
    for (const Case& c : cases) {
        float values[8] = {50, 50, 50, 50, 50, 50, 50, 50};
        if (c.zone >= 0)
            values[c.zone] = c.degrees;
        table.updateTemp(values);
        EXPECT_EQ(table.judgeTemperature(), c.alarm) << c.zone << " " << c.degrees;
    }
}

TEST_F(TemperatureTableTest, BoundsAreStoredWhenHiddenAndShownAgain)
{
    gpWPara->tempStatMin[2] = 150;
    gpWPara->tempStatMax[2] = 650;
    auto* table = new TemperatureStatisticsWidget(page);
    showPage();
    EXPECT_EQ(table->cell(2)->getMinValue(), 150);
    EXPECT_EQ(table->cell(2)->getMaxValue(), 650);

    table->cell(5)->setValueRange(120, 870);
    page->hide();
    EXPECT_EQ(gpWPara->tempStatMin[5], 120);
    EXPECT_EQ(gpWPara->tempStatMax[5], 870);
    const QStringList system11 = storedRow("system11");
    ASSERT_EQ(system11.size(), 20);
    EXPECT_EQ(system11[2], "150");
    EXPECT_EQ(system11[5], "120");
    EXPECT_EQ(system11[8 + 5], "870");

    // Reloaded from the store, the page shows the saved bounds again.
    table->cell(5)->setValueRange(0, 1000);
    gpWPara->tempStatMin[5] = 0;
    gpWPara->LoadDatafromFile();
    EXPECT_EQ(gpWPara->tempStatMin[5], 120);
    page->show();
    EXPECT_EQ(table->cell(5)->getMinValue(), 120);
    EXPECT_EQ(table->cell(5)->getMaxValue(), 870);
    EXPECT_EQ(table->cell(5)->lowerField()->text(), "12");
}

TEST_F(TemperatureTableTest, ASaveTheStoreRefusesIsToldAndThePageComesBack)
{
    ASSERT_TRUE(LoadUiTextTable());
    gLan = 1;
    // the shared warning box for this test only, the store writable again afterwards
    struct Box
    {
        Box() { gpWarnBox = new WarnBox(nullptr); }
        ~Box()
        {
            QSqlQuery(QSqlDatabase::database("dbIn")).exec("drop trigger if exists refuse");
            delete gpWarnBox;
            gpWarnBox = nullptr;
        }
    } box;
    ModalAnswerer answer;
    auto* table = new TemperatureStatisticsWidget(page);
    showPage();
    const QStringList before = storedRow("system11");
    QSqlQuery q(QSqlDatabase::database("dbIn"));
    ASSERT_TRUE(q.exec("create trigger refuse before update on sysparam begin select raise(abort, 'disk I/O error'); end"));

    table->cell(5)->setValueRange(120, 870);
    page->hide();
    ASSERT_EQ(answer.asked().size(), 1);
    EXPECT_EQ(answer.asked()[0].kind, "WarnBox");
    EXPECT_EQ(answer.asked()[0].text, gaLanStr[631][1]);
    EXPECT_FALSE(gaLanStr[631][1].isEmpty());
    EXPECT_EQ(storedRow("system11"), before);
    // the page is back with the bounds the operator entered
    EXPECT_TRUE(testsupport::waitUntil([&] { return table->isVisible(); }));
    EXPECT_EQ(table->cell(5)->getMinValue(), 120);
    EXPECT_EQ(table->cell(5)->getMaxValue(), 870);
}
