// The simulated devices behind the camera SDK stand-ins: the camera-simulation
// file, the presence schedule, the generated mould pictures and picture folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/camsim/MouldPicture.h"
#include "platform/camsim/SimClock.h"
#include "platform/camsim/SimVendor.h"
#include "tests/CameraCore/vendor/VendorTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/files/TempProgramFolder.h"

namespace {

// Points MOLDMONITOR_CAMERA_SIM at a file for the life of the object.
class SimFile
{
public:
    explicit SimFile(const QByteArray& json)
    {
        QFile f(dir.filePath("sim.json"));
        f.open(QIODevice::WriteOnly);
        f.write(json);
        old = qgetenv("MOLDMONITOR_CAMERA_SIM");
        qputenv("MOLDMONITOR_CAMERA_SIM", f.fileName().toLocal8Bit());
    }
    ~SimFile()
    {
        if (old.isEmpty())
            qunsetenv("MOLDMONITOR_CAMERA_SIM");
        else
            qputenv("MOLDMONITOR_CAMERA_SIM", old);
    }
    QTemporaryDir dir;
    QByteArray old;
};

TEST(CameraSimFile, DevicesOfTheVendorSection)
{
    SimFile file(R"({"mvs": [{"serial": "A1", "width": 640, "height": 480, "color": true, "pictures": "/p",
                              "gone_after_ms": 5000, "back_after_ms": 2000, "manufacturer": "GEV Co"},
                             {"serial": "A2"}, {"width": 10}],
                     "dvp": [{"serial": "D1"}]})");
    camsim::SimVendor mvs("mvs"), mind("mindvision");
    LogCapture log;
    const auto devices = mvs.devices();
    ASSERT_EQ(devices.size(), 2u);
    const camsim::DeviceSetup& a = devices[0]->setup();
    EXPECT_EQ(a.serial, "A1");
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    EXPECT_TRUE(a.color);
    EXPECT_EQ(a.pictures, "/p");
    EXPECT_EQ(a.goneAfterMs, 5000);
    EXPECT_EQ(a.backAfterMs, 2000);
    EXPECT_EQ(a.extra.value("manufacturer").toString(), "GEV Co");
    const camsim::DeviceSetup& b = devices[1]->setup();
    EXPECT_EQ(b.width, 1920);
    EXPECT_EQ(b.height, 1080);
    EXPECT_FALSE(b.color);
    EXPECT_EQ(b.goneAfterMs, -1);
    EXPECT_EQ(log.count("needs a serial"), 1);
    EXPECT_TRUE(mind.devices().empty());
}

TEST(CameraSimFile, NoVariableOrNoFileFindsNothing)
{
    const QByteArray old = qgetenv("MOLDMONITOR_CAMERA_SIM");
    qunsetenv("MOLDMONITOR_CAMERA_SIM");
    EXPECT_TRUE(camsim::SimVendor("mvs").devices().empty());
    qputenv("MOLDMONITOR_CAMERA_SIM", "/nonexistent/sim.json");
    LogCapture log;
    EXPECT_TRUE(camsim::SimVendor("mvs").devices().empty());
    EXPECT_EQ(log.count("cannot be read"), 1);
    if (old.isEmpty())
        qunsetenv("MOLDMONITOR_CAMERA_SIM");
    else
        qputenv("MOLDMONITOR_CAMERA_SIM", old);
}

