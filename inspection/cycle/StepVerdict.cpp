#include "inspection/cycle/StepVerdict.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>
#include <vector>

#include "app/Clock.h"
#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/cycle/CycleCamera.h"
#include "inspection/cycle/CycleCounters.h"
#include "inspection/cycle/CycleHost.h"
#include "inspection/cycle/CycleState.h"
#include "inspection/cycle/CycleTrace.h"
#include "inspection/cycle/InspectionCycle.h"
#include "inspection/cycle/StandingAlarmMarker.h"
#include "inspection/engine/StepFanOut.h"
#include "inspection/view/FailPicture.h"

namespace {

constexpr int kBlinkMs = 1000;
constexpr int kShowMs = 2000;
constexpr int kTemperatureZones = 8;

int stepsInUse()
{
    return qBound(0, gDNum, kMaxStep);
}

} // namespace

StepVerdict::StepVerdict(CycleState& state, CycleHost& host, InspectionCycle& cycle)
    : s_(state), host_(host), cycle_(cycle)
{
}

const WizardPara& StepVerdict::para() const
{
    Q_ASSERT(gpWPara);
    return *gpWPara;
}

QString StepVerdict::text(int row) const
{
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    return gaLanStr[row][lan];
}

void StepVerdict::setOut(int output, int level)
{
    host_.io().IOSetOut(output, level);
}

void StepVerdict::flush()
{
    host_.io().IOFlashOut();
}

// ---------------------------------------------------------------------------
// One camera, one step
// ---------------------------------------------------------------------------

void StepVerdict::RunCameras(int step)
{
    const int cameras = host_.cameraCount();
    if (step >= 0 && step < kMaxStep) {
        // the step RunAlgorithm will inspect, its templates and training in place
        const int s = InspectionCycle::PairMode() ? InspectionCycle::SideOf(step) + (s_.pairSelect == 1 ? 0 : 2) : step;
        for (int l = 0; l < cameras && l < kMaxCamera; ++l)
            host_.camera(l).prepareStep(s);
    }
    if (step >= 0 && step < kMaxStep && s_.detectState != 2) {
        // the cameras RunAlgorithm will inspect: the step of the pair, a fresh frame
        int s = step;
        if (InspectionCycle::PairMode())
            s = InspectionCycle::SideOf(step) + (s_.pairSelect == 1 ? 0 : 2);
        std::vector<CammerRecong*> engines;
        for (int l = 0; l < cameras && l < kMaxCamera; ++l)
            if (CammerRecong* e = host_.camera(l).engine(); e && cycle_.HasFreshFrame(l, s))
                engines.push_back(e);
        StepFanOut::Ahead(engines, s);
    }
    for (int l = 0; l < cameras; ++l)
        RunAlgorithm(l, step);
}

