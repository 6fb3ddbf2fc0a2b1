// One repaint of the overview with eight 1920 x 1080 grey camera views of 50
// regions each (rectangles, circles and 20-point polygons, outlines and labels
// shown while running), against the baseline of the same eight frames expanded to
// 32-bit pixels and drawn scaled into their cells. Prints the milliseconds of
// each (median of the runs) and the ratio of the full repaint to the baseline.
// Target: the regions add at most 20 % to the baseline, and the repaint stays
// under 50 ms.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/Globals.h"
#include "app/lang/UiTextTable.h"
#include "inspection/shapes/ImageHelpers.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/ViewPainter.h"
#include "inspection/view/editing/RegionEditState.h"

namespace {

constexpr int kW = 1920, kH = 1080, kViews = 8, kRuns = 15;

struct View
{
    std::vector<unsigned char> frame, rgb, fail;
    QImage image;
    std::unique_ptr<CammerSingleton> block = std::make_unique<CammerSingleton>(0);
    bool roiOK[kMaxStep][kMaxRegion] = {};
    int roiValue[kMaxStep][kMaxRegion] = {};
    std::vector<QRect> cleared[kMaxStep];
    int counts[kMaxStep] = {};
    ViewPaintInput in;
};

void Build(View& v, int c, int cellW, int cellH)
{
    v.frame.resize(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            v.frame[size_t(y) * kW + size_t(x)] = uchar((x / 4 + y / 4 + c * 30) & 0xFF);
    v.rgb.assign(size_t(kW) * kH * 4, 0);
    v.fail.assign(size_t(kW) * kH, 0);
    v.image = QImage(v.rgb.data(), kW, kH, kW * 4, QImage::Format_RGB32);
    CammerSingleton& b = *v.block;
    b.roiCount[0] = kMaxRegion;
    for (int r = 0; r < kMaxRegion; ++r) {
        const int cx = 100 + (r % 10) * 180, cy = 110 + (r / 10) * 200;
        b.funcType[0][r] = r % 3 == 0 ? kFuncDefect : r % 3 == 1 ? kFuncSpot : kFuncTemperature;
        if (r % 3 == 0) {
            b.shapeType[0][r] = kShapeRect;
            b.rect[0][r].showRect = QRect(cx - 60, cy - 60, 120, 120);
        } else if (r % 3 == 1) {
            b.shapeType[0][r] = kShapeCircle;
            b.circle[0][r].centerX = cx;
            b.circle[0][r].centerY = cy;
            b.circle[0][r].radius = 60;
            b.circle[0][r].innerRadius = 20;
            b.circle[0][r].UpdateRect();
        } else {
            std::vector<QPoint> pts;
            for (int i = 0; i < 20; ++i) {
                const double a = 2.0 * M_PI * i / 20;
                pts.emplace_back(cx + int(60 * std::cos(a)), cy + int(60 * std::sin(a)));
            }
            b.shapeType[0][r] = kShapePolygon;
            b.polygon[0][r].SetPoints(20, pts.data());
        }
        b.BuildRegion(0, r, {1.0f, 1.0f, nullptr});
        v.roiOK[0][r] = true;
        v.roiValue[0][r] = 100 + r;
    }
    ViewPaintInput& in = v.in;
    in.cameraIndex = c;
    in.numCamera = kViews;
    in.viewCamera = kViews;
    in.imgWidth = kW;
    in.imgHeight = kH;
    in.frameSize = kW * kH;
    in.showFrame = v.frame.data();
    in.showRGB = v.rgb.data();
    in.showImage = &v.image;
    in.showScaleX = float(cellW) / kW;
    in.showScaleY = float(cellH) / kH;
    in.winScaleX = float(cellW) / kW;
    in.winScaleY = float(cellH) / kH;
    in.liveBlock = v.block.get();
    in.roiOK = v.roiOK;
    in.roiValue = v.roiValue;
    in.failMask = v.fail.data();
    in.ignoreCleared = v.cleared;
    in.templateCount = v.counts;
    in.recentNGCount = v.counts;
    in.source = -1;
    in.viewState = 0;
    in.showROI = true;
    in.dNum = 2;
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadUiTextTable();
    gShowW = kW;
    gShowH = kH;
    gLan = 1;
    // the overview of eight: four columns, two rows
    const int cellW = kW / 4, cellH = kH / 2;
    std::vector<std::unique_ptr<View>> views;
    for (int c = 0; c < kViews; ++c) {
        views.push_back(std::make_unique<View>());
        Build(*views.back(), c, cellW, cellH);
    }
    RegionEditState idle;
    for (auto& v : views)
        v->in.edit = &idle;
    QImage screen(kW, kH, QImage::Format_RGB32);

    const auto time = [&](auto paintOne) {
        std::vector<double> runs;
        for (int i = 0; i < kRuns; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int c = 0; c < kViews; ++c) {
                QPainter p(&screen);
                p.translate((c % 4) * cellW, (c / 4) * cellH);
                p.setClipRect(0, 0, cellW, cellH);
                paintOne(p, *views[size_t(c)]);
            }
            runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        return Median(runs);
    };
    const double bare = time([&](QPainter& p, View& v) {
        Gray2RGBA(v.frame.data(), reinterpret_cast<int*>(v.rgb.data()), kW, kH);
        p.drawImage(QRect(0, 0, cellW, cellH), v.image);
    });
    const double full = time([&](QPainter& p, View& v) { ViewPainter::Paint(p, cellW, cellH, v.in); });
    for (auto& v : views)
        v->in.showROI = false;
    const double header = time([&](QPainter& p, View& v) { ViewPainter::Paint(p, cellW, cellH, v.in); });

    std::printf("overview repaint, %d views of %d x %d grey, %d regions each (median of %d)\n", kViews, kW, kH,
                kMaxRegion, kRuns);
    std::printf("  bare frames (expand + scaled draw)  %7.2f ms\n", bare);
    std::printf("  frames and header texts             %7.2f ms\n", header);
    std::printf("  full repaint (frames + regions)     %7.2f ms\n", full);
    std::printf("  ratio full / bare                   %7.3f  (target <= 1.200: %s)\n", full / bare,
                full / bare <= 1.2 ? "met" : "NOT met");
    std::printf("  repaint under 50 ms                 %s%s\n", full < 50.0 ? "yes" : "no",
                bare >= 50.0 ? "  (the bare frames alone take 50 ms or more)" : "");
    return 0;
}
