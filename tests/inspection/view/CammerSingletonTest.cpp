/*
 * Exercises CammerSingleton, the block of inspection regions of one camera, and its storage in an
 * SQLite table of name and value rows. A "detect" row holds the region count and eight values of a
 * step; a "ROI" row holds the numbers and the shape of one region. The tests write rows with
 * SetRow or SaveTo, read them into a fresh block with Load, which also builds the masks, and
 * compare blocks, masks and row texts. The fixture's target supplies the scale factors and
 * receives the masks, while warnings and records collect the messages of a load.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <memory>
#include <vector>

#include "inspection/view/CammerSingleton.h"
#include "inspection/window/MainStores.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

using MaskTable = std::unique_ptr<cv::Mat[][kMaxRegion]>;

// A parameter store in a program folder, a 1920 x 1080 screen and the masks of one
// view, for a block of camera 0 on a 1280 x 1024 frame.
class CammerSingletonTest : public ::testing::Test
{
protected:
    // The screen size is global, so the old one is saved here and put back in TearDown. It has to
    // be set before a load, because the regions are held inside this screen.
    void SetUp() override
    {
        savedW = gShowW;
        savedH = gShowH;
        gShowW = 1920;
        gShowH = 1080;
        db = QSqlDatabase::addDatabase("QSQLITE", "cammertest");
        db.setDatabaseName("PARAM.db");
        ASSERT_TRUE(db.open());
        q = std::make_unique<QSqlQuery>(db);
        // Display pixels per image pixel: 1.5 across and about 1.055 down. A region as large as
        // the screen therefore maps to the 1280 x 1024 frame.
        target.scaleX = 1920.0f / 1280.0f;
        target.scaleY = 1080.0f / 1024.0f;
        target.masks = masks.get();
    }
    // The order matters to Qt: the query has to go first, then the connection is closed and the
    // last handle to it dropped. With a query or handle still alive, removeDatabase would complain
    // that the connection is in use.
    void TearDown() override
    {
        q.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("cammertest");
        gShowW = savedW;
        gShowH = savedH;
    }

    // Returns a new block each time, so nothing carries over from an earlier block. The masks go
    // into the fixture's table, and messages are appended to the lists, which a test with several
    // loads has to clear itself.
    std::unique_ptr<CammerSingleton> Load(int camera = 0)
    {
        auto block = std::make_unique<CammerSingleton>(camera);
        block->LoadFrom(db, *q, target, [this](const QString& t) { warnings << t; },
                        [this](const QString& t) { records << t; });
        return block;
    }
    bool Save(CammerSingleton& block) { return block.SaveTo(db, *q); }

    // Reads the table with a query of its own, past the block's code, so the tests see what is
    // really stored. A table that does not exist gives an empty map.
    QMap<QString, QString> Rows(int camera = 0)
    {
        QMap<QString, QString> rows;
        QSqlQuery r(db);
        r.exec(QString("select name, value from cammer%1").arg(camera));
        while (r.next())
            rows.insert(r.value(0).toString(), r.value(1).toString());
        return rows;
    }
    // Creates the table when needed and deletes an old row of the same name before inserting, so a
    // name has one row and repeated calls add to the earlier ones.
    void SetRow(const QString& name, const QString& value, int camera = 0)
    {
        CammerSingleton::CreateTable(*q, camera);
        QSqlQuery r(db);
        r.prepare(QString("delete from cammer%1 where name=?").arg(camera));
        r.addBindValue(name);
        r.exec();
        r.prepare(QString("insert into cammer%1 values(?, ?)").arg(camera));
        r.addBindValue(name);
        r.addBindValue(value);
        ASSERT_TRUE(r.exec());
    }
    cv::Mat& Mask(int s, int r) { return masks[s][r]; }

    // Declared first and so destroyed last, after the database handle and the query that work
    // inside it.
    TempProgramFolder folder;
    int savedW = 0, savedH = 0;
    QSqlDatabase db;
    std::unique_ptr<QSqlQuery> q;
    MaskTable masks{new cv::Mat[kMaxStep][kMaxRegion]};
    CammerSingleton::MaskTarget target;
    QStringList warnings;
    QStringList records;
};

// Size and type are compared first because OpenCV cannot compare unlike matrices element by
// element. Two empty masks count as equal.
bool SameMask(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    return a.empty() || cv::countNonZero(a != b) == 0;
}

TEST_F(CammerSingletonTest, EmptyTableGetsItsStepRowsAndNoRegions)
{
    auto block = Load();
    QMap<QString, QString> expected;
    for (int s = 0; s < kMaxStep; ++s) {
        EXPECT_EQ(block->roiCount[s], 0);
        // Loading writes to the table as well: each step without a row gets one that says 0
        // regions.
        expected.insert(QString("detect%1").arg(s), "0");
    }
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(warnings.isEmpty());

    ASSERT_TRUE(Save(*block));
    // A save writes the full form, the region count followed by the eight step values.
    for (auto& v : expected)
        v = "0 0 0 0 0 0 0 0 0";
    EXPECT_EQ(Rows(), expected);
}

TEST_F(CammerSingletonTest, EveryShapeAndFunctionTypeComesBackEqual)
{
    auto block = std::make_unique<CammerSingleton>(0);
    for (int s = 0; s < kMaxStep; ++s) {
        block->roiCount[s] = 12;
        for (int k = 0; k < 8; ++k)
            block->stepValue[s][k] = s * 10 + k - 3;
        for (int r = 0; r < 12; ++r) {
            block->minWH[s][r] = (r == 1) ? (40 << 8) + 200 : r + 1;   // spot: two grey levels
            block->sensitivity[s][r] = 20 + r;
            // Region 9 packs two numbers into 16 bits: -5 becomes 251 in the high byte and 80
            // stays in the low byte, 251 * 256 + 80 = 64336. The other regions use 100 * r - 7,
            // which is negative for region 0.
            block->area[s][r] = (r == 9) ? (-5 * 256 | 80) & 0xFFFF : 100 * r - 7;
            block->funcType[s][r] = r % 11;
            // Output numbers belong to the region number and not to a step, so each step writes
            // the same value here again.
            block->outNo[r] = r % 4;
            const int x = 100 + 60 * r, y = 100 + 40 * s;
            switch (r % 4) {
            case 0:
                block->shapeType[s][r] = kShapeRect;
                block->rect[s][r].showRect = QRect(QPoint(x, y), QPoint(x + 55, y + 33));
                break;
            case 1: {
                block->shapeType[s][r] = kShapeCircle;
                Circle& c = block->circle[s][r];
                c.centerX = x + 30;
                c.centerY = y + 30;
                c.radius = 25;
                c.innerRadius = r % 3 == 0 ? 0 : 9;
                c.UpdateRect();
                break;
            }
            case 2: {
                block->shapeType[s][r] = kShapePolygon;
                std::vector<QPoint> pts;
                for (int i = 0; i < 3 + r; ++i)
                    pts.emplace_back(x + (i % 2) * 40 + i, y + (i / 2) * 7);
                block->polygon[s][r].SetPoints(int(pts.size()), pts.data());
                break;
            }
            default:
                block->shapeType[s][r] = 3;   // no shape: numbers only
                break;
            }
        }
    }
    // The source block builds its masks into a second table, to be compared with those of the
    // load. This also brings its shapes to the same scale factors, which count when shapes are
    // compared. An empty string from BuildRegion means success, also for the regions without a
    // shape.
    MaskTable built(new cv::Mat[kMaxStep][kMaxRegion]);
    CammerSingleton::MaskTarget builtTarget = target;
    builtTarget.masks = built.get();
    for (int s = 0; s < kMaxStep; ++s)
        for (int r = 0; r < 12; ++r)
            EXPECT_EQ(block->BuildRegion(s, r, builtTarget), QString());

    ASSERT_TRUE(Save(*block));
    auto loaded = Load();
    EXPECT_TRUE(*loaded == *block);
    EXPECT_TRUE(records.isEmpty()) << records.join('\n').toStdString();
    for (int s = 0; s < kMaxStep; ++s)
        for (int r = 0; r < 12; ++r)
            EXPECT_TRUE(SameMask(Mask(s, r), built[s][r])) << s << " " << r;
    // Guards against the comparison above passing on masks that are all empty.
    EXPECT_FALSE(Mask(0, 2).empty());

    // saving the loaded block changes nothing in the table
    const QMap<QString, QString> rows = Rows();
    ASSERT_TRUE(Save(*loaded));
    EXPECT_EQ(Rows(), rows);
    // Region 3 has no shape, so its row ends after six numbers: 3 + 1 = 4, 20 + 3 = 23, 100 * 3 -
    // 7 = 293, then function 3, shape 3 and output 3.
    EXPECT_EQ(rows.value("ROI0-3"), "4 23 293 3 3 3 ");
    // Twelve regions, then 2 * 10 + k - 3 for k from 0 to 7.
    EXPECT_EQ(rows.value("detect2"), "12 17 18 19 20 21 22 23 24");
    EXPECT_EQ(rows.size(), 8 + 8 * 12);
}

TEST_F(CammerSingletonTest, StoredTextsFollowTheTableLayout)
{
    auto block = std::make_unique<CammerSingleton>(3);
    block->roiCount[0] = 3;
    block->SetDefaultRegion(0, 0);
    block->minWH[0][1] = 5;
    block->sensitivity[0][1] = 10;
    block->area[0][1] = 200;
    block->funcType[0][1] = 9;
    block->shapeType[0][1] = kShapeCircle;
    block->outNo[1] = 2;
    block->circle[0][1].centerX = 400;
    block->circle[0][1].centerY = 300;
    block->circle[0][1].radius = 100;
    block->circle[0][1].innerRadius = 20;
    block->shapeType[0][2] = kShapePolygon;
    const QPoint tri[3] = {{10, 20}, {30, 40}, {50, 5}};
    block->polygon[0][2].SetPoints(3, tri);
    ASSERT_TRUE(Save(*block));
    const QMap<QString, QString> rows = Rows(3);
    // A region row lists minWH, sensitivity, area, funcType, shapeType and the output number,
    // followed by the text of the shape. These are the default values, with shape type 1 and the
    // rectangle's own leading 0.
    EXPECT_EQ(rows.value("ROI0-0"), "3 25 100 0 1 0 0 50 50 100 100");
    // Both radii share one number, the inner one in the upper and the outer one in the lower 16
    // bits: 20 * 65536 + 100 = 1310820.
    EXPECT_EQ(rows.value("ROI0-1"), QString("5 10 200 9 4 2 0 400 300 %1").arg(20 * 65536 + 100));
    EXPECT_EQ(rows.value("ROI0-2"), "0 0 0 0 2 0 3 10 20 30 40 50 5 ");
    EXPECT_EQ(rows.value("detect0"), "3 0 0 0 0 0 0 0 0");   // inserted: the table had no rows
}

TEST_F(CammerSingletonTest, LoadedValuesAreCheckedBeforeUse)
{
    const int p = 20 * 65536 + 100;
    struct Case
    {
        const char* name;
        QString detect;
        QString region0;              // empty: no row
        int count;
        int warnings;
        std::function<void(const CammerSingleton&, const cv::Mat&)> check;
        int records;
    };
    // Each case loads one detect row and at most one region row. A bad count rejects the whole
    // step with a warning and a record, while a bad region is replaced or limited by itself and
    // does not warn. Missing numbers and text that is no number read as 0.
    const Case cases[] = {
        {"count without step values", "2", "", 2, 0,
         [](const CammerSingleton& b, const cv::Mat& m) {
             for (int k = 0; k < 8; ++k)
                 EXPECT_EQ(b.stepValue[0][k], 0);
             EXPECT_EQ(b.rect[0][0].showRect, QRect(QPoint(50, 50), QPoint(100, 100)));
             EXPECT_EQ(b.shapeType[0][1], kShapeRect);
             EXPECT_EQ(b.minWH[0][1], 3);
             EXPECT_EQ(b.area[0][1], 100);
             EXPECT_FALSE(m.empty());
         }, 0},
        {"count 51", "51 1 2", "", 0, 1, nullptr, 1},
        {"count -1", "-1", "", 0, 1, nullptr, 1},
        {"rectangle beyond the screen: held inside it, the step does not fit", "1",
         "3 25 100 0 1 0 0 1 1 5000 5000", 1, 0,
         [](const CammerSingleton& b, const cv::Mat& m) {
             EXPECT_FALSE(b.StepFits(0));
             // The margin is 3 pixels on each side: 1920 - 3 = 1917 and 1080 - 3 = 1077. StepFits
             // still reports that the stored region did not fit.
             EXPECT_EQ(b.rect[0][0].showRect, QRect(QPoint(3, 3), QPoint(1917, 1077)));
             EXPECT_LE(m.cols, 1280);
             EXPECT_LE(m.rows, 1024);
         }, 0},
        {"ring", "1", QString("5 10 200 9 4 2 0 400 300 %1").arg(p), 1, 0,
         [](const CammerSingleton& b, const cv::Mat& m) {
             EXPECT_TRUE(b.StepFits(0));
             EXPECT_EQ(b.circle[0][0].centerX, 400);
             EXPECT_EQ(b.circle[0][0].centerY, 300);
             EXPECT_EQ(b.circle[0][0].radius, 100);
             EXPECT_EQ(b.circle[0][0].innerRadius, 20);
             EXPECT_EQ(b.outNo[0], 2);
             EXPECT_EQ(b.funcType[0][0], 9);
             EXPECT_EQ(m.cols, 2 * b.circle[0][0].imageRadius);
         }, 0},
        {"output number out of range", "1", QString("5 10 200 9 4 7 0 400 300 %1").arg(p), 1, 0,
         [](const CammerSingleton& b, const cv::Mat&) { EXPECT_EQ(b.outNo[0], 0); }, 0},
        {"huge circle radius", "1", "5 10 200 0 4 0 0 400 300 65535", 1, 0,
         [](const CammerSingleton& b, const cv::Mat& m) {
             EXPECT_FALSE(b.StepFits(0));
             EXPECT_EQ(b.circle[0][0].radius, 297);   // 300 - 3 to the top edge
             EXPECT_LE(m.rows, 2 * 300);
         }, 1},
        {"empty polygon", "1", "1 2 3 5 2 1 0", 1, 0,
         [](const CammerSingleton& b, const cv::Mat&) {
             // A polygon without points turns the whole region into the default one, so the
             // function 5 and the size 1 from the row are gone too.
             EXPECT_EQ(b.shapeType[0][0], kShapeRect);
             EXPECT_EQ(b.funcType[0][0], 0);
             EXPECT_EQ(b.minWH[0][0], 3);
             EXPECT_EQ(b.rect[0][0].showRect, QRect(QPoint(50, 50), QPoint(100, 100)));
         }, 1},
        {"polygon of 9000 points", "1", "1 2 3 5 2 1 9000 10 10 20 20 30 10", 1, 0,
         [](const CammerSingleton& b, const cv::Mat&) { EXPECT_EQ(b.shapeType[0][0], kShapeRect); }, 1},
        {"polygon with missing numbers", "1", "1 2 3 5 2 1 3 100 100 400 100", 1, 0,
         [](const CammerSingleton& b, const cv::Mat&) {
             EXPECT_TRUE(b.StepFits(0));   // a missing number is 0, on the screen
             ASSERT_EQ(b.polygon[0][0].Count(), 3);
             // The missing pair reads as (0, 0) and is moved to the 3 pixel margin. That move
             // alone does not make the step unfit.
             EXPECT_EQ(b.polygon[0][0].ShowPoints()[2], QPoint(3, 3));
         }, 0},
        {"reversed rectangle", "1", "3 25 100 0 1 0 0 500 500 100 100", 1, 0,
         [](const CammerSingleton& b, const cv::Mat& m) {
             // Reversed corners are kept as stored and not swapped; the region has an empty mask
             // and the load leaves a record.
             EXPECT_EQ(b.rect[0][0].showRect.left(), 500);
             EXPECT_TRUE(m.empty());
         }, 1},
        {"no shape type", "1", "1 2 3 4 3 0 ", 1, 0,
         [](const CammerSingleton& b, const cv::Mat& m) {
             EXPECT_EQ(b.area[0][0], 3);
             EXPECT_EQ(b.shapeType[0][0], 3);
             EXPECT_EQ(m.rows, 7);   // the mask it had before the load
         }, 0},
        {"text that is no number", "1", "abc 1 2", 1, 0,
         [](const CammerSingleton& b, const cv::Mat&) {
             EXPECT_EQ(b.minWH[0][0], 0);
             EXPECT_EQ(b.shapeType[0][0], 0);
         }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        records.clear();
        // Starts each case from no table at all, since rows that an earlier case or load wrote
        // would otherwise remain.
        QSqlQuery(db).exec("drop table if exists cammer0");
        SetRow("detect0", c.detect);
        if (!c.region0.isEmpty())
            SetRow("ROI0-0", c.region0);
        // A marker mask of a size no case produces, so the check can tell whether the load
        // replaced the mask or left it alone.
        Mask(0, 0) = cv::Mat(7, 7, CV_8UC1, cv::Scalar(1));
        auto block = Load();
        EXPECT_EQ(block->roiCount[0], c.count);
        EXPECT_EQ(warnings.size(), c.warnings);
        if (c.warnings)
            EXPECT_EQ(warnings.first(), gaLanStr[0][gLan]);
        EXPECT_EQ(records.size(), c.records) << records.join('\n').toStdString();
        if (c.check)
            c.check(*block, Mask(0, 0));
    }
}

// A region beyond the screen is held inside it in memory, but a save writes its
// stored text back while it is unchanged, also where it was copied to another
// step; once the operator changed it, it is saved as changed and its step fits.
TEST_F(CammerSingletonTest, RegionsBeyondTheScreenKeepTheirStoredTextUntilChanged)
{
    const QString beyond = "3 25 100 0 1 0 0 10 10 2500 900";
    SetRow("detect0", "2");
    SetRow("ROI0-0", beyond);
    SetRow("ROI0-1", "3 25 100 0 1 0 0 10 10 200 200");
    auto block = Load();
    EXPECT_FALSE(block->StepFits(0));
    EXPECT_EQ(block->rect[0][0].showRect.right(), 1917);
    // copied into step 3, as the mirrored steps are
    block->roiCount[2] = 1;
    // The region is copied field by field, and the stored text has to come along with these
    // fields: step 2 never had a row of its own, yet its save below writes the text of step 0.
    block->minWH[2][0] = block->minWH[0][0];
    block->sensitivity[2][0] = block->sensitivity[0][0];
    block->area[2][0] = block->area[0][0];
    block->funcType[2][0] = block->funcType[0][0];
    block->shapeType[2][0] = block->shapeType[0][0];
    block->rect[2][0] = block->rect[0][0];
    ASSERT_TRUE(Save(*block));
    EXPECT_EQ(Rows().value("ROI0-0"), beyond);
    EXPECT_EQ(Rows().value("ROI2-0"), beyond);
    EXPECT_EQ(Rows().value("ROI0-1"), "3 25 100 0 1 0 0 10 10 200 200");
    EXPECT_FALSE(block->StepFits(2));

    // the operator redraws it and drops the copy
    block->rect[0][0].showRect = QRect(QPoint(10, 10), QPoint(1800, 900));
    block->roiCount[2] = 0;
    ASSERT_TRUE(Save(*block));
    EXPECT_TRUE(block->StepFits(0));
    // The copied shape is still in the arrays of step 2, but with a count of 0 it no longer
    // decides whether the step fits.
    EXPECT_TRUE(block->StepFits(2));
    EXPECT_EQ(Rows().value("ROI0-0"), "3 25 100 0 1 0 0 10 10 1800 900");
}

TEST_F(CammerSingletonTest, OutputNumbersAreSharedAcrossStepsAndStepsShrink)
{
    for (int s = 0; s < 2; ++s) {
        SetRow(QString("detect%1").arg(s), "5");
        // Region 4 gets output 1 in step 0 and output 3 in step 1. There is one output number per
        // region, so the later step wins and the next save writes 3 into both rows.
        for (int r = 0; r < 5; ++r)
            SetRow(QString("ROI%1-%2").arg(s).arg(r),
                   QString("3 25 100 0 1 %1 0 50 50 100 100").arg(r == 4 ? (s == 0 ? 1 : 3) : 0));
    }
    auto block = Load();
    for (int s = 0; s < kMaxStep; ++s)
        EXPECT_EQ(block->outNo[4], 3);
    ASSERT_TRUE(Save(*block));
    EXPECT_EQ(Rows().value("ROI0-4"), "3 25 100 0 1 3 0 50 50 100 100");
    EXPECT_EQ(Rows().value("ROI1-4"), "3 25 100 0 1 3 0 50 50 100 100");

    // Shrinking step 0 to two regions has to delete its rows 2 to 4 and leave the rows of step 1
    // alone.
    block->roiCount[0] = 2;
    ASSERT_TRUE(Save(*block));
    const QMap<QString, QString> rows = Rows();
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(rows.contains(QString("ROI0-%1").arg(r)), r < 2) << r;
        EXPECT_TRUE(rows.contains(QString("ROI1-%1").arg(r))) << r;
    }
}

TEST_F(CammerSingletonTest, AFailedSaveLeavesTheTableAsItWas)
{
    auto block = Load();
    block->roiCount[1] = 4;
    for (int r = 0; r < 4; ++r)
        block->SetDefaultRegion(1, r);
    ASSERT_TRUE(Save(*block));
    const QMap<QString, QString> before = Rows();

    // The trigger refuses the last row of the enlarged step. The save also changes row ROI1-0,
    // adds ROI1-4 and alters both counts, so an unchanged table shows that everything was rolled
    // back together.
    QSqlQuery(db).exec("create trigger refuse before insert on cammer0 when new.name='ROI1-5' "
                       "begin select raise(abort, 'refused'); end");
    block->roiCount[0] = 0;
    block->roiCount[1] = 6;
    block->SetDefaultRegion(1, 4);
    block->SetDefaultRegion(1, 5);
    block->minWH[1][0] = 9;
    QString error;
    EXPECT_FALSE(block->SaveTo(db, *q, &error));
    // The message of the database reaches the caller through the optional error argument.
    EXPECT_TRUE(error.contains("refused")) << error.toStdString();
    EXPECT_EQ(Rows(), before);
}

TEST_F(CammerSingletonTest, WholeBlocksCopyAndCompareFieldByField)
{
    auto live = std::make_unique<CammerSingleton>(2);
    live->roiCount[3] = 1;
    live->shapeType[3][0] = kShapePolygon;
    const QPoint pts[4] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    live->polygon[3][0].SetPoints(4, pts);
    auto edit = std::make_unique<CammerSingleton>(2);
    EXPECT_FALSE(*edit == *live);
    *edit = *live;
    EXPECT_TRUE(*edit == *live);

    struct Change
    {
        const char* what;
        std::function<void(CammerSingleton&)> apply;
    };
    // Each change touches one field of a fresh copy. The polygon change also proves that copies
    // are deep: with shared points the live block would change along and still compare equal.
    // Regions beyond the count of their step take part in the comparison as well.
    const Change changes[] = {
        {"polygon point", [](CammerSingleton& b) { b.polygon[3][0].ShowPoints()[2] = QPoint(91, 90); }},
        {"selection", [](CammerSingleton& b) { b.polygon[3][0].SetSelected(true); }},
        {"output", [](CammerSingleton& b) { b.outNo[49] = 1; }},
        {"region beyond the count", [](CammerSingleton& b) { b.circle[7][49].radius = 4; }},
        {"step value", [](CammerSingleton& b) { b.stepValue[7][7] = 1; }},
    };
    for (const Change& c : changes) {
        auto copy = std::make_unique<CammerSingleton>(*live);
        EXPECT_TRUE(*copy == *live) << c.what;
        c.apply(*copy);
        EXPECT_FALSE(*copy == *live) << c.what;
    }
}

TEST_F(CammerSingletonTest, MainWindowStoreIsUsedForSaveAndLoad)
{
    auto block = std::make_unique<CammerSingleton>(1);
    block->roiCount[0] = 1;
    block->SetDefaultRegion(0, 0);
    // SaveDatatoFile takes no store as an argument and uses that of the main window. It returns
    // false until a window exists and its database and query are both set up.
    EXPECT_FALSE(block->SaveDatatoFile());   // no main window

    RoVaRudazo win(nullptr, RoVaRudazo::StartUp::Bare);
    EXPECT_FALSE(block->SaveDatatoFile());   // no store
    MainStores::openParam(win.dbParam, nullptr);
    win.queryParam = new QSqlQuery(win.dbParam);
    EXPECT_TRUE(block->SaveDatatoFile());
    auto loaded = std::make_unique<CammerSingleton>(1);
    loaded->LoadDatafromFile(nullptr);
    EXPECT_EQ(loaded->roiCount[0], 1);
    EXPECT_EQ(loaded->rect[0][0].showRect, block->rect[0][0].showRect);
    // The same order as in TearDown: close, delete the query, drop the handle, and then remove the
    // connection.
    win.dbParam.close();
    delete win.queryParam;
    win.queryParam = nullptr;
    win.dbParam = QSqlDatabase();
    QSqlDatabase::removeDatabase("dbIn");
}

}  // namespace
