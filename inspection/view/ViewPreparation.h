#pragma once
// The start-up of the camera views' steps: every step of every view built
// with CammerWidget::Preparation::Later is prepared (templates and ignore
// bitmap read, trained, templates packed; CammerWidget::PrepareStep), the
// steps of all views side by side on OpenCV's one worker pool, which the
// inspection's fan-out uses too. The step the first cycle runs goes first.
// A grey view's steps are tasks of their own; a colour view's steps are one
// task (they share the view's plane buffer).

#include <vector>

class CammerWidget;

class ViewPreparation
{
public:
    // Prepares every step of views (null entries are skipped) and returns when
    // all are done; the lines for the operation record that the steps gave are
    // recorded afterwards on the calling thread, in view and step order.
    static void Run(const std::vector<CammerWidget*>& views, int firstStep);
};
