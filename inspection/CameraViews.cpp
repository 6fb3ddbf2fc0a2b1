/*
 * Gives the main window one set of calls on a camera view, with the real view class or a plain
 * black widget behind them, chosen at compile time by whether the CammerWidget header exists.
 * Callers hold a bare QWidget pointer, which each call casts back without a check, so it must come
 * from create() here and not be null. Opening happens while the view is constructed; create() then
 * reads isOpen to decide whether the view is kept.
 */
#include "inspection/CameraViews.h"

#include <QPalette>
#include <memory>

#include "app/Globals.h"
#include "app/WizardPara.h"

#if __has_include("inspection/CammerWidget.h")
#include "inspection/CammerWidget.h"
#include "inspection/RoVaRudazo.h"

namespace {
CammerWidget* cam(QWidget* view) { return static_cast<CammerWidget*>(view); }
}

namespace CameraViews {

QWidget* create(QWidget* parent, int index, const cameraInfo& info)
{
    // The cast is unchecked, so parent has to be the RoVaRudazo window in this branch.
    auto* view = new CammerWidget(static_cast<RoVaRudazo*>(parent), index, info);
    if (view->isOpen)
        return view;
    // Deleting the widget also takes it out of its parent's child list, so no dead page stays
    // behind.
    delete view;
    return nullptr;
}

bool isConnected(QWidget* view) { return cam(view)->isConnected; }

bool restart(QWidget* view)
{
    CammerWidget* v = cam(view);
    // A view without a camera short-circuits to false instead of dereferencing null.
    v->isConnected = v->pCamera && v->pCamera->CameraRestart();
    return v->isConnected;
}

void setSpeed(QWidget* view) { cam(view)->SetSpeed(); }

int pixelCount(QWidget* view) { return cam(view)->pixelCount; }

void setDisplayRatios(QWidget* view, int cellW, int cellH)
{
    CammerWidget* v = cam(view);
    // Ratio of cell to whole screen: a 960 pixel wide cell on a 1920 pixel screen gives 0.5.
    v->winScaleX = float(cellW) / float(gShowW);
    v->winScaleY = float(cellH) / float(gShowH);
    // Until the picture size is known the division is skipped and the previous show scales stay.
    if (v->imgWidth > 0 && v->imgHeight > 0) {
        v->showScaleX = float(cellW) / float(v->imgWidth);
        v->showScaleY = float(cellH) / float(v->imgHeight);
    }
}

}  // namespace CameraViews

#else

namespace {
// Stands in for the camera view until it joins the build: holds the camera.
class CameraViewStandIn : public QWidget
{
public:
    CameraViewStandIn(QWidget* parent, const cameraInfo& info) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        camera.reset(CreateCameraFromRegistry(info));
        if (camera) {
            // The colour mode is handed over before the camera is opened and started.
            camera->setColor(gisColor != 0);
            isOpen = camera->CameraOpen();
            if (isOpen)
                camera->CameraStart();
            int w = 0, h = 0;
            camera->GetImageResolution(w, h);
            pixels = w * h;
        }
        isConnected = isOpen;
    }
    ~CameraViewStandIn() override
    {
        // Only a camera that opened is told to let go; the unique_ptr destroys the object after
        // this body.
        if (camera && isOpen)
            camera->CameraLost();
    }
    std::unique_ptr<CameraInterface> camera;
    bool isOpen = false;
    bool isConnected = false;
    int pixels = 0;
};

CameraViewStandIn* standIn(QWidget* view) { return static_cast<CameraViewStandIn*>(view); }
}  // namespace

namespace CameraViews {

QWidget* create(QWidget* parent, int index, const cameraInfo& info)
{
    (void)index;
    auto* view = new CameraViewStandIn(parent, info);
    if (view->isOpen)
        return view;
    delete view;
    return nullptr;
}

bool isConnected(QWidget* view) { return standIn(view)->isConnected; }

bool restart(QWidget* view)
{
    CameraViewStandIn* v = standIn(view);
    v->isConnected = v->camera && v->camera->CameraRestart();
    return v->isConnected;
}

void setSpeed(QWidget* view)
{
    CameraViewStandIn* v = standIn(view);
    if (!v->camera || !gpWPara)
        return;
    // The new speed is set between stop and start; without parameters the camera is left running
    // untouched.
    v->camera->CameraStop();
    v->camera->CameraSetSpeed(gpWPara->speed);
    v->camera->CameraStart();
}

int pixelCount(QWidget* view) { return standIn(view)->pixels; }

void setDisplayRatios(QWidget*, int, int) {}

}  // namespace CameraViews

#endif
