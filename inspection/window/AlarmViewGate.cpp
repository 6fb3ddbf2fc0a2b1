#include "inspection/window/AlarmViewGate.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

#include "app/Globals.h"
#include "inspection/window/DrawROIWidget.h"
#include "inspection/window/RoVaRudazo.h"
#include "ui/boxes/ModalBox.h"
#include "ui/panel/PressTracker.h"

namespace {
constexpr int kRetryMs = 100;
constexpr int kSourceLive = 1;
}  // namespace

AlarmViewGate::AlarmViewGate(RoVaRudazo& window) : w_(window)
{
    retry_ = new QTimer(this);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &AlarmViewGate::retry);
    connect(&PressTracker::instance(), &PressTracker::released, this, &AlarmViewGate::retry);
}

QString AlarmViewGate::obstacle() const
{
    if (PressTracker::instance().pressing())
        return "a press";
    if (QApplication::activePopupWidget())
        return "an open list";
    if (ModalBox::front())
        return "a box";
    if (QWidget* modal = QApplication::activeModalWidget())
        if (modal->isVisible())
            return "a modal dialog";
    for (int page : {RoVaRudazo::kPageSettings, RoVaRudazo::kPageCameraNumbers, RoVaRudazo::kPageIONames})
        if (w_.pageVisible(page))
            return QString("page %1").arg(page);
    if (w_.pageVisible(RoVaRudazo::kPageEditor) && gSource != kSourceLive)
        return "the editor";
    return QString();
}

bool AlarmViewGate::request()
{
    const QString why = obstacle();
    if (why.isEmpty()) {
        showView();
        return true;
    }
    if (!pending_)
        qInfo() << "alarm view waits for" << why;
    pending_ = true;
    w_.alarmViewPending = true;
    retry_->start();
    return false;
}

void AlarmViewGate::retry()
{
    if (!pending_ || !obstacle().isEmpty())
        return;
    retry_->stop();
    pending_ = false;
    w_.alarmViewPending = false;
    // cleared meanwhile (an editor action re-detected OK): nothing to show
    if (w_.viewState != 2)
        return;
    showView();
    if (DrawROIWidget* editor = w_.editor())
        editor->Reset(false);
}

void AlarmViewGate::showView()
{
    w_.viewCamera = numCamera;
    w_.ChangeCammer();
    // The button bar stays under the alarm panel: "Stop Detection" is always at
    // hand ("Disp Switching" moves the panel off it).
    for (int page : {RoVaRudazo::kPageHelp, RoVaRudazo::kPageSettings})
        w_.hidePage(page);
}
