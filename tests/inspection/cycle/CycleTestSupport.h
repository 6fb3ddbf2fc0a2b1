#pragma once
// The inspection cycle without a window: scripted cameras, a host that records
// what the cycle does outside its words, and a timer wheel on an injected clock
// that fires the cycle's slots in deadline order (no real waiting).

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/Globals.h"
#include "app/device/IOBoard.h"
#include "app/lang/UiTextTable.h"
#include "app/params/WizardPara.h"
#include "inspection/io/ControlPort.h"
#include "inspection/cycle/CycleCamera.h"
#include "inspection/cycle/CycleHost.h"
#include "inspection/cycle/CycleState.h"
#include "inspection/cycle/InspectionCycle.h"
#include "tests/inspection/io/IOBoardTestSupport.h"
#include "tests/support/files/TempProgramFolder.h"

// A camera view whose verdicts are scripted: each inspection takes the next
// verdict of the queue, OK when it is empty.
class ScriptedCamera : public CycleCamera
{
public:
    ScriptedCamera(CycleState& state, int index) : state_(state), index_(index) {}

    bool updateImage() override
    {
        if (!isConnected)
            return false;
        const bool taken = frames ? frames() : newFrames;
        if (taken && arrival)
            heldArrival = arrival();
        return taken;
    }
    bool connected() const override { return isConnected; }
    bool reportsFrames() const override { return frameReports; }
    qint64 frameArrivalMs() const override { return heldArrival; }
    void setWB() override { ++whiteBalances; }
    bool verdictOk() const override { return ok; }
    void setVerdictOk(bool v) override { ok = v; }
    void resetResults(int step) override { resets.push_back(step); }
    int ngOutputMask(int) const override { return ok ? 0 : ngOutputs; }
    void clearOperatorHandled(int step) override { handled[step] = false; }
    bool reSamplePending(int step) const override { return reSample[step]; }
    void clearReSample(int step) override { reSample[step] = false; }
    void prepareStep(int step) override { prepared.push_back(step); }
    void inspect(int step) override
    {
        if (std::find(prepared.begin(), prepared.end(), step) == prepared.end())
            ++unprepared;
        inspected.push_back(step);
        judgedArrivals.push_back(heldArrival);
        ok = verdicts.empty() ? true : verdicts.front();
        if (!verdicts.empty())
            verdicts.pop_front();
    }
    void saveTestImage(int step) override { testImages.push_back(step); }
    void saveReTrainImage(int step) override { reTrainImages.push_back(step); }
    void retrain(int step) override { retrained.push_back(step); }
    void pushRecentNG(int step) override { recentNG.push_back(step); }
    // As the camera view: the slot's picture is copied (NG picture with its index).
    void saveFailImage(int step, int slot) override { failImages.emplace_back(step, slot); }
    // As the camera view: the caption is added and the step waits for the saver.
    void updateFailImage(int step, int slot) override
    {
        updatedImages.emplace_back(step, slot);
        state_.camStepState[index_][step] = slot == 0 ? 9 : 10;
    }
    void startAlarmBlink() override { ++blinks; }
    void repaintCountdown() override { ++countdownRepaints; }
    void repaintView() override {}

    std::deque<bool> verdicts;
    std::vector<int> prepared;   // steps the cycle asked to have in place, in order
    int unprepared = 0;          // inspections of a step not asked for before
    bool ok = true;
    bool newFrames = true;       // every pass pulls a new frame
    std::function<bool()> frames;   // when set: whether this pull takes a new frame (instead of newFrames)
    // When set: when the frame a pull takes arrived (the camera tells); unset, it does not tell.
    std::function<qint64()> arrival;
    qint64 heldArrival = -1;        // the arrival of the frame the view holds
    std::vector<qint64> judgedArrivals;   // the arrival of each frame inspected, in order
    bool isConnected = true;     // the view holds the camera connected
    bool frameReports = true;    // false: the simulated camera, whose frames are never new
    int ngOutputs = 0;
    bool handled[kMaxStep] = {true, true, true, true, true, true, true, true};
    bool reSample[kMaxStep] = {};
    int whiteBalances = 0;
    int blinks = 0;
    int countdownRepaints = 0;
    std::vector<int> inspected, resets, testImages, reTrainImages, retrained, recentNG;
    std::vector<std::pair<int, int>> failImages, updatedImages;

private:
    CycleState& state_;
    int index_;
};

