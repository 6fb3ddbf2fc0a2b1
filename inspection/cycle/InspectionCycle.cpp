#include "inspection/cycle/InspectionCycle.h"

#include <QtGlobal>

#include <algorithm>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/cycle/CycleCamera.h"
#include "inspection/cycle/CycleHost.h"
#include "inspection/cycle/CycleState.h"
#include "inspection/cycle/CycleTrace.h"

bool gisReTrain = false;
bool gisReShape = false;
int gFromTrain = 0;
int gRunCount = 0;

namespace {

constexpr int kInputs = 8;
constexpr int kSafetyDoor = 1;
constexpr int kEjectorBack = 2;
constexpr int kReserveInput = 3;
constexpr int kAnyTrigger = 255;     // step trigger: either of the mode's two trigger inputs
constexpr int kClampLock = 0;
constexpr int kEjectorLock = 1;

enum MachineType { kStandard = 0, kTwoColour = 1, kTurntable = 2 };

QString textRow(int row)
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

int stepsInUse()
{
    return qBound(0, gDNum, kMaxStep);
}

// Marks a pass as running for its whole scope.
class PassGuard
{
public:
    explicit PassGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~PassGuard() { flag_ = false; }

private:
    bool& flag_;
};

} // namespace

InspectionCycle::InspectionCycle(CycleState& state, CycleHost& host)
    : s_(state), host_(host), verdict_(state, host, *this)
{
}

const WizardPara& InspectionCycle::para() const
{
    Q_ASSERT(gpWPara);
    return *gpWPara;
}

bool InspectionCycle::PairMode()
{
    const int mode = gpWPara ? gpWPara->detectMode : kStandard;
    return mode == kTwoColour || mode == kTurntable;
}

bool InspectionCycle::StepEnabled(int step)
{
    if (!gpWPara || step < 0 || step >= 4)
        return false;
    return gpWPara->stepEnable[step] != 0;
}

int32_t InspectionCycle::TenthsNow()
{
    const qint64 tenths = Clock::currentMSecsSinceEpoch() / 100;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<quint64>(tenths)));
}

