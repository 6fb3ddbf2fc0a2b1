// Accuracy of defect regions as the detection engine runs them: one defect
// region over each generated picture (PairGenerator: fine-structured parts,
// planted defects of 3 to 40 px and larger foreign objects, residual
// misalignment, blur, lighting, noise, JPEG), judged with CammerRecong::Run.
//
// Three sets of pictures, each reported on its own with the baseline beside
// it: soft (anti-aliased, blurred) edges with the residual misalignment that
// positioning leaves (up to 1 px, 0.3 degrees); the same with the camera
// shaken by up to 6 px more; hard edges (drawn without anti-aliasing, shifted,
// binarised, every edge moved on its own by up to a pixel) with the same shake.
//
// By default every set is measured over five seeds of the generator (kSeeds),
// each a fresh lot of pictures: per seed, at the factory settings
// (sensitivity 45, filter size 3, "Match template brightness" off), the
// recall (a defect box is found when a reported blob touches it), the false
// blobs per picture, the blobs on the same pairs without defects at the
// loosest setting (sensitivity 0, filter size 1), the residual alignment's
// largest error against the true pose, and a plain 5 x 5 min/max envelope of
// the template with a fixed tolerance and a 3 x 3 opening on the same
// pictures; then the mean and the worst over the seeds, and the time per
// megapixel of the engine and the baseline measured in one run (one core).
//
// Run by hand:
//   bench_accuracy [pictures (default 120)] [set]   the five seeds
//   bench_accuracy --grid [pictures] [seed (default 33)] [set]
//                                              one seed over the grid of
//                                              operator settings (sensitivity
//                                              x filter size, brightness
//                                              matching off and on), recall by
//                                              defect kind and size, the
//                                              baseline's other tolerances
//   bench_accuracy --timing [pictures] [set]   only the time per megapixel
//   bench_accuracy --dump DIR [pictures] [seed] [set] writes the pairs
//                                              (template, test, test with its
//                                              boxes) as PNG
//   bench_accuracy --clean DIR [pictures] [set] the blobs of the dumped pairs
//                                              without defects at sensitivity 0,
//                                              filter size 1 (boxes; each map
//                                              written beside its pair)
//   bench_accuracy --misses DIR [pictures] [seed] [set] the defects the
//                                              defaults miss, one line each,
//                                              crops of each written to DIR
//   bench_accuracy --pose [pictures] [seed] [set] the residual alignment's
//                                              error at the worst corner
//                                              against the true pose (mean,
//                                              largest) and in the turn
//   bench_accuracy --monotone [pictures] [seed] [filter] [set] every step of
//                                              sensitivity, 0 to 255, per pair:
//                                              the region's value falling from
//                                              one step to the next stricter
//                                              one, and a defect found at one
//                                              step and no longer touched by any
//                                              blob at the next, are listed
// set: soft, shaken or hard (default: all three).

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "BlobScorer.h"
#include "EnvelopeBaseline.h"
#include "PairGenerator.h"
#include "tools/fixtures/RecongTestView.h"
#include "app/Globals.h"
#include "app/params/WizardPara.h"
#include "inspection/engine/CammerRecong.h"
#include "platform/kelv/FineAlign.h"

namespace {

using Clock = std::chrono::steady_clock;
using Pairs = std::vector<PairGenerator::Pair>;

constexpr int kDefaultSensitivity = 45;   // a new region's sensitivity
constexpr int kDefaultFilter = 3;         // factory filter size
// The baseline's tolerance (grey levels beyond the envelope): the noise of the
// difference of two shots (about 3.5 grey levels) three times over, which
// also covers the 5 % gain change at mid grey.
constexpr int kBaselineTolerance = 10;
const cv::Size kSize(384, 288);

// Size classes of defects: 3-4, 5-9, 10-19, 20 px and more.
int SizeClass(int size)
{
    return size < 5 ? 0 : size < 10 ? 1 : size < 20 ? 2 : 3;
}

struct Tally
{
    long defects = 0;
    long found = 0;
    long falseBlobs = 0;
    long pictures = 0;
    std::map<std::string, std::pair<long, long>> byKind;   // found, defects
    std::pair<long, long> bySize[4] = {};                   // 3-4, 5-9, 10-19, 20+ px

    void Add(const BlobScorer::Score& s, const std::vector<PairGenerator::Defect>& d)
    {
        defects += s.defects;
        found += s.found;
        falseBlobs += s.falseBlobs;
        ++pictures;
        for (size_t i = 0; i < d.size(); ++i) {
            if (!d[i].visible)
                continue;
            auto& k = byKind[d[i].kind];
            k.first += s.hit[i] ? 1 : 0;
            ++k.second;
            auto& z = bySize[SizeClass(d[i].size)];
            z.first += s.hit[i] ? 1 : 0;
            ++z.second;
        }
    }
    double Recall() const { return defects ? 100.0 * double(found) / double(defects) : 0; }
    double FalsePerPicture() const { return pictures ? double(falseBlobs) / double(pictures) : 0; }
};

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void PrintKinds(const Tally& t)
{
    std::printf("    by kind:");
    for (const auto& k : t.byKind)
        std::printf("  %s %ld/%ld", k.first.c_str(), k.second.first, k.second.second);
    std::printf("\n    by size:");
    static const char* const kSizes[] = {"3-4 px", "5-9 px", "10-19 px", "20+ px"};
    for (int c = 0; c < 4; ++c)
        std::printf("  %s %ld/%ld", kSizes[c], t.bySize[c].first, t.bySize[c].second);
    std::printf("\n");
}

// The engine over one view of kSize: one defect region over the whole
// picture, step 0, one template slot.
struct Engine
{
    RecongTestView* view = nullptr;
    std::unique_ptr<CammerRecong> recong;

