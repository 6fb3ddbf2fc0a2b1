#include "inspection/view/ViewPreparation.h"

#include <algorithm>
#include <opencv2/core/utility.hpp>

#include "app/Globals.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/view/PackedPicture.h"

namespace {

// Preparations with steps left, oldest first (GUI thread only).
std::vector<ViewPreparation*> pending;

void Forget(ViewPreparation* p)
{
    pending.erase(std::remove(pending.begin(), pending.end(), p), pending.end());
}

}  // namespace

ViewPreparation::ViewPreparation(const std::vector<CammerWidget*>& views, int firstStep)
    : views_(views), notices_(views.size() * kMaxStep)
{
    // The first cycle's step of every view, then the other steps in order.
    const bool colour = gisColor != 0;
    const bool first = !colour && firstStep >= 0 && firstStep < kMaxStep;
    std::vector<size_t> now;
    for (size_t v = 0; v < views_.size() && (colour || first); ++v)
        if (views_[v]) {
            now.push_back(tasks_.size());
            tasks_.push_back({v, colour ? -1 : firstStep, false});
        }
    if (!colour)
        for (int s = 0; s < kMaxStep; ++s)
            for (size_t v = 0; v < views_.size(); ++v)
                if (views_[v] && !(first && s == firstStep))
                    tasks_.push_back({v, s, false});
    left_ = tasks_.size();
    if (left_ > 0)
        pending.push_back(this);
    RunTasks(now);
}

ViewPreparation::~ViewPreparation()
{
    Forget(this);
}

void ViewPreparation::RunTasks(const std::vector<size_t>& which)
{
    if (which.empty())
        return;
    cv::parallel_for_(
        cv::Range(0, int(which.size())),
        [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                const Task& task = tasks_[which[size_t(k)]];
                const int from = task.step < 0 ? 0 : task.step;
                const int to = task.step < 0 ? kMaxStep : task.step + 1;
                for (int s = from; s < to; ++s)
                    notices_[task.view * kMaxStep + size_t(s)] = views_[task.view]->PrepareStep(s);
            }
        },
        double(which.size()));
    for (size_t k : which)
        tasks_[k].done = true;
    left_ -= which.size();
    PackedPicture::GiveBackFreedMemory();
    if (left_ > 0)
        return;
    Forget(this);
    for (const QString& line : notices_)
        if (!line.isEmpty())
            CammerWidget::RecordLine(line);
    notices_.clear();
}

bool ViewPreparation::Continue()
{
    const size_t batch = size_t(std::max(1, cv::getNumThreads()));
    std::vector<size_t> which;
    for (size_t k = 0; k < tasks_.size() && which.size() < batch; ++k)
        if (!tasks_[k].done)
            which.push_back(k);
    RunTasks(which);
    return !which.empty();
}

void ViewPreparation::Step(int s)
{
    std::vector<size_t> which;
    for (size_t k = 0; k < tasks_.size(); ++k)
        if (!tasks_[k].done && (tasks_[k].step == s || tasks_[k].step < 0))
            which.push_back(k);
    RunTasks(which);
}

void ViewPreparation::All()
{
    std::vector<size_t> which;
    for (size_t k = 0; k < tasks_.size(); ++k)
        if (!tasks_[k].done)
            which.push_back(k);
    RunTasks(which);
}

void ViewPreparation::Run(const std::vector<CammerWidget*>& views, int firstStep)
{
    ViewPreparation preparation(views, firstStep);
    preparation.All();
}

ViewPreparation* ViewPreparation::Pending()
{
    return pending.empty() ? nullptr : pending.back();
}

void ViewPreparation::FinishStep(int s)
{
    for (ViewPreparation* p : std::vector<ViewPreparation*>(pending))
        p->Step(s);
}

void ViewPreparation::FinishAll()
{
    for (ViewPreparation* p : std::vector<ViewPreparation*>(pending))
        p->All();
}