int32_t InspectionCycle::TenthsBetween(int32_t later, int32_t earlier)
{
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

void InspectionCycle::StampStart()
{
    s_.cycleTime = 0;
    s_.lastTriggerTime = TenthsNow();
    s_.cycleStamped = false;
}

// The cycle time is the machine's: from one mould opening to the next while
// detection runs. The first opening after a start or a stop (an alarm stops too)
// only stamps; a manual snapshot is no cycle.
void InspectionCycle::stampCycleStart()
{
    const int32_t now = TenthsNow();
    if (s_.cycleStamped)
        s_.cycleTime = TenthsBetween(now, s_.lastTriggerTime);
    s_.lastTriggerTime = now;
    s_.cycleStamped = true;
}

void InspectionCycle::clearOperatorHandledAll()
{
    for (int l = 0; l < host_.cameraCount(); ++l)
        for (int k = 0; k < stepsInUse(); ++k)
            host_.camera(l).clearOperatorHandled(k);
}

bool InspectionCycle::allOk()
{
    bool ok = true;
    for (int l = 0; l < host_.cameraCount(); ++l)
        ok = host_.camera(l).verdictOk() && ok;
    return ok;
}

// ---------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------

void InspectionCycle::Run()
{
    if (inPass_) {
        // A box opened from this pass runs its own event loop; the new pass
        // waits for the next period instead of running inside this one.
        host_.startTimer(CycleTimer::Run, 0, kPassMs);
        return;
    }
    PassGuard guard(inPass_);
    runPass();
}

void InspectionCycle::endPass()
{
    ControlPort& io = host_.io();
    io.IOFlashOut();
    settleEdges();
    host_.startTimer(CycleTimer::Run, 0, kPassMs);
    io.updateThreadProtectTiming();
    ++timesRunFinish_;
}

void InspectionCycle::runPass()
{
    const WizardPara& p = para();
    ControlPort& io = host_.io();
    const int cameras = host_.cameraCount();
    const int steps = stepsInUse();
    const bool pair = PairMode();

    // 1. counters
    if (timesRunStart_ % 20 == 0)
        qInfo() << timesRunStart_ << timesRunFinish_
                << "*************************ttimes_runstart/times_runfinish*************************";
    ++timesRunStart_;
    ++gRunCount;
    if (++tR_ == kWhiteBalancePass)
        for (int l = 0; l < cameras; ++l)
            host_.camera(l).setWB();

    // 2. busy: a step counts down
    bool busy = false;
    for (int k = 0; k < steps; ++k)
        busy = busy || host_.timerActive(CycleTimer::Step, k);
    if (busy)
        s_.triggerRequest = -1;

    // what the IO thread holds, lost or wants told (its state, whatever became of its signals)
    io.ReadLinkState();
    // what the board was sent and what went unseen since the last pass
    watchOpening();

    // 3. edges; only those of a pass that is neither busy nor stopped count. The
    // IO thread latched them as they came, and held the clamp at a mould-open
    // edge until this pass has dealt with it (settleEdges).
    edgeMark_ = io.EdgeMark();
    for (int i = 0; i < kInputs; ++i) {
        if (!io.IOInTrigger(i) || busy || s_.detectState == 3)
            continue;
        // frames from this pass on came with the edge (an external trigger's
        // picture arrives in this pass or during the debounce)
        if (!host_.timerActive(CycleTimer::Debounce, i)) {
            for (int l = 0; l < cameras && l < kMaxCamera; ++l)
                edgeFrameMark_[i][l] = s_.camFrameCount[l];
            edgeMs_[i] = io.LastRiseMs(i);
            edgeRise_[i] = io.RiseCount(i);
        }
        host_.stopTimer(CycleTimer::Debounce, i);
        if (p.shakeEraseTime != 0)
            host_.startTimer(CycleTimer::Debounce, i, p.shakeEraseTime * 100);
        else
            s_.inTrig[i] = true;
    }

    // 4. frames
    for (int l = 0; l < cameras && l < kMaxCamera; ++l)
        passFrameMark_[l] = s_.camFrameCount[l];
    for (int l = 0; l < cameras; ++l)
        pullFrame(l);

    passFramesNs_ = CycleTrace::enabled() ? CycleTrace::nowNs() : 0;

    // 5. lost camera: clamp lock on, the pass slows down and ends here. The clamp
    // stays held until each lost camera judges a fresh frame OK, and the edges seen
    // meanwhile are dropped: the machine went on without the monitor.
    if (!host_.cameraCheck()) {
        tR_ = 0;
        NoteLostCameras();
        dropTriggers();
        io.IOSetOut(kClampLock, 1);
        io.IOFlashOut();
        host_.showWarning(textRow(39));
        host_.stopTimer(CycleTimer::InCheck, 0);
        host_.startTimer(CycleTimer::Run, 0, kLostCameraPassMs);
        s_.cameraOk = false;
        settleEdges();   // the clamp is locked and the edges dropped
        io.updateThreadProtectTiming();
        return;
    }
    // 6.
    if (!s_.cameraOk) {
        s_.cameraOk = true;
        camerasBackMs_ = Clock::monotonicMs();
        host_.hideWarning();
    }

    // 7. alarm standing: the door or the ejector re-detects through the editor
    if (s_.viewState == 2) {
        const bool a1 = s_.inTrig[kSafetyDoor];
        const bool a2 = s_.inTrig[kEjectorBack];
        const bool taken = a1 || s_.triggerRequest == kSafetyDoor
            || (s_.currentStep > 0 && p.isSemiAuto != 0 && (s_.triggerRequest == kEjectorBack || a2));
        if (taken) {
            s_.triggerRequest = -1;
            clearOperatorHandledAll();
            if (p.detectMode == kTurntable) {
                const bool in0 = io.IOState(0, 0);
                const bool in3 = io.IOState(0, kReserveInput);
                if (in0 && !in3)
                    s_.pairSelect = 1;
                else if (in3 && !in0)
                    s_.pairSelect = 0;
            }
            host_.pressEditorReCheck();
        }
        host_.stopTimer(CycleTimer::InCheck, 0);
        endPass();
        return;
    }

    // 8. automatic re-detection
    if (s_.reDetecting != 0) {
        const int idx = pair ? SideOf(s_.currentStep) : s_.currentStep;
        if (idx >= 0 && idx < kMaxStep && s_.reDetectLeft[idx] > 0) {
            --s_.reDetectLeft[idx];
            verdict_.ReCheck();   // the newest frame, under the step's mark
        }
        host_.stopTimer(CycleTimer::InCheck, 0);
        endPass();
        return;
    }

    // 9. safety-door re-detection of the mould
    if (p.isDoorTrigDetect != 0 && s_.detectState != 3
        && (s_.inTrig[kSafetyDoor] || s_.triggerRequest == kSafetyDoor)) {
        s_.triggerRequest = -1;
        for (int l = 0; l < cameras; ++l) {
            host_.camera(l).clearOperatorHandled(1);
            s_.camStepState[l][1] = StepVerdict::kArmed;
            if (pair) {
                host_.camera(l).clearOperatorHandled(3);
                s_.camStepState[l][3] = StepVerdict::kArmed;
            }
        }
        // a re-detection of the cycle's mould: the cycle's frames count
        int marks[kMaxCamera];
        earliestMark(s_.cycleMarked ? s_.cycleFrameMark : passFrameMark_, marks);
        MarkArmed(MappedStep(1), marks);
        s_.doorTriggerRun = 1;
        TimerUp(1);
        s_.doorTriggerRun = 0;
    }

    // 10. stopped
    if (s_.detectState == 3) {
        if (p.detectMode == kTwoColour) {
            if (s_.inTrig[kEjectorBack] && p.station != 1)
                s_.pairSelect = 1;
            if (s_.inTrig[kReserveInput] && p.station != 0)
                s_.pairSelect = 0;
        }
        host_.stopTimer(CycleTimer::InCheck, 0);
        endPass();
        return;
    }

    // 11. manual request
    if (s_.manualStep != gDNum) {
        const int b = s_.manualStep;
        s_.manualStep = gDNum;
        const bool valid = b >= 0 && b < steps;
        if (valid && (StepEnabled(b) || (pair && StepEnabled(b + 2)))) {
            s_.manualFired = true;
            if (b == 0)
                for (bool& r : s_.ngOutRequest)
                    r = false;
            s_.reDetectLeft[0] = 0;
            s_.reDetectLeft[1] = 0;
            for (int l = 0; l < cameras; ++l)
                s_.camStepState[l][b] = StepVerdict::kArmed;
            // the press is the trigger: this pass's frame counts
            int marks[kMaxCamera];
            earliestMark(passFrameMark_, marks);
            MarkArmed(MappedStep(b), marks);
            TimerUp(b);
            if (s_.viewState == 2 && p.isOkNgPulse == 0) {
                io.IOSetOut(kClampLock, 1);
                if (b == 0 && p.isNoEjectorCtrl == 0 && p.isEjectorPulseNG == 0)
                    io.IOSetOut(kEjectorLock, 1);
            }
            endPass();
            return;
        }
    }

    // 12. a busy pass takes no trigger
    if (busy) {
        endPass();
        return;
    }

    // 13. debounced triggers
    for (int j = 0; j < kInputs; ++j) {
        if (!s_.inTrig[j] && s_.triggerRequest != j)
            continue;
        // an edge counts frames from its own pass, a request from this one
        const int* base = s_.inTrig[j] ? edgeFrameMark_[j] : passFrameMark_;
        for (int l = 0; l < cameras && l < kMaxCamera; ++l)
            triggerMark_[l] = base[l];
        triggerEdgeMs_ = s_.inTrig[j] ? edgeMs_[j] : -1;
        triggerRise_ = s_.inTrig[j] ? edgeRise_[j] : -1;
        // the input found standing high at the start on the opening the mould
        // was held on, judged, when the program ended: judged anew, not counted again
        const bool again = s_.inTrig[j] && (MouldOpenInputs(p) & (1 << j))
            && watch_.standsJudged(triggerRise_, io.RoseUnseen(j));
        s_.inTrig[j] = false;
        s_.triggerRequest = -1;
        if (!takeTrigger(j, again))
            break;
    }

    // 14. a hold that only a judged OK ends, while the mould may stand open
    standingHold();
    endPass();
}

bool InspectionCycle::pullFrame(int l)
{
    if (!host_.camera(l).updateImage())
        return false;
    ++s_.camFrameCount[l];
    // Before its first verdict, a camera's first picture stands for one: a
    // camera that delivers nothing after it is frozen.
    if (l < kMaxCamera && !s_.judgedOnce[l])
        NoteJudged(l);
    if (para().isExtTrigger != 0 && s_.viewState != 2)
        cTrigImage_ |= 1 << l;
    return true;
}

void InspectionCycle::watchOpening()
{
    ControlPort& io = host_.io();
    // the releases the board was sent since the last pass (before this pass
    // takes an opening: they were its predecessor's)
    const bool releasedBefore = watch_.mould() == OpeningWatch::Mould::Released;
    const unsigned releases = io.Releases();
    if (releases != seenReleases_) {
        seenReleases_ = releases;
        watch_.released(Clock::monotonicMs());
    }
    // the mould-open pulses as they ended (a rise found at the start is no whole
    // pulse); a fall after a release an earlier pass saw, with the clamp free
    // meanwhile, tells the mould closes
    const int opening = MouldOpenInputs(para());
    const bool clampFree = releasedBefore && io.ClampFreeAtBoard();
    for (int j = 0; j < kInputs; ++j) {
        qint64 high = -1;
        if (!(opening & (1 << j)) || !io.TakeFall(j, &seenFalls_[j], &high))
            continue;
        if (!io.RoseUnseen(j))
            watch_.pulse(high);
        watch_.fell(j, io.RiseCount(j), clampFree);
    }
    const qint64 blind = io.TakeBlindMs();
    const bool lost = io.TakeLinkLoss();
    if (blind > 0 || lost)
        watch_.silence(blind, lost);
}

bool InspectionCycle::busyWithOpening() const
{
    for (int k = 0; k < stepsInUse(); ++k)
        if (host_.timerActive(CycleTimer::Step, k))
            return true;
    for (int j = 0; j < kInputs; ++j)
        if (s_.inTrig[j] || host_.timerActive(CycleTimer::Debounce, j))
            return true;
    return s_.triggerRequest >= 0 || s_.reDetecting != 0 || s_.manualStep != gDNum;
}

void InspectionCycle::tellMouldWaits(bool on)
{
    if (on == tellingMouldWaits_)
        return;
    tellingMouldWaits_ = on;
    if (on)
        qWarning("clamp held, nothing tells whether the mould stands open: the operator is asked to judge it");
    host_.tellMouldWaits(on);
}

void InspectionCycle::JudgeStandingMould()
{
    if (!tellingMouldWaits_) {
        qInfo("the operator's tap on Judge Mould came after its offer ended: nothing judged");
        return;
    }
    judgeAskedMs_ = Clock::monotonicMs();
}

int InspectionCycle::standingInput() const
{
    const int opening = MouldOpenInputs(para());
    const int input = watch_.input();
    if (input >= 0 && input < kInputs && (opening & (1 << input)))
        return input;
    for (int j = 0; j < kInputs; ++j)
        if (opening & (1 << j))
            return j;
    return 0;
}

void InspectionCycle::takeStanding(int input, qint64 sinceMs, bool again, bool operatorsWord)
{
    for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l)
        triggerMark_[l] = passFrameMark_[l];
    triggerEdgeMs_ = sinceMs;   // pictures from after the hold began
    triggerRise_ = host_.io().IOState(0, input) ? host_.io().RiseCount(input) : -1;
    takeTrigger(input, again);
    operatorsWord_ = operatorsWord;
}