TEST(CameraSimFile, TheProgramFolderSampleHasTwoMvsCameras)
{
    QFile f(QDir(TempProgramFolder::builtAppDir()).filePath("camera-sim.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonArray mvs = o.value("mvs").toArray();
    ASSERT_EQ(mvs.size(), 2);
    for (const QJsonValue& v : mvs) {
        EXPECT_GT(v.toObject().value("serial").toString().size(), 8) << "bound to its device by serial";
        EXPECT_TRUE(v.toObject().value("manufacturer").toString().contains("Hik"));
    }
}

TEST(CameraSimPresence, GoesAndComesBackOnTheClock)
{
    int64_t now = 1000;
    camsim::SetClock([&] { return now; });
    camsim::DeviceSetup s = vendortest::Device("P1");
    s.goneAfterMs = 1000;
    s.backAfterMs = 500;
    camsim::SimDevice back(s, 1000);
    s.backAfterMs = -1;
    camsim::SimDevice gone(s, 1000);
    const std::pair<int64_t, std::pair<bool, bool>> times[] = {
        {1999, {true, true}}, {2000, {false, false}}, {2499, {false, false}}, {2500, {true, false}}};
    for (const auto& t : times) {
        now = t.first;
        EXPECT_EQ(back.present(), t.second.first) << t.first;
        EXPECT_EQ(gone.present(), t.second.second) << t.first;
    }
    back.force(0);
    EXPECT_FALSE(back.present());
    back.force(-1);
    EXPECT_TRUE(back.present());
    back.retire();
    EXPECT_FALSE(back.present());
    camsim::SetClock(nullptr);
}

double meanDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    return cv::mean(d)[0];
}

TEST(MouldPictures, OneInTenHoldsALeftOverPart)
{
    std::vector<cv::Mat> pictures;
    for (int n = 0; n < 10; ++n)
        pictures.push_back(camsim::MouldPicture(320, 180, false, n, 7));
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(camsim::HasLeftOverPart(n), n == 9);
    // frames differ a little from each other (noise, a pixel or two of jitter) ...
    for (int n = 1; n < 9; ++n) {
        const double d = meanDifference(pictures[n - 1], pictures[n]);
        EXPECT_GT(d, 0.5) << n;
        EXPECT_LT(d, 12.0) << n;
    }
    // ... the left-over part a lot, inside its cavity
    const cv::Rect cavity(int(0.28 * 320) - 30, int(0.30 * 180) - 20, 60, 40);
    EXPECT_GT(meanDifference(pictures[8](cavity), pictures[9](cavity)), 60.0);
    // the same camera and number always give the same picture
    EXPECT_EQ(meanDifference(pictures[3], camsim::MouldPicture(320, 180, false, 3, 7)), 0.0);
    EXPECT_EQ(camsim::MouldPicture(32, 18, true, 0, 1).type(), CV_8UC3);
}

TEST(MouldPictures, TheLeftOverPartLiesInTheCavityItIsNamedFor)
{
    constexpr int kW = 480, kH = 270;
    const camsim::MouldLayout layout = camsim::LayoutOf(kW, kH);
    const cv::Mat empty = camsim::MouldPicture(kW, kH, false, 0, 3);
    // pictures 9, 19, 29, 39: one cavity each, in turn; the rest hold none
    const std::pair<int, int> named[] = {{0, -1}, {8, -1}, {9, 0}, {10, -1}, {19, 1}, {29, 2}, {39, 3}, {49, 0}};
    for (const auto& [n, cavity] : named) {
        EXPECT_EQ(camsim::LeftOverCavity(n), cavity) << n;
        EXPECT_EQ(camsim::HasLeftOverPart(n), cavity >= 0) << n;
        if (cavity < 0)
            continue;
        const cv::Mat picture = camsim::MouldPicture(kW, kH, false, n, 3);
        for (int c = 0; c < 4; ++c) {
            // the middle of each pocket: bright plastic only where the part was left
            const cv::Rect r = layout.cavities[c];
            const cv::Rect middle(r.x + r.width / 4, r.y + r.height / 4, r.width / 2, r.height / 2);
            const double rise = cv::mean(picture(middle))[0] - cv::mean(empty(middle))[0];
            if (c == cavity)
                EXPECT_GT(rise, 80.0) << n << " cavity " << c;
            else
                EXPECT_LT(std::abs(rise), 15.0) << n << " cavity " << c;
        }
    }
    // the sprue is the dark ring in the middle
    const cv::Rect sprue(layout.sprue.x - layout.sprueRadius / 2, layout.sprue.y - layout.sprueRadius / 2,
                         layout.sprueRadius, layout.sprueRadius);
    EXPECT_LT(cv::mean(empty(sprue))[0], 110.0);
}

TEST(MouldPictures, TheStandInNamesItsPicturesWithAPart)
{
    QTemporaryDir folder;
    cv::Mat grey(18, 32, CV_8UC1, cv::Scalar(90));
    ASSERT_TRUE(cv::imwrite(folder.filePath("a.png").toStdString(), grey));
    camsim::DeviceSetup generated = vendortest::Device("GEN1");
    generated.width = 160;
    generated.height = 90;
    camsim::DeviceSetup fromFolder = generated;
    fromFolder.serial = "DIR1";
    fromFolder.pictures = folder.path().toStdString();
    camsim::SimDevice gen(generated, 0), dir(fromFolder, 0);
    LogCapture log;
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(gen.leftOverCavity(n), n % 10 == 9 ? 0 : -1) << n;
        EXPECT_EQ(dir.leftOverCavity(n), -1) << n;
        gen.picture(n);
    }
    // the log says which pictures hold a part, once
    EXPECT_EQ(log.count("camera simulation: GEN1 pictures 9, 19, 29, ... hold a part left in cavity 1"), 1);
}

TEST(PictureFolders, PicturesCycleInNameOrder)
{
    vendortest::PictureFolder folder({QColor(10, 10, 10), QColor(200, 200, 200)}, 16, 8);
    camsim::SimDevice d(vendortest::Device("F1", 32, 16, false, folder.path()), 0);
    EXPECT_EQ(d.pictureCount(), 2);
    EXPECT_EQ(d.picture(0).at<unsigned char>(0, 0), 10);
    EXPECT_EQ(d.picture(1).at<unsigned char>(15, 31), 200);
    EXPECT_EQ(d.picture(2).at<unsigned char>(0, 0), 10);
    EXPECT_EQ(d.picture(0).size(), cv::Size(32, 16)) << "scaled to the device";
    EXPECT_EQ(d.picture(1, 8, 4).size(), cv::Size(8, 4));

    LogCapture log;
    QTemporaryDir empty;
    camsim::SimDevice generated(vendortest::Device("F2", 32, 16, false, empty.path()), 0);
    EXPECT_EQ(generated.pictureCount(), 10);
    EXPECT_EQ(log.count("generating them"), 1);
}

}  // namespace
