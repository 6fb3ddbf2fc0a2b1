#pragma once
// The start-up of the camera views' steps: every step of every view built
// with CammerWidget::Preparation::Later is prepared (templates and ignore
// bitmap read, trained, templates packed; CammerWidget::PrepareStep), the
// steps of all views side by side on OpenCV's one worker pool, which the
// inspection's fan-out uses too. A grey view's steps are tasks of their own;
// a colour view's steps are one task (they share the view's plane buffer).
//
// The main window does not wait for all of it: the step the first cycle runs
// is prepared for every view before the constructor returns, the other steps
// follow in batches from the window's event loop (Continue), as many tasks a
// batch as the pool has threads, so the window paints and runs its cycle in
// between. Whatever needs a step before its batch came prepares it on the spot
// (FinishStep; the cycle before it runs a step) or everything that is left
// (FinishAll; the editor, the settings, retraining). Every batch runs on the
// thread that made the preparation (the GUI thread), so no step is ever read
// while it is being prepared.
//
// The lines for the operation record that the steps gave are recorded when the
// last step is prepared, on that thread, in view and step order.

#include <QString>
#include <vector>

class CammerWidget;

class ViewPreparation
{
public:
    // Prepares step firstStep of every view (null entries are skipped; every
    // step at once for colour views); the other steps are left to Continue,
    // FinishStep and FinishAll. While steps are left this is the pending
    // preparation (Pending).
    ViewPreparation(const std::vector<CammerWidget*>& views, int firstStep);
    // Drops whatever is left (the views are going).
    ~ViewPreparation();
    ViewPreparation(const ViewPreparation&) = delete;
    ViewPreparation& operator=(const ViewPreparation&) = delete;

    // Prepares the next batch of steps; false when none was left.
    bool Continue();
    // Prepares whatever is left of step s of every view.
    void Step(int s);
    // Prepares everything that is left.
    void All();
    bool Done() const { return left_ == 0; }

    // Every step of views, before it returns.
    static void Run(const std::vector<CammerWidget*>& views, int firstStep);
    // The preparation with steps left (the last one made), or null.
    static ViewPreparation* Pending();
    // Step s, or everything, of every preparation with steps left.
    static void FinishStep(int s);
    static void FinishAll();

private:
    struct Task
    {
        size_t view;
        int step;   // -1: every step of the view, one after the other
        bool done;
    };
    // Runs tasks (indices into tasks_) side by side.
    void RunTasks(const std::vector<size_t>& which);

    std::vector<CammerWidget*> views_;
    std::vector<Task> tasks_;
    size_t left_ = 0;
    std::vector<QString> notices_;   // per view and step
};