    Engine()
    {
        auto owned = std::make_unique<RecongTestView>(kSize.width, kSize.height, false, 1);
        view = owned.get();
        view->templateCount[0] = 1;
        view->AddRegion(0, 0, cv::Rect(cv::Point(0, 0), kSize), 0, kDefaultSensitivity, 0);
        recong = std::make_unique<CammerRecong>(std::move(owned));
        recong->outputs.record = [](const QString&) {};
        recong->outputs.regionResult = [](const param_roi&) {};
    }
    void Load(const PairGenerator::Pair& p, int sensitivity, bool clean = false)
    {
        view->SetTemplate(0, 0, p.templ);
        view->SetFrame(clean ? p.clean : p.test);
        view->Reg(0, 0).sensitivity = sensitivity;
    }
};

void Dump(const Pairs& pairs, const std::string& dir)
{
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& p = pairs[i];
        const std::string stem = dir + "pair" + std::to_string(i);
        cv::imwrite(stem + "-template.png", p.templ);
        cv::imwrite(stem + "-test.png", p.test);
        cv::imwrite(stem + "-clean.png", p.clean);
        // Three times as large, boxes red (blue: below the contrast counted).
        cv::Mat boxes;
        cv::resize(p.test, boxes, p.test.size() * 3, 0, 0, cv::INTER_NEAREST);
        cv::cvtColor(boxes, boxes, cv::COLOR_GRAY2BGR);
        for (const auto& d : p.defects)
            cv::rectangle(boxes, cv::Rect(d.box.tl() * 3, d.box.size() * 3),
                          d.visible ? cv::Scalar(0, 0, 255) : cv::Scalar(255, 0, 0));
        cv::imwrite(stem + "-boxes.png", boxes);
    }
}

// The blobs of dumped pairs without defects at the loosest setting, read
// back from the PNG files --dump writes (the same pixels, without generating
// them again).
void CleanBlobs(Engine& engine, WizardPara& para, const std::string& stemOf, int pictures)
{
    para.filterSize = 1;
    long total = 0, withBlobs = 0;
    for (int i = 0; i < pictures; ++i) {
        const std::string stem = stemOf + "pair" + std::to_string(i);
        PairGenerator::Pair p;
        p.templ = cv::imread(stem + "-template.png", cv::IMREAD_GRAYSCALE);
        p.clean = cv::imread(stem + "-clean.png", cv::IMREAD_GRAYSCALE);
        if (p.templ.empty() || p.clean.empty())
            break;
        p.test = p.clean;
        engine.Load(p, 0, true);
        engine.recong->VarTrain(0);
        engine.recong->Run(0);
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(engine.view->failMask, labels, stats, centroids, 8, CV_32S) - 1;
        if (n <= 0)
            continue;
        total += n;
        ++withBlobs;
        std::printf("pair %d:", i);
        for (int b = 1; b <= n; ++b)
            std::printf("  %dx%d at (%d,%d) %d px", stats.at<int>(b, cv::CC_STAT_WIDTH),
                        stats.at<int>(b, cv::CC_STAT_HEIGHT), stats.at<int>(b, cv::CC_STAT_LEFT),
                        stats.at<int>(b, cv::CC_STAT_TOP), stats.at<int>(b, cv::CC_STAT_AREA));
        std::printf("\n");
        cv::imwrite(stem + "-cleanmap.png", engine.view->failMask);
    }
    std::printf("%ld blobs in %ld pictures\n", total, withBlobs);
    para.filterSize = kDefaultFilter;
}

long Blobs(const cv::Mat& map);

