#pragma once
// The heartbeat of the monitor: the inspection pass that reads the trigger
// inputs, debounces them, pulls frames, watches for lost cameras and arms the
// detection steps; the 100 ms countdown of each armed step and its firing; the
// manual trigger, the no-input time-out, the end of the result display, and the
// start and stop of detection.
//
// Plain class: it works on the main window's cycle words (CycleState) and does
// everything else through CycleHost. The main window's slots delegate here.

#include <cstdint>

#include "inspection/cycle/StepVerdict.h"

class CycleHost;
class CycleCamera;
class WizardPara;
struct CycleState;

// Set by the editor, by re-sampling and by TimerUp; consumed by TimerShow.
extern bool gisReTrain;   // re-teach every enabled step
extern bool gisReShape;   // re-teach the mould step
// 1 while region editing was entered right after template learning; CheckNG does nothing then.
extern int gFromTrain;
// Inspection passes since start.
extern int gRunCount;

class InspectionCycle
{
public:
    static constexpr int kPassMs = 100;          // pass period, also the tick of the step delays
    static constexpr int kLostCameraPassMs = 500;
    static constexpr int kWhiteBalancePass = 50; // passes after start or a lost camera

    InspectionCycle(CycleState& state, CycleHost& host);

    // The inspection pass. Never runs inside itself: a pass asked for while one
    // is in progress (a modal box opened from it) is rescheduled instead.
    void Run();
    // One countdown tick of a step, or the step's firing.
    void TimerUp(int step);
    // The debounce timer of input i ran out.
    void DebounceEnded(int i);
    // inTrig[i] := the current level of input i.
    void CheckInput(int i);
    // The button bar's manual trigger of a step.
    void ManualTrig(int step);
    // No trigger for "I-Time" seconds.
    void InCheck();
    // End of the 2 s result display.
    void TimerShow();

    void StartDetect();
    void StopDetect();
    void SetStopDetect();
    void ResetRun();

    // Construction-time stamp: cycleTime 0, lastTriggerTime now.
    void StampStart();

    StepVerdict& verdict() { return verdict_; }

    // Tenths of a second since the epoch in a 32-bit word (wraps without overflow).
    static int32_t TenthsNow();
    // later - earlier of two such words, correct across the wrap.
    static int32_t TenthsBetween(int32_t later, int32_t earlier);

    // Pass counters and the pass's memory (read by tests and logs).
    int timesRunStart() const { return timesRunStart_; }
    int timesRunFinish() const { return timesRunFinish_; }
    int passesSinceStart() const { return tR_; }
    int lastDelay() const { return lastDelay_; }
    int triggerImageMask() const { return cTrigImage_; }

    // ---- step plan helpers shared with the verdict ----
    static bool PairMode();
    static bool StepEnabled(int step);
    // Product step 0 or mould step 1 the step belongs to.
    static int SideOf(int step) { return step & 1; }

private:
    void runPass();
    void endPass();
    bool takeTrigger(int input);      // false: detection stopped, the pass ends
    bool rearmMould(int input);
    bool arm(int input);
    void stampCycleStart();
    void clearOperatorHandledAll();
    const WizardPara& para() const;
    bool allOk();

    CycleState& s_;
    CycleHost& host_;
    StepVerdict verdict_;
    bool inPass_ = false;

    int timesRunStart_ = 0;
    int timesRunFinish_ = 0;
    int tR_ = 0;
    int lastDelay_ = 0;
    int cTrigImage_ = 0;
};