// The host: timers on the fake clock, the cameras above, a real ControlPort,
// and a log of every outside effect. devicePath: the IO board's serial device
// (a test that drives an IO thread's turns names a board simulator's).
class CycleRig : public CycleHost
{
public:
    explicit CycleRig(int cameras = 1, int machineType = 0, const QString& devicePath = "/nonexistent/ttyIO")
        : env(devicePath), clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0)))
    {
        if (!pMutexSaveFail)
            pMutexSaveFail = new QMutex();
        gLan = 1;
        LoadUiTextTable();
        para().detectMode = machineType;
        para().isProdDetect = 1;
        para().trigInDelay[0] = 10;
        para().trigInDelay[1] = 20;
        gDNum = machineType == 0 ? 2 : 4;
        gPicNumNG = 100;
        gPicNumOK = 20;
        gisUseStatistics = 1;
        gisTempAlarm = false;
        gisReTrain = gisReShape = false;
        gFromTrain = 0;
        gSource = -1;
        for (auto& a : gisSaveFail)
            for (auto& b : a)
                for (int& f : b)
                    f = 0;
        replan();
        port = std::make_unique<ControlPort>();
        QObject::connect(port.get(), &ControlPort::sigIOChange,
                         [this] { outputWords.push_back(IOLinkEnvironment::outputs()); });
        for (int i = 0; i < cameras; ++i)
            cams.push_back(std::make_unique<ScriptedCamera>(state, i));
        cycle = std::make_unique<InspectionCycle>(state, *this);
        state.manualStep = gDNum;
        cycle->StampStart();
    }
    ~CycleRig() override { gisTempAlarm = false; }

    WizardPara& para() { return env.para; }
    // The derived step table after a change of mode, mould choice, semi-auto or product detection.
    void replan()
    {
        para().DeriveStepPlan(&state.pairSelect);
        gDNum = para().detectMode == 0 ? 2 : 4;
        state.manualStep = gDNum;
    }
    ScriptedCamera& cam(int i) { return *cams[size_t(i)]; }

    // ---- inputs and outputs ----
    // The board's input word changes now: its edges are recorded as the IO thread does.
    void setInputs(int word) { IOLinkEnvironment::setInputs(word, clock.monotonic()); }
    int outputs() const { return IOLinkEnvironment::outputs(); }
    bool out(int n) const { return (outputs() >> n) & 1; }
    // Every published change of the output word, in order (what the board is sent).
    std::vector<int> outputWords;

    // ---- time ----
    // Fires every timer due within ms, in deadline order, and moves the clock on.
    void advance(qint64 ms)
    {
        const qint64 end = clock.monotonic() + ms;
        for (;;) {
            Key next;
            qint64 due = end + 1;
            long seq = 0;
            for (const auto& [key, t] : timers) {
                if (t.active && (t.deadline < due || (t.deadline == due && t.seq < seq))) {
                    next = key;
                    due = t.deadline;
                    seq = t.seq;
                }
            }
            if (due > end)
                break;
            clock.advanceMs(due - clock.monotonic());
            fire(next);
        }
        clock.advanceMs(end - clock.monotonic());
    }
    // Raises the inputs, lets the passes run for ms, and drops them again.
    void pulseInputs(int word, qint64 ms)
    {
        setInputs(word);
        advance(ms);
        setInputs(0);
    }
    // Runs passes until the pass timer has fired n times.
    void passes(int n) { advance(qint64(n) * InspectionCycle::kPassMs); }
    // The operator re-detects the standing alarm from the editor ("Re-detected"):
    // the current step is judged again on the newest frame, without a new trigger.
    void reDetect()
    {
        cycle->ResetRun();
        const int step = state.currentStep;
        state.camStepState[0][step] = StepVerdict::kReDetected;
        cycle->verdict().RunAlgorithm(0, step);
        state.tempAlarmSkip = true;
        cycle->verdict().CheckNG();
    }

    bool active(CycleTimer t, int i = 0) const { return timerActive(t, i); }
    // When the timer fires next (fake clock); -1 when it is not running.
    qint64 deadline(CycleTimer t, int i = 0) const
    {
        auto it = timers.find({t, i});
        return it == timers.end() || !it->second.active ? -1 : it->second.deadline;
    }
    int interval(CycleTimer t, int i = 0) const
    {
        auto it = timers.find({t, i});
        return it == timers.end() ? -1 : it->second.interval;
    }

    // ---- CycleHost ----
    void startTimer(CycleTimer t, int index, int ms) override
    {
        Timer& x = timers[{t, index}];
        x.active = true;
        x.interval = ms;
        x.deadline = clock.monotonic() + ms;
        x.seq = ++seq_;
    }
    void stopTimer(CycleTimer t, int index) override { timers[{t, index}].active = false; }
    bool timerActive(CycleTimer t, int index) const override
    {
        auto it = timers.find({t, index});
        return it != timers.end() && it->second.active;
    }
    int cameraCount() const override { return int(cams.size()); }
    CycleCamera& camera(int index) override { return *cams[size_t(index)]; }
    bool cameraCheck() override
    {
        bool all = camerasOk;
        for (const auto& c : cams)
            all = all && c->isConnected;
        return all;
    }
    ControlPort& io() override { return *port; }
    bool saveAllAsTest() const override { return saveAll; }
    void showWarning(const QString& text) override
    {
        warning = text;
        warningsShown << text;
    }
    void hideWarning() override { warning.clear(); }
    void warnModal(const QString& text) override { modalWarnings << text; }
    bool settingsVisible() const override { return settingsShown; }
    bool editorVisible() const override { return editorShown; }
    void pressEditorReCheck() override
    {
        ++editorReChecks;
        if (onEditorReCheck)
            onEditorReCheck();
    }
    void editorRestart() override { ++editorRestarts; }
    void editorReset(bool) override { ++editorResets; }
    void showAlarmView() override { ++alarmViews; }
    void repaintWindow() override {}
    void checkArea(int flag) override { checkAreas.push_back(flag); }
    void setStartStopText(const QString& text) override { startStopText = text; }
    void wakeScreen() override { ++screenWakes; }
    void insertRecord(const QString& text) override
    {
        records << text;
        asked << "record: " + text;
    }
    void markStanding(quint64 standing) override { asked << QString("marker: %1").arg(standing); }
    // The notice that asks the operator to judge the mould: whether it stands,
    // and when (fake clock) each of its raises came (in the window, each raise
    // writes a record line).
    void tellMouldWaits(bool on) override
    {
        if (on && !mouldWaits)
            mouldWaitsRaised.push_back(clock.monotonic());
        mouldWaits = on;
    }
    void tellOperatorsWordNg(const QString& text) override { operatorsWordNgs << text; }
    void countWrite() override { ++countWrites; }
    void addStatistics(int hour, bool ok, int camera, int step) override
    {
        statistics << QString("%1 %2 %3 %4").arg(hour).arg(ok).arg(camera).arg(step);
    }
    void sendDetectOnce(bool ok) override { link << QString("detect %1").arg(ok); }
    void alarmStartTiming(int step) override { link << QString("alarm start %1").arg(step); }
    void alarmFinishTiming() override { link << "alarm finish"; }
    void alarmCleared() override { link << "alarm cleared"; }
    void addClearMethod(int camera, int type) override { link << QString("clear %1 %2").arg(camera).arg(type); }
    void syncTempList(int camera, int step) override { link << QString("sync %1 %2").arg(camera).arg(step); }

    IOLinkEnvironment env;
    FakeClock clock;
    CycleState state;
    std::unique_ptr<ControlPort> port;
    std::vector<std::unique_ptr<ScriptedCamera>> cams;
    std::unique_ptr<InspectionCycle> cycle;

    bool camerasOk = true;
    bool saveAll = false;
    bool settingsShown = false;
    bool editorShown = false;
    std::function<void()> onEditorReCheck;
    QString warning;
    QStringList modalWarnings, records, statistics, link;
    // The record lines and the standing-alarm markers, in the order they were asked for.
    QStringList asked;
    QStringList warningsShown;   // every text shown without waiting, in order
    bool mouldWaits = false;
    std::vector<qint64> mouldWaitsRaised;
    QStringList operatorsWordNgs;   // the NGs found on the operator's word, as told
    QString startStopText;
    int editorReChecks = 0, editorRestarts = 0, editorResets = 0, alarmViews = 0, screenWakes = 0, countWrites = 0;
    std::vector<int> checkAreas;