void StepVerdict::RunAlgorithm(int camera, int step)
{
    if (camera < 0 || camera >= host_.cameraCount() || camera >= kMaxCamera || step < 0 || step >= kMaxStep)
        return;
    qInfo("**********************RunAlgorithm start****************************");
    const WizardPara& p = para();
    CycleCamera& cam = host_.camera(camera);

    // 1. the step inside the pair that pairSelect names
    int s = step;
    if (InspectionCycle::PairMode())
        s = InspectionCycle::SideOf(step) + (s_.pairSelect == 1 ? 0 : 2);
    const int side = InspectionCycle::SideOf(s);
    s_.currentStep = s;
    s_.pendingCams[side] &= ~(1 << camera);

    if (host_.saveAllAsTest())
        cam.saveTestImage(s);

    if (s_.detectState == 2) {
        // 2. re-sampling the templates
        if (cam.reSamplePending(s)) {
            if (InspectionCycle::StepEnabled(s)) {
                cam.saveReTrainImage(s);
                host_.syncTempList(camera, s);
            }
            cam.clearReSample(s);
            cam.setVerdictOk(true);
            bool left = false;
            for (int l = 0; l < host_.cameraCount() && !left; ++l)
                for (int k = 0; k < stepsInUse() && !left; ++k)
                    left = InspectionCycle::StepEnabled(k) && host_.camera(l).reSamplePending(k);
            if (!left) {
                // no cycle has been judged on the new templates: the clamp stays locked
                cycle_.StartDetect(p.isOkNgPulse == 0);
                if (p.isOkNgPulse == 0) {
                    setOut(kClampLock, 1);
                    flush();
                }
                s_.detectState = 2;
                host_.checkArea(0);
            }
        }
    } else {
        // 3. detection, on a frame that arrived after the cycle's trigger edge or
        // the camera's previous verdict. A camera that is lost, or that delivered
        // nothing since, cannot pass the step: it keeps the clamp locked and shows
        // the camera warning.
        if (host_.untaught(camera, s)) {
            // nothing taught here since the teaching was lost: nothing is judged,
            // nothing counted, and the hold of the lost teaching keeps the clamp
            qWarning("camera %d: step %d has no region since the teaching was lost: not inspected, the clamp stays locked",
                     camera + 1, s + 1);
            cam.setVerdictOk(true);
            cam.setUninspected(true);
            s_.camStepState[camera][s] = kIdle;
        } else if (cycle_.HasFreshFrame(camera, s)) {
            cam.setUninspected(false);
            cam.inspect(s);
            cycle_.JudgedFresh(camera, cam.verdictOk());
        } else {
            cam.setUninspected(false);
            qWarning("camera %d: no picture since the trigger of step %d or its previous verdict; judged as a lost camera",
                     camera + 1, s + 1);
            cam.setVerdictOk(false);
            cycle_.HoldForCamera(camera);
            s_.lostWarningShown = true;
            host_.showWarning(text(39));
        }
        cycle_.NoteJudged(camera);

        // 4. outputs of an NG camera
        if (!cam.verdictOk()) {
            const bool pulse = p.isOkNgPulse != 0;
            const bool ngPulse = p.isEjectorPulseNG != 0;
            bool raise = false;
            if (!pulse && side == 0) {
                if (!ngPulse && p.isNoEjectorCtrl == 0) {
                    setOut(kEjectorLock, 1);
                    if (p.preCut == 0 && p.isCutClampMoldAlarm == 0)
                        setOut(kClampLock, 1);
                }
                raise = !ngPulse;
            } else if (!pulse) {
                if (p.preCut == 0 || s_.reDetectLeft[1] == 0)
                    setOut(kClampLock, 1);
                raise = true;
            }
            // While re-detections remain, the alarm output stays off.
            if (raise && s_.reDetectLeft[side] == 0)
                setOut(kAlarm, 1);
            if (ngPulse && side == 0) {
                const int mask = cam.ngOutputMask(s);
                for (int n = 0; n < 4; ++n)
                    if (mask & (1 << n))
                        s_.ngOutRequest[n] = true;
            }
            const int st = s_.camStepState[camera][s];
            if ((st == kArmed || st == kReDetectedFromOk) && s_.reDetectLeft[side] == 0)
                cam.pushRecentNG(s);
            flush();
        }
    }

    if (gSource == -1 || gSource == 1)
        cam.repaintView();
    qInfo("**********************RunAlgorithm end****************************");
}

// ---------------------------------------------------------------------------
// The verdict of the step on all cameras
// ---------------------------------------------------------------------------

