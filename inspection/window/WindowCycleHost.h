#pragma once
// The inspection cycle's outside world as the main window provides it: the
// window's timers, its camera views (CammerWidget pages), the IO link, the
// shared boxes, the editor, button bar and pages, the operation record, the
// statistics store and the server link.

#include <memory>

#include "inspection/cycle/CycleHost.h"
#include "inspection/cycle/InspectionCycle.h"

class AlarmViewGate;
class RoVaRudazo;
class CammerCycleCamera;
class QTimer;

class WindowCycleHost : public CycleHost
{
public:
    explicit WindowCycleHost(RoVaRudazo& window);
    ~WindowCycleHost() override;

    void startTimer(CycleTimer timer, int index, int ms) override;
    void stopTimer(CycleTimer timer, int index) override;
    bool timerActive(CycleTimer timer, int index) const override;

    int cameraCount() const override;
    CycleCamera& camera(int index) override;
    bool cameraCheck() override;
    ControlPort& io() override;
    bool saveAllAsTest() const override;

    void showWarning(const QString& text) override;
    void hideWarning() override;
    void warnModal(const QString& text) override;
    bool settingsVisible() const override;
    bool editorVisible() const override;
    void pressEditorReCheck() override;
    void editorRestart() override;
    void editorReset(bool full) override;
    void showAlarmView() override;
    void repaintWindow() override;
    void checkArea(int flag) override;
    void setStartStopText(const QString& text) override;
    void wakeScreen() override;

    void insertRecord(const QString& text) override;
    void countWrite() override;
    void markStanding(quint64 standing) override;
    bool untaught(int camera, int step) const override;
    // A standing notice (FaultNotice kMouldWaitsFault) names the tap that judges
    // the mould; its button stands as long as the notice, and goes at once when
    // the offer ends.
    void tellMouldWaits(bool on) override;
    static constexpr const char* kMouldWaitsFault = "mould-waits";
    static constexpr int kMouldWaitsRow = 820;
    static constexpr int kJudgeMouldRow = InspectionCycle::kJudgeMouldRow;
    // A notice the operator confirms (kOperatorsWordNotice).
    void tellOperatorsWordNg(const QString& text) override;
    static constexpr const char* kOperatorsWordNotice = "operators-word";
    void addStatistics(int hour, bool ok, int camera, int step) override;

    void sendDetectOnce(bool ok) override;
    void alarmStartTiming(int step) override;
    void alarmFinishTiming() override;
    void alarmCleared() override;
    void addClearMethod(int camera, int type) override;
    void syncTempList(int camera, int step) override;

private:
    QTimer* timer(CycleTimer timer, int index) const;

    RoVaRudazo& w_;
    std::unique_ptr<CammerCycleCamera> cams_[8];
    std::unique_ptr<AlarmViewGate> alarmGate_;
};
