// Prints the time of the vision layer's calls on 1920 x 1080 frames, each
// beside the time of one cv::absdiff pass over the frame, and positioning beside
// a naive full-resolution cv::matchTemplate search. One core.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "platform/kelv/FindShape.h"
#include "platform/kelv/GrayMatch.h"
#include "platform/kelv/SURF.h"
#include "tools/fixtures/Scenes.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// Median time of runs calls, in milliseconds.
double Time(int runs, const std::function<void()>& call)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main()
{
    cv::setNumThreads(1);
    const cv::Point origin(400, 400);
    cv::Mat canvas = scenes::Background(cv::Size(kW + 800, kH + 800), 7);
    scenes::DrawPart(canvas, cv::Point2f(1150 + origin.x, 650 + origin.y), cv::Size(760, 420), 11);
    cv::RNG rng(1);
    const cv::Mat templ = scenes::Noisy(canvas(cv::Rect(origin, cv::Size(kW, kH))), 3.0, rng);
    const cv::Point2d centre(kW / 4 + 3 * kW / 8, kH / 4 + 3 * kH / 8);
    const cv::Mat shifted =
        scenes::Noisy(scenes::Pose(canvas, origin, cv::Size(kW, kH), centre, 0.0, {137, -58}), 3.0, rng);
    const cv::Mat turned =
        scenes::Noisy(scenes::Pose(canvas, origin, cv::Size(kW, kH), centre, 6.0, {-121, 77}), 3.0, rng);

    std::printf("vision layer bench: 1920 x 1080 frames, one core\n\n");
    cv::Mat diff;
    const double absdiff = Time(50, [&] { cv::absdiff(shifted, templ, diff); });
    std::printf("%-44s %9.3f ms\n", "cv::absdiff over the frame (reference)", absdiff);

    // Positioning: the default model of 3W/4 x 3H/4 and a whole-frame window.
    const cv::Rect rect(kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4);
    const cv::Mat mask(rect.size(), CV_8UC1, cv::Scalar(255));
    cv::Mat result;
    double naive = Time(1, [&] { cv::matchTemplate(shifted, templ(rect), result, cv::TM_CCOEFF_NORMED); });
    cv::Point best;
    cv::minMaxLoc(result, nullptr, nullptr, nullptr, &best);
    std::printf("%-44s %9.3f ms  = %7.1f x absdiff  (found shift %d, %d)\n",
                "naive cv::matchTemplate TM_CCOEFF_NORMED", naive, naive / absdiff, rect.x - best.x, rect.y - best.y);

    for (int range : {0, 10}) {
        FindShape shape;
        double create = Time(1, [&] {
            shape.CreateShape(templ(rect), 0.0, 0, range, rect.x + rect.width / 2, rect.y + rect.height / 2, false,
                              255, mask, 5, 0);
        });
        cv::Mat frame = (range == 0 ? shifted : turned).clone();
        int x = 0, y = 0;
        double score = 0, angle = 0;
        bool found = false;
        const double find = Time(21, [&] { found = shape.Find(frame, 0, &x, &y, &score, &angle); });
        char name[64];
        std::snprintf(name, sizeof name, "FindShape::Find, angle range %d", range);
        std::printf("%-44s %9.3f ms  = %7.1f x absdiff, %6.1f x faster than naive"
                    "  (found %d: shift %d, %d turn %.2f score %.1f; model built in %.1f ms)\n",
                    name, find, find / absdiff, naive / find, found, x, y, angle, score, create);
        if (range == 0)
            std::printf("    target: at least 20 x faster than naive: %s; within 15 ms: %s\n",
                        Verdict(naive / find >= 20), Verdict(find <= 15));
    }

    // 50 regions of 200 x 200 over the frame.
    std::vector<cv::Rect> regions;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 10; ++i)
            regions.emplace_back(20 + i * 188, 20 + j * 205, 200, 200);
    const cv::Mat frame = scenes::Noisy(canvas(cv::Rect(origin, cv::Size(kW, kH))), 3.0, rng);
    std::vector<GrayMatch> gray(regions.size());
    std::vector<SURF> surf(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        const cv::Mat all(200, 200, CV_8UC1, cv::Scalar(255));
        gray[i].Create(200, 200, all, 0);
        gray[i].AddTemp(templ(regions[i]));
        gray[i].Train(45, 0, 100, 150);
        surf[i].Create(200, 200, all);
        cv::Mat copy = templ(regions[i]).clone();
        surf[i].AddTemp(copy, 1, 50, 80);
        surf[i].Train(0, 0, 0, 0);
    }
    cv::Mat plane(kH, kW, CV_8UC1, cv::Scalar(0));
    const double grayTime = Time(21, [&] {
        for (size_t i = 0; i < regions.size(); ++i) {
            cv::Mat map = plane(regions[i]);
            gray[i].Match(frame(regions[i]), map);
        }
    });
    std::printf("%-44s %9.3f ms  = %7.1f x absdiff\n", "GrayMatch::Match, 50 regions of 200 x 200", grayTime,
                grayTime / absdiff);
    std::printf("    target: within 5 ms: %s\n", Verdict(grayTime <= 5));
    float lowest = 100;
    const double surfTime = Time(5, [&] {
        for (size_t i = 0; i < regions.size(); ++i) {
            cv::Mat copy = frame(regions[i]).clone();
            cv::Mat map(200, 200, CV_8UC1, cv::Scalar(0));
            lowest = std::min(lowest, surf[i].Match(copy, map));
        }
    });
    std::printf("%-44s %9.3f ms  = %7.1f x absdiff  (lowest score %.1f)\n", "SURF::Match, 50 regions of 200 x 200",
                surfTime, surfTime / absdiff, lowest);
    return 0;
}
