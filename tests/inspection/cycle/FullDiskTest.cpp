// A full disk, made as the plant makes it: the program folder on a small tmpfs
// in a private mount namespace, filled up while the monitor runs. The tests run
// inside tests/support/smalldisk-run.sh (ctest test_inspection_cycle_smalldisk)
// and skip elsewhere:
//   - the picture saver keeps no empty or partial picture, keeps the older good
//     ones, sends nothing it did not save and tells the operator once; the next
//     picture that fits is saved and sent again and the notice clears;
//   - the main window on the board simulator goes on judging every cycle (OK and
//     NG words as on a healthy disk) while neither pictures nor statistics can be
//     written, and the operator is told of both.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "app/Clock.h"
#include "app/FaultNotice.h"
#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "app/params/WizardPara.h"
#include "inspection/cycle/SaveFialImageThread.h"
#include "inspection/cycle/StepVerdict.h"
#include "inspection/io/ControlPort.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "statistics/ResStatisticsParam.h"
#include "tests/inspection/window/fixtures/BoardCycleRig.h"
#include "tests/inspection/window/fixtures/MainWindowFixture.h"
#include "tests/support/FaultKeysSeen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/SmallDisk.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// Fills the file system of a folder up to its last byte, and again whenever
// something freed a little (a journal truncated); gone, it frees the disk.
class DiskFiller
{
public:
    explicit DiskFiller(const QString& folder) : file_(folder + "/filler")
    {
        file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        fill();
    }
    ~DiskFiller()
    {
        file_.close();
        file_.remove();
    }
    void fill()
    {
        for (const int chunk : {1 << 20, 64 << 10, 4 << 10, 512, 1}) {
            const QByteArray block(chunk, 'f');
            while (file_.write(block) == chunk) {
            }
        }
    }

private:
    QFile file_;
};

// Every picture file below folder with its size.
QMap<QString, qint64> pictures(const QString& folder)
{
    QMap<QString, qint64> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found.insert(it.filePath(), it.fileInfo().size());
    }
    return found;
}

}  // namespace

class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (smalldisk::mountPoint().isEmpty())
            GTEST_SKIP() << "runs inside tests/support/smalldisk-run.sh";
        FaultNotice::reset();
    }
    void TearDown() override
    {
        FaultNotice::setSink(nullptr);
        FaultNotice::reset();
    }
};

TEST_F(FullDisk, SaverKeepsTheGoodPicturesAndSendsNoEmptyOne)
{
    constexpr int kW = 64, kH = 48;
    if (!pMutexSaveFail)
        pMutexSaveFail = new QMutex();
    LoadUiTextTable();
    TempProgramFolder dir(false);
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9)));
    FaultKeysSeen sink;
    FaultNotice::setSink(&sink);
    gDNum = 1;
    gPicNumNG = 3;
    std::vector<uint8_t> buffer(size_t(kW) * kH * 4);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i * 7);   // a picture that does not compress to nothing
    gpFailImage[0][0][0] = buffer.data();
    const QString ng = dir.file("alarmimage/camera1/detect1/NG");
    QDir().mkpath(ng);
    struct Sent
    {
        QString path;
        qint64 size;
    };
    std::vector<Sent> sent;
    SaveFialImageThread::Hooks h;
    h.cameraCount = [] { return 1; };
    h.pictureSize = [](int) { return QSize(kW, kH); };
    h.folder = [&](int, int, int) { return ng; };
    h.send = [&](const QJsonObject&, const QString& path) { sent.push_back({path, QFileInfo(path).size()}); };
    h.sleep = [&](int ms) { clock.advanceMs(ms); };
    SaveFialImageThread saver(h);
    const auto save = [&] {
        clock.advanceMs(1000);
        gFailIndex[0][0] = 0;
        gisSaveFail[0][0][0] = 1;
        saver.sweepOnce();
    };

    // three good pictures
    for (int i = 0; i < 3; ++i)
        save();
    const QMap<QString, qint64> good = pictures(ng);
    ASSERT_EQ(good.size(), 3);
    ASSERT_EQ(sent.size(), 3u);

    // the disk fills up: every save fails
    // (their times as written a second apart, the clock of the names being made up)
    int age = 10;
    for (const QString& path : good.keys()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-age--), QFileDevice::FileModificationTime));
    }
    auto filler = std::make_unique<DiskFiller>(dir.path());
    for (int i = 0; i < 3; ++i)
        save();
    EXPECT_EQ(pictures(ng), good) << "no empty or partial picture, the older ones kept";
    EXPECT_EQ(sent.size(), 3u) << "nothing sent that was not saved";
    EXPECT_EQ(sink.raised(), QStringList{"pictures"}) << "told once";
    EXPECT_TRUE(sink.cleared().isEmpty());

    // room again: the next picture is saved whole, sent, and the oldest makes way
    filler.reset();
    save();
    const QMap<QString, qint64> now = pictures(ng);
    EXPECT_EQ(now.size(), 3);
    EXPECT_FALSE(now.contains(good.firstKey())) << "the oldest went";
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(now.contains(sent.back().path));
    EXPECT_GT(sent.back().size, 0);
    EXPECT_EQ(sink.cleared(), QStringList{"pictures"});
    for (const Sent& s : sent)
        EXPECT_GT(s.size, 0) << s.path.toStdString();
    gpFailImage[0][0][0] = nullptr;
}

