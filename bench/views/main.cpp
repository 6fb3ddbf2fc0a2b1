// Resident memory of eight camera views of 1920 x 1080 grey cameras, each with a
// full region block (8 steps x 50 polygon regions of 100 points) and 10 templates
// for every step in use, printed as the ratio to the 800 MB target (four steps,
// full NG history) and beside the floor: the bytes of the pictures themselves
// (templates, NG history and one frame per view, one byte a pixel).
//
// The pictures are camera-like (a shaded mould with a part, grain and sensor
// noise of 2 grey levels), so that the packed NG history weighs what it would
// on the machine.
//
// Each configuration (2 and 4 steps in use) runs in a child process of its own so
// that the figures do not mix. A child lays out a temporary program folder (the
// region tables, one template picture hard-linked into every template slot, the
// ignore bitmaps), builds the views on a camera kind that delivers a frame on
// demand, and reads VmRSS at three moments:
//   start-up   the views are built (templates, ignore bitmaps, blocks, masks loaded)
//   running    every view pulled a frame, its inspection buffers and display
//              buffer were written and its editing copy of the block was filled
//   NG history every recent-NG slot of every step in use holds a frame (each
//              a frame of its own noise), handed over as the cycle does and
//              packed

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "app/FactoryDefaults.h"
#include "app/Globals.h"
#include "app/WizardPara.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/window/RoVaRudazo.h"
#include "tests/kelv/Scenes.h"
#include "tests/support/StubCamera.h"

#include <sched.h>
#include <opencv2/core.hpp>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kViews = 8;
constexpr int kTemplates = 10;
constexpr int kPoints = 100;
constexpr double kLimitMB = 800.0;

double ResidentMB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// 50 polygons of 100 points per step, each in its own 150 x 150 cell of the screen.
void WriteRegionTables(QSqlDatabase& db, QSqlQuery& q)
{
    auto block = std::make_unique<CammerSingleton>(0);
    for (int s = 0; s < kMaxStep; ++s) {
        block->roiCount[s] = kMaxRegion;
        for (int r = 0; r < kMaxRegion; ++r) {
            const int cx = 100 + (r % 10) * 170, cy = 100 + (r / 10) * 170;
            std::vector<QPoint> pts;
            for (int i = 0; i < kPoints; ++i) {
                const double a = 2.0 * M_PI * i / kPoints;
                const double rad = 60.0 + 12.0 * std::sin(7.0 * a + s);
                pts.emplace_back(cx + int(rad * std::cos(a)), cy + int(rad * std::sin(a)));
            }
            block->shapeType[s][r] = kShapePolygon;
            block->funcType[s][r] = r % 8;
            block->minWH[s][r] = 3;
            block->sensitivity[s][r] = 25;
            block->area[s][r] = 100;
            block->polygon[s][r].SetPoints(kPoints, pts.data());
        }
    }
    for (int c = 0; c < kViews; ++c) {
        block->cameraIndex = c;
        if (!block->SaveTo(db, q))
            std::fprintf(stderr, "region table of camera %d not written\n", c);
    }
}

// A camera frame of the mould with its part, noise drawn from seed.
cv::Mat Scene(uint64_t seed)
{
    static const cv::Mat canvas = [] {
        cv::Mat c = scenes::Background(cv::Size(kW, kH), 5);
        scenes::DrawPart(c, cv::Point2f(kW / 2.0f, kH / 2.0f), cv::Size(1300, 760), 8);
        return c;
    }();
    cv::RNG rng(seed);
    return scenes::Noisy(canvas, 2.0, rng);
}

