#pragma once
// What the settings dialog drives outside itself: the camera views (which one
// is shown, picture setters, trigger mode, defaults, one-shot exposure, region mirroring,
// retraining, repaint), the cameras' speed and the button bar. The dialog and its
// commit reach them only through this interface; WindowSettingsViews is the
// main window's side, tests count the calls.

#include <QJsonObject>

class SettingsViews
{
public:
    virtual ~SettingsViews() = default;

    // Picture setters of camera view `camera`: each reads its value from the
    // record the views follow (the edit copy while the settings are shown).
    virtual void setExposeTime(int camera) = 0;
    virtual void setAdjustPlus(int camera) = 0;
    virtual void setSharp(int camera) = 0;
    virtual void setContrast(int camera) = 0;
    virtual void setGamma(int camera) = 0;
    virtual void setWDR(int camera) = 0;
    virtual void cameraChangeTrig(int camera, bool trigger) = 0;
    // The camera writes its defaults into the edit copy for this camera.
    virtual void restoreDefaultSettings(int camera) = 0;
    // The camera's one-shot automatic exposure: on starts it, off ends it and
    // answers {"ExposureTime" in microseconds, "Gain"} where the camera knows them.
    virtual QJsonObject setOnceExposeTime(int camera, bool on) = 0;

    // Regions of the first step of each pair onto its partner, then the live
    // region block saved.
    virtual void copyParaAndSave(int camera) = 0;
    virtual void createShape(int camera, int step) = 0;
    virtual void createHomoShape(int camera, int step) = 0;
    virtual void varTrain(int camera, int step) = 0;
    virtual void repaint(int camera) = 0;

    // The main window shows camera `camera` (its view alone on the screen).
    virtual void showCamera(int camera) = 0;
    // Every camera takes the speed setting again.
    virtual void applySpeed() = 0;
    // The main screen's button bar re-applies its visibility rules.
    virtual void buttonBarShowHide(int mode) = 0;
};