// The side of the largest square inside the non-zero pixels of bin.
int Square(const cv::Mat& bin)
{
    int side = 0;
    for (int k = 1; k < 12; ++k) {
        cv::Mat er;
        cv::erode(bin, er, cv::Mat::ones(k, k, CV_8U), cv::Point(0, 0), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        if (cv::countNonZero(er) == 0)
            break;
        side = k;
    }
    return side;
}

// Every visible defect the defaults miss, one line each: its kind, size and
// box, whether filter sizes 1 and 2 find it, how wide the change it makes is
// (the largest square inside the pixels the defect changes) and the blobs
// that touch its box at filter size 1 (pixels, box, largest square inside);
// below it the template laid onto the test's pose, the test and the map at
// filter size 1 as text; crops of template, test, the change and the map at
// filter size 1 (eight times as large) go to DIR. Then the figures at filter
// sizes 1 to 3 and the blobs on the pairs without defects at sensitivity 0.
void Misses(Engine& engine, WizardPara& para, const Pairs& pairs, const std::string& dir)
{
    const BlobScorer scorer(2);
    const int filters[] = {1, 2, 3};
    long missed = 0, total = 0, falseBlobs[3] = {}, found[3] = {}, clean = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& p = pairs[i];
        engine.Load(p, kDefaultSensitivity);
        engine.recong->VarTrain(0);
        BlobScorer::Score score[3];
        cv::Mat maps[3];
        for (int f = 0; f < 3; ++f) {
            para.filterSize = filters[f];
            engine.recong->Run(0);
            maps[f] = engine.view->failMask.clone();
            score[f] = scorer.Measure(maps[f], p.defects);
            falseBlobs[f] += score[f].falseBlobs;
            found[f] += score[f].found;
        }
        para.filterSize = 1;
        engine.Load(p, 0, true);
        engine.recong->VarTrain(0);
        engine.recong->Run(0);
        clean += Blobs(engine.view->failMask);
        para.filterSize = kDefaultFilter;
        cv::Mat change;
        cv::compare(p.test, p.clean, change, cv::CMP_NE);
        cv::Mat labels, stats, centroids;
        cv::connectedComponentsWithStats(maps[0], labels, stats, centroids, 8, CV_32S);
        for (size_t k = 0; k < p.defects.size(); ++k) {
            const auto& d = p.defects[k];
            if (!d.visible)
                continue;
            ++total;
            if (score[2].hit[k])
                continue;
            ++missed;
            const cv::Rect box = d.box & cv::Rect(cv::Point(0, 0), kSize);
            const cv::Mat ch = change(box);
            std::printf("pair %zu %-14s size %2d box %dx%d at (%d,%d) f1 %d f2 %d  change %d px square %d  blobs:", i,
                        d.kind.c_str(), d.size, box.width, box.height, box.x, box.y, int(score[0].hit[k]),
                        int(score[1].hit[k]), cv::countNonZero(ch), Square(ch));
            std::vector<int> seen;
            const cv::Rect wide = (box - cv::Point(2, 2) + cv::Size(4, 4)) & cv::Rect(cv::Point(0, 0), kSize);
            for (int y = wide.y; y < wide.br().y; ++y)
                for (int x = wide.x; x < wide.br().x; ++x) {
                    const int l = labels.at<int>(y, x);
                    if (l > 0 && std::find(seen.begin(), seen.end(), l) == seen.end()) {
                        seen.push_back(l);
                        const cv::Rect b(stats.at<int>(l, cv::CC_STAT_LEFT), stats.at<int>(l, cv::CC_STAT_TOP),
                                         stats.at<int>(l, cv::CC_STAT_WIDTH), stats.at<int>(l, cv::CC_STAT_HEIGHT));
                        cv::Mat one;
                        cv::compare(labels(b), l, one, cv::CMP_EQ);
                        std::printf("  %d px %dx%d sq %d", stats.at<int>(l, cv::CC_STAT_AREA), b.width, b.height,
                                    Square(one));
                    }
                }
            std::printf("\n");
            if (box.width <= 40 && box.height <= 40) {
                // Template laid onto the test's pose (nearest pixel), the
                // test (X: the defect made it bright, o: dark), the map at
                // filter size 1.
                const double th = p.angle * CV_PI / 180, c = std::cos(th), sn = std::sin(th);
                const double cx = (kSize.width - 1) / 2.0, cy = (kSize.height - 1) / 2.0;
                const cv::Rect g = (box - cv::Point(3, 3) + cv::Size(6, 6)) & cv::Rect(cv::Point(0, 0), kSize);
                for (int y = g.y; y < g.br().y; ++y) {
                    std::string t, u, m;
                    for (int x = g.x; x < g.br().x; ++x) {
                        const double dx = x - cx - p.shiftX, dy = y - cy - p.shiftY;
                        const int qx = cvRound(c * dx + sn * dy + cx), qy = cvRound(-sn * dx + c * dy + cy);
                        const bool in = qx >= 0 && qy >= 0 && qx < kSize.width && qy < kSize.height;
                        t += in ? (p.templ.at<uchar>(qy, qx) > 127 ? '#' : '.') : '?';
                        const bool v = p.test.at<uchar>(y, x) > 127, cl = p.clean.at<uchar>(y, x) > 127;
                        u += v != cl ? (v ? 'X' : 'o') : (v ? '#' : '.');
                        m += maps[0].at<uchar>(y, x) ? '*' : '.';
                    }
                    std::printf("    %s   %s   %s\n", t.c_str(), u.c_str(), m.c_str());
                }
            }
            if (!dir.empty()) {
                const cv::Rect crop = (box - cv::Point(6, 6) + cv::Size(12, 12)) & cv::Rect(cv::Point(0, 0), kSize);
                cv::Mat row;
                std::vector<cv::Mat> parts = {p.templ(crop), p.test(crop), change(crop), maps[0](crop)};
                cv::hconcat(parts, row);
                cv::resize(row, row, row.size() * 8, 0, 0, cv::INTER_NEAREST);
                cv::imwrite(dir + "/miss-" + std::to_string(i) + "-" + std::to_string(k) + ".png", row);
            }
        }
    }
    std::printf("%ld of %ld visible defects missed at the defaults\n", missed, total);
    for (int f = 0; f < 3; ++f)
        std::printf("filter %d: %.1f %% found, %.2f false blobs per picture\n", filters[f],
                    100.0 * double(found[f]) / double(std::max(total, 1L)), double(falseBlobs[f]) / double(pairs.size()));
    std::printf("clean pairs at sensitivity 0, filter size 1: %ld blobs\n", clean);
}

