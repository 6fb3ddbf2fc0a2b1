// Prints, line by line, what the vision layer makes of a fixed set of
// pictures: the measured motion to the last bit of every float, each defect
// map as its count and hash, each blob box. Built twice, on the vision layer
// as the program has it (the machine's fastest paths) and on its baseline
// paths alone; the test that runs both wants the same lines from each.
//
// The pictures reach every path that has a vectorised twin: soft and
// binarised parts, still, shaken beyond the near search (the profiles'
// search), turned, with and without defects, as whole pictures and as
// windows into a larger frame, at the loosest, the factory and a strict
// sensitivity.

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/fixtures/Scenes.h"
#include "platform/kelv/FineAlign.h"
#include "platform/kelv/GrayMatch.h"

namespace {

uint64_t Hash(const cv::Mat& map)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < map.rows; ++y) {
        const uchar* row = map.ptr<uchar>(y);
        for (int x = 0; x < map.cols; ++x)
            h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

void PrintMotion(const FineAlign::Motion& m)
{
    std::printf("  motion");
    for (float v : m.a)
        std::printf(" %a", double(v));
    for (float v : m.g)
        std::printf(" %a", double(v));
    std::printf(" %a %a %a\n", double(m.offset), double(m.doubtX), double(m.doubtY));
}

// One template and its frames: the alignment alone, then the matcher at
// three sensitivities.
void Digest(const std::string& name, const cv::Mat& templ, const std::vector<cv::Mat>& frames)
{
    std::printf("%s\n", name.c_str());
    FineAlign align;
    align.Train(templ, cv::Mat());
    for (const cv::Mat& f : frames)
        PrintMotion(align.Estimate(f, 3.0f, 0.08f, 10.0f));
    for (int sensitivity : {0, 45, 120}) {
        GrayMatch gm;
        if (!gm.Create(templ.cols, templ.rows, cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255)), 0)
            || !gm.AddTemp(templ) || !gm.Train(sensitivity, 0, 100, 150)) {
            std::printf("  sensitivity %d: not trained\n", sensitivity);
            continue;
        }
        for (const cv::Mat& f : frames) {
            cv::Mat map;
            std::vector<cv::Rect> blobs;
            const bool ok = gm.Match(f, map, &blobs);
            std::printf("  sensitivity %d: %d %d %016" PRIx64, sensitivity, int(ok), cv::countNonZero(map), Hash(map));
            for (const cv::Rect& b : blobs)
                std::printf(" [%d %d %d %d]", b.x, b.y, b.width, b.height);
            std::printf("\n");
        }
    }
}

cv::Mat Binarised(const cv::Mat& picture)
{
    cv::Mat out;
    cv::threshold(picture, out, 100, 255, cv::THRESH_BINARY);
    return out;
}

struct Pose
{
    double dx, dy, turn;
    bool defect;
};

} // namespace

int main()
{
    const cv::Mat part = scenes::PartPicture(cv::Size(1040, 740), 21);
    const cv::Rect window(328, 226, 384, 288);
    const cv::Point2f centre(window.x + (window.width - 1) / 2.0f, window.y + (window.height - 1) / 2.0f);
    cv::RNG rng(7);
    const cv::Mat reference = scenes::Noisy(part, 2.0, rng)(window).clone();
    // Still, a little off, shaken beyond the near search, turned.
    const Pose poses[] = {{0, 0, 0, false},     {0.4, -0.3, 0, true},  {1.3, -0.8, 0.3, true},
                          {-5.5, 4.5, 0.15, false}, {6.0, -5.75, -0.3, true}};
    std::vector<cv::Mat> softFrames, softWindows, hardFrames;
    std::vector<cv::Mat> wholeFrames;   // owners of the windows
    for (const Pose& p : poses) {
        cv::Matx23d m = cv::getRotationMatrix2D(centre, p.turn, 1.0);
        m(0, 2) += p.dx;
        m(1, 2) += p.dy;
        cv::Mat moved;
        cv::warpAffine(part, moved, cv::Mat(m), part.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        if (p.defect) {
            // A dark pit, a bright speck and a scratch where the frame shows the part.
            const cv::Point at(window.x + 150, window.y + 120);
            cv::circle(moved, at, 4, cv::Scalar(15), cv::FILLED, cv::LINE_AA);
            cv::circle(moved, at + cv::Point(60, 40), 2, cv::Scalar(250), cv::FILLED, cv::LINE_AA);
            cv::line(moved, at + cv::Point(-80, 60), at + cv::Point(-50, 75), cv::Scalar(200), 1, cv::LINE_AA);
        }
        moved = scenes::Noisy(moved, 2.0, rng);
        wholeFrames.push_back(moved);
        softWindows.push_back(moved(window));
        softFrames.push_back(moved(window).clone());
        hardFrames.push_back(Binarised(moved)(window).clone());
    }
    Digest("soft, whole pictures", reference, softFrames);
    Digest("soft, windows into the frame", reference, softWindows);
    Digest("binarised", Binarised(reference), hardFrames);

    // The bench's pairs kept as fixtures.
    const auto read = [](const char* name) {
        return cv::imread(std::string(KELV_TEST_DATA) + "/" + name, cv::IMREAD_GRAYSCALE);
    };
    Digest("bite on a soft edge", read("bite-on-soft-edge-template.png"), {read("bite-on-soft-edge-test.png")});
    Digest("steep edge", read("steep-edge-template.png"), {read("steep-edge-pin-hole.png"), read("steep-edge-clean.png")});
    return 0;
}
