// Shared-memory video feed: the share, the offer, and the picture the
// companion's video program reads.

#include "LinkFixture.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPainter>
#include <QScreen>
#include <atomic>
#include <opencv2/imgproc.hpp>

using namespace linktest;

namespace {

// Four colour bands, top to bottom.
QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (int i = 0; i < 4; ++i)
        p.fillRect(0, i * height / 4, width, height / 4, colours[i]);
    return image;
}

// The I420 bytes of a picture, by OpenCV's conversion of a BGRA matrix built
// pixel by pixel.
QByteArray expectedI420(const QImage& image)
{
    cv::Mat bgra(image.height(), image.width(), CV_8UC4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // CV_8UC4 holds its channels in memory order, so blue must come first for the BGRA
            // conversion below to read the colours correctly.
            bgra.at<cv::Vec4b>(y, x) = cv::Vec4b(qBlue(c), qGreen(c), qRed(c), 255);
        }
    }
    cv::Mat i420;
    cv::cvtColor(bgra, i420, cv::COLOR_BGRA2YUV_I420);
    // The I420 matrix has one byte per element, so total() is the byte count. QByteArray copies
    // the bytes, which is needed because the matrix frees them on return.
    return QByteArray(reinterpret_cast<const char*>(i420.data), int(i420.total()));
}

QSize screenSize()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

} // namespace

