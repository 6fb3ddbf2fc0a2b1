#pragma once
// Result of one inspected region, handed from the detection engine to the
// server link (eight ints, copied unchanged into the step's result report).

struct param_roi
{
    int camera = 0;   // camera index, from 0
    int detect = 0;   // detection step index, from 0
    int roiId = 0;    // region index within the step
    int roiType = 0;  // region function type, 0 to 10
    int value = 0;    // measured value
    int preMin = 0;   // lower limit of the verdict
    int preMax = 0;   // upper limit of the verdict; -1 where there is none
    int result = 0;   // 1 while the camera has passed so far in this step, else 0
};