// Sensitivity must be monotonic per defect: every defect found at step s
// (a reported blob touches its box) is found at s + 1 too. Each pair is run
// at every step from 0 to 255 at one filter size. A defect found at s that no
// blob touches at all at s + 1 breaks the rule and is listed with the step at
// which it is found again. At strict steps a defect's blob may join the
// deviations around it into one that spreads far beyond the defect and so
// reports nothing: the defect is still touched, its blob no longer separate.
// That is no break; such steps are counted apart ("joined"), by range of s.
// Per blob as well: a blob of step s with no marked pixel within 2 pixels of
// its box at s + 1 is lost; those on a defect are listed, the others counted
// by range of s. A stricter step never lowers the region's value (the sum of
// its blobs' areas, as the engine reports it), nor shrinks a blob: the blobs
// of s + 1 that touch a blob of s hold at least as many pixels. Each fall is
// counted by range of s, the first few values of a pair listed.
void Monotone(Engine& engine, WizardPara& para, const Pairs& pairs, int filter)
{
    const BlobScorer scorer(2);
    para.filterSize = filter;
    constexpr int kRanges = 5;
    static const int kFrom[kRanges + 1] = {0, 45, 90, 135, 180, 256};
    const auto range = [](int s) {
        int r = 0;
        while (s >= kFrom[r + 1])
            ++r;
        return r;
    };
    long breaks = 0, defects = 0, pairsBroken = 0, joined[kRanges] = {}, lost[kRanges] = {}, lostOnDefects = 0;
    long valueFalls[kRanges] = {}, blobFalls[kRanges] = {}, pairsFalling = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& p = pairs[i];
        const size_t n = p.defects.size();
        // found[s][k]: a reported blob touches defect k; near[s][k]: any blob does.
        std::vector<std::vector<bool>> found(256, std::vector<bool>(n)), near(256, std::vector<bool>(n));
        cv::Mat before, labels, stats, centroids;
        int valueBefore = 0, listed = 0;
        for (int s = 0; s <= 255; ++s) {
            engine.Load(p, s);
            engine.recong->VarTrain(0);
            engine.recong->Run(0);
            const cv::Mat& map = engine.view->failMask;
            const cv::Rect all(cv::Point(0, 0), map.size());
            const int value = engine.view->out->roiValue[0][0];
            if (s > 0 && value < valueBefore) {
                ++valueFalls[range(s - 1)];
                if (listed++ < 3)
                    std::printf("pair %zu: value %d at %d, %d at %d\n", i, valueBefore, s - 1, value, s);
            }
            if (!before.empty()) {
                // Each blob of the step before against the blobs of this step that touch it.
                cv::Mat now, nowStats, nowCentroids;
                cv::connectedComponentsWithStats(map, now, nowStats, nowCentroids, 8, CV_32S);
                const int blobs = cv::connectedComponentsWithStats(before, labels, stats, centroids, 8, CV_32S);
                std::vector<std::vector<int>> touching(size_t(std::max(blobs, 1)));
                for (int y = 0; y < map.rows; ++y) {
                    const int* l = labels.ptr<int>(y);
                    const int* m = now.ptr<int>(y);
                    for (int x = 0; x < map.cols; ++x)
                        if (l[x] && m[x]
                            && std::find(touching[size_t(l[x])].begin(), touching[size_t(l[x])].end(), m[x])
                                   == touching[size_t(l[x])].end())
                            touching[size_t(l[x])].push_back(m[x]);
                }
                for (int b = 1; b < blobs; ++b) {
                    long area = 0;
                    for (const int m : touching[size_t(b)])
                        area += nowStats.at<int>(m, cv::CC_STAT_AREA);
                    if (area < stats.at<int>(b, cv::CC_STAT_AREA))
                        ++blobFalls[range(s - 1)];
                }
            }
            valueBefore = value;
            const BlobScorer::Score score = scorer.Measure(map, p.defects);
            for (size_t k = 0; k < n; ++k) {
                found[size_t(s)][k] = score.hit[k];
                near[size_t(s)][k] = cv::countNonZero(map((p.defects[k].box - cv::Point(2, 2) + cv::Size(4, 4)) & all)) > 0;
            }
            if (!before.empty()) {
                const int blobs = cv::connectedComponentsWithStats(before, labels, stats, centroids, 8, CV_32S);
                for (int b = 1; b < blobs; ++b) {
                    const cv::Rect box(stats.at<int>(b, cv::CC_STAT_LEFT), stats.at<int>(b, cv::CC_STAT_TOP),
                                       stats.at<int>(b, cv::CC_STAT_WIDTH), stats.at<int>(b, cv::CC_STAT_HEIGHT));
                    if (cv::countNonZero(map((box - cv::Point(2, 2) + cv::Size(4, 4)) & all)) > 0)
                        continue;
                    bool onDefect = false;
                    for (const auto& d : p.defects)
                        onDefect = onDefect || (d.visible && (d.box & box).area() > 0);
                    if (!onDefect) {
                        ++lost[range(s - 1)];
                        continue;
                    }
                    ++lostOnDefects;
                    std::printf("pair %zu: blob on a defect %dx%d at (%d,%d), %d px, at %d, nothing within 2 px at %d\n",
                                i, box.width, box.height, box.x, box.y, stats.at<int>(b, cv::CC_STAT_AREA), s - 1, s);
                }
            }
            map.copyTo(before);
        }
        bool broken = false;
        for (size_t k = 0; k < n; ++k) {
            const auto& d = p.defects[k];
            if (!d.visible)
                continue;
            ++defects;
            for (int s = 0; s < 255; ++s) {
                if (!found[size_t(s)][k] || found[size_t(s) + 1][k])
                    continue;
                if (near[size_t(s) + 1][k]) {
                    ++joined[range(s)];
                    continue;
                }
                ++breaks;
                broken = true;
                int again = s + 2;
                while (again <= 255 && !found[size_t(again)][k])
                    ++again;
                std::printf("pair %zu defect %zu %-14s size %2d box %dx%d at (%d,%d): found at %d, nothing at %d, found "
                            "again at %s\n",
                            i, k, d.kind.c_str(), d.size, d.box.width, d.box.height, d.box.x, d.box.y, s, s + 1,
                            again <= 255 ? std::to_string(again).c_str() : "none");
            }
        }
        pairsBroken += broken ? 1 : 0;
        pairsFalling += listed > 0 ? 1 : 0;
    }
    std::printf("filter %d, sensitivity 0-255, %ld visible defects: %ld steps where a found defect is lost (in %ld "
                "pictures), %ld blobs on defects lost\n",
                filter, defects, breaks, pairsBroken, lostOnDefects);
    std::printf("  steps from s in");
    for (int r = 0; r < kRanges; ++r)
        std::printf("  %d-%d", kFrom[r], kFrom[r + 1] - 1);
    std::printf("\n  a defect's blob joins one that reports nothing:");
    for (int r = 0; r < kRanges; ++r)
        std::printf("  %ld", joined[r]);
    std::printf("\n  a blob off the defects is lost:");
    for (int r = 0; r < kRanges; ++r)
        std::printf("  %ld", lost[r]);
    std::printf("\n  the region's value falls:");
    long falls = 0;
    for (int r = 0; r < kRanges; ++r) {
        std::printf("  %ld", valueFalls[r]);
        falls += valueFalls[r];
    }
    std::printf("\n  a blob shrinks:");
    for (int r = 0; r < kRanges; ++r)
        std::printf("  %ld", blobFalls[r]);
    std::printf("\nthe region's value falls at %ld steps (in %ld of %zu pictures)\n", falls, pairsFalling, pairs.size());
    para.filterSize = kDefaultFilter;
}

struct Timing
{
    double engine = 0;   // ms per megapixel
    double baseline = 0;
    double training = 0;
};