void InspectionCycle::standingHold()
{
    ControlPort& io = host_.io();
    // Holds that a judged OK ends, and the latest moment one of them became
    // releasable: the start-up's and a lost link's once the board answers
    // (ControlPort), a lost camera's once the cameras are back. What the mould
    // did before it is no longer known from the inputs alone.
    qint64 since = io.ReleasableHoldSinceMs();
    if (s_.lostHold != 0 && s_.cameraOk && camerasBackMs_ > since)
        since = camerasBackMs_;
    const bool detecting = s_.detectState == 1 && s_.viewState != 2;
    const bool busy = busyWithOpening();

    OpeningWatch::Situation now;
    now.holdSinceMs = since;
    // the link's hold stands on while the board's answers are missing again
    now.holdInDoubt = since < 0 && io.JudgementHoldStands();
    now.nowMs = Clock::monotonicMs();
    now.detecting = detecting;
    now.busy = busy;
    const int opening = MouldOpenInputs(para());
    now.openingInputs = opening;
    for (int j = 0; j < kInputs; ++j) {
        if (!(opening & (1 << j)) || !io.IOState(0, j))
            continue;
        now.highInput = j;
        now.highRise = io.RiseCount(j);
        now.highRiseUnseen = io.RoseUnseen(j);
        break;
    }
    now.boardWaits = io.LinkOnPort();
    OpeningWatch::Action action = watch_.decide(now);
    // The watch names only mould-open inputs. Were it to name another (one that
    // starts no cycle in this mode), taking it would start nothing, the same
    // decision would come at every pass and the machine would stand untold: the
    // operator is asked instead.
    const int input = now.highInput >= 0 ? now.highInput : watch_.input();
    const bool starts = input >= 0 && input < kInputs && (opening & (1 << input));
    if ((action == OpeningWatch::Action::Take || action == OpeningWatch::Action::JudgeAgain) && !starts) {
        if (!tellingMouldWaits_)
            qWarning("input %d starts no cycle in this mode: the mould it stands open on is not taken", input + 1);
        action = OpeningWatch::Action::Tell;
    }

    // the operator's tap: the mould as it stands is judged as an opening, on the
    // operator's word, while the offer holds
    if (judgeAskedMs_ >= 0 && (!detecting || !busy)) {
        const qint64 asked = judgeAskedMs_;
        judgeAskedMs_ = -1;
        const bool offered = action == OpeningWatch::Action::Tell
                             || (action == OpeningWatch::Action::JudgeAgain && watch_.tellsWhileJudgingAgain());
        if (offered && tellingMouldWaits_) {
            // the mould stood released on the opening judged last, nothing since
            // could hide another: that opening, judged again, not counted again
            const bool again = watch_.standsOnJudgedOpening();
            const int input = standingInput();
            qInfo("the operator asks for the mould to be judged: input %d taken %s on the operator's word, on pictures "
                  "from after the tap",
                  input + 1, again ? "again" : "as an opening");
            host_.insertRecord(textRow(kOperatorsWordRow).arg(textRow(kJudgeMouldRow)));
            tellMouldWaits(false);
            takeStanding(input, asked, again, true);
            return;
        }
        qInfo("the operator's tap on Judge Mould came after its offer ended: nothing judged");
    }

    tellMouldWaits(action == OpeningWatch::Action::Tell || watch_.tellsWhileJudgingAgain());
    switch (action) {
    case OpeningWatch::Action::Take:
        qInfo("input %d: the mould stands open on an opening not judged yet under a clamp hold: judged on pictures "
              "from after the hold began",
              input + 1);
        takeStanding(input, since, false);
        break;
    case OpeningWatch::Action::JudgeAgain:
        qInfo("input %d: the mould stands open on an opening judged before, its release held back: judged anew on "
              "pictures from after the hold began",
              input + 1);
        takeStanding(input, since, true);
        break;
    case OpeningWatch::Action::None:
    case OpeningWatch::Action::Tell:
        break;
    }
}

