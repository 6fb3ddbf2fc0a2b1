#pragma once
// Runs the inspection of one step for several cameras side by side, on
// OpenCV's one worker pool (sized to the machine's cores): first every
// camera's alignment, positioning and region checks (one camera per task),
// then the detection of all cameras' regions as one list of tasks, so no task
// starts a pool of its own inside another. The caller's thread waits until the
// slowest task is done; afterwards each engine's Inspect(step) only writes its
// results, in camera order, on the caller's thread.

#include <vector>

class CammerRecong;

class StepFanOut
{
public:
    // engines: those whose Inspect(step) follows at once. With fewer than two
    // there is nothing to share out; each Inspect then does all its work.
    static void Ahead(const std::vector<CammerRecong*>& engines, int step);
};