// Time per megapixel of the engine's Run at the defaults and of the
// baseline's inspection at tolerance, one core: each picture is loaded and
// trained, then inspected by both, in 9 passes over all pictures (after one
// to warm up); each picture counts with its fastest pass for each of the
// three (the least disturbed by other work on the machine, which the two
// sides then share alike).
Timing Time(Engine& engine, WizardPara& para, const Pairs& pairs, int tolerance)
{
    para.isMatchBright = 0;
    para.filterSize = kDefaultFilter;
    EnvelopeBaseline baseline;
    cv::Mat map, plane;
    constexpr double kNone = 1e300;
    std::vector<double> engineMs(pairs.size(), kNone), baseMs(pairs.size(), kNone), trainMs(pairs.size(), kNone);
    for (int pass = 0; pass < 10; ++pass) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto& p = pairs[i];
            engine.Load(p, kDefaultSensitivity);
            const Clock::time_point t0 = Clock::now();
            engine.recong->VarTrain(0);
            const Clock::time_point t1 = Clock::now();
            engine.recong->Run(0);
            const Clock::time_point t2 = Clock::now();
            baseline.Train(p.templ, tolerance);
            const Clock::time_point t3 = Clock::now();
            baseline.Inspect(p.test, map, plane);
            const Clock::time_point t4 = Clock::now();
            if (pass == 0)
                continue;   // warm-up
            trainMs[i] = std::min(trainMs[i], Ms(t0, t1));
            engineMs[i] = std::min(engineMs[i], Ms(t1, t2));
            baseMs[i] = std::min(baseMs[i], Ms(t3, t4));
        }
    }
    const auto total = [](const std::vector<double>& v) {
        double sum = 0;
        for (double ms : v)
            sum += ms;
        return sum;
    };
    const double mp = kSize.area() / 1e6 * double(pairs.size());
    return {total(engineMs) / mp, total(baseMs) / mp, total(trainMs) / mp};
}

void PrintTiming(const Timing& t)
{
    std::printf("time per megapixel, one core: engine Run (defect region, defaults) %.2f ms, baseline inspection "
                "%.2f ms, ratio %.2f; engine training %.2f ms\n\n",
                t.engine, t.baseline, t.engine / t.baseline, t.training);
}

struct SetKind
{
    const char* key;
    const char* title;
    PairGenerator::Options options;
};

const SetKind kSets[] = {
    {"soft", "soft edges, residual misalignment up to 1 px and 0.3 degrees", {0, false}},
    {"shaken", "soft edges, camera shaken by up to 6 px more (0.3 degrees)", {6, false}},
    {"hard", "hard edges binarised, every edge moved by up to a pixel, camera shaken by up to 6 px (0.3 degrees)",
     {6, true}},
};

struct Summary
{
    std::string title;
    double recall = 0, falseBlobs = 0, baseRecall = 0, baseFalse = 0, ratio = 0;
    long cleanBlobs = 0, cleanPictures = 0;
    bool met = false;
};

// Blobs (8-connected) of a map.
long Blobs(const cv::Mat& map)
{
    cv::Mat labels;
    return cv::connectedComponents(map, labels, 8, CV_32S) - 1;
}

