#include "settings/wizard/WindowSettingsViews.h"

#include "app/Globals.h"
#include "inspection/engine/CammerRecong.h"
#include "inspection/view/CammerSingleton.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/screen/IndexButton.h"
#include "inspection/window/RoVaRudazo.h"

CammerWidget* WindowSettingsViews::view(int camera) const
{
    if (!win_ || camera < 0 || camera >= numCamera || camera >= kMaxCamera)
        return nullptr;
    return qobject_cast<CammerWidget*>(win_->pages[camera]);
}

void WindowSettingsViews::setExposeTime(int camera)
{
    if (CammerWidget* v = view(camera))
        v->SetExposeTime();
}

void WindowSettingsViews::setAdjustPlus(int camera)
{
    if (CammerWidget* v = view(camera))
        v->SetAdjustPlus();
}

void WindowSettingsViews::setSharp(int camera)
{
    if (CammerWidget* v = view(camera))
        v->SetSharp();
}

void WindowSettingsViews::setContrast(int camera)
{
    if (CammerWidget* v = view(camera))
        v->SetContrast();
}

void WindowSettingsViews::setGamma(int camera)
{
    if (CammerWidget* v = view(camera))
        v->SetGamma();
}

void WindowSettingsViews::setWDR(int camera)
{
    if (CammerWidget* v = view(camera))
        v->SetWDR();
}

void WindowSettingsViews::cameraChangeTrig(int camera, bool trigger)
{
    if (CammerWidget* v = view(camera))
        v->CameraChangeTrig(trigger);
}

void WindowSettingsViews::restoreDefaultSettings(int camera)
{
    if (CammerWidget* v = view(camera))
        v->RestoreDefaultSettings();
}

QJsonObject WindowSettingsViews::setOnceExposeTime(int camera, bool on)
{
    CammerWidget* v = view(camera);
    if (!v || !v->isOpen || !v->pCamera)
        return QJsonObject();
    return v->pCamera->setOnceExposeTime(on);
}

void WindowSettingsViews::copyParaAndSave(int camera)
{
    CammerWidget* v = view(camera);
    if (!v)
        return;
    v->CopyPara();
    if (v->pLiveBlock)
        v->pLiveBlock->SaveDatatoFile();
}

void WindowSettingsViews::createShape(int camera, int step)
{
    if (CammerWidget* v = view(camera); v && v->pRecong)
        v->pRecong->CreateShape(step);
}

void WindowSettingsViews::createHomoShape(int camera, int step)
{
    if (CammerWidget* v = view(camera); v && v->pRecong)
        v->pRecong->CreateHomoShape(step);
}

void WindowSettingsViews::varTrain(int camera, int step)
{
    if (CammerWidget* v = view(camera); v && v->pRecong) {
        v->pRecong->VarTrain(step);
        v->ParkTemplates();
    }
}

void WindowSettingsViews::repaint(int camera)
{
    if (CammerWidget* v = view(camera))
        v->update();
}

void WindowSettingsViews::showCamera(int camera)
{
    if (!win_ || !view(camera))
        return;
    win_->viewCamera = camera;
    win_->ChangeCammer();
}

void WindowSettingsViews::applySpeed()
{
    if (win_)
        win_->CameraSetSpeed();
}

void WindowSettingsViews::buttonBarShowHide(int mode)
{
    if (!win_)
        return;
    if (auto* bar = qobject_cast<IndexButton*>(win_->pages[11]))
        bar->ShowHide(mode);
}