bool InspectionCycle::takeTrigger(int j, bool again)
{
    const WizardPara& p = para();
    ControlPort& io = host_.io();
    const int mode = p.detectMode;
    const bool pulse = p.isOkNgPulse != 0;

    const bool starts = mode == kTurntable ? ((j == 0 && p.station != 1) || (j == kReserveInput && p.station != 0))
                                           : j == 0;
    if (starts) {
        operatorsWord_ = false;   // (the operator's tap marks its own after this)
        CycleTrace::markAt(CycleTrace::FramesPulled, passFramesNs_);
        CycleTrace::mark(CycleTrace::EdgeTaken);
        if (!again)
            stampCycleStart();   // the opening judged anew is no new cycle
        cycleStartMs_ = Clock::monotonicMs();
        const int judgedBefore = again ? watch_.judgedSteps() : 0;
        if (again) {
            qInfo("mould opening judged again (input %d)", j + 1);
            watch_.takenAgain(cycleStartMs_);
        } else {
            qInfo("mould opening taken (input %d)", j + 1);
            watch_.taken(j, triggerRise_, cycleStartMs_);
        }
        earliestMark(triggerMark_, s_.cycleFrameMark);
        s_.cycleMarked = true;
        s_.cycleEdgeMs = triggerEdgeMs_;
        if (s_.noInputShown) {
            s_.noInputShown = false;
            host_.hideWarning();
        } else if (p.iTime > 0) {
            host_.startTimer(CycleTimer::InCheck, 0, p.iTime * 1000);
        }
        s_.pendingCams[0] = 0;
        s_.pendingCams[1] = 0;
        s_.reDetectLeft[0] = 0;
        for (bool& r : s_.ngOutRequest)
            r = false;
        gisSafeDoorOpen = false;
        s_.reDetectLeft[1] = pulse ? 0 : p.reDetectTimes;
        for (int l = 0; l < host_.cameraCount(); ++l) {
            for (int k = 0; k < stepsInUse(); ++k) {
                if (StepEnabled(k))
                    s_.pendingCams[SideOf(k)] |= 1 << l;
                host_.camera(l).clearOperatorHandled(k);
                // a step judged before in this opening counts only a new NG
                s_.camStepState[l][k] = (judgedBefore & (1 << k)) ? StepVerdict::kReDetectedFromOk : StepVerdict::kArmed;
            }
        }
        if (!pulse) {
            if (p.preCut == 0 && p.isCutClampMoldAlarm == 0)
                io.IOSetOut(kClampLock, 1);
            if (s_.pendingCams[0] != 0) {
                if (p.isEjectorPulseNG != 0 || p.isCutEjectorProdAlarm != 0) {
                    io.IOSetOut(kEjectorLock, 0);
                    for (int n = 0; n < 4; ++n)
                        io.IOSetOut(StepVerdict::kFirstNG + n, 0);
                } else if (p.isNoEjectorCtrl == 0) {
                    io.IOSetOut(kEjectorLock, 1);
                }
            }
            io.IOFlashOut();
        }
        if (mode == kTurntable) {
            s_.pairSelect = j == 0 ? 1 : 0;
            if (j == 0)
                return s_.pendingCams[1] != 0 ? arm(j) : true;
        }
    }

    if (s_.pendingCams[1] == 0)
        return true;
    if (mode == kTwoColour) {
        if (j == kEjectorBack && p.station == 1)
            return arm(j);
        if (j == kEjectorBack) {
            s_.pairSelect = 1;
            return rearmMould(j);
        }
        if (j == kReserveInput && p.station != 0) {
            s_.pairSelect = 0;
            return rearmMould(j);
        }
        return arm(j);
    }
    if (mode == kTurntable)
        return j == kEjectorBack ? rearmMould(j) : arm(j);
    return (j == kEjectorBack && p.isSemiAuto != 0) ? rearmMould(j) : arm(j);
}

