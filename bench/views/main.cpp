// Start-up time and resident memory of eight camera views of 1920 x 1080 grey
// cameras, each with a full region block (8 steps x 50 polygon regions of 100
// points) and 10 templates for every step in use, printed as the ratio to the
// 800 MB target (full NG history) and beside the floor: the bytes of the
// pictures themselves (templates, NG history and one frame per view, one byte
// a pixel).
//
// Two kinds of pictures: clean renderings of a mould with its part (shading
// and grain, as the simulated camera gives them) and the same with sensor
// noise of 3 grey levels (sigma), as a real camera gives them; every template
// and every NG picture then has noise of its own, which is what packing has
// to keep.
//
// Each configuration (kind of picture, steps in use, cores) runs in a child
// process of its own so that the figures do not mix; the 2-core runs are
// pinned with taskset -c 0,1. A child lays out a temporary program folder
// (the region tables, the template pictures, the ignore bitmaps), builds the
// views on a camera kind that delivers a frame on demand as the main window
// does (views first, then the steps of all views read, trained and packed side
// by side, the first cycle's step first), and reads VmRSS at three moments:
//   start-up   the views are built and every step is prepared (the start-up
//              time is taken to the first cycle's step of every view, after
//              which the main window runs; the other steps' time is printed
//              beside it)
//   running    every view pulled a frame, its inspection buffers and display
//              buffer were written and its editing copy of the block was filled
//   NG history every recent-NG slot of every step in use holds a frame,
//              handed over as the cycle does and packed
// and the peak (VmHWM) at the end; also right after the views were built.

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

#include "app/stores/FactoryDefaults.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/view/ViewPreparation.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/window/RoVaRudazo.h"
#include "tools/fixtures/Scenes.h"
#include "tools/fixtures/StubCamera.h"

#include <sched.h>
#include <opencv2/core.hpp>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kViews = 8;
constexpr int kTemplates = 10;
constexpr int kPoints = 100;
constexpr double kLimitMB = 800.0;
constexpr double kNoise = 3.0;   // sensor noise of the noisy pictures, grey levels (sigma)

