#include "inspection/window/DrawROIWidget.h"

#include <QComboBox>

#include "app/Globals.h"
#include "inspection/view/CammerWidget.h"
#include "inspection/window/RoVaRudazo.h"

DrawROIWidget::DrawROIWidget(QWidget* parent) : QWidget(parent)
{
    cameraCombo = new QComboBox(this);
    for (int i = 0; i < numCamera; ++i)
        cameraCombo->addItem(QString::number(i + 1), i);
    cameraCombo->hide();
}

void DrawROIWidget::Reset(bool) {}
void DrawROIWidget::Restart() {}
void DrawROIWidget::SlotReCheck() {}
void DrawROIWidget::setSource(int) {}
void DrawROIWidget::SlotDrawPloygn()
{
    if (!gpWin)
        return;
    gpWin->copyPending = false;
    gpWin->handDrawing = false;
    const int c = gpWin->viewCamera;
    auto* view = c >= 0 && c < numCamera && c < kMaxCamera ? qobject_cast<CammerWidget*>(gpWin->pages[c]) : nullptr;
    if (!view)
        return;
    if (gpWin->drawMode == 2) {
        view->SavePolygon();
        view->update();
    } else {
        view->DeselectROI();
        view->ShowHideROIPara();
        gpWin->drawMode = 2;
    }
}
void DrawROIWidget::SlotTempDeleteAll() {}
