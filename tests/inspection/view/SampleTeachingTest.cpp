// The taught sample of a program folder: which cameras of a camera-simulation
// file get it, the regions it stores (read back as the views read them), the
// templates it teaches, and folders it must leave alone.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstring>
#include <functional>
#include <memory>

#include "inspection/view/CammerSingleton.h"
#include "inspection/view/SampleTeaching.h"
#include "inspection/window/editor/TemplateFiles.h"
#include "platform/camsim/MouldPicture.h"
#include "platform/camsim/SimDevice.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// Cameras 0 and 3 show generated grey pictures; 1 shows a folder, 2 is a colour camera.
QJsonObject simFile()
{
    return QJsonDocument::fromJson(R"({"mvs": [
        {"serial": "SMP0001", "width": 640, "height": 360},
        {"serial": "SMP0002", "pictures": "/nowhere"},
        {"serial": "SMP0003", "color": true},
        {"serial": "SMP0004", "width": 320, "height": 180}]})")
        .object();
}

QByteArray digest(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : QByteArray();
}

// Statements on the folder's PARAM.db.
void runSql(const QString& root, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sampleTestWrite");
        db.setDatabaseName(QDir(root).filePath("PARAM.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
    }
    QSqlDatabase::removeDatabase("sampleTestWrite");
}

// The block of camera `camera` as a view on a 1920 x 1080 screen loads it.
std::unique_ptr<CammerSingleton> load(const QString& root, int camera, int width, int height)
{
    auto block = std::make_unique<CammerSingleton>(camera);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sampleTestRead");
        db.setDatabaseName(QDir(root).filePath("PARAM.db"));
        if (db.open()) {
            QSqlQuery q(db);
            CammerSingleton::MaskTarget target;
            target.scaleX = float(gShowW) / width;
            target.scaleY = float(gShowH) / height;
            block->LoadFrom(db, q, target, [](const QString&) {}, [](const QString&) {});
        }
    }
    QSqlDatabase::removeDatabase("sampleTestRead");
    return block;
}

QString templateFile(const QString& root, int camera, int step, int slot)
{
    return QDir(root).filePath(TemplateFiles::Path(camera, step, slot));
}

class SampleTeachingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gShowW = SampleTeaching::kScreenW;
        gShowH = SampleTeaching::kScreenH;
    }
    TempProgramFolder folder;
};

}  // namespace

TEST_F(SampleTeachingTest, GeneratedGreyCamerasGetRegionsOverTheMouldAndEmptyMouldTemplates)
{
    ASSERT_EQ(SampleTeaching::Write(folder.path(), simFile()), SampleTeaching::Outcome::Written);

    const struct
    {
        int camera, width, height;
        bool taught;
    } cameras[] = {{0, 640, 360, true}, {1, 1920, 1080, false}, {2, 1920, 1080, false}, {3, 320, 180, true}};
    for (const auto& c : cameras) {
        SCOPED_TRACE(::testing::Message() << "camera " << c.camera);
        const auto block = load(folder.path(), c.camera, c.width, c.height);
        for (int s = 0; s < 2; ++s) {
            EXPECT_FALSE(QFileInfo::exists(templateFile(folder.path(), c.camera, s, SampleTeaching::kTemplates)));
            if (!c.taught) {
                EXPECT_EQ(block->roiCount[s], 0);
                EXPECT_FALSE(QFileInfo::exists(templateFile(folder.path(), c.camera, s, 0)));
                continue;
            }
            ASSERT_EQ(block->roiCount[s], SampleTeaching::kRegions);
            for (int r = 0; r < SampleTeaching::kRegions; ++r) {
                // a defect rectangle at the settings of a newly drawn one, where the sample put it
                EXPECT_EQ(block->funcType[s][r], kFuncDefect);
                EXPECT_EQ(block->shapeType[s][r], kShapeRect);
                EXPECT_EQ(block->sensitivity[s][r], 45);
                EXPECT_EQ(block->area[s][r], 100);
                EXPECT_EQ(block->minWH[s][r], 3);
                const QRect want = SampleTeaching::RegionImageRect(r, c.width, c.height);
                const QRect got = block->rect[s][r].imageRect;
                EXPECT_LE((got.topLeft() - want.topLeft()).manhattanLength(), 2) << "region " << r;
                EXPECT_LE((got.bottomRight() - want.bottomRight()).manhattanLength(), 2) << "region " << r;
            }
            // templates: the camera's first pictures of the empty mould, as the view loads them
            camsim::DeviceSetup setup;
            setup.serial = c.camera == 0 ? "SMP0001" : "SMP0004";
            setup.width = c.width;
            setup.height = c.height;
            camsim::SimDevice device(setup, 0);
            for (int t = 0; t < SampleTeaching::kTemplates; ++t) {
                const QImage stored(templateFile(folder.path(), c.camera, s, t));
                ASSERT_EQ(stored.size(), QSize(c.width, c.height)) << "template " << t;
                EXPECT_EQ(stored.depth(), 8);
                const cv::Mat want = device.picture(t);
                ASSERT_LT(device.leftOverCavity(t), 0);
                for (int y = 0; y < c.height; y += 37)
                    ASSERT_EQ(std::memcmp(stored.constScanLine(y), want.ptr(y), size_t(c.width)), 0)
                        << "template " << t << " row " << y;
            }
        }
    }
}