bool InspectionCycle::rearmMould(int j)
{
    const WizardPara& p = para();
    const bool pair = PairMode();
    s_.pendingCams[1] = 0;
    for (int l = 0; l < host_.cameraCount(); ++l) {
        for (int k = 0; k < stepsInUse(); ++k)
            host_.camera(l).clearOperatorHandled(k);
        if (StepEnabled(1) || (pair && StepEnabled(3)))
            s_.pendingCams[1] |= 1 << l;
    }
    if (p.isOkNgPulse == 0) {
        if (p.preCut == 0)
            host_.io().IOSetOut(kClampLock, 1);
        host_.io().IOFlashOut();
    }
    if (s_.pendingCams[1] == 0)
        return true;
    return arm(j);
}

bool InspectionCycle::arm(int j)
{
    const WizardPara& p = para();
    const int mode = p.detectMode;
    const bool pair = PairMode();
    const int looked = pair ? 2 : stepsInUse();
    for (int k = 0; k < looked; ++k) {
        const bool enabled = (pair && s_.pairSelect == 0) ? StepEnabled(k + 2) : StepEnabled(k);
        if (!enabled || host_.timerActive(CycleTimer::Step, k))
            continue;
        const int v = k < 2 ? p.stepTrigInput[k] : -1;
        bool match = false;
        if (mode == kStandard) {
            if (k == s_.freshDelayStep) {
                match = true;
                lastDelay_ = 0;
                s_.freshDelayStep = -1;
            } else {
                match = v == j;
            }
        } else if (mode == kTwoColour) {
            match = v == j || (v == kAnyTrigger && (j == kEjectorBack || j == kReserveInput));
        } else {
            match = v == j || (v == kAnyTrigger && (j == 0 || j == kReserveInput));
        }
        if (!match)
            continue;

        int d = p.trigInDelay[k];
        if (mode == kStandard && k > 0 && p.isSemiAuto == 0 && p.isProdDetect != 0)
            d += lastDelay_;   // the mould delay counts on from the product delay armed before
        lastDelay_ = d;
        if (s_.cycleMarked) {
            MarkArmed(MappedStep(k), s_.cycleFrameMark, s_.cycleEdgeMs);
        } else {
            int marks[kMaxCamera];
            earliestMark(triggerMark_, marks);
            MarkArmed(MappedStep(k), marks, triggerEdgeMs_);
        }
        if (d > 0) {
            s_.stepRemain[k] = d / 10.0f;
            host_.startTimer(CycleTimer::Step, k, kPassMs);
            s_.displayPhase = 1;
        } else {
            s_.stepRemain[k] = 0;
            TimerUp(k);
            if (s_.detectState == 3)
                return false;
        }
    }
    host_.repaintWindow();
    return true;
}