private:
    using Key = std::pair<CycleTimer, int>;
    struct Timer
    {
        bool active = false;
        int interval = 0;
        qint64 deadline = 0;
        long seq = 0;
    };

    void fire(const Key& key)
    {
        Timer& t = timers[key];
        if (key.first == CycleTimer::Run)
            t.active = false;   // single-shot
        else
            t.deadline += t.interval > 0 ? t.interval : 1;
        const int i = key.second;
        StepVerdict& v = cycle->verdict();
        switch (key.first) {
        case CycleTimer::Run: cycle->Run(); break;
        case CycleTimer::Debounce: cycle->DebounceEnded(i); break;
        case CycleTimer::Step: cycle->TimerUp(i); break;
        case CycleTimer::InCheck: cycle->InCheck(); break;
        case CycleTimer::Show: cycle->TimerShow(); break;
        case CycleTimer::OutNG: v.OutTimerOutNG(); break;
        case CycleTimer::NotAllowClose: v.OutTimerNotAllowClose(); break;
        case CycleTimer::NotAllowThimble: v.OutTimerNotAllowThimble(); break;
        case CycleTimer::ReserveOutput: v.OutTimerReserveOutput(); break;
        case CycleTimer::DelayOutput: v.SlotTimerDelayOutput3(); break;
        case CycleTimer::ResetAlarm: v.SlotResetAlarm(); break;
        }
    }

    std::map<Key, Timer> timers;
    long seq_ = 0;
};