TEST_F(SampleTeachingTest, EachCavityRegionHoldsThePartLeftInItAndNoOther)
{
    constexpr int kW = 640, kH = 360;
    const cv::Mat empty = camsim::MouldPicture(kW, kH, false, 0, 5);
    for (int n : {9, 19, 29, 39}) {
        const cv::Mat part = camsim::MouldPicture(kW, kH, false, n, 5);
        for (int r = 0; r < SampleTeaching::kRegions; ++r) {
            const QRect q = SampleTeaching::RegionImageRect(r, kW, kH);
            const cv::Rect roi(q.x(), q.y(), q.width(), q.height());
            ASSERT_EQ(roi & cv::Rect(0, 0, kW, kH), roi) << "region " << r << " inside the picture";
            const double rise = cv::mean(part(roi))[0] - cv::mean(empty(roi))[0];
            if (r == camsim::LeftOverCavity(n))
                EXPECT_GT(rise, 60.0) << "picture " << n << " region " << r;
            else
                EXPECT_LT(std::abs(rise), 10.0) << "picture " << n << " region " << r;
        }
    }
    // the sprue region: the sprue's ring, clear of the cavities
    const QRect sprue = SampleTeaching::RegionImageRect(4, kW, kH);
    const camsim::MouldLayout m = camsim::LayoutOf(kW, kH);
    EXPECT_TRUE(sprue.contains(m.sprue.x - m.sprueRadius, m.sprue.y + m.sprueRadius));
    for (int c = 0; c < 4; ++c)
        EXPECT_FALSE(sprue.intersects(SampleTeaching::RegionImageRect(c, kW, kH))) << c;
}

TEST_F(SampleTeachingTest, FoldersItMustNotChange)
{
    const struct
    {
        const char* name;
        std::function<void(const QString& root)> prepare;
        QJsonObject sim;
        SampleTeaching::Outcome outcome;
    } cases[] = {
        {"a sample camera has a region",
         [](const QString& root) { runSql(root, {"create table cammer0 (name text, value text)",
                           "insert into cammer0 values('detect0', '1')",
                           "insert into cammer0 values('ROI0-0', '3 25 100 0 1 0 0 50 50 100 100')"}); },
         simFile(), SampleTeaching::Outcome::AlreadyTaught},
        {"another camera has a region",
         [](const QString& root) { runSql(root, {"create table cammer6 (name text, value text)",
                           "insert into cammer6 values('ROI1-0', '3 25 100 5 1 0 0 50 50 100 100')"}); },
         simFile(), SampleTeaching::Outcome::AlreadyTaught},
        {"no camera with generated grey pictures", [](const QString&) {},
         QJsonDocument::fromJson(R"({"mvs": [{"serial": "SMP0002", "pictures": "/nowhere"}],
                                     "dvp": [{"serial": "D1"}]})").object(),
         SampleTeaching::Outcome::NoSampleCamera},
        {"no parameter store", [](const QString& root) { QFile::remove(QDir(root).filePath("PARAM.db")); }, simFile(),
         SampleTeaching::Outcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder fresh;
        const QString here = fresh.path();
        c.prepare(here);
        const QByteArray before = digest(QDir(here).filePath("PARAM.db"));
        QString error;
        EXPECT_EQ(SampleTeaching::Write(here, c.sim, &error), c.outcome);
        EXPECT_EQ(digest(QDir(here).filePath("PARAM.db")), before) << "the store is as it was";
        EXPECT_FALSE(QFileInfo::exists(QDir(here).filePath("cammer11"))) << "no template written";
        EXPECT_EQ(error.isEmpty(), c.outcome != SampleTeaching::Outcome::Failed) << error.toStdString();
    }
}

TEST_F(SampleTeachingTest, WrittenOnceThenKept)
{
    ASSERT_EQ(SampleTeaching::Write(folder.path(), simFile()), SampleTeaching::Outcome::Written);
    EXPECT_TRUE(SampleTeaching::HasRegions(folder.path()));
    const QByteArray store = digest(folder.file("PARAM.db"));
    const QByteArray first = digest(templateFile(folder.path(), 0, 0, 0));
    EXPECT_EQ(SampleTeaching::Write(folder.path(), simFile()), SampleTeaching::Outcome::AlreadyTaught);
    EXPECT_EQ(digest(folder.file("PARAM.db")), store);
    EXPECT_EQ(digest(templateFile(folder.path(), 0, 0, 0)), first);
}