TEST_F(FullDisk, CyclesGoOnBeingJudgedAndTheOperatorIsTold)
{
    constexpr int kW = 320, kH = 240, kWaitMs = 10000;
    constexpr int kClamp = 1, kEjector = 2, kAlarm = 4;
    BoardRig board(kWaitMs);
    ASSERT_TRUE(board.start());
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    {
        MainWindowFixture f;
        installFleetCameras(1, kW, kH);
        ASSERT_TRUE(f.build());
        RoVaRudazo* win = f.win();
        ASSERT_EQ(numCamera, 1);
        ASSERT_NE(gpResStatisticsParam, nullptr) << "statistics are on in the factory parameters";
        CammerWidget* view = static_cast<CammerWidget*>(win->pages[0]);
        setQuickSteps();
        gPicNumOK = 10;   // no good picture makes way for a newer one in this test
        // the mould step looks for white spots in the middle of the picture
        ASSERT_TRUE(teachWhiteSpotStep(*view).isEmpty());

        // pictures a few tenths apart get names of different seconds
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { clock.advanceMs(1000); });
        tick.start(200);
        PictureStream stream(kW, kH);
        stream.deliver();
        stream.start(50);
        gpControlIO->InitIOThread();
        ASSERT_TRUE(board.holdsPublished());
        const std::vector<int> ok = {kClamp | kEjector, kClamp, 0};
        const QString folders = QDir::current().absoluteFilePath("alarmimage");

        // a healthy disk: two cycles, their OK pictures
        EXPECT_TRUE(board.cycleSends(ok));
        EXPECT_TRUE(board.cycleSends(ok));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pictures(folders).size() == 4; }, kWaitMs));
        const QMap<QString, qint64> good = pictures(folders);

        // the disk fills up (and stays full): OK cycles are still judged OK, an NG
        // mould still alarms
        LogCapture log;
        auto filler = std::make_unique<DiskFiller>(QDir::currentPath());
        QTimer refill;
        QObject::connect(&refill, &QTimer::timeout, [&] { filler->fill(); });
        refill.start(10);
        EXPECT_TRUE(board.cycleSends(ok));
        EXPECT_TRUE(board.cycleSends(ok));
        // told (a picture may still fit where a journal just left room, and end the episode)
        const QString picturesText = gaLanStr[SaveFialImageThread::kNotSavedRow][gLan];
        const QString statisticsText = gaLanStr[ResStatisticsParam::kNotSavedRow][gLan];
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.count("fault pictures raised: " + picturesText) > 0; }, kWaitMs));
        // the statistics are written off the verdict's thread: told once a write failed
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.count("fault statistics raised: " + statisticsText) > 0; },
                                    kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([] { return MainWindowFixture::warningShown(); }, kWaitMs));
        stream.setSpot(0, true);
        stream.deliver();
        EXPECT_TRUE(board.cycleSends({kClamp | kEjector, kClamp, kClamp | kAlarm}));
        EXPECT_EQ(win->viewState, 2);
        // the saver tried the NG picture: it says it could not write it, or it
        // found room where a journal just left some
        const auto ngTried = [&] {
            for (const QString& line : log.lines())
                if (line.startsWith("Picture saver: cannot write") && line.contains("/NG/"))
                    return true;
            for (const QString& path : pictures(folders).keys())
                if (path.contains("/NG/") && path.endsWith(".jpg"))
                    return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(ngTried, kWaitMs)) << "the saver never tried the NG picture";
        const QMap<QString, qint64> now = pictures(folders);
        for (auto it = good.begin(); it != good.end(); ++it)
            EXPECT_EQ(now.value(it.key()), it.value()) << "the older pictures are kept: " << it.key().toStdString();
        for (auto it = now.begin(); it != now.end(); ++it) {
            // a picture that is there is complete (one may have fitted where a journal left room)
            EXPECT_TRUE(it.key().endsWith(".jpg")) << it.key().toStdString();
            EXPECT_FALSE(QImage(it.key()).isNull()) << "a complete picture: " << it.key().toStdString();
        }

        refill.stop();
        stream.stop();
        tick.stop();
        filler.reset();   // the counts still queued reach the folder before it goes
        f.destroy();
    }
    board.stop();
}
