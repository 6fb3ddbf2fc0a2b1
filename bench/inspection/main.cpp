// Time of one detection step: for 1, 2, 4 and 8 cameras of 1920 x 1080 grey,
// one step of 50 regions of mixed types (defect, spot, black, white,
// similarity, white count) with positioning on, the time of HomoTransShape,
// ShapeMatch and Run for every camera, with angle correction off and on.
// Printed beside T_floor, the time of one cv::absdiff + cv::threshold +
// cv::countNonZero pass over the same frames, and their ratio.
// Targets: 8 cameras with angle correction off under 40 ms; with angle
// correction on, under 150 ms per camera.

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "RecongTestView.h"
#include "app/Globals.h"
#include "app/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "tests/kelv/Scenes.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
const cv::Point kOrigin(500, 500);
const cv::Size kCanvas(kW + 1000, kH + 1000);
const cv::Point2f kPart(960, 540);
const cv::Size kPartSize(1300, 760);

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Camera
{
    RecongTestView* view = nullptr;
    std::unique_ptr<CammerRecong> engine;
    cv::Mat frame;
};

// 49 judged regions in a 10 x 5 grid over the part (one cell left for the
// positioning region's place in the list) and the positioning region.
void AddRegions(RecongTestView& v)
{
    v.AddRegion(0, 3, cv::Rect(460, 260, 1000, 560), 50);
    const int types[] = {0, 1, 4, 5, 6, 7};
    for (int i = 0; i < 49; ++i) {
        const cv::Rect cell(370 + (i % 10) * 120, 230 + (i / 10) * 125, 100, 100);
        const int type = types[i % 6];
        switch (type) {
        case 0: v.AddRegion(0, 0, cell, 0, 45, 0); break;
        case 1: v.AddRegion(0, 1, cell, 25 << 8, 0, 50); break;
        case 4: v.AddRegion(0, 4, cell, 0, 20, 50); break;
        case 5: v.AddRegion(0, 5, cell, 0, 235, 50); break;
        case 6: v.AddRegion(0, 6, cell, 0, 60, 0); break;
        case 7: v.AddRegion(0, 7, cell, 3, 235, 5); break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WizardPara para;
    gpWPara = &para;
    gisColor = 0;
    for (int& e : para.stepEnable)
        e = 0;
    para.stepEnable[0] = 1;
    para.motionCorrect = 0;
    para.angle = 0;
    para.offset = 8000;
    para.filterSize = 3;
    para.minSpot = 3;
    para.minArea = 20;

    cv::Mat canvas = scenes::Background(kCanvas, 5);
    scenes::DrawPart(canvas, kPart + cv::Point2f(kOrigin), kPartSize, 8);
    // Marks on the mould around the part: the angle correction needs features
    // that survive the scaling to half a megapixel.
    cv::RNG marks(12);
    for (int i = 0; i < 600; ++i) {
        const cv::Point c(marks.uniform(0, canvas.cols), marks.uniform(0, canvas.rows));
        if (cv::Rect(cv::Point(kOrigin) + cv::Point(290, 150), cv::Size(1340, 780)).contains(c))
            continue;   // not on the part
        const int size = marks.uniform(3, 9);
        const cv::Scalar grey(marks.uniform(0, 2) ? 20 : 220);
        if (marks.uniform(0, 2))
            cv::circle(canvas, c, size, grey, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(canvas, cv::Rect(c.x, c.y, 2 * size, size), grey, cv::FILLED);
    }
    cv::RNG rng(3);
    const cv::Mat templ = scenes::Noisy(canvas(cv::Rect(kOrigin, cv::Size(kW, kH))), 2.0, rng);

    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = -1;
        std::fclose(f);
    }
    std::printf("detection step, 1920 x 1080 grey, 50 regions, positioning on (offset %d); load average %.1f, "
                "%d threads\n",
                para.offset, load[0], cv::getNumThreads());
    std::printf("%-8s %-16s %12s %12s %8s %14s\n", "cameras", "angle correction", "step ms", "T_floor ms", "ratio",
                "ms per camera");
    std::vector<Camera> cams(8);
    for (int angleCorrect = 0; angleCorrect <= 1; ++angleCorrect) {
        para.isAngleCorrect = angleCorrect;
        for (size_t c = 0; c < cams.size(); ++c) {
            auto view = std::make_unique<RecongTestView>(kW, kH, false, 2);
            view->SetTemplate(0, 0, templ);
            view->templateCount[0] = 1;
            AddRegions(*view);
            cams[c].view = view.get();
            cams[c].engine = std::make_unique<CammerRecong>(std::move(view));
            cams[c].engine->outputs.regionResult = [](const param_roi&) {};
            cams[c].engine->outputs.record = [](const QString&) {};
            cv::RNG r(uint64_t(c) + 10);
            cams[c].frame = scenes::Noisy(
                scenes::Pose(canvas, kOrigin, cv::Size(kW, kH), kPart, 0, {25.0 + 5 * double(c), -18.0}), 2.0, r);
            cams[c].frame.copyTo(cams[c].view->grab);
        }
        for (int n : {1, 2, 4, 8}) {
            const int rounds = angleCorrect ? 5 : 25;
            std::vector<double> step, floor, homoMs, shapeMs, runMs;
            int okCameras = 0;
            for (int round = 0; round <= rounds; ++round) {
                double parts[3] = {0, 0, 0};
                const Clock::time_point t0 = Clock::now();
                for (int c = 0; c < n; ++c) {
                    CammerRecong& e = *cams[size_t(c)].engine;
                    const Clock::time_point a = Clock::now();
                    e.HomoTransShape(0);
                    const Clock::time_point b = Clock::now();
                    e.ShapeMatch(0);
                    const Clock::time_point d = Clock::now();
                    e.Run(0);
                    const Clock::time_point f = Clock::now();
                    parts[0] += Ms(a, b);
                    parts[1] += Ms(b, d);
                    parts[2] += Ms(d, f);
                }
                const Clock::time_point t1 = Clock::now();
                long long count = 0;
                for (int c = 0; c < n; ++c) {
                    cv::Mat diff, bin;
                    cv::absdiff(cams[size_t(c)].frame, templ, diff);
                    cv::threshold(diff, bin, 40, 255, cv::THRESH_BINARY);
                    count += cv::countNonZero(bin);
                }
                const Clock::time_point t2 = Clock::now();
                if (round == 0)
                    continue;   // warm-up
                step.push_back(Ms(t0, t1));
                homoMs.push_back(parts[0]);
                shapeMs.push_back(parts[1]);
                runMs.push_back(parts[2]);
                floor.push_back(Ms(t1, t2));
                if (count < 0)
                    std::printf("?");
            }
            for (int c = 0; c < n; ++c)
                okCameras += cams[size_t(c)].view->out->cameraOK ? 1 : 0;
            const double s = Median(step);
            const double f = Median(floor);
            std::printf("%-8d %-16s %12.2f %12.2f %8.1f %14.2f   homography %.2f, positioning %.2f, regions %.2f; "
                        "%d of %d cameras OK\n",
                        n, angleCorrect ? "on" : "off", s, f, s / f, s / n, Median(homoMs), Median(shapeMs),
                        Median(runMs), okCameras, n);
        }
    }
    std::printf("targets: 8 cameras, angle correction off: step under 40 ms; angle correction on: under 150 ms per "
                "camera\n");
    return 0;
}