// ---------------------------------------------------------------------------
// Step countdown and firing
// ---------------------------------------------------------------------------

void InspectionCycle::TimerUp(int step)
{
    if (step < 0 || step >= kMaxStep)
        return;
    const WizardPara& p = para();
    ControlPort& io = host_.io();
    const int cameras = host_.cameraCount();

    // 1. pre-cut: the clamp lock goes on this long before the mould step fires
    if (step == 1 && p.preCut >= 1 && p.preCut <= 99 && p.isOkNgPulse == 0
        && p.preCut + 0.01 >= 10.0 * s_.stepRemain[1]) {
        io.IOSetOut(kClampLock, 1);
        io.IOFlashOut();
    }

    // 2. countdown; the 0.11 threshold absorbs the float error of the ticks
    if (s_.stepRemain[step] > 0.11f) {
        s_.stepRemain[step] -= 0.1f;
        for (int l = 0; l < cameras; ++l)
            host_.camera(l).repaintCountdown();
        return;
    }

    // 3. the step fires, once its cameras hold frames from after its edge
    if (awaitFreshFrames(step))
        return;
    if (CycleTrace::enabled())
        traceArrivals();
    qInfo("**********************TimerUp start****************************");
    host_.stopTimer(CycleTimer::Step, step);
    verdict_.RunCameras(step);
    const bool ok = allOk();
    verdict_.CheckNG();
    if (s_.detectState != 2)
        watch_.judged(s_.currentStep);
    ++stepsJudged_;
    CycleTrace::mark(SideOf(s_.currentStep) == 0 ? CycleTrace::ProductJudged : CycleTrace::MouldJudged);
    const int side = PairMode() ? SideOf(s_.currentStep) : s_.currentStep;
    if (side >= 0 && side < kMaxStep && s_.reDetectLeft[side] == 0)
        host_.sendDetectOnce(ok);
    s_.displayPhase = 2;
    if (s_.viewState != 2 && step == 1 && ok && s_.reDetecting == 0 && p.isTempAutoUpdate != 0) {
        gisReShape = true;
        for (int l = 0; l < cameras; ++l)
            host_.camera(l).saveReTrainImage(1);
    }
    qInfo("**********************TimerUp end****************************");
}

void InspectionCycle::DebounceEnded(int i)
{
    if (i < 0 || i >= kInputs)
        return;
    host_.stopTimer(CycleTimer::Debounce, i);
    if (!s_.cameraOk)
        return;   // an edge seen during a camera loss starts nothing
    CheckInput(i);
}

void InspectionCycle::CheckInput(int i)
{
    if (i < 0 || i >= kInputs)
        return;
    // The input is still high, or (a pass that took the edge late) its rise held
    // for the debounce time before it fell.
    ControlPort& io = host_.io();
    s_.inTrig[i] = io.IOState(0, i) || io.RoseFor(i, para().shakeEraseTime * 100);
}

void InspectionCycle::ManualTrig(int step)
{
    if (host_.settingsVisible() || host_.editorVisible())
        return;
    if (step == 0 && para().isProdDetect == 0) {
        host_.warnModal(textRow(145));
        return;
    }
    s_.manualStep = step;
    clearOperatorHandledAll();
}

void InspectionCycle::InCheck()
{
    ControlPort& io = host_.io();
    io.IOSetOut(kClampLock, 1);
    io.IOFlashOut();
    host_.stopTimer(CycleTimer::InCheck, 0);
    const QString text = textRow(335);
    host_.insertRecord(text);
    host_.showWarning(text);
    s_.noInputShown = true;
}

