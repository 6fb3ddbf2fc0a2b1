#include "ui/panel/DroppedPress.h"

#include <QEvent>
#include <QObject>

DroppedPress::Phase DroppedPress::phase(const QObject* watched, const QEvent* event)
{
    if (!watched->isWidgetType())
        return Phase::Other;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        return Phase::Press;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return Phase::End;
    default:
        return Phase::Other;
    }
}