void WritePictures(int steps)
{
    QImage picture(kW, kH, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    picture.setColorTable(grey);
    const cv::Mat scene = Scene(1);
    for (int y = 0; y < kH; ++y)
        std::memcpy(picture.scanLine(y), scene.ptr(y), size_t(kW));
    picture.save("template.bmp");
    QImage ignore(kW, kH, QImage::Format_Indexed8);
    ignore.setColorTable(grey);
    ignore.fill(0);
    ignore.save("ignore.bmp");
    for (int c = 1; c <= kViews; ++c)
        for (int s = 1; s <= steps; ++s) {
            const QString dir = QString("cammer%1%2").arg(c).arg(s);
            QDir().mkpath(dir);
            for (int t = 0; t < kTemplates; ++t)
                ::link("template.bmp", QString("%1/template%2.bmp").arg(dir).arg(t).toLocal8Bit().constData());
            ::link("ignore.bmp", QString("%1/ignorepoint.bmp").arg(dir).toLocal8Bit().constData());
        }
}

int Child(int steps)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    gShowW = kW;
    gShowH = kH;
    gDNum = steps;
    gTempNum = kTemplates;
    gisColor = 0;
    gpWPara = new WizardPara();
    FactoryDefaults::fillParameters(*gpWPara, nullptr);
    gpWParaBak = new WizardPara(*gpWPara);

    auto win = std::make_unique<RoVaRudazo>(nullptr, RoVaRudazo::StartUp::Bare);
    gShowW = kW;
    gShowH = kH;
    win->dbParam = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
    win->dbParam.setDatabaseName("PARAM.db");
    win->dbParam.open();
    win->queryParam = new QSqlQuery(win->dbParam);
    WriteRegionTables(win->dbParam, *win->queryParam);
    WritePictures(steps);

    // a grey camera without a device: a frame is delivered when asked for
    StubCamera prototype("benchcamera_IID", kW, kH);
    cameraInterfaceMap.insert(prototype.GetIID(), &prototype);
    const double before = ResidentMB();

    const auto t0 = std::chrono::steady_clock::now();
    std::vector<CammerWidget*> views;
    for (int c = 0; c < kViews; ++c) {
        cameraInfo record;
        record.index = c;
        record.iid = prototype.GetIID();
        views.push_back(new CammerWidget(win.get(), c, record));
        win->pages[c] = views.back();
    }
    const double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double startUp = ResidentMB();

    const cv::Mat scene = Scene(2);
    std::vector<unsigned char> frame(scene.datastart, scene.dataend);
    for (CammerWidget* v : views) {
        static_cast<StubCamera*>(v->pCamera)->Deliver(frame);
        v->UpdateImage();
        std::memcpy(v->pAlignFrame, v->pGrabFrame, size_t(v->frameSize));
        std::memcpy(v->pCheckFrame, v->pAlignFrame, size_t(v->frameSize));
        std::memset(v->pFailMask, 0, size_t(v->pixelCount));
        Gray2RGBA(v->pShowFrame, reinterpret_cast<int*>(v->pShowRGB.data()), v->imgWidth, v->imgHeight);
        *v->pEditBlock = *v->pLiveBlock;
        for (int s = 0; s < gDNum; ++s)
            for (int r = 0; r < kMaxRegion; ++r)
                v->roiMaskEdit[s][r] = v->roiMask[s][r];
    }
    const double running = ResidentMB();

    // Every NG slot of every step: a frame of its own noise through the
    // view's history, as the cycle hands it over; then packed.
    std::vector<cv::Mat> ngFrames;
    for (int k = 0; k < 4; ++k)
        ngFrames.push_back(Scene(uint64_t(10 + k)));
    int handed = 0;
    for (CammerWidget* v : views)
        for (int s = 0; s < gDNum; ++s)
            for (int k = 0; k < kRecentNG; ++k)
                v->pRecentNG.Store(s, k, ngFrames[size_t(handed++) % ngFrames.size()].data);
    for (CammerWidget* v : views)
        v->pRecentNG.Settle();
    double packedMB = 0;
    for (CammerWidget* v : views)
        packedMB += double(v->pRecentNG.Bytes()) / (1024.0 * 1024.0);
    const double history = ResidentMB();
    // The shown picture is unpacked into the view's display frame.
    const auto u0 = std::chrono::steady_clock::now();
    views[0]->pRecentNG.CopyTo(0, 1, views[0]->pShowFrame);
    const double unpackMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - u0).count();

    int templates = 0, regions = 0;
    for (CammerWidget* v : views)
        for (int s = 0; s < kMaxStep; ++s) {
            templates += v->templateCount[s];
            regions += v->pLiveBlock->roiCount[s];
        }
    const double mb = 1024.0 * 1024.0;
    const double frameMB = double(kW) * kH / mb;
    const double floorMB = (templates + handed + kViews) * frameMB;
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("%d steps (%d cores): %d templates, %d regions loaded in %.0f ms\n", steps, cores, templates, regions,
                buildMs);
    std::printf("  process before the views  %7.1f MB\n", before);
    std::printf("  floor: templates, NG history and a frame per view unpacked %7.1f MB\n", floorMB);
    std::printf("  NG history: %d pictures (%.1f MB unpacked) kept in %.1f MB packed (%.0f %%); the shown one "
                "unpacked in %.1f ms\n",
                handed, handed * frameMB, packedMB, 100.0 * packedMB / (handed * frameMB), unpackMs);
    const struct
    {
        const char* name;
        double mb;
    } rows[] = {{"start-up", startUp}, {"running", running}, {"NG history full", history}};
    for (const auto& row : rows)
        std::printf("  %-24s  %7.1f MB  ratio to 800 MB %.3f  to the floor %.2f  (views %.1f MB)  %s\n", row.name,
                    row.mb, row.mb / kLimitMB, (row.mb - before) / floorMB, row.mb - before,
                    row.mb < kLimitMB ? "under" : "OVER");
    std::fflush(stdout);

    for (CammerWidget* v : views)
        delete v;
    cameraInterfaceMap.remove(prototype.GetIID());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return Child(std::atoi(argv[2]));

    std::printf("Eight 1920 x 1080 grey camera views, 8 x 50 polygon regions of %d points, %d templates a step\n",
                kPoints, kTemplates);
    std::fflush(stdout);
    for (int steps : {2, 4}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--child", QString::number(steps)});
        child.waitForFinished(-1);
    }
    return 0;
}
