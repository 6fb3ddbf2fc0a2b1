#include "ui/panel/PressTracker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include "app/Clock.h"

PressTracker& PressTracker::instance()
{
    static PressTracker* tracker = new PressTracker();
    return *tracker;
}

PressTracker::PressTracker()
{
    if (qApp)
        qApp->installEventFilter(this);
}

bool PressTracker::pressing() const
{
    // a release that never reached a widget (dropped on its way) ends the press too
    return pressing_ && QGuiApplication::mouseButtons() != Qt::NoButton;
}

qint64 PressTracker::sinceEndMs() const { return endedMs_ < 0 ? -1 : Clock::monotonicMs() - endedMs_; }

void PressTracker::reset()
{
    pressing_ = false;
    endedMs_ = -1;
    lastWindow_ = nullptr;
}

void PressTracker::pressed(QObject* receiver)
{
    pressing_ = true;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        lastWindow_ = widget->window();
}

void PressTracker::ended()
{
    if (!pressing_)
        return;
    pressing_ = false;
    endedMs_ = Clock::monotonicMs();
    QMetaObject::invokeMethod(this, &PressTracker::released, Qt::QueuedConnection);
}

bool PressTracker::eventFilter(QObject* watched, QEvent* event)
{
    // Widgets only: a press reaches the window first and then the widget under it.
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        pressed(watched);
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            ended();
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        ended();
        break;
    default:
        break;
    }
    return false;
}