void StepVerdict::CheckNG()
{
    qInfo("**********************CheckNG start****************************");
    if (gFromTrain != 0)
        return;
    const WizardPara& p = para();
    const int cameras = host_.cameraCount();
    const bool pulse = p.isOkNgPulse != 0;
    const bool ngPulse = p.isEjectorPulseNG != 0;
    const bool pairMode = InspectionCycle::PairMode();
    const bool alarmStood = s_.viewState == 2;   // the alarm stood before this verdict
    int newAlarm = -1;   // the cameras of an alarm this verdict stands (bits; -1: none stands)

    // 2. NG cameras blink
    bool ng = false;
    for (int l = 0; l < cameras; ++l) {
        if (!host_.camera(l).verdictOk()) {
            ng = true;
            host_.camera(l).startAlarmBlink();
        }
    }
    s_.anyCameraNG = ng;

    // 3. a temperature alarm fails the mould step
    if (s_.currentStep == 1 && !s_.tempAlarmSkip) {
        if (gisTempAlarm)
            ng = true;
    } else {
        s_.tempAlarmSkip = false;
    }

    const int side = InspectionCycle::SideOf(s_.currentStep);
    const int sideLeft = s_.reDetectLeft[side];
    const bool productPulseNG = ng && side == 0 && ngPulse;

    if (pulse) {
        // 4. pulse mode: OK and NG are pulses; NG never stops detection
        if (!ng) {
            qInfo("step %d judged OK: the clamp let go", s_.currentStep + 1);
            host_.io().ReleaseStartAndLinkHolds();
        }
        setOut(kClampLock, ng ? 1 : 0);
        setOut(kEjectorLock, ng ? 0 : 1);
        setOut(kAlarm, ng ? 1 : 0);
        flush();
        if (p.clampPulse > 0)
            host_.startTimer(CycleTimer::NotAllowClose, 0, p.clampPulse * 100);
        s_.manualFired = false;
    } else if (!ng) {
        // 5. level mode, OK. A standing alarm this clears goes off in the same
        // word that frees the clamp: the board never sees the clamp free with the
        // alarm still on.
        const bool clearsAlarm = s_.viewState == 2 && (side == 1 || !ngPulse);
        if (clearsAlarm)
            setOut(kAlarm, 0);
        if (side == 1) {
            if (!gisReTrain) {
                // (the line comes before the word: a release at the board follows it)
                qInfo("step %d judged OK: the clamp let go", s_.currentStep + 1);
                host_.io().ReleaseStartAndLinkHolds();
                setOut(kClampLock, 0);
            }
        } else if (p.isNoEjectorCtrl == 0 && !ngPulse) {
            setOut(kEjectorLock, 0);
        }
        s_.reDetecting = 0;
        const bool releases = side == 1 && !gisReTrain;
        if (releases) // stamped first: the IO thread may send the word before flush returns
            CycleTrace::mark(CycleTrace::ReleaseFlushed);
        flush();
        if (releases) {
            // the edge this cycle judged no longer holds the clamp: the release
            // goes out now, not after the rest of the pass
            cycle_.settleEdges();
        }
        if (clearsAlarm) {
            host_.alarmCleared();
            host_.editorRestart();
            if (side == 1) {
                cycle_.StartDetect();
            } else {
                clearProductAlarm();
                if (!pairMode && p.isSemiAuto == 0) {
                    // the next pass arms the mould step at once with its own delay
                    s_.triggerRequest = 1;
                    s_.freshDelayStep = 1;
                }
            }
        }
    } else if (!productPulseNG) {
        // 6. level mode, NG
        if (s_.viewState != 2) {
            if (sideLeft > 0)
                s_.reDetecting = 1;   // the pass re-detects
            else
                newAlarm = standAlarm();
        }
    }

    // 7. result display
    if (pulse || !ng || productPulseNG) {
        if (s_.viewState != 2 && s_.viewState != 3 && !host_.settingsVisible()) {
            s_.viewState = 1;
            host_.startTimer(CycleTimer::Show, 0, kShowMs);
            s_.shownStep = s_.currentStep;
            host_.repaintWindow();
            if (pulse && ng) {
                LEDOnOff(6, 0);
                LEDOnOff(7, 1);
            } else {
                LEDOnOff(6, 1);
                LEDOnOff(7, 0);
            }
        }
    }

    // 8. product NG pulse: NG outputs and the ejector lock for "Ejector P"
    if (productPulseNG) {
        for (int n = 0; n < 4; ++n)
            if (s_.ngOutRequest[n])
                setOut(kFirstNG + n, 1);
        if (p.isNoEjectorCtrl == 0)
            setOut(kEjectorLock, 1);
        flush();
        if (p.ejectorPulse > 0)
            host_.startTimer(CycleTimer::OutNG, 0, p.ejectorPulse * 100);
    }

    // 9. follow-ups of an OK
    if (!ng) {
        if (side == 1) {
            if (p.isCutEjectorClamp != 0 && InspectionCycle::StepEnabled(0) && p.isNoEjectorCtrl == 0 && !ngPulse) {
                setOut(kEjectorLock, 1);
                flush();
            }
            if (p.isCutClampMoldOK != 0 && p.clampPulse > 0)
                host_.startTimer(CycleTimer::NotAllowClose, 0, p.clampPulse * 100);
        } else if (p.isCutEjectorProdOK != 0 && p.ejectorPulse > 0) {
            host_.startTimer(CycleTimer::NotAllowThimble, 0, p.ejectorPulse * 100);
        }
    }

    // 10. pictures, statistics and the cleared alarms. An NG picture goes to the
    // saver at its verdict (so it carries the NG's time, also when the alarm is
    // never answered); an alarm the operator cleared leaves a record line per camera.
    // A camera OK before that a re-detection finds NG has a new NG, as one a cycle
    // finds: its alarm line, its NG picture, its count, and it stands.
    const int s = s_.currentStep;
    bool counted = false;
    int foundNg = 0;   // camera bits
    if (s >= 0 && s < kMaxStep) {
        for (int l = 0; l < cameras && l < kMaxCamera; ++l) {
            CycleCamera& cam = host_.camera(l);
            int& st = s_.camStepState[l][s];
            const bool ok = cam.verdictOk();
            if (st == kArmed) {
                if (ok) {
                    if (gPicNumOK > 0) {
                        st = kOkPicture;
                        cam.saveFailImage(s, 1);
                        countResult(l, s, ok);
                        counted = true;
                    } else {
                        st = kIdle;
                    }
                } else if (gPicNumNG <= 0) {
                    st = kIdle;
                } else if (sideLeft == 0) {
                    cam.saveFailImage(s, 0);
                    countResult(l, s, ok);
                    counted = true;
                    // a standing NG keeps its state for the operator's answer
                    st = (pulse || (side == 0 && ngPulse)) ? kIdle : kNgStanding;
                    handToSaver(l, s, 0);
                }
            } else if (st == kClearedNoDetect || st == kClearedTemplate || st == kClearedToMould) {
                recordCleared(l, st);
                host_.addClearMethod(l, st);
                st = kIdle;
            } else if (st == kReDetected) {
                if (!ok) {
                    st = kNgStanding;
                } else {
                    recordCleared(l, st);
                    // the picture that cleared it, as an OK picture with its caption
                    if (gPicNumOK > 0) {
                        cam.saveFailImage(s, 1);
                        st = kReDetectedOkCaption;
                        cam.updateFailImage(s, 1);
                        st = kOkPicture;
                    } else {
                        st = kIdle;
                    }
                }
            } else if (st == kReDetectedFromOk) {
                if (ok) {
                    st = kIdle;   // judged OK with its cycle already
                } else {
                    foundNg |= 1 << l;
                    if (gPicNumNG <= 0) {
                        st = kIdle;
                    } else {
                        cam.saveFailImage(s, 0);
                        countResult(l, s, ok);
                        counted = true;
                        st = (pulse || (side == 0 && ngPulse)) ? kIdle : kNgStanding;
                        handToSaver(l, s, 0);
                    }
                }
            }
        }
    }
    // The standing NGs are marked before the alarm's record line is asked for:
    // the store writer writes in the order asked, so a record that holds the
    // alarm's line has the marker written first, and a start after any end of
    // the program (a kill too) records how that alarm ended.
    markStanding();
    if (newAlarm >= 0)
        recordAlarm(newAlarm);
    if (foundNg != 0 && alarmStood)
        recordAlarm(foundNg);

    // 11. pictures to the saver, 12. counters (kept in step with the statistics)
    qInfo("Save Image start");
    handPicturesToSaver();
    qInfo("Save Image end");
    if (counted)
        host_.countWrite();

    // 13.
    host_.alarmFinishTiming();
    qInfo("**********************CheckNG start****************************");
}

