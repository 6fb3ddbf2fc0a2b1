#pragma once
// A camera view (CammerWidget page of the main window) as the inspection cycle
// and the step verdict see it.

#include "inspection/cycle/CycleCamera.h"

class CammerWidget;

class CammerCycleCamera : public CycleCamera
{
public:
    explicit CammerCycleCamera(CammerWidget* view) : v_(view) {}

    CammerWidget* view() const { return v_; }

    bool updateImage() override;
    bool connected() const override;
    bool reportsFrames() const override;
    qint64 frameArrivalMs() const override;
    void setWB() override;
    bool verdictOk() const override;
    void setVerdictOk(bool ok) override;
    void setUninspected(bool on) override;
    void resetResults(int step) override;
    int ngOutputMask(int step) const override;
    void clearOperatorHandled(int step) override;
    bool reSamplePending(int step) const override;
    void clearReSample(int step) override;
    void prepareStep(int step) override;
    void inspect(int step) override;
    CammerRecong* engine() override;
    void saveTestImage(int step) override;
    void saveReTrainImage(int step) override;
    void retrain(int step) override;
    void pushRecentNG(int step) override;
    void saveFailImage(int step, int slot) override;
    void updateFailImage(int step, int slot) override;
    void startAlarmBlink() override;
    void repaintCountdown() override;
    void repaintView() override;

private:
    CammerWidget* v_;
};