TEST_F(LinkFixture, InitStartOffersTheScreenPictureShare)
{
    const QSize screen = screenSize();
    readyLink(true, false, false);
    // The offer arrives some time after the link is ready, so it is awaited before its fields are
    // read.
    ASSERT_TRUE(waitUntil([&] { return sim.lastVideoOffer().size() == 1; }));
    const QJsonObject offer = sim.lastVideoOffer().at(0).toObject();
    // I420 holds one full brightness plane and two colour planes of a quarter size each: 1920 x
    // 1080 would give 3110400 bytes.
    const int size = screen.width() * screen.height() * 3 / 2;
    // The default of -1 keeps a missing id from passing as camera 0.
    EXPECT_EQ(offer.value("cameraid").toInt(-1), 0);
    EXPECT_EQ(offer.value("width").toInt(), screen.width());
    EXPECT_EQ(offer.value("height").toInt(), screen.height());
    EXPECT_EQ(offer.value("size").toInt(), size);
    EXPECT_EQ(offer.value("fps").toInt(), 20);

    // The ids are those of the segment and semaphore set under the share's key.
    const int shmid = offer.value("shmid").toInt(-1);
    // With size 0 and no flags, shmget only looks up an existing segment and creates none, so a
    // wrong key fails here instead of making a new share.
    EXPECT_EQ(shmid, ::shmget(shmKey, 0, 0));
    EXPECT_EQ(offer.value("semid").toInt(-1), ::semget(shmKey, 0, 0));
    struct shmid_ds info;
    ASSERT_EQ(::shmctl(shmid, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_segsz, size_t(size));
    EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
    // A value of 1 means the semaphore is free: one side can take it at once.
    EXPECT_EQ(::semctl(offer.value("semid").toInt(), 0, GETVAL), 1);
}

TEST(VideoKeys, DefaultKeysComeFromTmpAndTheShareId)
{
    qunsetenv("MOLDMONITOR_SHM_KEY");
    // ftok uses only the low eight bits of its second argument: 1000 counts as 232, 1001 as 233
    // and 2000 as 208, so the three keys still differ.
    EXPECT_EQ(ORV_NETMN::videoShareKey(0, false), int(::ftok("/tmp", 1000)));
    EXPECT_EQ(ORV_NETMN::videoShareKey(0, true), int(::ftok("/tmp", 2000)));
    EXPECT_EQ(ORV_NETMN::videoShareKey(1, false), int(::ftok("/tmp", 1001)));
    qputenv("MOLDMONITOR_SHM_KEY", "0x5d001000");
    // With the variable set, the key is its value plus the share id, and the second argument adds
    // nothing.
    EXPECT_EQ(ORV_NETMN::videoShareKey(1, true), 0x5d001001);
    qunsetenv("MOLDMONITOR_SHM_KEY");
}

TEST_F(LinkFixture, StandInReadsTheMainWindowPicture)
{
    const QSize screen = screenSize();
    const QImage picture = bands(screen.width(), screen.height());
    std::atomic<int> grabs{0};
    // The source is set on the class before the link starts, so the feed finds it from its first
    // grab. The counter is atomic because the feed may call the source from its own thread.
    VideoThread::setFrameSource([&] {
        ++grabs;
        return picture;
    });
    readyLink(true, false, true);
    ASSERT_TRUE(waitUntil([&] { return sim.lastVideoOffer().size() == 1; }));

    const QByteArray expected = expectedI420(picture);
    CompanionSim::Picture got;
    QString error;
    // The share can be read before the first picture is in it, so the comparison belongs inside
    // the wait: an early read just leads to another try.
    EXPECT_TRUE(waitUntil([&] { return sim.readVideo(0, &got, &error) && got.i420 == expected; }))
        << error.toStdString();
    EXPECT_EQ(got.width, screen.width());
    EXPECT_EQ(got.height, screen.height());
    EXPECT_GT(grabs.load(), 0);
}

TEST_F(LinkFixture, NothingIsGrabbedOrWrittenUnlessTheServerWantsVideo)
{
    std::atomic<int> grabs{0};
    VideoThread::setFrameSource([&] {
        ++grabs;
        return bands(screenSize().width(), screenSize().height());
    });
    readyLink(true, false, false);
    ASSERT_TRUE(waitUntil([&] { return sim.lastVideoOffer().size() == 1; }));
    // That something does not happen cannot be awaited, so the feed is given some time in which it
    // could have grabbed.
    settle(300);
    EXPECT_EQ(grabs.load(), 0);
    CompanionSim::Picture got;
    ASSERT_TRUE(sim.readVideo(0, &got));
    // A new segment is filled with zeros by the system. Even a black picture would leave nonzero
    // colour bytes in I420, so all zeros show that nothing was written.
    EXPECT_EQ(got.i420, QByteArray(got.i420.size(), '\0'));
}

TEST_F(LinkFixture, PicturesAreFittedToTheShareAndWrittenOnlyUnderTheSemaphore)
{
    ORV_NETMN built;
    built.createVideoShare(0, 64, 48);
    VideoShareInfo share = built.videoShares().value(0);
    ASSERT_NE(share.shmid, -1);
    ASSERT_NE(share.semid, -1);
    QMap<int, VideoShareInfo> table;
    table.insert(0, share);
    VideoThread thread(table, &built); // idles: the link is off

    // Another size is scaled to the share's size.
    QImage grey(30, 17, QImage::Format_ARGB32);
    grey.fill(QColor(128, 128, 128));
    EXPECT_TRUE(thread.UpdateMemory(0, grey));
    // scaled() ignores the aspect ratio by default, so 30 x 17 is stretched to the full 64 x 48.
    // The odd height of the source does no harm, as only the share's size decides the layout. One
    // plain colour keeps the result independent of the scaling method.
    const QByteArray want = expectedI420(grey.scaled(64, 48));
    EXPECT_EQ(QByteArray(static_cast<const char*>(share.address), share.size), want);

    // Held by the reader: the write gives up after its time limit.
    struct sembuf take = {0, -1, 0};
    // Taking the semaphore brings it from 1 to 0, as a reader does while it copies the picture.
    ASSERT_EQ(::semop(share.semid, &take, 1), 0);
    QImage white(64, 48, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_FALSE(thread.UpdateMemory(0, white));
    // The grey picture must still be there in full: a write that gives up may not leave part of
    // the white one.
    EXPECT_EQ(QByteArray(static_cast<const char*>(share.address), share.size), want);
    struct sembuf give = {0, 1, 0};
    ASSERT_EQ(::semop(share.semid, &give, 1), 0);
    EXPECT_TRUE(thread.UpdateMemory(0, white));
    // Back at 1, the writer has released what it took; otherwise the next reader would wait
    // forever.
    EXPECT_EQ(::semctl(share.semid, 0, GETVAL), 1);

    // Unknown share, null picture: nothing.
    EXPECT_FALSE(thread.UpdateMemory(1, white));
    EXPECT_FALSE(thread.UpdateMemory(0, QImage()));
    thread.idestory();
}

TEST_F(LinkFixture, SharesThatCannotBeWrittenAreSkipped)
{
    ORV_NETMN built;
    QImage white(66, 50, QImage::Format_RGB32);
    white.fill(Qt::white);
    struct Case
    {
        const char* name;
        int width, height;
    };
    // Odd sizes have no I420 layout; a zero size gives no segment.
    const Case cases[] = {{"odd width", 65, 50}, {"odd height", 66, 49}, {"empty", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call replaces the table, so id 0 stands for the share of the current case.
        built.createVideoShare(0, c.width, c.height);
        VideoThread thread(built.videoShares(), &built);
        EXPECT_FALSE(thread.UpdateMemory(0, white));
        thread.idestory();
    }
}

TEST_F(LinkFixture, CreatingAShareReplacesTheWholeTable)
{
    ORV_NETMN built;
    built.createVideoShare(0, 64, 48);
    built.createVideoShare(1, 32, 16);
    const QMap<int, VideoShareInfo> shares = built.videoShares();
    ASSERT_EQ(shares.keys(), QList<int>({1}));
    EXPECT_EQ(shares[1].size, 32 * 16 * 3 / 2);
    // The share's key is the base key plus its id, so share 1 is found under shmKey + 1.
    EXPECT_EQ(shares[1].shmid, ::shmget(shmKey + 1, 0, 0));

    built.destoryVideoShare();
    // The segment is removed before the semaphore set. The whole log is compared, so any other
    // command run up to here would fail the test.
    EXPECT_EQ(folder->gateLog(), QStringList({QString("ipcrm -m %1").arg(shares[1].shmid),
                                              QString("ipcrm -s %1").arg(shares[1].semid)}));
    EXPECT_TRUE(built.videoShares().isEmpty());
    built.destoryVideoShare();
    EXPECT_EQ(folder->gateLog().size(), 2) << "an empty table runs no command";
    built.startVideo(false); // no thread: nothing to stop
    EXPECT_EQ(built.videoThread(), nullptr);
}

TEST(VideoPacing, ALoopSleepsForTheRestOfEightyMilliseconds)
{
    // Times are in microseconds. A loop that took 30000 sleeps 50000 more; one that took 90000
    // gives 0, not a negative sleep.
    const std::pair<qint64, qint64> cases[] = {
        {0, 80000}, {30000, 50000}, {79999, 1}, {80000, 0}, {90000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoThread::sleepAfterLoopUs(c.first), c.second) << c.first;
}

TEST_F(LinkFixture, SwitchingOnlyTheVideoOffTakesTheFeedDown)
{
    readyLink(true, false, false);
    ASSERT_NE(link->videoThread(), nullptr);
    const int before = folder->gateLog().size();
    // The first task stays on and only the second, the video, goes off. InitStart then applies the
    // change through a restart, which has to finish before the thread and the shares are checked.
    link->setWorkTask(true, false);
    link->InitStart();
    ASSERT_TRUE(waitUntil([&] { return !link->isRestartPending(); }));
    EXPECT_EQ(link->videoThread(), nullptr);
    EXPECT_TRUE(link->videoShares().isEmpty());
    // One command removes the segment and one the semaphore set. The count covers the log from the
    // start, so bringing the feed up must not have run any.
    EXPECT_EQ(folder->gateLog().filter("ipcrm").size(), 2);
    EXPECT_GT(folder->gateLog().size(), before);
}