Summary RunSet(const SetKind& set, WizardPara& para, Engine& engine, int pictures, uint64_t seed)
{
    para.isMatchBright = 0;
    para.filterSize = kDefaultFilter;
    PairGenerator generator(kSize, seed, set.options);
    const Clock::time_point g0 = Clock::now();
    Pairs pairs;
    for (int i = 0; i < pictures; ++i)
        pairs.push_back(generator.Make(i));
    const Clock::time_point g1 = Clock::now();
    const std::vector<int> tolerances = {6, 8, 10, 12, 15, 20, 25, 30, 40, 50};

    std::map<std::string, int> kinds;
    int visible = 0, invisible = 0;
    for (const auto& p : pairs)
        for (const auto& d : p.defects) {
            if (d.visible) {
                ++kinds[d.kind];
                ++visible;
            } else {
                ++invisible;
            }
        }
    std::printf("=== set \"%s\": %s\n", set.key, set.title);
    std::printf("%d pictures of %d x %d, seed %llu (generated in %.1f s), one core\n", pictures, kSize.width,
                kSize.height, static_cast<unsigned long long>(seed), Ms(g0, g1) / 1000);
    std::printf("defects: %d visible (", visible);
    for (const auto& k : kinds)
        std::printf(" %s %d", k.first.c_str(), k.second);
    std::printf(" ), %d %s, not counted\n\n", invisible,
                set.options.hardEdges ? "no wider than a pixel after binarising" : "below 15 grey levels of contrast");

    std::vector<int> sensitivities;
    for (int s = 0; s <= 255; s += 15)
        sensitivities.push_back(s);
    const std::vector<int> filters = {1, 2, 3, 4, 5, 6, 8, 10};
    const BlobScorer scorer(2);

    // tallies[bright][sensitivity][filter]
    std::vector<std::vector<std::vector<Tally>>> tallies(
        2, std::vector<std::vector<Tally>>(sensitivities.size(), std::vector<Tally>(filters.size())));
    for (int bright = 0; bright < 2; ++bright) {
        para.isMatchBright = bright;
        for (const auto& p : pairs)
            for (size_t si = 0; si < sensitivities.size(); ++si) {
                engine.Load(p, sensitivities[si]);
                engine.recong->VarTrain(0);
                for (size_t fi = 0; fi < filters.size(); ++fi) {
                    para.filterSize = filters[fi];
                    engine.recong->Run(0);
                    tallies[size_t(bright)][si][fi].Add(scorer.Measure(engine.view->failMask, p.defects), p.defects);
                }
            }
    }
    para.isMatchBright = 0;

    // The same pairs without defects at the loosest setting.
    Summary out;
    out.title = set.key;
    para.filterSize = 1;
    for (const auto& p : pairs) {
        engine.Load(p, 0, true);
        engine.recong->VarTrain(0);
        engine.recong->Run(0);
        const long n = Blobs(engine.view->failMask);
        out.cleanBlobs += n;
        out.cleanPictures += n > 0 ? 1 : 0;
    }
    para.filterSize = kDefaultFilter;

    // Baseline over a range of tolerances.
    std::vector<Tally> base(tolerances.size());
    EnvelopeBaseline baseline;
    cv::Mat baseMap, basePlane;
    for (const auto& p : pairs)
        for (size_t ti = 0; ti < tolerances.size(); ++ti) {
            baseline.Train(p.templ, tolerances[ti]);
            baseline.Inspect(p.test, baseMap, basePlane);
            base[ti].Add(scorer.Measure(baseMap, p.defects), p.defects);
        }

    for (int bright = 0; bright < 2; ++bright) {
        std::printf("GrayMatch in the engine, \"Match template brightness\" %s: recall %% / false blobs per picture\n",
                    bright ? "on" : "off");
        std::printf("%-6s", "sens");
        for (int f : filters)
            std::printf("   filter %-4d", f);
        std::printf("\n");
        for (size_t si = 0; si < sensitivities.size(); ++si) {
            std::printf("%-6d", sensitivities[si]);
            for (size_t fi = 0; fi < filters.size(); ++fi) {
                const Tally& t = tallies[size_t(bright)][si][fi];
                std::printf("  %5.1f/%-6.2f", t.Recall(), t.FalsePerPicture());
            }
            std::printf("\n");
        }
        std::printf("\n");
    }
    std::printf("baseline (5 x 5 envelope + tolerance, 3 x 3 opening): recall %% / false blobs per picture\n");
    for (size_t ti = 0; ti < tolerances.size(); ++ti)
        std::printf("  tolerance %-3d %5.1f / %.2f\n", tolerances[ti], base[ti].Recall(), base[ti].FalsePerPicture());

    // The baseline's reference point: the fixed tolerance, chosen before
    // looking at the figures (the other tolerances are shown above only).
    const size_t ref = size_t(std::find(tolerances.begin(), tolerances.end(), kBaselineTolerance) - tolerances.begin());
    const Tally& baseRef = base[ref];
    std::printf("  reference: tolerance %d grey levels, fixed (three times the noise of the difference of two shots, "
                "which also covers the 5 %% gain change at mid grey)\n",
                tolerances[ref]);
    std::printf("\n");

    // Best setting: at most 1 false blob per picture, highest recall, then
    // fewest false blobs.
    int bestB = -1;
    size_t bestS = 0, bestF = 0;
    for (int b = 0; b < 2; ++b)
        for (size_t si = 0; si < sensitivities.size(); ++si)
            for (size_t fi = 0; fi < filters.size(); ++fi) {
                const Tally& t = tallies[size_t(b)][si][fi];
                if (t.FalsePerPicture() > 1.0)
                    continue;
                const Tally* best = bestB < 0 ? nullptr : &tallies[size_t(bestB)][bestS][bestF];
                if (!best || t.found > best->found || (t.found == best->found && t.falseBlobs < best->falseBlobs)) {
                    bestB = b;
                    bestS = si;
                    bestF = fi;
                }
            }
    const size_t defS = size_t(std::find(sensitivities.begin(), sensitivities.end(), kDefaultSensitivity)
                               - sensitivities.begin());
    const size_t defF = size_t(std::find(filters.begin(), filters.end(), kDefaultFilter) - filters.begin());
    const Tally& def = tallies[0][defS][defF];
    if (bestB >= 0) {
        const Tally& b = tallies[size_t(bestB)][bestS][bestF];
        std::printf("best setting (<= 1 false blob per picture): sensitivity %d, filter %d, brightness matching %s: "
                    "%.1f %% found, %.2f false blobs per picture\n",
                    sensitivities[bestS], filters[bestF], bestB ? "on" : "off", b.Recall(), b.FalsePerPicture());
        PrintKinds(b);
    } else {
        std::printf("best setting: no setting gives at most 1 false blob per picture\n");
    }
    std::printf("defaults (sensitivity %d, filter %d, brightness matching off): %.1f %% found, %.2f false blobs per "
                "picture\n",
                kDefaultSensitivity, kDefaultFilter, def.Recall(), def.FalsePerPicture());
    PrintKinds(def);
    std::printf("baseline (5 x 5 min/max envelope of the template, fixed tolerance %d, 3 x 3 opening): %.1f %% found, "
                "%.2f false blobs per picture\n",
                tolerances[ref], baseRef.Recall(), baseRef.FalsePerPicture());
    PrintKinds(baseRef);
    std::printf("pairs without defects, sensitivity 0, filter size 1: %ld blobs in %ld of %d pictures\n\n",
                out.cleanBlobs, out.cleanPictures, pictures);

    const Timing t = Time(engine, para, pairs, tolerances[ref]);
    PrintTiming(t);

    const bool recallMet = def.Recall() >= 97.0;
    const bool falseMet = def.FalsePerPicture() <= 1.0;
    const bool beatsBase = def.Recall() > baseRef.Recall() && def.FalsePerPicture() < baseRef.FalsePerPicture();
    const bool timeMet = t.engine <= 1.5 * t.baseline;
    const bool cleanMet = out.cleanBlobs == 0;
    out.recall = def.Recall();
    out.falseBlobs = def.FalsePerPicture();
    out.baseRecall = baseRef.Recall();
    out.baseFalse = baseRef.FalsePerPicture();
    out.ratio = t.engine / t.baseline;
    out.met = recallMet && falseMet && beatsBase && timeMet && cleanMet;
    std::printf("goal (%s): defaults find >= 97 %%: %s (%.1f %%); <= 1 false blob per picture: %s (%.2f); better than "
                "the baseline on both: %s (%.1f %% / %.2f); no blob without defects at sensitivity 0: %s (%ld); time "
                "<= 1.5 x baseline: %s (%.2f x) => %s\n\n",
                set.key, Verdict(recallMet), def.Recall(), Verdict(falseMet), def.FalsePerPicture(),
                Verdict(beatsBase), baseRef.Recall(), baseRef.FalsePerPicture(), Verdict(cleanMet), out.cleanBlobs,
                Verdict(timeMet), out.ratio, Verdict(out.met));
    return out;
}

// The alignment of each test picture to its template against the pose it
// was made with: the error at the worst corner (mean and largest over the
// pictures) and of the turn.
struct PoseError
{
    double mean = 0, worst = 0, turn = 0, turnTrue = 0;
};