void InspectionCycle::TimerShow()
{
    host_.stopTimer(CycleTimer::Show, 0);
    if (s_.viewState == 2) {
        s_.displayPhase = 3;
    } else {
        LEDOnOff(6, 1);
        LEDOnOff(7, 1);
        if (s_.reDetecting == 0 && s_.currentStep == s_.shownStep && gDNum > 0) {
            s_.currentStep = (s_.currentStep + 1) % gDNum;
            if (s_.currentStep % 2 == 0 && para().isProdDetect == 0)
                s_.currentStep = (s_.currentStep + 1) % gDNum;
        }
        s_.displayPhase = 3;
        if (s_.viewState == 1) {
            s_.viewState = 0;
            host_.repaintWindow();
        }
    }

    if (gisReTrain) {
        gisReTrain = false;
        for (int l = 0; l < host_.cameraCount(); ++l)
            for (int k = 0; k < stepsInUse(); ++k)
                if (StepEnabled(k))
                    host_.camera(l).retrain(k);
    } else if (gisReShape) {
        gisReShape = false;
        for (int l = 0; l < host_.cameraCount(); ++l)
            host_.camera(l).retrain(1);
    }
}

// ---------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------

void InspectionCycle::StartDetect(bool keepClamp)
{
    ControlPort& io = host_.io();
    io.IOResetAllOut();
    if (para().isCutEjectorClamp != 0)
        io.IOSetOut(kEjectorLock, 1);
    if (keepClamp)
        io.IOSetOut(kClampLock, 1);
    io.IOFlashOut();
    s_.viewState = 0;
    s_.reDetecting = 0;
    for (int& r : s_.reDetectLeft)
        r = 0;
    ResetRun();
    s_.detectState = 1;
    publishEdgeLock();
    host_.setStartStopText(textRow(127));
}

void InspectionCycle::ResetRun()
{
    for (int l = 0; l < host_.cameraCount(); ++l)
        host_.camera(l).setVerdictOk(true);
    for (int k = 0; k < stepsInUse(); ++k) {
        s_.stepRemain[k] = 0;
        for (int l = 0; l < host_.cameraCount(); ++l)
            host_.camera(l).resetResults(k);
    }
}

void InspectionCycle::StopDetect()
{
    // Stopping detection hands the machine back to the operator: a camera that is
    // connected again no longer holds the clamp (one still lost is held again by
    // the next pass), nor do the start-up and a board that answers again.
    int connectedBits = 0;
    for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l)
        if (host_.camera(l).connected())
            connectedBits |= 1 << l;
    releaseHolds(connectedBits);
    ControlPort& io = host_.io();
    io.ReleaseStartAndLinkHolds();
    io.IOResetAllOut();
    if (para().isStopClamp == 1)
        io.IOSetOut(kClampLock, 1);
    io.IOFlashOut();
    host_.stopTimer(CycleTimer::DelayOutput, 0);
    for (int i = 0; i < kInputs; ++i) {
        s_.inTrig[i] = false;
        host_.stopTimer(CycleTimer::Debounce, i);
    }
    SetStopDetect();
    host_.setStartStopText(textRow(136));
}

void InspectionCycle::SetStopDetect()
{
    s_.pendingCams[SideOf(s_.currentStep)] = 0;
    for (int k = 0; k < stepsInUse(); ++k) {
        if (host_.timerActive(CycleTimer::Step, k)) {
            host_.stopTimer(CycleTimer::Step, k);
            s_.stepRemain[k] = 0;
        }
    }
    s_.detectState = 3;
    s_.cycleStamped = false;
    publishEdgeLock();
    tellMouldWaits(false);
}

// ---------------------------------------------------------------------------
// The clamp lock at the mould-open edge
// ---------------------------------------------------------------------------

int InspectionCycle::EdgeLockInputs(const WizardPara& p, int detectState)
{
    // The edges whose trigger locks the clamp when it is taken (takeTrigger).
    if (detectState == 3 || p.isOkNgPulse != 0 || p.preCut != 0 || p.isCutClampMoldAlarm != 0)
        return 0;
    return MouldOpenInputs(p);
}

int InspectionCycle::MouldOpenInputs(const WizardPara& p)
{
    // as takeTrigger starts a cycle
    if (p.detectMode != kTurntable)
        return 1 << 0;
    int inputs = 0;
    if (p.station != 1)
        inputs |= 1 << 0;
    if (p.station != 0)
        inputs |= 1 << kReserveInput;
    return inputs;
}

void InspectionCycle::publishEdgeLock()
{
    host_.io().SetEdgeLock(EdgeLockInputs(para(), s_.detectState));
}

void InspectionCycle::settleEdges()
{
    publishEdgeLock();
    // An edge still in its debounce, or taken but not yet turned into a cycle,
    // keeps the clamp held by the IO thread.
    if (s_.detectState != 3) {
        for (int i : {0, kReserveInput})
            if (s_.inTrig[i] || host_.timerActive(CycleTimer::Debounce, i))
                return;
    }
    host_.io().ReleaseEdgeHold(edgeMark_);
}

// ---------------------------------------------------------------------------
// Camera loss and stale frames
// ---------------------------------------------------------------------------

int InspectionCycle::MappedStep(int step) const
{
    if (!PairMode())
        return step;
    return SideOf(step) + (s_.pairSelect == 1 ? 0 : 2);
}