// VmRSS (now) or VmHWM (peak) of this process, MB.
double StatusMB(const char* key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double ResidentMB()
{
    return StatusMB("VmRSS:");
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

// A camera frame of the mould with its part: clean, or with noise drawn from seed.
cv::Mat Scene(bool noisy, uint64_t seed)
{
    static const cv::Mat canvas = [] {
        cv::Mat c = scenes::Background(cv::Size(kW, kH), 5);
        scenes::DrawPart(c, cv::Point2f(kW / 2.0f, kH / 2.0f), cv::Size(1300, 760), 8);
        return c;
    }();
    if (!noisy)
        return canvas.clone();
    cv::RNG rng(seed);
    return scenes::Noisy(canvas, kNoise, rng);
}

// Template t of step s is the same picture for every camera (hard links), a
// picture of its own for every step and slot.
void WritePictures(int steps, bool noisy)
{
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qRgb(i, i, i);
    QImage ignore(kW, kH, QImage::Format_Indexed8);
    ignore.setColorTable(grey);
    ignore.fill(0);
    ignore.save("ignore.bmp");
    for (int s = 1; s <= steps; ++s)
        for (int t = 0; t < kTemplates; ++t) {
            QImage picture(kW, kH, QImage::Format_Indexed8);
            picture.setColorTable(grey);
            const cv::Mat scene = Scene(noisy, uint64_t(1000 + 100 * s + t));
            for (int y = 0; y < kH; ++y)
                std::memcpy(picture.scanLine(y), scene.ptr(y), size_t(kW));
            picture.save(QString("template%1_%2.bmp").arg(s).arg(t));
        }
    for (int c = 1; c <= kViews; ++c)
        for (int s = 1; s <= steps; ++s) {
            const QString dir = QString("cammer%1%2").arg(c).arg(s);
            QDir().mkpath(dir);
            for (int t = 0; t < kTemplates; ++t)
                ::link(QString("template%1_%2.bmp").arg(s).arg(t).toLocal8Bit().constData(),
                       QString("%1/template%2.bmp").arg(dir).arg(t).toLocal8Bit().constData());
            ::link("ignore.bmp", QString("%1/ignorepoint.bmp").arg(dir).toLocal8Bit().constData());
        }
}

int Child(int steps, bool noisy)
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
    WritePictures(steps, noisy);

    // a grey camera without a device: a frame is delivered when asked for
    StubCamera prototype("benchcamera_IID", kW, kH);
    cameraInterfaceMap.insert(prototype.GetIID(), &prototype);
    const double before = ResidentMB();

    // As the main window builds them: the views, then their steps side by side.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<CammerWidget*> views;
    for (int c = 0; c < kViews; ++c) {
        cameraInfo record;
        record.index = c;
        record.iid = prototype.GetIID();
        views.push_back(new CammerWidget(win.get(), c, record, CammerWidget::Preparation::Later));
        win->pages[c] = views.back();
    }
    // The main screen runs once the first cycle's step is prepared (the
    // window's first step with the factory settings); the other steps follow
    // batch by batch, as the window's event loop runs them.
    const auto t1 = std::chrono::steady_clock::now();
    const double built = ResidentMB();
    const int firstStep = gpWPara->isProdDetect != 1 ? 1 : 0;
    auto preparation = std::make_unique<ViewPreparation>(views, firstStep);
    const auto t2 = std::chrono::steady_clock::now();
    while (preparation->Continue()) {
    }
    preparation.reset();
    const auto t3 = std::chrono::steady_clock::now();
    const double viewsMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double firstMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    const double restMs = std::chrono::duration<double, std::milli>(t3 - t2).count();
    const double startUp = ResidentMB();

    // (the bench's own copy of the frame goes before the figure is read: the
    // cameras hold theirs)
    std::vector<unsigned char> frame;
    {
        const cv::Mat scene = Scene(noisy, 2);
        frame.assign(scene.datastart, scene.dataend);
        for (CammerWidget* v : views)
            static_cast<StubCamera*>(v->pCamera)->Deliver(frame);
    }
    std::vector<unsigned char>().swap(frame);
    for (CammerWidget* v : views) {
        v->UpdateImage();
        // angle correction and positioning as the cycle runs them
        v->pRecong->HomoTransShape(firstStep);
        v->pRecong->ShapeMatch(firstStep);
        std::memset(v->pFailMask, 0, size_t(v->pixelCount));
        Gray2RGBA(v->pShowFrame, reinterpret_cast<int*>(v->pShowRGB->data()), v->imgWidth, v->imgHeight);
        *v->pEditBlock = *v->pLiveBlock;
        for (int s = 0; s < gDNum; ++s)
            for (int r = 0; r < kMaxRegion; ++r)
                v->roiMaskEdit[s][r] = v->roiMask[s][r];
    }
    const double running = ResidentMB();

    // Every NG slot of every step: a frame of its own noise through the
    // view's history, as the cycle hands it over; then packed.
    int handed = 0;
    for (CammerWidget* v : views)
        for (int s = 0; s < gDNum; ++s)
            for (int k = 0; k < kRecentNG; ++k) {
                const cv::Mat frame = Scene(noisy, uint64_t(10 + handed++));
                v->pRecentNG.Store(s, k, frame.data);
            }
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
    double templatesMB = 0;
    for (CammerWidget* v : views)
        for (int s = 0; s < kMaxStep; ++s) {
            templates += v->templateCount[s];
            regions += v->pLiveBlock->roiCount[s];
            for (const std::vector<unsigned char>& packed : v->pTemplatePacked[s])
                templatesMB += double(packed.size()) / (1024.0 * 1024.0);
        }
    const double mb = 1024.0 * 1024.0;
    const double frameMB = double(kW) * kH / mb;
    const double floorMB = (templates + handed + kViews) * frameMB;
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("%d steps, %s pictures, %d cores: %d templates, %d regions; start-up to the main screen %.2f s "
                "(views built %.2f s, the first cycle's step read, trained and packed %.2f s); the other steps "
                "%.2f s more (all %.2f s)\n",
                steps, noisy ? "noisy" : "clean", cores, templates, regions, (viewsMs + firstMs) / 1000.0,
                viewsMs / 1000.0, firstMs / 1000.0, restMs / 1000.0, (viewsMs + firstMs + restMs) / 1000.0);
    std::printf("  process before the views  %7.1f MB\n", before);
    std::printf("  floor: templates, NG history and a frame per view unpacked %7.1f MB\n", floorMB);
    std::printf("  templates: %d pictures (%.1f MB unpacked) kept in %.1f MB packed (%.0f %%)\n", templates,
                templates * frameMB, templatesMB, 100.0 * templatesMB / (templates * frameMB));
    std::printf("  NG history: %d pictures (%.1f MB unpacked) kept in %.1f MB packed (%.0f %%); the shown one "
                "unpacked in %.1f ms\n",
                handed, handed * frameMB, packedMB, 100.0 * packedMB / (handed * frameMB), unpackMs);
    const struct
    {
        const char* name;
        double mb;
    } rows[] = {{"views built", built}, {"start-up", startUp}, {"running", running}, {"NG history full", history}};
    for (const auto& row : rows)
        std::printf("  %-24s  %7.1f MB  ratio to 800 MB %.3f  to the floor %.2f  (views %.1f MB)  %s\n", row.name,
                    row.mb, row.mb / kLimitMB, (row.mb - before) / floorMB, row.mb - before,
                    row.mb < kLimitMB ? "under" : "OVER");
    std::printf("  peak resident (VmHWM)     %7.1f MB\n", StatusMB("VmHWM:"));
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
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return Child(std::atoi(argv[2]), std::strcmp(argv[3], "noisy") == 0);

    // bench_views [steps ...]: four steps unless told
    std::vector<int> stepCounts;
    for (int i = 1; i < argc; ++i)
        stepCounts.push_back(std::atoi(argv[i]));
    if (stepCounts.empty())
        stepCounts.push_back(4);
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("Eight 1920 x 1080 grey camera views, 8 x 50 polygon regions of %d points, %d templates a step; "
                "noisy pictures: sensor noise of %.0f grey levels\n",
                kPoints, kTemplates, kNoise);
    std::fflush(stdout);
    for (int steps : stepCounts)
        for (const char* kind : {"clean", "noisy"})
            for (const bool pinned : {false, true}) {
                if (pinned && cores <= 2)
                    continue;
                const QStringList child = {"--child", QString::number(steps), kind};
                QProcess run;
                run.setProcessChannelMode(QProcess::ForwardedChannels);
                if (pinned)
                    run.start("taskset", QStringList{"-c", "0,1", QCoreApplication::applicationFilePath()} + child);
                else
                    run.start(QCoreApplication::applicationFilePath(), child);
                run.waitForFinished(-1);
            }
    return 0;
}
