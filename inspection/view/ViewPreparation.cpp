#include "inspection/view/ViewPreparation.h"

#include <QString>
#include <opencv2/core/utility.hpp>

#include "app/Globals.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/view/PackedPicture.h"

void ViewPreparation::Run(const std::vector<CammerWidget*>& views, int firstStep)
{
    struct Task
    {
        size_t view;
        int step;   // -1: every step of the view, one after the other
    };
    // The first cycle's step of every view, then the other steps in order.
    std::vector<Task> tasks;
    const bool colour = gisColor != 0;
    if (colour) {
        for (size_t v = 0; v < views.size(); ++v)
            if (views[v])
                tasks.push_back({v, -1});
    } else {
        const bool first = firstStep >= 0 && firstStep < kMaxStep;
        for (size_t v = 0; first && v < views.size(); ++v)
            if (views[v])
                tasks.push_back({v, firstStep});
        for (int s = 0; s < kMaxStep; ++s)
            for (size_t v = 0; v < views.size(); ++v)
                if (views[v] && !(first && s == firstStep))
                    tasks.push_back({v, s});
    }

    std::vector<QString> notices(views.size() * kMaxStep);
    cv::parallel_for_(
        cv::Range(0, int(tasks.size())),
        [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                const Task& task = tasks[size_t(k)];
                for (int s = task.step < 0 ? 0 : task.step; s < (task.step < 0 ? kMaxStep : task.step + 1); ++s)
                    notices[task.view * kMaxStep + size_t(s)] = views[task.view]->PrepareStep(s);
            }
        },
        double(tasks.size()));

    for (const QString& line : notices)
        if (!line.isEmpty())
            CammerWidget::RecordLine(line);
    PackedPicture::GiveBackFreedMemory();
}
