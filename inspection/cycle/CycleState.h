#pragma once
// The words of the inspection cycle that the main window holds and that the
// camera views, the editor, the IO panel and the settings read or set. The main
// window carries them as its own members; the cycle and the verdict work on them
// through a reference, so tests can drive both on a plain instance.

#include "app/Globals.h"

struct CycleState
{
    // ---- operating state ----
    int detectState = 1;   // 1 detecting, 2 re-sampling templates, 3 stopped
    int viewState = 0;     // 0 live, 1 result shown, 2 alarm standing, 3 alarm-picture or area view
    int currentStep = 0;   // step that ran last and the next one shown
    bool anyCameraNG = false;   // some camera's last verdict was NG (read by the editor)

    // ---- step bookkeeping ----
    float stepRemain[kMaxStep] = {};     // remaining delay of each armed step, seconds
    int shownStep = 0;                   // step whose result the view shows
    int manualStep = 2;                  // step asked for by a manual trigger; gDNum: none
    int freshDelayStep = -1;             // step to arm next without input match; -1 none
    int triggerRequest = -1;             // input the next pass treats as triggered; -1 none
    bool manualFired = false;            // a manual request fired a step

    // ---- trigger and input state ----
    bool inTrig[8] = {};                 // debounced trigger per input, waiting to be taken
    bool noInputShown = false;           // the no-input warning is shown
    bool cameraOk = true;                // false after a pass found a lost camera

    // ---- cycle bookkeeping ----
    int pendingCams[2] = {};             // camera bits still due: [0] product steps, [1] mould steps
    int camStepState[kMaxCamera][kMaxStep] = {};   // per camera and step, see StepVerdict.h
    int reDetectLeft[kMaxStep] = {};     // automatic re-detections left per step
    int reDetecting = 0;                 // an automatic re-detection is running
    bool ngOutRequest[4] = {};           // NG outputs 4..7 requested in this cycle
    int cycleTime = 0;                   // tenths of a second between the last two cycle starts
    int lastTriggerTime = 0;             // last cycle start, tenths of a second since the epoch (wraps)
    bool cycleStamped = false;           // lastTriggerTime is a cycle start since detection last stopped
    int displayPhase = 3;                // 1 counting down, 2 step detected, 3 idle
    int pairSelect = 1;                  // 1 first pair of steps (0, 1), 0 second pair (2, 3)
    int doorTriggerRun = 0;              // 1 while a safety-door re-detection runs
    int camFrameCount[kMaxCamera] = {};  // frames taken per camera
    bool tempAlarmSkip = false;          // the next mould verdict ignores the temperature alarm

    // ---- camera loss and frame freshness ----
    // Camera bits: seen lost, and no step has judged a fresh frame of it OK since;
    // the clamp lock stays on while any is set.
    int lostHold = 0;
    bool lostWarningShown = false;       // the camera warning is shown for a held camera
    int lostFrameMark[kMaxCamera] = {};  // camFrameCount when the loss was seen
    // camFrameCount a frame must pass to count for the step (set when the step is armed).
    int armFrameMark[kMaxCamera][kMaxStep] = {};
    // camFrameCount when the camera was last judged by a step (a verdict on a frame
    // or a lost verdict; before the first one, its first picture); judgedOnce says
    // whether there is such a mark.
    int judgedFrameMark[kMaxCamera] = {};
    bool judgedOnce[kMaxCamera] = {};
    // camFrameCount a frame must pass to count in the running cycle: the count at
    // the cycle's trigger edge, or at the camera's previous verdict when that is
    // earlier (set when the cycle starts; cycleMarked once a cycle has started).
    int cycleFrameMark[kMaxCamera] = {};
    bool cycleMarked = false;
    // A frame counts for step s only when it arrived after armEdgeMs[s] (the
    // edge that armed it, Clock::monotonicMs(); -1: no such rule, a manual
    // trigger or a request); cycleEdgeMs is the running cycle's.
    qint64 armEdgeMs[kMaxStep] = {-1, -1, -1, -1, -1, -1, -1, -1};
    qint64 cycleEdgeMs = -1;
};
