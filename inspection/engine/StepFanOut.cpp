#include "inspection/engine/StepFanOut.h"

#include <opencv2/core/utility.hpp>
#include <utility>

#include "inspection/engine/CammerRecong.h"

void StepFanOut::Ahead(const std::vector<CammerRecong*>& engines, int step)
{
    const int n = int(engines.size());
    if (n < 2)
        return;
    // 1. per camera: alignment, positioning, the regions' checks. A pool task
    //    that asks for the pool again runs its loop itself, so the cameras'
    //    own loops do not over-subscribe the cores.
    std::vector<int> jobs(size_t(n), -1);
    cv::parallel_for_(
        cv::Range(0, n),
        [&](const cv::Range& range) {
            for (int c = range.start; c < range.end; ++c)
                if (engines[size_t(c)])
                    jobs[size_t(c)] = engines[size_t(c)]->InspectAhead(step);
        },
        n);

    // 2. the regions of every camera as one list.
    std::vector<std::pair<CammerRecong*, int>> regions;
    for (int c = 0; c < n; ++c)
        for (int j = 0; j < jobs[size_t(c)]; ++j)
            regions.emplace_back(engines[size_t(c)], j);
    cv::parallel_for_(cv::Range(0, int(regions.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k)
            regions[size_t(k)].first->DetectJobs(regions[size_t(k)].second, regions[size_t(k)].second + 1);
    });

    for (CammerRecong* e : engines)
        if (e)
            e->AheadDone(step);
}