int StepVerdict::standAlarm()
{
    const int cameras = host_.cameraCount();
    host_.alarmStartTiming(s_.currentStep);
    if (s_.doorTriggerRun != 0) {
        setOut(kClampLock, 1);
        flush();
    }
    host_.wakeScreen();
    cycle_.SetStopDetect();
    s_.viewState = 2;
    host_.showAlarmView();
    host_.editorReset(false);
    s_.reDetecting = 0;
    LEDOnOff(6, 0);
    LEDOnOff(7, 1);

    int ngCameras = 0;
    for (int l = 0; l < cameras && l < kMaxCamera; ++l)
        if (!host_.camera(l).verdictOk())
            ngCameras |= 1 << l;
    return ngCameras;
}

QString StepVerdict::AlarmRecordText(int cameraBits, int cameraCount, int lan, int lineRow)
{
    if (lan < 0 || lan >= kLanCols)
        lan = 0;
    QString cameras;
    for (int l = 0; l < cameraCount && l < kMaxCamera; ++l)
        if (cameraBits & (1 << l))
            cameras += gaLanStr[kAlarmCameraRow][lan].arg(l + 1);
    // each name carries the list's separator ("、", ", "): the last one's goes
    while (!cameras.isEmpty() && (cameras.back().isSpace() || cameras.back().isPunct()))
        cameras.chop(1);
    // without a camera (an alarm of the temperatures alone) the line is the word alone
    return gaLanStr[lineRow][lan].arg(cameras).trimmed();
}

