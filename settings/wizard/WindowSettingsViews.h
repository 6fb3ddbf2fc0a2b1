#pragma once
// The settings dialog's views on the main window: its camera views (pages 0 to
// numCamera - 1), its cameras' speed and its button bar (page 11).

#include "settings/wizard/SettingsViews.h"

class CammerWidget;
class RoVaRudazo;

class WindowSettingsViews : public SettingsViews
{
public:
    explicit WindowSettingsViews(RoVaRudazo* win) : win_(win) {}

    void setExposeTime(int camera) override;
    void setAdjustPlus(int camera) override;
    void setSharp(int camera) override;
    void setContrast(int camera) override;
    void setGamma(int camera) override;
    void setWDR(int camera) override;
    void cameraChangeTrig(int camera, bool trigger) override;
    void restoreDefaultSettings(int camera) override;
    QJsonObject setOnceExposeTime(int camera, bool on) override;
    void copyParaAndSave(int camera) override;
    void createShape(int camera, int step) override;
    void createHomoShape(int camera, int step) override;
    void varTrain(int camera, int step) override;
    void repaint(int camera) override;
    void showCamera(int camera) override;
    void applySpeed() override;
    void buttonBarShowHide(int mode) override;

private:
    // Camera view `camera` when it is in use, else null.
    CammerWidget* view(int camera) const;

    RoVaRudazo* win_;
};
