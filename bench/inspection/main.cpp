// Time of one detection step: for 1, 2, 4 and 8 cameras of 1920 x 1080 grey,
// one step of 50 regions of mixed types (defect, spot, black, white,
// similarity, white count) with positioning on, the time of the step as the
// cycle runs it (StepFanOut::Ahead, then Inspect for every camera), with angle
// correction off and on. Printed beside T_floor, the time of one cv::absdiff +
// cv::threshold + cv::countNonZero pass over the same frames, and their ratio.
// Targets: 8 cameras with angle correction off under 25 ms per step; with angle
// correction on, under 60 ms per camera and under 150 ms for the 8-camera step.
// With angle correction on the clean frames are turned; each line prints how
// many cameras judged them OK (all must). Run it also under `taskset -c 0,1`.

#include <QCoreApplication>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <opencv2/core/utility.hpp>
#include <vector>

#include "tools/fixtures/RecongTestView.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/engine/ImgHomoTrans.h"
#include "inspection/engine/StepFanOut.h"
#include "tools/fixtures/Scenes.h"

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
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("detection step, 1920 x 1080 grey, 50 regions, positioning on (offset %d); load average %.1f, "
                "%d cores, %d pool threads\n",
                para.offset, load[0], cores, cv::getNumThreads());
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
            // With angle correction on, every camera is turned a little (1 to 4.5
            // degrees either way): the warp then leaves the picture's corners
            // without camera pixels, which must not make a clean frame NG.
            const double turn = angleCorrect ? (c % 2 ? -1.0 : 1.0) * (1.0 + 0.5 * double(c)) : 0.0;
            cams[c].frame = scenes::Noisy(
                scenes::Pose(canvas, kOrigin, cv::Size(kW, kH), kPart, turn, {25.0 + 5 * double(c), -18.0}), 2.0, r);
            cams[c].frame.copyTo(cams[c].view->grab);
        }
        for (int n : {1, 2, 4, 8}) {
            const int rounds = angleCorrect ? 5 : 25;
            std::vector<double> step, floor;
            int okCameras = 0;
            for (int round = 0; round <= rounds; ++round) {
                const Clock::time_point t0 = Clock::now();
                std::vector<CammerRecong*> engines;
                for (int c = 0; c < n; ++c)
                    engines.push_back(cams[size_t(c)].engine.get());
                StepFanOut::Ahead(engines, 0);
                for (CammerRecong* e : engines)
                    e->Inspect(0);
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
                floor.push_back(Ms(t1, t2));
                if (count < 0)
                    std::printf("?");
            }
            for (int c = 0; c < n; ++c)
                okCameras += cams[size_t(c)].view->out->cameraOK ? 1 : 0;
            const double s = Median(step);
            const double f = Median(floor);
            std::printf("%-8d %-16s %12.2f %12.2f %8.1f %14.2f   %d of %d cameras OK\n", n,
                        angleCorrect ? "on" : "off", s, f, s / f, s / n, okCameras, n);
        }
    }

    // Where one camera's time goes with angle correction on (camera 0, the step
    // as Inspect runs it on one camera, its loops on the whole pool).
    {
        CammerRecong& e = *cams[0].engine;
        std::vector<double> align, position, regions;
        for (int round = 0; round <= 10; ++round) {
            const Clock::time_point t0 = Clock::now();
            e.HomoTransShape(0);
            const Clock::time_point t1 = Clock::now();
            e.ShapeMatch(0);
            const Clock::time_point t2 = Clock::now();
            e.Run(0);
            const Clock::time_point t3 = Clock::now();
            if (round == 0)
                continue;
            align.push_back(Ms(t0, t1));
            position.push_back(Ms(t1, t2));
            regions.push_back(Ms(t2, t3));
        }
        std::printf("one camera, angle correction on: alignment %.2f ms, positioning %.2f ms, regions %.2f ms\n",
                    Median(align), Median(position), Median(regions));
    }

    // The alignment's answer on the bench's frames: the picture's four corners
    // carried by the homography, compared with the true pose of each camera, for
    // the aligner as it runs (reduced picture, refined at full size) and for the
    // full search alone (features at the full search's scale), run twice.
    {
        const auto corners = [](const cv::Mat& h) {
            std::vector<cv::Point2f> in = {{0, 0}, {float(kW), 0}, {float(kW), float(kH)}, {0, float(kH)}}, out;
            if (!h.empty())
                cv::perspectiveTransform(in, out, h);
            return out;
        };
        const auto apart = [&](const cv::Mat& a, const cv::Mat& b) {
            const std::vector<cv::Point2f> pa = corners(a), pb = corners(b);
            if (pa.empty() || pb.empty())
                return -1.0;
            double worst = 0;
            for (size_t i = 0; i < pa.size(); ++i)
                worst = std::max(worst, double(cv::norm(pa[i] - pb[i])));
            return worst;
        };
        std::printf("alignment at the picture's corners, px (worst of four): camera, turn, refined-true, full-true, "
                    "full-full (two runs), refined-full; ms single-threaded: refined, full\n");
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        for (size_t c = 0; c < cams.size(); ++c) {
            const double turn = (c % 2 ? -1.0 : 1.0) * (1.0 + 0.5 * double(c));
            cv::Mat a = cv::getRotationMatrix2D(cv::Point2f(kPart + cv::Point2f(kOrigin)), turn, 1.0);
            a.at<double>(0, 2) += 25.0 + 5 * double(c) - kOrigin.x;
            a.at<double>(1, 2) += -18.0 - kOrigin.y;
            cv::Mat pose = cv::Mat::eye(3, 3, CV_64F);
            a.copyTo(pose.rowRange(0, 2));
            const cv::Mat toOrigin = (cv::Mat_<double>(3, 3) << 1, 0, -kOrigin.x, 0, 1, -kOrigin.y, 0, 0, 1);
            const cv::Mat truth = toOrigin * pose.inv();   // frame -> template
            ImgHomoTrans& aligner = cams[c].engine->homo[0];
            const Clock::time_point t0 = Clock::now();
            const cv::Mat refined = aligner.FindHomography(cams[c].frame, 0.4f);
            const Clock::time_point t1 = Clock::now();
            const cv::Mat full = aligner.FullSearch(cams[c].frame, 0.4f);
            const Clock::time_point t2 = Clock::now();
            const cv::Mat again = aligner.FullSearch(cams[c].frame, 0.4f);
            std::printf("  %zu %+5.1f deg  %6.3f  %6.3f  %6.3f  %6.3f    %6.1f  %6.1f\n", c, turn, apart(refined, truth),
                        apart(full, truth), apart(full, again), apart(refined, full), Ms(t0, t1), Ms(t1, t2));
        }
        cv::setNumThreads(threads);
    }

    std::printf("targets: 8 cameras, angle correction off: step under 25 ms; angle correction on: under 60 ms per "
                "camera, 8-camera step under 150 ms\n");
    return 0;
}