void StepVerdict::recordAlarm(int cameraBits)
{
    if (!cycle_.onOperatorsWord()) {
        host_.insertRecord(AlarmRecordText(cameraBits, host_.cameraCount(), gLan));
        return;
    }
    qWarning("the NG was found on the mould judged on the operator's word");
    host_.insertRecord(
        AlarmRecordText(cameraBits, host_.cameraCount(), gLan, InspectionCycle::kOperatorsWordAlarmRow));
    const int lan = (gLan >= 0 && gLan < kLanCols) ? gLan : 0;
    host_.tellOperatorsWordNg(
        gaLanStr[InspectionCycle::kOperatorsWordNgRow][lan].arg(gaLanStr[InspectionCycle::kJudgeMouldRow][lan]));
}

void StepVerdict::markStanding()
{
    StandingAlarmMarker::Set standing = 0;
    if (s_.viewState == 2)
        for (int l = 0; l < host_.cameraCount() && l < kMaxCamera; ++l)
            for (int k = 0; k < kMaxStep; ++k)
                if (s_.camStepState[l][k] == kNgStanding)
                    standing |= StandingAlarmMarker::bit(l, k);
    if (standing == standingMarked_)
        return;
    standingMarked_ = standing;
    host_.markStanding(standing);
}

void StepVerdict::clearProductAlarm()
{
    setOut(kAlarm, 0);
    setOut(kEjectorLock, 0);
    flush();
    s_.viewState = 0;
    cycle_.ResetRun();
    s_.detectState = 1;
}

void StepVerdict::handPicturesToSaver()
{
    const int cameras = qMin(host_.cameraCount(), kMaxCamera);
    for (int l = 0; l < cameras; ++l) {
        for (int k = 0; k < stepsInUse(); ++k) {
            int& st = s_.camStepState[l][k];
            const bool ok = st == kOkPicture || st == kBothPictures;
            const bool bad = st == kNgPicture || st == kBothPictures;
            if (!ok && !bad)
                continue;
            if (ok)
                handToSaver(l, k, 1);
            if (bad)
                handToSaver(l, k, 0);
            st = kIdle;
        }
    }
}

// The picture is named by the time of its verdict, however late the saver gets to it.
void StepVerdict::handToSaver(int camera, int step, int slot)
{
    const qint64 judged = Clock::now().toMSecsSinceEpoch();
    QMutexLocker lock(pMutexSaveFail);
    gisSaveFail[camera][step][slot] = 1;
    gFailTimeMs[camera][step][slot] = judged;
}

void StepVerdict::recordCleared(int camera, int state)
{
    const int method = FailPicture::ClearCaption(state).methodRow;
    if (method >= 0)
        host_.insertRecord(text(kAlarmClearedRow).arg(camera + 1).arg(text(method)));
}

void StepVerdict::countResult(int camera, int step, bool ok)
{
    // the camera's cycle and NG counts take the same result as the statistics
    CycleCounters::count(camera, ok);
    qInfo("Statistics add res start");
    if (gisUseStatistics)
        host_.addStatistics(Clock::now().time().hour(), ok, camera, step);
    qInfo("Statistics add res end");
}

// ---------------------------------------------------------------------------
// Re-detection and return from re-teaching
// ---------------------------------------------------------------------------