PoseError Pose(const Pairs& pairs)
{
    double sum = 0, worst = 0, turnSum = 0, turnTrue = 0;
    for (const PairGenerator::Pair& p : pairs) {
        FineAlign align;
        align.Train(p.templ, cv::Mat());
        const FineAlign::Motion m = align.Estimate(p.test, 3.0f, 0.08f, 10.0f);
        const double th = p.angle * CV_PI / 180, c = std::cos(th), s = std::sin(th);
        const double cx = (p.templ.cols - 1) / 2.0, cy = (p.templ.rows - 1) / 2.0;
        double err = 0;
        for (const cv::Point2d q : {cv::Point2d(0, 0), cv::Point2d(p.templ.cols - 1, 0),
                                    cv::Point2d(0, p.templ.rows - 1), cv::Point2d(p.templ.cols - 1, p.templ.rows - 1)}) {
            const double tx = c * (q.x - cx) - s * (q.y - cy) + cx + p.shiftX - q.x;
            const double ty = s * (q.x - cx) + c * (q.y - cy) + cy + p.shiftY - q.y;
            const cv::Point2f d = m.Displacement(float(q.x), float(q.y));
            err = std::max(err, std::hypot(d.x - tx, d.y - ty));
        }
        if (std::getenv("POSE_EACH") && err > 0.5)
            std::printf("  picture %d: error %.2f px, shift %.2f %.2f angle %.3f, estimate %.2f %.2f turn %.3f\n",
                        int(&p - pairs.data()), err, p.shiftX, p.shiftY, p.angle, m.a[2], m.a[5],
                        (m.a[3] - m.a[1]) / 2 * 180 / CV_PI);
        sum += err;
        worst = std::max(worst, err);
        const double turn = (m.a[3] - m.a[1]) / 2 * 180 / CV_PI;
        turnSum += std::abs(turn - p.angle);
        turnTrue += std::abs(p.angle);
    }
    const double n = double(std::max<size_t>(pairs.size(), 1));
    return {sum / n, worst, turnSum / n, turnTrue / n};
}

// The seeds every set is measured over: the one the engine's figures were
// first taken on, and four more.
const uint64_t kSeeds[] = {33, 2, 7, 100, 1234};

// One seed's figures at the factory settings.
struct SeedFigures
{
    double recall = 0, falseBlobs = 0, baseRecall = 0, baseFalse = 0, worstPose = 0;
    long cleanBlobs = 0;
};

SeedFigures MeasureSeed(WizardPara& para, Engine& engine, const Pairs& pairs)
{
    const BlobScorer scorer(2);
    SeedFigures out;
    Tally def, base;
    para.isMatchBright = 0;
    EnvelopeBaseline baseline;
    cv::Mat baseMap, basePlane;
    for (const auto& p : pairs) {
        para.filterSize = kDefaultFilter;
        engine.Load(p, kDefaultSensitivity);
        engine.recong->VarTrain(0);
        engine.recong->Run(0);
        def.Add(scorer.Measure(engine.view->failMask, p.defects), p.defects);
        para.filterSize = 1;
        engine.Load(p, 0, true);
        engine.recong->VarTrain(0);
        engine.recong->Run(0);
        out.cleanBlobs += Blobs(engine.view->failMask);
        baseline.Train(p.templ, kBaselineTolerance);
        baseline.Inspect(p.test, baseMap, basePlane);
        base.Add(scorer.Measure(baseMap, p.defects), p.defects);
    }
    para.filterSize = kDefaultFilter;
    out.recall = def.Recall();
    out.falseBlobs = def.FalsePerPicture();
    out.baseRecall = base.Recall();
    out.baseFalse = base.FalsePerPicture();
    out.worstPose = Pose(pairs).worst;
    return out;
}

// The mean and the worst of a set's figures over the seeds.
struct SeedSummary
{
    std::string title;
    SeedFigures mean, worst;
    double ratio = 0;
};