void InspectionCycle::MarkArmed(int s, const int* marks, qint64 edgeMs)
{
    if (s < 0 || s >= kMaxStep)
        return;
    for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l)
        s_.armFrameMark[l][s] = marks[l];
    s_.armEdgeMs[s] = edgeMs;
    frameWaitSince_[s] = -1;
}

void InspectionCycle::traceArrivals()
{
    // the cameras' arrival times are on the program's clock, the trace's on the steady clock
    qint64 latest = -1;
    for (int l = 0; l < host_.cameraCount(); ++l)
        latest = std::max(latest, host_.camera(l).frameArrivalMs());
    if (latest >= 0)
        CycleTrace::markAt(CycleTrace::FramesArrived,
                           CycleTrace::nowNs() - (Clock::monotonicMs() - latest) * 1000000);
}

bool InspectionCycle::awaitFreshFrames(int step)
{
    const int s = MappedStep(step);
    if (s_.detectState == 2 || s < 0 || s >= kMaxStep || s_.armEdgeMs[s] < 0)
        return false;
    bool missing = false;
    for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l) {
        if (!host_.camera(l).connected() || HasFreshFrame(l, s))
            continue;
        if (!pullFrame(l) || !HasFreshFrame(l, s))
            missing = true;
    }
    // the wait ends by the clock or by its ticks, whichever comes first
    const qint64 now = Clock::monotonicMs();
    if (missing && frameWaitSince_[s] < 0) {
        frameWaitSince_[s] = now;
        frameWaitTicks_[s] = 0;
    }
    if (!missing || now - frameWaitSince_[s] >= kFreshFrameWaitMs
        || ++frameWaitTicks_[s] > kFreshFrameWaitMs / kFrameWaitTickMs) {
        frameWaitSince_[s] = -1;
        return false;
    }
    host_.startTimer(CycleTimer::Step, step, kFrameWaitTickMs);
    return true;
}

void InspectionCycle::earliestMark(const int* base, int* marks) const
{
    for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l) {
        marks[l] = base[l];
        if (s_.judgedOnce[l] && s_.judgedFrameMark[l] - marks[l] < 0)
            marks[l] = s_.judgedFrameMark[l];
    }
}

void InspectionCycle::NoteJudged(int l)
{
    if (l < 0 || l >= kMaxCamera)
        return;
    s_.judgedFrameMark[l] = s_.camFrameCount[l];
    s_.judgedOnce[l] = true;
}

bool InspectionCycle::HasFreshFrame(int l, int s) const
{
    if (l < 0 || l >= kMaxCamera || s < 0 || s >= kMaxStep)
        return false;
    CycleCamera& cam = host_.camera(l);
    if (!cam.connected())
        return false;
    if (!cam.reportsFrames())
        return true;
    if (s_.camFrameCount[l] - s_.armFrameMark[l][s] <= 0)
        return false;
    // a frame that arrived before the step's edge is not a picture of its opening
    const qint64 edge = s_.armEdgeMs[s];
    const qint64 arrived = cam.frameArrivalMs();
    return edge < 0 || para().isExtTrigger != 0 || arrived < 0 || arrived >= edge;
}

void InspectionCycle::HoldForCamera(int l)
{
    if (l < 0 || l >= kMaxCamera)
        return;
    const int bit = 1 << l;
    if (!(s_.lostHold & bit)) {
        s_.lostHold |= bit;
        s_.lostFrameMark[l] = s_.camFrameCount[l];
        qWarning("camera %d: clamp lock held until a fresh picture of it is judged OK", l + 1);
    }
    host_.io().SetClampHold(true);
}

void InspectionCycle::NoteLostCameras()
{
    for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l)
        if (!host_.camera(l).connected())
            HoldForCamera(l);
}

void InspectionCycle::JudgedFresh(int l, bool ok)
{
    if (!ok || l < 0 || l >= kMaxCamera || !(s_.lostHold & (1 << l)))
        return;
    const bool newerThanLoss = !host_.camera(l).reportsFrames() || s_.camFrameCount[l] - s_.lostFrameMark[l] > 0;
    if (newerThanLoss)
        releaseHolds(1 << l);
}

void InspectionCycle::releaseHolds(int cameraBits)
{
    const int before = s_.lostHold;
    s_.lostHold &= ~cameraBits;
    if (s_.lostHold == before)
        return;
    for (int l = 0; l < kMaxCamera; ++l)
        if ((before & ~s_.lostHold) & (1 << l))
            qInfo("camera %d: judged again on a fresh picture, clamp hold ended", l + 1);
    if (s_.lostHold != 0)
        return;
    host_.io().SetClampHold(false);
    if (s_.lostWarningShown) {
        s_.lostWarningShown = false;
        host_.hideWarning();
    }
}

void InspectionCycle::dropTriggers()
{
    for (int i = 0; i < kInputs; ++i) {
        s_.inTrig[i] = false;
        host_.stopTimer(CycleTimer::Debounce, i);
    }
    s_.triggerRequest = -1;
}