void StepVerdict::ReCheck()
{
    const WizardPara& p = para();
    const int step = s_.currentStep;
    const int side = InspectionCycle::SideOf(step);
    s_.pendingCams[side] = 0;
    if (side == 1 && (p.preCut == 0 || s_.reDetectLeft[1] == 0))
        setOut(kClampLock, 1);
    flush();
    if (InspectionCycle::StepEnabled(step)) {
        for (int l = 0; l < host_.cameraCount(); ++l)
            s_.pendingCams[side] |= 1 << l;
        RunCameras(step);
    }
    CheckNG();
    if (s_.reDetectLeft[InspectionCycle::SideOf(s_.currentStep)] == 0) {
        bool ok = true;
        for (int l = 0; l < host_.cameraCount(); ++l)
            ok = host_.camera(l).verdictOk() && ok;
        host_.sendDetectOnce(ok);
    }
}

void StepVerdict::BackTrain()
{
    // Nothing has been judged on the new templates yet: the clamp lock stays on
    // until a cycle is (its verdict frees the clamp), and the verdict given here
    // on the learning pictures frees nothing (the re-teaching is pending).
    const WizardPara& p = para();
    if (p.isOkNgPulse == 0) {
        setOut(kClampLock, 1);
        if (p.isCutEjectorClamp != 0 && InspectionCycle::StepEnabled(0) && p.isNoEjectorCtrl == 0
            && p.isEjectorPulseNG == 0 && p.detectMode == 0)
            setOut(kEjectorLock, 1);
    }
    flush();
    s_.detectState = 1;
    gisReTrain = true;
    CheckNG();
}

// ---------------------------------------------------------------------------
// Temperature alarm and pulse ends
// ---------------------------------------------------------------------------

bool StepVerdict::BoardTemperatureAlarm(const WizardPara& p, const int* channels)
{
    if (p.isTempAlarm == 0)
        return false;
    for (int z = 0; z < kTemperatureZones; ++z) {
        // The board's channels and the zone bounds are both tenths of a degree.
        if (channels[z] < p.tempStatMin[z] || channels[z] > p.tempStatMax[z])
            return true;
    }
    return false;
}

void StepVerdict::CheckTemp()
{
    int channels[kTemperatureZones];
    for (int z = 0; z < kTemperatureZones; ++z)
        channels[z] = gFTemp[z].load();
    gisTempAlarm = BoardTemperatureAlarm(para(), channels);
    if (gisTempAlarm) {
        setOut(kAlarm, 1);   // published by the next pass
        host_.startTimer(CycleTimer::ResetAlarm, 0, kBlinkMs);
    }
}

void StepVerdict::SlotResetAlarm()
{
    if (s_.viewState != 2)
        setOut(kAlarm, 0);
    host_.stopTimer(CycleTimer::ResetAlarm, 0);
}

void StepVerdict::OutTimerOutNG()
{
    host_.stopTimer(CycleTimer::OutNG, 0);
    if (para().isNoEjectorCtrl == 0)
        setOut(kEjectorLock, 0);
    for (int n = 0; n < 4; ++n)
        setOut(kFirstNG + n, 0);
    flush();
}

void StepVerdict::OutTimerNotAllowClose()
{
    host_.stopTimer(CycleTimer::NotAllowClose, 0);
    if (para().isOkNgPulse != 0) {
        setOut(kClampLock, 0);
        setOut(kEjectorLock, 0);
        setOut(kAlarm, 0);
    } else if (s_.detectState != 3) {
        setOut(kClampLock, 1);
    }
    flush();
}

void StepVerdict::OutTimerNotAllowThimble()
{
    host_.stopTimer(CycleTimer::NotAllowThimble, 0);
    if (para().isOkNgPulse != 0) {
        setOut(kClampLock, 0);
        setOut(kEjectorLock, 0);
    } else if (s_.detectState != 3) {
        setOut(kEjectorLock, 1);
    }
    flush();
}

void StepVerdict::OutTimerReserveOutput()
{
    host_.stopTimer(CycleTimer::ReserveOutput, 0);
    setOut(kReserve, 0);
    flush();
}

void StepVerdict::SlotTimerDelayOutput3()
{
    setOut(kFirstNG, 1);
    flush();
    host_.stopTimer(CycleTimer::DelayOutput, 0);
}