SeedSummary RunSeeds(const SetKind& set, WizardPara& para, Engine& engine, int pictures)
{
    std::printf("=== set \"%s\": %s\n", set.key, set.title);
    std::printf("%d pictures of %d x %d per seed, factory settings (sensitivity %d, filter size %d, brightness "
                "matching off); clean: blobs on the pairs without defects at sensitivity 0, filter size 1; align: "
                "the alignment's largest error at a corner; baseline: tolerance %d\n",
                pictures, kSize.width, kSize.height, kDefaultSensitivity, kDefaultFilter, kBaselineTolerance);
    std::printf("  %-6s %8s %10s %7s %9s   %s\n", "seed", "found %", "false/pic", "clean", "align px",
                "baseline found % / false/pic");
    SeedSummary out;
    out.title = set.key;
    out.worst.recall = 100;
    Pairs first;
    const double n = double(sizeof(kSeeds) / sizeof(kSeeds[0]));
    for (const uint64_t seed : kSeeds) {
        PairGenerator generator(kSize, seed, set.options);
        Pairs pairs;
        for (int i = 0; i < pictures; ++i)
            pairs.push_back(generator.Make(i));
        const SeedFigures f = MeasureSeed(para, engine, pairs);
        std::printf("  %-6llu %8.1f %10.2f %7ld %9.2f   %5.1f / %.2f\n", static_cast<unsigned long long>(seed),
                    f.recall, f.falseBlobs, f.cleanBlobs, f.worstPose, f.baseRecall, f.baseFalse);
        std::fflush(stdout);
        out.mean.recall += f.recall / n;
        out.mean.falseBlobs += f.falseBlobs / n;
        out.mean.cleanBlobs += f.cleanBlobs;
        out.mean.worstPose += f.worstPose / n;
        out.mean.baseRecall += f.baseRecall / n;
        out.mean.baseFalse += f.baseFalse / n;
        out.worst.recall = std::min(out.worst.recall, f.recall);
        out.worst.falseBlobs = std::max(out.worst.falseBlobs, f.falseBlobs);
        out.worst.cleanBlobs = std::max(out.worst.cleanBlobs, f.cleanBlobs);
        out.worst.worstPose = std::max(out.worst.worstPose, f.worstPose);
        out.worst.baseRecall = std::min(out.worst.baseRecall == 0 ? 100.0 : out.worst.baseRecall, f.baseRecall);
        out.worst.baseFalse = std::max(out.worst.baseFalse, f.baseFalse);
        if (first.empty())
            first = std::move(pairs);
    }
    std::printf("  %-6s %8.1f %10.2f %7.1f %9.2f   %5.1f / %.2f\n", "mean", out.mean.recall, out.mean.falseBlobs,
                double(out.mean.cleanBlobs) / n, out.mean.worstPose, out.mean.baseRecall, out.mean.baseFalse);
    std::printf("  %-6s %8.1f %10.2f %7ld %9.2f   %5.1f / %.2f\n", "worst", out.worst.recall, out.worst.falseBlobs,
                out.worst.cleanBlobs, out.worst.worstPose, out.worst.baseRecall, out.worst.baseFalse);
    const Timing t = Time(engine, para, first, kBaselineTolerance);
    std::printf("  on the pictures of seed %llu: ", static_cast<unsigned long long>(kSeeds[0]));
    PrintTiming(t);
    out.ratio = t.engine / t.baseline;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool dump = !args.empty() && args[0] == "--dump" && args.size() > 1;
    const bool grid = !args.empty() && args[0] == "--grid";
    const bool timingOnly = !args.empty() && args[0] == "--timing";
    const bool cleanOnly = !args.empty() && args[0] == "--clean" && args.size() > 1;
    const bool missesOnly = !args.empty() && args[0] == "--misses" && args.size() > 1;
    const bool monotoneOnly = !args.empty() && args[0] == "--monotone";
    const bool poseOnly = !args.empty() && args[0] == "--pose";
    const size_t first = dump || cleanOnly || missesOnly ? 2 : grid || timingOnly || monotoneOnly || poseOnly ? 1 : 0;
    // Trailing arguments: numbers (pictures, seed), then a set's name.
    std::vector<std::string> numbers;
    std::string only;
    for (size_t i = first; i < args.size(); ++i) {
        if (!args[i].empty() && std::isdigit(static_cast<unsigned char>(args[i][0])))
            numbers.push_back(args[i]);
        else
            only = args[i];
    }
    const int pictures = !numbers.empty() ? std::max(1, std::atoi(numbers[0].c_str())) : (dump ? 6 : 120);
    const uint64_t seed = numbers.size() > 1 ? uint64_t(std::strtoull(numbers[1].c_str(), nullptr, 10)) : kSeeds[0];
    cv::setNumThreads(1);

    WizardPara para;
    gpWPara = &para;
    gisColor = 0;
    for (int& e : para.stepEnable)
        e = 0;
    para.motionCorrect = -1;
    para.isAngleCorrect = 0;
    para.isShowAllParam = 0;
    para.isNgImage = 0;
    para.amplify = 0;
    para.minArea = 100;
    para.isMatchBright = 0;
    para.filterSize = kDefaultFilter;

    Engine engine;
    std::vector<Summary> summaries;
    std::vector<SeedSummary> seedSummaries;
    for (const SetKind& set : kSets) {
        if (!only.empty() && only != set.key)
            continue;
        if (cleanOnly) {
            std::printf("set \"%s\": ", set.key);
            CleanBlobs(engine, para, args[1] + "/" + set.key + "-", pictures);
            continue;
        }
        if (dump || timingOnly || missesOnly || monotoneOnly || poseOnly) {
            PairGenerator generator(kSize, seed, set.options);
            Pairs pairs;
            for (int i = 0; i < pictures; ++i)
                pairs.push_back(generator.Make(i));
            if (poseOnly) {
                const PoseError e = Pose(pairs);
                std::printf("set \"%s\": corner error mean %.3f px, largest %.3f px; turn error %.3f of %.3f degrees\n",
                            set.key, e.mean, e.worst, e.turn, e.turnTrue);
            } else if (dump) {
                Dump(pairs, args[1] + "/" + set.key + "-");
            } else if (monotoneOnly) {
                std::printf("set \"%s\":\n", set.key);
                Monotone(engine, para, pairs, numbers.size() > 2 ? std::max(1, std::atoi(numbers[2].c_str())) : kDefaultFilter);
            } else if (missesOnly) {
                std::printf("set \"%s\":\n", set.key);
                Misses(engine, para, pairs, args[1]);
            } else {
                std::printf("set \"%s\": ", set.key);
                PrintTiming(Time(engine, para, pairs, kBaselineTolerance));
            }
            continue;
        }
        if (grid)
            summaries.push_back(RunSet(set, para, engine, pictures, seed));
        else
            seedSummaries.push_back(RunSeeds(set, para, engine, pictures));
    }
    if (summaries.size() > 1) {
        std::printf("summary at the defaults (sensitivity %d, filter %d): found %% / false blobs per picture, "
                    "baseline beside, blobs without defects at sensitivity 0, time ratio\n",
                    kDefaultSensitivity, kDefaultFilter);
        for (const Summary& s : summaries)
            std::printf("  %-7s %5.1f %% / %.2f   baseline %5.1f %% / %.2f   clean %ld   time %.2f x   goal %s\n",
                        s.title.c_str(), s.recall, s.falseBlobs, s.baseRecall, s.baseFalse, s.cleanBlobs, s.ratio,
                        Verdict(s.met));
    }
    if (seedSummaries.size() > 1) {
        std::printf("summary over the seeds");
        for (const uint64_t s : kSeeds)
            std::printf(" %llu", static_cast<unsigned long long>(s));
        std::printf(" at the factory settings: found %% / false blobs per picture / clean blobs / alignment's "
                    "largest error, mean and worst; baseline beside; time ratio\n");
        for (const SeedSummary& s : seedSummaries)
            std::printf("  %-7s mean %5.1f %% / %.2f / %.1f / %.2f px   worst %5.1f %% / %.2f / %ld / %.2f px   "
                        "baseline mean %5.1f %% / %.2f   time %.2f x\n",
                        s.title.c_str(), s.mean.recall, s.mean.falseBlobs,
                        double(s.mean.cleanBlobs) / double(sizeof(kSeeds) / sizeof(kSeeds[0])), s.mean.worstPose,
                        s.worst.recall, s.worst.falseBlobs, s.worst.cleanBlobs, s.worst.worstPose, s.mean.baseRecall,
                        s.mean.baseFalse, s.ratio);
    }
    return 0;
}
